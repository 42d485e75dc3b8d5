#!/usr/bin/env bash
# Installs what is missing, builds the runtime and the demo game, and runs it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh"
dir="$top/build/release"
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target ovrani
game="$top/build/demo-game"
bash "$top/demo/build.sh" "$dir" "$game"
cd "$game"
exec "$dir/ovrani" "$@"
