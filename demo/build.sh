#!/usr/bin/env bash
# Lays out the demo game in a folder: build/demo-game by default.
# Usage: demo/build.sh BUILD_DIR GAME_DIR
# The game is a development layout: its files lie in the folder pack
# "fastdata" (archives would make it a release layout).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
game=$2
cmake --build "$build" --target ovoasm >/dev/null
mkdir -p "$game/fastdata"
rm -f "$game/ovrani.env"
cp "$here/ovrani.env" "$game/fastdata/ovrani.env"
"$build/tools/ovoasm" "$here/start.listing" -o "$game/fastdata/start.ovo"
