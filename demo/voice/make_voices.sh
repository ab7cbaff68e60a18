#!/usr/bin/env bash
# Speaks the demo's voice lines with espeak-ng into OUT/NNN.ogg and writes OUT/voice.list, the manifest of
# the voice archive. Each language comes as three arguments: its espeak-ng voice (en, ja, es), its first
# entry of the archive (its lines take BASE + entry) and its lines file, where each line is
# "ENTRY SPEAKER TEXT" and the speaker picks the voice's variant. Every language must give the entries the
# first one gives: a line missing from a language fails the build.
#   make_voices.sh OUT VOICE BASE LINES [VOICE BASE LINES]...
set -euo pipefail
OUT="$1"
shift
mkdir -p "$OUT"
: >"$OUT/voice.list.tmp"
entries() { grep -v '^[[:space:]]*\(#\|$\)' "$1" | awk '{print $1}' | sort -n | tr '\n' ' '; }
first=""
while [ $# -ge 3 ]; do
  language="$1" base="$2" lines="$3"
  shift 3
  if [ -z "$first" ]; then
    first="$(entries "$lines")"
  elif [ "$(entries "$lines")" != "$first" ]; then
    echo "$lines: its entries ($(entries "$lines")) are not those of the first language's lines ($first)" >&2
    exit 1
  fi
  while read -r entry speaker text; do
    [[ -z "${entry:-}" || "$entry" == \#* ]] && continue
    case "$speaker" in
      Aki) variant="+f3"; pitch=60 ;;
      Ren) variant="+m3"; pitch=40 ;;
      *) echo "$lines: entry $entry: unknown speaker '$speaker'" >&2; exit 1 ;;
    esac
    number=$((base + entry))
    name="$(printf '%03d' "$number")"
    espeak-ng -v "$language$variant" -p "$pitch" -s 150 -w "$OUT/$name.raw.wav" "$text"
    sox -q "$OUT/$name.raw.wav" -r 44100 -c 1 "$OUT/$name.wav"
    oggenc -Q -q 3 -o "$OUT/$name.ogg" "$OUT/$name.wav"
    rm -f "$OUT/$name.raw.wav" "$OUT/$name.wav"
    echo "$number $name.ogg" >>"$OUT/voice.list.tmp"
  done <"$lines"
done
[ $# -eq 0 ] || { echo "usage: make_voices.sh OUT VOICE BASE LINES [VOICE BASE LINES]..." >&2; exit 1; }
mv "$OUT/voice.list.tmp" "$OUT/voice.list"
