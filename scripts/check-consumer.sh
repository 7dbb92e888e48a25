#!/usr/bin/env bash
# Installs the library from build folder $1 into a staging prefix and builds and runs
# a separate project that finds it with find_package(TagSymbols); then loads the
# installed module with dlopen as a host does (the module tests of the document suite).
set -euo pipefail
build=$1
stage="$PWD/$build/stage"
rm -rf "$stage" "$build/consumer"
cmake --install "$build" --prefix "$stage" >/dev/null
cmake -S tests/consumer -B "$build/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build "$build/consumer" >/dev/null
LD_LIBRARY_PATH="$stage/lib:${LD_LIBRARY_PATH:-}" "$build/consumer/consumer"
TAGSYMBOLS_MODULE_PATH="$stage/lib/libtagsymbols.so.0" \
    "$build/tests/test_document" --gtest_filter='Module.*' --gtest_brief=1
