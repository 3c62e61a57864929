#!/usr/bin/env bash
# Builds optimised and runs every benchmark (or those whose name matches $1).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build_dir=build/bench
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLU_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "${KOLU_JOBS:-$(nproc)}"

filter=${1:-}
for bench in "$build_dir"/benchmarks/BM_*; do
    [ -x "$bench" ] || continue
    case "$(basename "$bench")" in *"$filter"*) ;; *) continue ;; esac
    echo "== $(basename "$bench")"
    "$bench" --benchmark_counters_tabular=true
done
