#!/bin/sh
# Runs the tests built in the fuzz build with the assembler writing every
# object it makes into a folder: record_listings.sh TESTS FOLDER. Failing
# tests are expected here (this build keeps messages in UTF-8); a test program
# that stops early only means fewer seeds.
tests=$1
folder=$2
work=$(mktemp -d)
(cd "$work" && OVOASM_RECORD_DIR=$folder ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=0 \
  timeout 300 "$tests" --gtest_brief=1 >/dev/null 2>&1) || true
rm -rf "$work"
echo "$(ls "$folder" | wc -l) objects from the tests' listings"
