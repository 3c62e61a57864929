#!/usr/bin/env python3
"""Prints one table of benchmark medians per instruction-set level from the JSON files that
scripts/benchmarks.sh --levels writes (one file per program and level, named <program>.<level>.json)."""
import json
import sys
from pathlib import Path

LEVELS = ["baseline", "avx2", "avx512"]


def medians(path):
    data = json.loads(Path(path).read_text())
    level = data["context"].get("simd_level", "?")
    times = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            factor = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
            times[b["run_name"]] = b["cpu_time"] * factor
    return level, times


def main(paths):
    by_program = {}
    for path in paths:
        program, requested = Path(path).stem.rsplit(".", 1)
        by_program.setdefault(program, {})[requested] = medians(path)
    for program, runs in sorted(by_program.items()):
        names = []
        for requested in LEVELS:
            for name in runs.get(requested, ("", {}))[1]:
                if name not in names:
                    names.append(name)
        print(f"{program}: medians of 3 repetitions, CPU µs per iteration")
        print("| KOLU_SIMD (runs at) | " + " | ".join(f"`{n}`" for n in names) + " |")
        print("|---|" + "---|" * len(names))
        for requested in LEVELS:
            if requested not in runs:
                continue
            level, times = runs[requested]
            cells = [f"{times[n]:.2f}" if n in times else "" for n in names]
            print(f"| {requested} ({level}) | " + " | ".join(cells) + " |")
        print()


if __name__ == "__main__":
    main(sys.argv[1:])
