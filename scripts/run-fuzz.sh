#!/usr/bin/env bash
# Runs the fuzz targets of build folder BUILD.
#
#   run-fuzz.sh BUILD                     the CI step: each target replays its seeds one by
#                                         one, then makes a fixed number of runs from a fixed
#                                         seed (fuzz/runs.conf); the same commit gives the
#                                         same inputs every time
#   run-fuzz.sh BUILD SECONDS [TARGET...] exploration: SECONDS of random inputs per target
#                                         (FUZZ_SECONDS=N does the same); what fails is kept
#                                         under fuzz/findings/<target>/
#
# Any crash, leak, hang or sanitizer report fails the run. Targets that must behave like
# production under a refused allocation set their own sanitizer options in their source.
set -euo pipefail
build=${1:?usage: run-fuzz.sh BUILD [SECONDS [TARGET...]]}
shift
seconds=${1:-${FUZZ_SECONDS:-}}
[ $# -gt 0 ] && shift
only=("$@")
root="$(cd "$(dirname "$0")/.." && pwd)"

# Fixed runs must not depend on the machine. Comparison tracing (-use_cmp, -use_memmem)
# feeds the operands of compares into the mutator, and many of those are addresses, which
# differ from run to run under address randomisation (not every CI container lets a
# process turn it off), so fixed runs go without it. Naming newly covered functions
# (-print_funcs) runs the symbolizer inside the process, whose strings (function names,
# source paths) move everything the heap holds after them, and some of the loaders'
# tables hash addresses; so that is off too. -reload=0 keeps the clock out (rereading the
# corpus at intervals changes the path). Exploration keeps all of these on.
fixed=(-seed=1 -reload=0 -use_cmp=0 -use_memmem=0 -print_funcs=0)

# Fixed runs per target: "name runs [libFuzzer flags]" lines; targets not listed make
# DEFAULT_RUNS.
declare -A runs=() flags=()
DEFAULT_RUNS=5000
while read -r name count extra; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    runs[$name]=$count
    flags[$name]=$extra
done < "$root/fuzz/runs.conf"

common=(-timeout=30 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=0)
status=0
total_start=$SECONDS
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target"); name=${name#fuzz_}
    if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
    seeds="$root/fuzz/seeds/$name"
    work=$(mktemp -d /tmp/fuzz.XXXXXXXX)
    log=$(mktemp)
    mkdir "$work/corpus"
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus"/
    start=$SECONDS
    if [ -n "$seconds" ]; then
        findings="$root/fuzz/findings/$name"
        mkdir -p "$findings"
        echo "--- fuzz $name: exploring ${seconds}s"
        if ! "$target" -max_total_time="$seconds" "${common[@]}" -artifact_prefix="$findings/" \
                "$work/corpus" > "$log" 2>&1; then
            echo "fuzz target $name failed (input kept in fuzz/findings/$name/):"
            tail -n 40 "$log"; status=1
        fi
    else
        count=${runs[$name]:-$DEFAULT_RUNS}
        read -r -a extra <<< "${flags[$name]:-}"
        # The same arguments and environment on every machine: where the heap puts the
        # loaders' objects follows from every allocation before them, the fuzzer's copies of
        # its arguments included, and some of the loaders' tables hash addresses. So the
        # target runs as a copy in its work folder (a path of fixed length), with relative
        # paths and a fixed environment.
        cp "$target" "$work/target"
        isolated() { (cd "$work" && env -i PATH=/usr/bin:/bin ./target "$@"); }
        seed_files=()
        for f in "$work"/corpus/*; do seed_files+=("corpus/${f##*/}"); done
        echo -n "--- fuzz $name: ${#seed_files[@]} seeds, $count runs"
        ok=1
        # Every committed seed on its own first: a seed that fails names itself.
        if [ ${#seed_files[@]} -gt 0 ] && ! isolated "${common[@]}" "${seed_files[@]}" > "$log" 2>&1; then
            ok=0
        elif ! isolated "${fixed[@]}" -runs="$count" "${common[@]}" "${extra[@]}" \
                -artifact_prefix=./ corpus > "$log" 2>&1; then
            ok=0
            mkdir -p "$root/fuzz/findings/$name"
            cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* \
               "$root/fuzz/findings/$name/" 2>/dev/null || true
        fi
        # Coverage, features and corpus at the end: the same on every run of one commit.
        echo " ($((SECONDS - start)) s)$(grep -oE 'DONE +cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" \
            | sed -E 's/DONE +/: /' | tail -n 1)"
        if [ $ok -eq 0 ]; then
            echo "fuzz target $name failed:"; tail -n 40 "$log"; status=1
        fi
    fi
    rm -rf "$work" "$log"
done
echo "fuzz: $((SECONDS - total_start)) s in all"
exit $status
