#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them all, or those whose program name
# matches $1 (e.g. ./scripts/bench.sh handle). Results go to stdout and, as JSON, to
# build-bench/results/<program>.json for comparison between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
filter=${1:-}
cmake -S . -B build-bench -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
mkdir -p build-bench/results
for prog in build-bench/bench/bench_*; do
    name=$(basename "$prog")
    [[ -z "$filter" || "$name" == *"$filter"* ]] || continue
    echo "=== $name"
    "$prog" --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_report_aggregates_only=true \
        --benchmark_out="build-bench/results/$name.json" --benchmark_out_format=json
done
