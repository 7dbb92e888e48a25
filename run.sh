#!/usr/bin/env bash
# Builds the project and runs the main job on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tagtool
./scripts/demo.sh build/apps/tagtool/tagtool
