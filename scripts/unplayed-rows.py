#!/usr/bin/env python3
"""Lists the rows of the game's address table that the differential scenes
may never play on one build: rows that the golden function list names
nowhere (no fake, vtable or data at their address: the event sites' targets
and code the profile's bytes lay out are played without being listed), and
functions of the golden list that no scenario's run calls.

usage: scripts/unplayed-rows.py [--build-dir DIR] [--build 1.0EN|Steam]

It plays every tests/differential/*.scenario of that build on the simulator
(DIR/bin/quorlatine-sim, default build/host) with a trace, so it takes as
long as those runs. A row the plug-in reads as data shows only in the first
list: the trace names the calls of the game's functions, not the reads."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENARIO_BUILDS = {"1.0EN": "1.0", "Steam": "steam"}


def address_rows(build):
    text = open(os.path.join(ROOT, "game", "addresses.h")).read()
    rows = re.findall(r'X\((\w+),\s*"([^"]*)",\s*(0x[0-9A-Fa-f]+|0),\s*(0x[0-9A-Fa-f]+|0)', text)
    column = 2 if build == "1.0EN" else 3
    return [(symbol, name, int(row[column], 16)) for row in rows for symbol, name in [row[:2]] if int(row[column], 16)]


def golden_list(build_dir, build, folder):
    functions = os.path.join(folder, "functions.txt")
    subprocess.run([os.path.join(build_dir, "bin", "golden_image"), build, os.path.join(folder, "bytes"), functions],
                   check=True)
    out = []
    for line in open(functions):
        address, name = line.rstrip("\n").split(" ", 1)
        out.append((int(address, 16), name))
    return out


def called_names(build_dir, build, folder):
    called = set()
    pattern = re.compile(r"^\d+ (.+?)(?: this=| \S+ | \S+$|$)")
    scenarios = os.path.join(ROOT, "tests", "differential")
    for file in sorted(os.listdir(scenarios)):
        if not file.endswith(".scenario"):
            continue
        path = os.path.join(scenarios, file)
        if not re.search(r"^build " + re.escape(SCENARIO_BUILDS[build]) + r"\s*$", open(path).read(), re.M):
            continue
        run = os.path.join(folder, file[: -len(".scenario")])
        os.makedirs(run)
        trace = os.path.join(run, "scenario.trace")
        result = subprocess.run([os.path.join(build_dir, "bin", "quorlatine-sim"), "--folder", run + "/", "--scenario",
                                 path, "--trace", trace], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit("%s did not play: %s" % (file, result.stderr.strip()))
        for line in open(trace):
            called.add(line.split(" ", 1)[1].rstrip("\n") if " " in line else "")
    return called


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "host"))
    parser.add_argument("--build", choices=sorted(SCENARIO_BUILDS), default="1.0EN")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        golden = golden_list(args.build_dir, args.build, folder)
        lines = called_names(args.build_dir, args.build, folder)
    listed = {address for address, _ in golden}
    rows = address_rows(args.build)
    absent = [row for row in rows if row[2] not in listed]
    functions = sorted({name for _, name in golden if not name.startswith(("data.", "vtable."))})
    never = [name for name in functions
             if not any(line == name or line.startswith(name + " ") for line in lines)]
    print("%s: %d rows, %d on the golden list" % (args.build, len(rows), len(rows) - len(absent)))
    for symbol, name, address in absent:
        print("  not listed: %s \"%s\" 0x%X" % (symbol, name, address))
    print("%d functions of the golden list, %d never called by a scenario" % (len(functions), len(never)))
    for name in never:
        addresses = ", ".join("0x%X" % a for a, n in golden if n == name)
        print("  never called: %s (%s)" % (name, addresses))


if __name__ == "__main__":
    main()
