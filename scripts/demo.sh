#!/usr/bin/env bash
# Shows tagtool on the bundled samples: the CODESYS bottling line (project information, the
# tree whole, filtered and by host field kind, lookups, an offset, an export), then the
# OPC UA machine as a NodeSet and as CSV tag lists (tree, node identifiers, export).
# Usage: scripts/demo.sh PATH_TO_TAGTOOL
set -euo pipefail
tool=${1:?usage: demo.sh PATH_TO_TAGTOOL}
samples="$(cd "$(dirname "$0")/.." && pwd)/samples"
sample="$samples/bottling_line.xml"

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

exports=$(mktemp -d)
trap 'rm -rf "$exports"' EXIT

heading "Export: the flat tag list (CSV, first rows), and element rows with direct addresses"
run export "$sample" -o "$exports/bottling_line.csv"
head -n 6 "$exports/bottling_line.csv"
run export "$sample" --arrays elements --direct --filter mAlarmBits -o "$exports/alarms.csv"
head -n 4 "$exports/alarms.csv"

nodeset="$samples/machine_nodeset.xml"
tags="$samples/machine_tags.csv"
list="$samples/machine_list.csv"

heading "OPC UA NodeSet: source information and the tag tree"
run info "$nodeset"
run tree "$nodeset"

heading "OPC UA NodeSet: runtime node identifiers of a variable, an array element and a member of an expanded array"
run lookup "$nodeset" Root.Objects.Press.Strokes Root.Objects.Press.Hydraulics.Valves[3] \
    Root.Objects.Press.Stations.Stations[2].Force

heading "OPC UA CSV tag lists (tag table and plain list) loaded after the NodeSet into one tree"
run info "$nodeset" "$tags" "$list"
run tree "$tags" "$list"

heading "Export of the OPC UA sources as JSON Lines (first rows)"
run export "$nodeset" "$tags" --format jsonl --arrays elements -o "$exports/machine.jsonl"
head -n 3 "$exports/machine.jsonl"

echo
echo "demo finished"
