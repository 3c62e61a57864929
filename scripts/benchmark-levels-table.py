#!/usr/bin/env python3
"""Prints one table of benchmark medians per program from the JSON files that scripts/benchmarks.sh --levels
writes (one file per program and level, named <program>.<level>.json): a row per benchmark, a column per
instruction-set level. A level slower than the level below it on this machine is marked, where the difference is
more than the noise of the two runs (twice their combined standard deviation over the repetitions, and at least
1 %). Peers (BM_Peer*) do not depend on the level: their spread across the runs is the noise of a run against
itself, and they are never marked."""
import json
import math
import sys
from pathlib import Path

LEVELS = ["baseline", "avx2", "avx512"]
SLOWER = "**slower than {}**"


def processor_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def measurements(path):
    """The level the run reports it ran at, and each benchmark's (median, standard deviation) in µs."""
    data = json.loads(Path(path).read_text())
    level = data["context"].get("simd_level")
    times = {}
    for b in data["benchmarks"]:
        aggregate = b.get("aggregate_name")
        if aggregate not in ("median", "stddev"):
            continue
        factor = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        times.setdefault(b["run_name"], {})[aggregate] = b["cpu_time"] * factor
    return level, times


def is_slower(higher, lower):
    """Whether (median, deviation) `higher` is slower than `lower` by more than the noise of the two runs."""
    difference = higher["median"] - lower["median"]
    noise = 2.0 * math.hypot(higher.get("stddev", 0.0), lower.get("stddev", 0.0))
    return difference > max(noise, 0.01 * lower["median"])


def table(program, runs):
    """The lines of one program's table, and how many rows were marked."""
    levels = [level for level in LEVELS if level in runs]
    names = []
    for level in levels:
        names += [name for name in runs[level][1] if name not in names]
    header = [f"{level} (runs at {runs[level][0]})" if runs[level][0] not in (None, level) else level
              for level in levels]
    lines = [f"{program}: medians of the repetitions, CPU µs per iteration",
             "| benchmark | " + " | ".join(header) + " | |",
             "|---|" + "---|" * len(levels) + "---|"]
    marked = 0
    for name in names:
        cells, marks = [], []
        for i, level in enumerate(levels):
            time = runs[level][1].get(name)
            cells.append(f"{time['median']:.2f}" if time else "")
            below = runs[levels[i - 1]][1].get(name) if i > 0 else None
            if time and below and not name.startswith("BM_Peer") and is_slower(time, below):
                cells[-1] = f"**{cells[-1]}**"
                marks.append(f"{level} {SLOWER.format(levels[i - 1])}")
        marked += 1 if marks else 0
        lines.append(f"| `{name}` | " + " | ".join(cells) + " | " + "; ".join(marks) + " |")
    return lines, marked


def main(paths):
    by_program = {}
    for path in paths:
        program, requested = Path(path).stem.rsplit(".", 1)
        by_program.setdefault(program, {})[requested] = measurements(path)
    print(f"Processor: {processor_model()}\n")
    total = 0
    for program, runs in sorted(by_program.items()):
        lines, marked = table(program, runs)
        total += marked
        print("\n".join(lines) + "\n")
    print(f"{total} rows where a level is slower than the level below it")


if __name__ == "__main__":
    main(sys.argv[1:])
