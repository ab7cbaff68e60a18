#!/usr/bin/env bash
# Makes the demo's music, sound effects and system sounds with sox and oggenc into OUT (default: here).
# Music tracks carry loop marks (Vorbis comments SUSTAIN_START / SUSTAIN_END, in sample frames at 44100 Hz):
# the player plays the introduction once and then repeats the part between the marks.
set -euo pipefail
OUT="${1:-.}"
mkdir -p "$OUT"
cd "$OUT"
RATE=44100

# Notes as sox synth arguments: a chord of three voices for LENGTH seconds.
chord() { # FILE LENGTH NOTE NOTE NOTE
  sox -q -n -r "$RATE" -c 2 -b 16 "$1" synth "$2" pluck "$3" pluck "$4" sine "$5" \
      remix 1,2,3 1,2,3 fade 0.01 "$2" 0.05 gain -n -8
}
# A melody from a list of NOTE:LENGTH steps, each a soft triangle note.
melody() { # FILE STEPS...
  local file="$1"; shift
  local parts=()
  for step in "$@"; do
    local note="${step%%:*}" len="${step##*:}" part
    part="$(mktemp --suffix=.wav)"
    sox -q -n -r "$RATE" -c 2 -b 16 "$part" synth "$len" triangle "$note" fade 0.02 "$len" 0.08 gain -n -14
    parts+=("$part")
  done
  sox -q "${parts[@]}" "$file"
  rm -f "${parts[@]}"
}
# A looping track: INTRO then BODY; the loop runs over BODY, so its marks are the intro's length and the end.
track() { # NAME TITLE INTRO.wav BODY.wav
  local name="$1" title="$2" intro="$3" body="$4"
  sox -q "$intro" "$body" "$name.wav"
  local start end
  start="$(soxi -s "$intro")"
  end="$(soxi -s "$name.wav")"
  oggenc -Q -q 2 -c "TITLE=$title" -c "SUSTAIN_START=$start" -c "SUSTAIN_END=$end" -o "$name.ogg" "$name.wav"
  rm -f "$name.wav" "$intro" "$body"
}
# Backing chords under a melody.
with_chords() { # OUT MELODY CHORDS...
  local out="$1" tune="$2"; shift 2
  local parts=() i=0
  for c in "$@"; do
    local part; part="$(mktemp --suffix=.wav)"
    IFS=: read -r a b d len <<<"$c"
    chord "$part" "$len" "$a" "$b" "$d"
    parts+=("$part")
  done
  local bed; bed="$(mktemp --suffix=.wav)"
  sox -q "${parts[@]}" "$bed"
  sox -q -m "$bed" "$tune" "$out"
  rm -f "${parts[@]}" "$bed" "$tune"
}

# Title music: a calm phrase in C major.
melody t_in.wav E4:0.5 G4:0.5 C5:1
melody t_tune.wav E5:0.5 D5:0.5 C5:0.5 G4:0.5 A4:0.5 C5:0.5 D5:1 E5:0.5 G5:0.5 E5:0.5 D5:0.5 C5:2
with_chords t_body.wav t_tune.wav C3:E3:G3:2 A2:C3:E3:2 F2:A2:C3:2 G2:B2:D3:2
track title "Evening Lights" t_in.wav t_body.wav

# Track 1: a bright morning theme in G major.
melody a_in.wav G4:0.25 B4:0.25 D5:0.5
melody a_tune.wav D5:0.25 E5:0.25 D5:0.25 B4:0.25 G4:0.5 A4:0.5 B4:0.25 D5:0.25 E5:0.5 D5:1 \
       G5:0.5 F#5:0.5 E5:0.5 D5:0.5 B4:1 A4:1
with_chords a_body.wav a_tune.wav G2:B2:D3:2 E2:G2:B2:2 C3:E3:G3:2 D3:F#3:A3:2
track morning "Morning Walk" a_in.wav a_body.wav

# Track 2: a slow night theme in A minor.
melody b_in.wav A3:1
melody b_tune.wav E5:1 C5:0.5 B4:0.5 A4:1 E4:1 F4:1 A4:0.5 G4:0.5 E4:2
with_chords b_body.wav b_tune.wav A2:C3:E3:2 F2:A2:C3:2 D2:F2:A2:2 E2:G#2:B2:2
track night "Quiet Night" b_in.wav b_body.wav

# Sound effects and system sounds (short, one shot).
effect() { # NAME SOX-SYNTH-ARGS...
  local name="$1"; shift
  sox -q -n -r "$RATE" -c 2 -b 16 "$name.wav" "$@"
  oggenc -Q -q 3 -o "$name.ogg" "$name.wav"
  rm -f "$name.wav"
}
effect decide   synth 0.12 sine 880 fade 0 0.12 0.08 gain -n -10
effect cancel   synth 0.15 sine 440:330 fade 0 0.15 0.1 gain -n -10
effect toggle   synth 0.06 square 1200 fade 0 0.06 0.04 gain -n -18
effect hover    synth 0.04 sine 1500 fade 0 0.04 0.03 gain -n -20
effect start    synth 0.6 pluck C5 pluck E5 pluck G5 delay 0 0.1 0.2 remix 1,2,3 1,2,3 fade 0 0.6 0.3 gain -n -8
effect dialog   synth 0.2 sine 660:990 fade 0 0.2 0.1 gain -n -12
effect saved    synth 0.3 pluck G5 pluck D6 delay 0 0.12 remix 1,2 1,2 fade 0 0.3 0.2 gain -n -10
effect door     synth 0.35 brownnoise lowpass 400 fade 0.01 0.35 0.25 gain -n -6
effect bell     synth 1.2 sine 1320 sine 1980 remix 1,2 1,2 fade 0 1.2 1.1 gain -n -10
effect wind     synth 2.0 pinknoise lowpass 800 tremolo 0.5 60 fade 0.4 2.0 0.6 gain -n -14
effect steps    synth 0.08 brownnoise lowpass 300 pad 0 0.22 repeat 3 fade 0 0.4 0.05 gain -n -8
