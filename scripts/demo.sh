#!/usr/bin/env bash
# Shows tagtool on the bundled bottling line sample: project information, the tree (whole,
# filtered, by host field kind), lookups of interesting references and an offset.
# Usage: scripts/demo.sh PATH_TO_TAGTOOL
set -euo pipefail
tool=${1:?usage: demo.sh PATH_TO_TAGTOOL}
sample="$(cd "$(dirname "$0")/.." && pwd)/samples/bottling_line.xml"

heading() { printf '\n=== %s\n' "$*"; }
run() { printf '$ tagtool %s\n' "$*"; "$tool" "$@"; }

heading "Project information"
run info "$sample"

heading "Tag tree, three levels"
run tree "$sample" --depth 3

heading "Tag tree filtered by 'fillLevel' (matches and the paths to them)"
run tree "$sample" --filter fillLevel

heading "Tag tree for a value field of kind 101 (bits, bytes, 16-bit, floating point, strings hidden)"
run tree "$sample" --kind 101 --depth 4

heading "Tag tree with direct addresses (GVL_IO)"
run tree "$sample" --direct --filter GVL_IO

heading "Lookup: a nested structure member inside an array of structures"
run lookup "$sample" Application.PLC_PRG.filler.heads[3].bottle.fillLevel

heading "Lookup: an element of a two-dimensional array and of an array starting at 40001"
run lookup "$sample" Application.Conveyor_PRG.positions[1,2] Application.GVL_Counters.registers[40005]

heading "Lookup: bit 3 of a WORD"
run lookup "$sample" Application.GVL_IO.qStatusWord.3

heading "Lookup with direct addresses: a structure member and a BOOL array element"
run lookup "$sample" --direct Application.GVL_IO.mHeadImage.bottle.fillLevel \
    Application.GVL_IO.mAlarmBits[130]

heading "Lookup as JSON"
run lookup "$sample" --json Application.GVL_IO.iEmergencyStop

heading "Offset: two elements on from registers[40001], and bit 3 of a WORD moved by 4"
run offset "$sample" Application.GVL_Counters.registers[40001] 2 1
run offset "$sample" Application.GVL_IO.qStatusWord.3 4 0

heading "A reference that does not exist (exit status 1 expected)"
status=0
run lookup "$sample" Application.PLC_PRG.noSuchTag || status=$?
[ "$status" -eq 1 ] || { echo "demo: expected exit status 1, got $status" >&2; exit 1; }
echo "exit status $status"

echo
echo "demo finished"
