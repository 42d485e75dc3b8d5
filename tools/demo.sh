#!/usr/bin/env bash
# Installs what is missing, builds the runtime and the demo game, and runs it.
#
#   bash tools/demo.sh [--release] [--unattended] [ovrani options...]
#
# --release runs the archive layout (release mode) instead of the folders.
# --unattended plays the demo to its end by itself under SDL's offscreen and
# dummy sound drivers, for machines without a display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
layout=dev
unattended=0
args=()
for a in "$@"; do
  case "$a" in
    --release) layout=release ;;
    --unattended) unattended=1 ;;
    *) args+=("$a") ;;
  esac
done
bash "$top/tools/setup.sh"
dir="$top/build/release"
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target ovrani demo_game
game="$dir/demo/$layout"
cd "$game"
if [ "$unattended" = 1 ]; then
  # The keys of demo/autoplay.keys on the virtual clock; the run's last pump
  # closes the window as a player would.
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  keys=()
  while read -r pump vk; do
    case "$pump" in ''|'#'*) continue ;; esac
    keys+=("--key=$vk@$pump")
  done <"$top/demo/autoplay.keys"
  exec "$dir/ovrani" --headless --frames=330 "${keys[@]}" "${args[@]}"
fi
exec "$dir/ovrani" "${args[@]}"
