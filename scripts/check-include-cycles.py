#!/usr/bin/env python3
"""Fails when project files include each other, directly or around a circle."""
import os
import re
import subprocess
import sys

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
files = subprocess.check_output(["git", "ls-files", "src", "tests", "bench", "tools"]).decode().split()
files = [f for f in files if f.endswith((".h", ".cpp")) and os.path.exists(f)]
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
headers = {f for f in files if f.endswith(".h")}


def resolve(name, here):
    for candidate in (os.path.normpath(os.path.join(here, name)), os.path.join("src", name), name):
        if candidate in headers:
            return candidate
    return None


graph = {}
for f in files:
    text = open(f, encoding="utf-8", errors="replace").read()
    for name in include.findall(text):
        target = resolve(name, os.path.dirname(f))
        if target and target != f:
            graph.setdefault(f, set()).add(target)

cycles = []
state = {}


def visit(node, stack):
    state[node] = 1
    stack.append(node)
    for nxt in sorted(graph.get(node, ())):
        if state.get(nxt) == 1:
            cycles.append(stack[stack.index(nxt):] + [nxt])
        elif nxt not in state:
            visit(nxt, stack)
    stack.pop()
    state[node] = 2


sys.setrecursionlimit(10000)
for node in sorted(graph):
    if node not in state:
        visit(node, [])
for cycle in cycles:
    print("include circle: " + " -> ".join(cycle), file=sys.stderr)
sys.exit(1 if cycles else 0)
