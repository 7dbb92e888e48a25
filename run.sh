#!/usr/bin/env bash
# Builds the project and runs it on the bundled samples: the tagbrowser window when a
# display is available (and not under CI), otherwise the command-line demonstration.
# ./run.sh --cli forces the command-line demonstration.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "${1:-}" != "--cli" ] && [ -z "${CI:-}" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    cmake --build build -j "$(nproc)" --target tagbrowser
    exec build/apps/tagbrowser/tagbrowser \
        --project samples/bottling_project/BottlingLine.project \
        --import samples/bottling_line.xml \
        samples/tag_tables/filler.keztag samples/tag_tables/palletizer.keztag \
        samples/machine_nodeset.xml samples/machine_tags.csv
fi
cmake --build build -j "$(nproc)" --target tagtool
./scripts/demo.sh build/apps/tagtool/tagtool
