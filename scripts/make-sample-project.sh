#!/usr/bin/env bash
# Rebuilds the sample project's archive samples/bottling_project/BottlingLine.tgs with the
# 7-Zip program (package p7zip-full) from sources kept in the repository: the index and
# the capper's symbol file under samples/bottling_project/src/, and the filler's symbol
# file samples/bottling_line.xml. The archive is checked in; the build does not run this.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
project=$root/samples/bottling_project
filler=5f3c2a1e-8d4b-4c1f-9a77-0e2b6d1c4f10
command -v 7z >/dev/null || { echo "make-sample-project: 7z is missing (apt-get install p7zip-full)" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$project/src/." "$stage/"
mkdir -p "$stage/$filler"
cp "$root/samples/bottling_line.xml" "$stage/$filler/BottlingLine.PLC_Filler_01.Application.xml"
rm -f "$project/BottlingLine.tgs"
(cd "$stage" && 7z a -t7z -mx=9 -bd -bso0 -bsp0 "$project/BottlingLine.tgs" Project.json */)
echo "wrote $project/BottlingLine.tgs"
