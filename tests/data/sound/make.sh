#!/usr/bin/env bash
# Makes the sound files the audio tests compare against, with sox and
# vorbis-tools, and the raw output those tools decode them to. Run from this
# folder; the files are checked in, so this runs only to remake them.
set -euo pipefail
sox -n -r 44100 -c 1 -b 16 pcm16_44100_mono.wav synth 0.1 sine 440
sox -n -r 22050 -c 2 -b 8 pcm8_22050_stereo.wav synth 0.1 sine 330 sine 550
sox -n -r 44100 -c 1 -e ms-adpcm adpcm_44100_mono.wav synth 0.3 sine 300-900
sox -n -r 44100 -c 2 -e ms-adpcm adpcm_44100_stereo.wav synth 0.3 sine 440 square 220 vol 0.5
sox -n -r 44100 -c 1 -b 32 -e floating-point ieee_float.wav synth 0.02 sine 440
for f in adpcm_44100_mono adpcm_44100_stereo; do sox "$f.wav" -t raw -e signed -b 16 -L "$f.raw"; done
tmp=$(mktemp -d)
sox -n -r 44100 -c 1 -b 16 "$tmp/m.wav" synth 0.5 sine 500
sox -n -r 44100 -c 2 -b 16 "$tmp/s.wav" synth 0.7 sine 440 sine 660
sox -n -r 48000 -c 2 -b 16 "$tmp/h.wav" synth 0.2 sine 440
oggenc -Q -q 1 -s 1 -o ogg_44100_mono.ogg "$tmp/m.wav"
oggenc -Q -q 1 -s 2 -o ogg_44100_stereo.ogg "$tmp/s.wav"
oggenc -Q -q 1 -s 3 -o ogg_48000_stereo.ogg "$tmp/h.wav"
rm -r "$tmp"
for f in ogg_44100_mono ogg_44100_stereo; do oggdec -Q -R -o "$f.raw" "$f.ogg"; done
