#!/bin/sh
# Builds the fuzzers with clang, libFuzzer, ASan and UBSan into build/fuzz
# (or the folder given as the first argument). See fuzz/README.md.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build/fuzz}
jobs=${JOBS:-4}
cmake -S "$here" -B "$out" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$out" -j "$jobs"
