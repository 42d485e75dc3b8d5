#!/bin/sh
# Runs one fuzzer: fuzz/run.sh NAME [SECONDS] [JOBS] [more libFuzzer flags]
# The corpus grows in build/fuzz/corpus/NAME (seeded from build/fuzz/seeds/NAME,
# which make_seeds writes); crashes land in build/fuzz/artifacts/NAME/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${FUZZ_OUT:-$here/../build/fuzz}
name=$1
seconds=${2:-180}
jobs=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
[ -d "$out/seeds" ] || "$out/make_seeds" "$out/seeds" "${OVRANI_TESTDATA:-$here/../../shared/testdata}/pngsuite"
mkdir -p "$out/corpus/$name" "$out/artifacts/$name"
seeds=
[ -d "$out/seeds/$name" ] && seeds=$out/seeds/$name
fork=
[ "$jobs" -gt 1 ] && fork=-fork=$jobs
exec "$out/fuzz_$name" $fork -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/$name/" "$@" "$out/corpus/$name" $seeds
