#!/usr/bin/env python3
"""Every target of the benchmarks in one Markdown table.

Usage: targets.py TARGETS_TSV WIDE_JSON PORTABLE_JSON

TARGETS_TSV holds one line per target (what, figure, target, verdict, tab-separated),
written by vorlix_bench --targets and bench/compare.sh. The two JSON files are Google
Benchmark's output of the same benchmarks run with the AVX2 paths and without them
(VORLIX_PORTABLE=1): each in-process conversion of the portable run gets a line
for its time against the wide one's (target: within 3x).
"""
import json
import sys

PORTABLE_LIMIT = 3.0
CONVERSIONS = {
    "EncodeStreamMemory": "BMP to ZRV bytes in memory",
    "ZrvToBmpMemory": "ZRV to BMP bytes in memory",
}


def medians(path):
    """Median wall time (seconds) of each benchmark in a Google Benchmark JSON file."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        if run.get("error_occurred"):
            continue
        out[run["run_name"]] = run["real_time"] * scale[run["time_unit"]]
    return out


def main():
    targets_tsv, wide_json, portable_json = sys.argv[1:4]
    lines = []
    with open(targets_tsv) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 4:
                lines.append(fields)
    wide, portable = medians(wide_json), medians(portable_json)
    for name in sorted(portable):
        kind, _, picture = name.partition("/")
        picture = picture.split("/")[0]  # behind it: "real_time" and the like
        if kind not in CONVERSIONS or name not in wide or wide[name] <= 0:
            continue
        ratio = portable[name] / wide[name]
        verdict = "met" if ratio <= PORTABLE_LIMIT else "MISSED"
        lines.append([f"{picture}, {CONVERSIONS[kind]}, portable", f"{ratio:.2f}x the AVX2 time",
                      f"<= {PORTABLE_LIMIT:.0f}x", verdict])
    missed = sum(1 for line in lines if line[3] != "met")
    print("| What | Figure | Target | Verdict |")
    print("|---|---|---|---|")
    for what, figure, target, verdict in lines:
        print(f"| {what} | {figure} | {target} | {verdict} |")
    print()
    print(f"{len(lines) - missed} of {len(lines)} targets met.")


if __name__ == "__main__":
    main()
