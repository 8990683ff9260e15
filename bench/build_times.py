#!/usr/bin/env python3
"""Compile time as a figure of the product.

    bench/build_times.py BUILD_DIR [--top N]
        reads BUILD_DIR/.ninja_log (or a copy of one named instead of the
        folder) of the last complete build and prints the
        build's wall time, the compile time summed over translation units,
        that sum by crate, and the N slowest translation units.

    bench/build_times.py BUILD_DIR --headers SOURCE [--top N]
        compiles SOURCE (a path as it appears in compile_commands.json) alone
        with -ftime-report and then, for each header it includes directly,
        the header alone, and prints the phases and each header's cost: where
        a translation unit spends its time before its own code.

A cold figure needs a cold build: an empty compiler cache (CCACHE_DISABLE=1
or CCACHE_RECACHE=1) and a removed build folder.
"""
import argparse
import collections
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time


def read_log(build):
    path = build if os.path.isfile(build) else os.path.join(build, ".ninja_log")
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError as e:
        sys.exit(f"build_times: cannot read {path}: {e.strerror}")
    entries = {}
    for line in lines[1:]:
        parts = line.split("\t")
        if len(parts) != 5:
            continue
        start, end, _mtime, output, _hash = parts
        # A rebuild appends; the last entry of an output is its latest run.
        entries[output] = (int(start), int(end))
    if not entries:
        sys.exit(f"build_times: {path} lists no build steps")
    return entries


def crate_of(output):
    m = re.match(r"(crates|weft-libs/crates|apps|tests)/([^/]+)/", output)
    return f"{m.group(1)}/{m.group(2)}" if m else "(other)"


def summary(build, top):
    # Each output's latest run; for a cold build, that is the whole build.
    current = [(output, start, end) for output, (start, end) in read_log(build).items()]
    compiles = [(o, s, e) for o, s, e in current if o.endswith(".o")]
    links = [(o, s, e) for o, s, e in current if not o.endswith(".o") and "/" in o]
    wall = max(e for _, _, e in current) - min(s for _, s, _ in current)
    total = sum(e - s for _, s, e in compiles)
    print(f"steps: {len(current)} ({len(compiles)} compiles)")
    print(f"wall time of the steps: {wall / 1000:.0f} s")
    print(f"compile time summed over translation units: {total / 1000:.0f} s")
    print(f"link and other steps summed: {sum(e - s for _, s, e in links) / 1000:.0f} s")
    by_crate = collections.defaultdict(lambda: [0, 0])
    for o, s, e in compiles:
        c = by_crate[crate_of(o)]
        c[0] += e - s
        c[1] += 1
    print("\nby crate (summed s, units, mean s):")
    for crate, (ms, n) in sorted(by_crate.items(), key=lambda kv: -kv[1][0]):
        print(f"  {crate:32} {ms / 1000:8.0f} {n:5} {ms / n / 1000:6.1f}")
    print(f"\n{top} slowest translation units (s):")
    for o, s, e in sorted(compiles, key=lambda x: x[1] - x[2])[:top]:
        print(f"  {(e - s) / 1000:6.1f}  {o}")


def phases(report):
    out = {}
    for line in report.splitlines():
        m = re.match(r"\s*(phase [a-z. ]+?|TOTAL)\s*:\s*([\d.]+)", line)
        if m:
            out[m.group(1).strip()] = float(m.group(2))
    return out


def headers(build, source, top):
    try:
        commands = json.load(open(os.path.join(build, "compile_commands.json"), encoding="utf-8"))
    except OSError as e:
        sys.exit(f"build_times: cannot read compile_commands.json: {e.strerror}")
    entry = next((c for c in commands if c["file"].endswith(source)), None)
    if entry is None:
        sys.exit(f"build_times: {source} is not in {build}/compile_commands.json")
    args = shlex.split(entry["command"])
    # Drop the launcher, the output and the source; keep the flags.
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    flags, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c"):
            skip = a == "-o"
            continue
        if a == entry["file"] or a.endswith(source):
            continue
        flags.append(a)
    compiler = args[0]

    def measure(path):
        with tempfile.TemporaryDirectory() as tmp:
            t = time.monotonic()
            r = subprocess.run([compiler, *flags, "-ftime-report", "-c", path, "-o", os.path.join(tmp, "x.o")],
                               cwd=entry["directory"], capture_output=True, text=True)
            return time.monotonic() - t, phases(r.stderr), r.returncode

    wall, ph, rc = measure(entry["file"])
    if rc != 0:
        sys.exit(f"build_times: {source} does not compile alone")
    print(f"{source}: {wall:.1f} s wall; " + ", ".join(f"{k} {v:.1f} s" for k, v in ph.items()))
    includes = re.findall(r'^\s*#\s*include\s*([<"][^>"]+[>"])', open(entry["file"], encoding="utf-8").read(), re.M)
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for inc in includes:
            probe = os.path.join(tmp, "probe.cpp")
            with open(probe, "w", encoding="utf-8") as f:
                f.write(f"#include {inc}\n")
            _, ph, rc = measure(probe)
            if rc == 0:
                rows.append((ph.get("TOTAL", 0.0), inc, ph))
    print("\nits direct includes, each alone (CPU s):")
    for total, inc, ph in sorted(rows, reverse=True)[:top]:
        print(f"  {total:6.2f}  {inc}  (parsing {ph.get('phase parsing', 0):.2f}, "
              f"templates {ph.get('phase lang. deferred', 0):.2f})")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("build")
    p.add_argument("--top", type=int, default=20)
    p.add_argument("--headers", metavar="SOURCE")
    a = p.parse_args()
    if a.headers:
        headers(a.build, a.headers, a.top)
    else:
        summary(a.build, a.top)


if __name__ == "__main__":
    main()
