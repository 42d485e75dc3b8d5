#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a normal build, then
# one with AddressSanitizer and UndefinedBehaviorSanitizer; then the scaling
# tests, whose worker threads share pages, and the movie clip tests, whose
# decoder threads share pictures and sound with the window thread, in a
# ThreadSanitizer build of the engine and of those tests alone.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh"
jobs=${JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
for kind in release asan; do
  dir="$top/build/$kind"
  flags=()
  [ "$kind" = asan ] && flags+=(-DOVRANI_SANITIZE=ON -DOVRANI_BENCH=OFF)
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($kind) =="
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
done
dir="$top/build/tsan"
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVRANI_TSAN=ON -DOVRANI_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target test_scale test_media
echo "== tests (tsan: scaling, movies) =="
(cd "$dir/tests" && TSAN_OPTIONS=halt_on_error=1 ./test_scale)
(cd "$dir/tests" && TSAN_OPTIONS=halt_on_error=1 ./test_media --gtest_filter='Clip*:MovieDecoder*')
