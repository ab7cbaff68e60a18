#!/usr/bin/env bash
# Speaks the demo's voice lines with espeak-ng into OUT/NNN.ogg and writes OUT/voice.list, the manifest of
# the voice archive. Each line of LINES is "ENTRY SPEAKER TEXT"; the speaker picks the voice.
set -euo pipefail
LINES="$1"
OUT="$2"
mkdir -p "$OUT"
: >"$OUT/voice.list.tmp"
while read -r entry speaker text; do
  [[ -z "${entry:-}" || "$entry" == \#* ]] && continue
  case "$speaker" in
    Aki) voice="en+f3"; pitch=60 ;;
    Ren) voice="en+m3"; pitch=40 ;;
    *) echo "$LINES: entry $entry: unknown speaker '$speaker'" >&2; exit 1 ;;
  esac
  name="$(printf '%03d' "$entry")"
  espeak-ng -v "$voice" -p "$pitch" -s 150 -w "$OUT/$name.raw.wav" "$text"
  sox -q "$OUT/$name.raw.wav" -r 44100 -c 1 "$OUT/$name.wav"
  oggenc -Q -q 3 -o "$OUT/$name.ogg" "$OUT/$name.wav"
  rm -f "$OUT/$name.raw.wav" "$OUT/$name.wav"
  echo "$entry $name.ogg" >>"$OUT/voice.list.tmp"
done <"$LINES"
mv "$OUT/voice.list.tmp" "$OUT/voice.list"
