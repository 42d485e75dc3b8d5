#!/usr/bin/env bash
# Lays out the demo game in a folder: build/demo-game by default.
# Usage: demo/build.sh BUILD_DIR GAME_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
game=$2
mkdir -p "$game"
cp "$here/ovrani.env" "$game/ovrani.env"
