#!/usr/bin/env bash
# Builds optimised and runs every benchmark (or those whose name matches $1).
#   --levels [filter...]  runs the programs matching any filter (BM_MeteringCore by default) once per
#                      instruction-set level, KOLU_SIMD=baseline, avx2 and avx512, three repetitions each, and prints
#                      a table of the medians per program, a row per benchmark beside the peers measured in the same
#                      run, marking each level slower than the level below it on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."

levels=false
if [ "${1:-}" = "--levels" ]; then
    levels=true
    shift
fi

bash scripts/setup.sh
build_dir=build/bench
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLU_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "${KOLU_JOBS:-$(nproc)}"

if ! $levels; then
    filter=${1:-}
    for bench in "$build_dir"/benchmarks/BM_*; do
        [ -x "$bench" ] || continue
        case "$(basename "$bench")" in *"$filter"*) ;; *) continue ;; esac
        echo "== $(basename "$bench")"
        "$bench" --benchmark_counters_tabular=true
    done
    exit 0
fi

filters=("$@")
[ ${#filters[@]} -gt 0 ] || filters=(BM_MeteringCore)
matches() {
    local filter
    for filter in "${filters[@]}"; do
        case "$1" in *"$filter"*) return 0 ;; esac
    done
    return 1
}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for bench in "$build_dir"/benchmarks/BM_*; do
    [ -x "$bench" ] || continue
    matches "$(basename "$bench")" || continue
    for level in baseline avx2 avx512; do
        echo "== $(basename "$bench") at $level" >&2
        KOLU_SIMD=$level "$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
            --benchmark_format=json > "$results/$(basename "$bench").$level.json"
    done
done
python3 scripts/benchmark-levels-table.py "$results"/*.json
