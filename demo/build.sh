#!/usr/bin/env bash
# Makes the demo game from its sources with the project's own tools (ovoasm,
# imgenc, arcpack) and with Pillow, sox and oggenc, in two layouts:
#
#   OUT/dev      folders (development mode): fastdata/ holds the key file and
#                the script object, data/ the pictures and the sound effect,
#                stream/ the music, voice/ the voice
#   OUT/release  the same files in version 3 archives (release mode):
#                fastdata.arc, data.arc, stream.arc, voice.arc
#
# Usage: demo/build.sh TOOLS_DIR OUT
# TOOLS_DIR holds the built tools (ovoasm, imgenc, arcpack).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tools=$1
out=$2
work="$out/work"
rm -rf "$out/dev" "$out/release" "$work"
mkdir -p "$work" "$out/dev/fastdata" "$out/dev/data" "$out/dev/stream" "$out/dev/voice" "$out/release"

# Pictures: drawn by Pillow, then turned into each of the formats the engine
# reads. The heroine is an RCT image with an RC8 alpha image ("mina_"); her
# smiling face is a difference image over her plain one.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$here/make_assets.py" "$work"
data="$out/dev/data"
cp "$work/title.png" "$work/room.jpg" "$work/park.bmp" "$data/"
"$tools/imgenc" rct "$work/mina.png" "$data/mina.rct"
"$tools/imgenc" rct "$work/mina_smile.png" "$data/mina_smile.rct" --diff "$work/mina.png" --base-name mina.rct
"$tools/imgenc" rc8 "$work/mina_mask.raw" "$data/mina_.rc8" --raw 240x400
cp "$data/mina_.rc8" "$data/mina_smile_.rc8"

# Sounds. The music is a short intro and a loop in Ogg Vorbis; the knock is an
# MS-ADPCM WAV; the voice a PCM WAV. Each has its own pitches, so a test can
# tell them apart in what was played: the intro 440 and 660 Hz, the loop 440
# and 550 Hz, the knock 1200 Hz, the voice 330 Hz.
sox -q -n -r 44100 -c 2 -b 16 -e signed-integer "$work/bgm_intro.wav" synth 2 sine 440 sine 660 gain -14
sox -q -n -r 44100 -c 2 -b 16 -e signed-integer "$work/bgm_loop.wav" synth 4 sine 440 sine 550 tremolo 2 40 gain -14
oggenc -Q -q 3 -o "$out/dev/stream/bgm_intro.ogg" "$work/bgm_intro.wav"
oggenc -Q -q 3 -o "$out/dev/stream/bgm_loop.ogg" "$work/bgm_loop.wav"
sox -q -n -r 22050 -c 1 -b 16 -e signed-integer "$work/knock.wav" synth 0.5 sine 1200 tremolo 8 90 fade 0 0.5 0.2 gain -6
sox -q "$work/knock.wav" -e ms-adpcm "$data/knock.wav"
sox -q -n -r 22050 -c 1 -b 16 -e signed-integer "$out/dev/voice/mina01.wav" synth 2 sine 330 tremolo 5 60 fade 0.05 2 0.3 gain -6

# The key file and the script object.
cp "$here/ovrani.env" "$out/dev/fastdata/ovrani.env"
"$tools/ovoasm" "$here/start.listing" -o "$out/dev/fastdata/start.ovo"

# The release layout: one archive per folder.
for pack in fastdata data stream voice; do
  "$tools/arcpack" -3 -o "$out/release/$pack.arc" "$out/dev/$pack"/*
done
rm -rf "$work"
