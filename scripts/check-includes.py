#!/usr/bin/env python3
"""Fails when an #include runs against the declared direction of the tree or
when project headers include each other in a cycle.

Each folder may include itself and the folders listed for it below; a folder
not listed may include nothing of the project. Run from anywhere:
    python3 scripts/check-includes.py
"""
import os
import re
import sys

LOW = ["core", "game", "platform"]
ALLOWED = {
    "platform": [],
    "game": ["platform"],
    "core": ["game", "platform"],
    "profiles": LOW,
    "checker": ["profiles"] + LOW,
    "compat": ["profiles"] + LOW,
    "beat": ["profiles"] + LOW,
    "bounce": ["beat", "profiles"] + LOW,
    "net": LOW,
    "ui": ["beat", "bounce", "club", "camera", "display", "profiles"] + LOW,
    "club": ["beat", "bounce", "net", "profiles"] + LOW,
    "city": ["club", "beat", "bounce", "net", "profiles"] + LOW,
    "taxi": ["city", "club", "beat", "bounce", "net", "profiles"] + LOW,
    "camera": ["profiles"] + LOW,
    "display": ["profiles"] + LOW,
    "app": ["ui", "camera", "display", "taxi", "city", "club", "net", "bounce", "beat", "compat", "profiles"] + LOW,
    "dll": ["app", "core", "platform"],
    "sim": ["app", "ui", "camera", "display", "taxi", "city", "club", "net", "bounce", "beat", "compat", "checker",
            "profiles"] + LOW,
    "tools": ["sim", "checker", "profiles", "core", "platform"],
    # Tests, fuzzers and benchmarks prove the product; they may reach any of it.
    "tests": None,
    "fuzz": None,
    "bench": None,
}
# The session's wire format, which the DLL host builds with the scenario code
# (tests/dllhost/Makefile) for the scenario world's bridge: the scenario code
# may include it, and it includes nothing else of the project.
SCENARIO_WIRE = {"net/datagram", "net/session_channel", "net/session_labels", "net/sha256", "net/sha256_x86"}
SOURCE = re.compile(r"\.(h|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = []
    graph = {}
    for top in sorted(ALLOWED):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not SOURCE.search(name):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                edges = []
                for target in INCLUDE.findall(text):
                    first = target.split("/", 1)[0]
                    if first not in ALLOWED or not os.path.exists(os.path.join(root, target)):
                        continue  # a header beside the file, or a system one
                    edges.append(target)
                    allowed = ALLOWED[top]
                    # The scenario code is built into the 32-bit DLL host too,
                    # which has none of the project's libraries.
                    if (rel.startswith(os.path.join("sim", "scenario") + os.sep) and not target.startswith("sim/scenario/")
                            and unit(target) not in SCENARIO_WIRE):
                        problems.append(f"{rel}: includes {target} (sim/scenario/ may include only itself and the wire format)")
                        continue
                    if unit(rel.replace(os.sep, "/")) in SCENARIO_WIRE and unit(target) not in SCENARIO_WIRE:
                        problems.append(f"{rel}: includes {target} (the wire format may include only itself)")
                        continue
                    if allowed is not None and first != top and first not in allowed:
                        problems.append(f"{rel}: includes {target} ({top}/ may not include {first}/)")
                graph[rel] = edges
    problems += cycles(graph)
    for p in problems:
        print(p)
    if problems:
        print(f"check-includes: {len(problems)} problem(s)")
        return 1
    print("check-includes: no include against the direction of the tree, no cycle")
    return 0


def unit(path):
    """A header and its source are one unit: a cycle through them is a cycle."""
    return re.sub(r"\.(h|cpp)$", "", path)


def cycles(graph):
    units = {}
    for src, targets in graph.items():
        units.setdefault(unit(src), set()).update(unit(t) for t in targets if unit(t) != unit(src))
    found, state, stack = [], {}, []

    def visit(u):
        state[u] = 1
        stack.append(u)
        for v in sorted(units.get(u, ())):
            if state.get(v) == 1:
                found.append("include cycle: " + " -> ".join(stack[stack.index(v):] + [v]))
            elif v not in state:
                visit(v)
        stack.pop()
        state[u] = 2

    for u in sorted(units):
        if u not in state:
            visit(u)
    return found


if __name__ == "__main__":
    sys.exit(main())
