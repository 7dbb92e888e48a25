#!/usr/bin/env bash
# Runs every fuzz target of build folder $1 over its seed corpus, then for $2 seconds
# of fresh inputs. Any crash, leak, hang or sanitizer report fails.
set -euo pipefail
build=$1
seconds=${2:-10}
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target"); name=${name#fuzz_}
    seeds="$root/fuzz/seeds/$name"
    work=$(mktemp -d)
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/ 2>/dev/null || true
    echo "--- fuzz $name (${seconds}s)"
    if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
            -print_final_stats=0 -artifact_prefix="$work/" "$work" > "$work.log" 2>&1; then
        echo "fuzz target $name failed:"; tail -n 40 "$work.log"; status=1
    else
        grep -E '^Done [0-9]+ runs' "$work.log" | tail -n 1 || true
    fi
    rm -rf "$work" "$work.log"
done
exit $status
