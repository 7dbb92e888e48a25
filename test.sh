#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the same tests under
# AddressSanitizer + UBSan, the installed-package consumer, and the fuzz targets (their
# seeds, then a fixed number of runs from a fixed seed: the same commit, the same result;
# FUZZ_SECONDS=N explores N random seconds per target instead).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
passed=0
failed=0
step() { # name, command...
    local name=$1; shift
    echo "=== $name"
    if "$@"; then passed=$((passed + 1)); else echo "FAILED: $name"; failed=$((failed + 1)); fi
}
build() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null && cmake --build "$dir" -j "$JOBS"
}

step "build" build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "minimal build" build build-min -DTAGSYMBOLS_APPS=OFF -DTAGSYMBOLS_TESTS=OFF -DTAGSYMBOLS_BENCH=OFF
step "unit tests" ctest --test-dir build --output-on-failure
step "sanitizer build" build build-asan -DCMAKE_BUILD_TYPE=Debug -DTAGSYMBOLS_SANITIZE=ON \
    -DTAGSYMBOLS_BENCH=OFF
step "unit tests (ASan+UBSan)" env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure
step "consumer project" ./scripts/check-consumer.sh build
step "fuzz build" build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGSYMBOLS_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++
step "fuzz runs" ./scripts/run-fuzz.sh build-fuzz

echo
echo "test.sh: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
