#!/usr/bin/env bash
# Installs what is missing, builds the runtime and the demo game, and runs it.
#
#   bash tools/demo.sh [--release] [--unattended] [ovrani options...]
#
# --release runs the archive layout (release mode) instead of the folders.
# --unattended plays the demo to its end by itself in a real window under
# SDL's off-screen and dummy sound drivers, for machines without a display.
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
  # The demo plays itself (its "Autoplay" setting) in a real window under
  # SDL's off-screen and dummy sound drivers, on the real clock, and quits
  # from the title when it is back from its ending. It plays a copy of the
  # game with settings of its own, so the player's saves and settings stay
  # as they were.
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  play=$(mktemp -d)
  trap 'rm -rf "$play"' EXIT
  cp -r "$game" "$play/game"
  rm -rf "$play/game/savedata"
  mkdir -p "$play/settings/OVRANI_DEMO/DEMO"
  echo "Autoplay=1" >"$play/settings/OVRANI_DEMO/DEMO/settings.ini"
  cd "$play/game"
  OVRANI_SETTINGS_DIR="$play/settings" "$dir/ovrani" "${args[@]}"
  exit $?
fi
exec "$dir/ovrani" "${args[@]}"
