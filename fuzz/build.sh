#!/bin/sh
# Builds the fuzzers with clang, libFuzzer, ASan and UBSan into build/fuzz
# (or the folder given as the first argument). See fuzz/README.md.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build/fuzz}
jobs=${JOBS:-4}
# clang and its fuzzer runtime are this build's alone.
missing=""
for pkg in $(grep -v '^#' "$here/packages.txt"); do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages:$missing (install them: sudo apt-get install$missing)" >&2
    exit 1
  fi
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi
cmake -S "$here" -B "$out" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$out" -j "$jobs"
