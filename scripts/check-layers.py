#!/usr/bin/env python3
"""Keeps the folders of src/ in layers: every include points down the matrix below.

Usage: scripts/check-layers.py [SRC_FOLDER]
(default: src of the checkout)

Each C, C++ and Objective-C++ file, headers included, belongs to its folder under src/ (a file
directly in src/, such as main.cpp, is a node of its own). An include of another folder's file
must be one that folder's row of LAYERS allows; a file may always include its own folder. An
include names a folder's file in any of the forms a compiler takes, since src/ is an include
folder of the build: `#include "folder/..."`, `#include <folder/...>` (a file src/ has; a system
header such as <net/if.h> is none of ours), and a path relative to the including file
(`"../folder/..."`). Each include that is not allowed is printed as file:line: folder -> folder,
and so is a folder that has no row. The matrix itself must have no cycle, so no two folders can include each other, directly
or through others. Exit status 1 on a finding, 0 when there is none.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hpp", ".mm", ".m")

BELOW_APP = ("scripts", "net", "settings", "platform")
APP_AND_BELOW = ("app",) + BELOW_APP
WINDOWS = ("help", "qrsignin", "install", "preferences", "setup", "check")

# What each folder may include besides itself, bottom to top. Rows list every folder allowed,
# not only the next layer down: what a row says is all it allows.
LAYERS = {
    # Stand-ins for the operating system's frameworks.
    "platform": (),
    # The settings' keys, lookup and writers.
    "settings": ("platform",),
    # HTTP, the print server's web API, the build's values, the network libraries' set-up.
    "net": ("settings", "platform"),
    # The script runner the windows and the unattended run share.
    "scripts": ("settings", "platform"),
    # What the windows stand on: text keys, edition, services, navigation, window views.
    "app": BELOW_APP,
    # The window controllers. A window includes another only to open it.
    "help": APP_AND_BELOW,
    "qrsignin": APP_AND_BELOW,
    "install": APP_AND_BELOW,
    "preferences": APP_AND_BELOW + ("qrsignin",),
    "setup": APP_AND_BELOW + ("help",),
    # The printer check: its steps, the test page and the check window.
    "check": APP_AND_BELOW,
    # The application delegate and the menu's targets: they stand on the windows.
    "delegate": WINDOWS + APP_AND_BELOW,
    # The command line and the unattended run: the setup window's actions without a screen.
    "unattended": ("setup", "install", "check") + APP_AND_BELOW,
    # The wx binding.
    "gui": ("delegate", "unattended") + WINDOWS + APP_AND_BELOW,
    # The privileged helper stands alone: it trusts none of the programs' code but the door
    # through which every program is started (platform/child_process.h), which it compiles
    # itself and which uses only the C and C++ libraries.
    "helper": ("platform",),
    # The CUPS backend: the spool limits' defaults are all it takes of the programs'.
    "backend": ("settings",),
    # The programs' entry point.
    "main.cpp": ("gui", "delegate", "unattended") + WINDOWS + APP_AND_BELOW,
}

INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s*(?:"([^"]+)"|<([^>]+)>)')


def cycle(matrix):
    """A cycle in the matrix as a list of folders (first == last), or None."""
    state = {}  # folder -> 1 while on the path, 2 once done

    def visit(folder, path):
        state[folder] = 1
        path.append(folder)
        for below in matrix.get(folder, ()):
            if below == folder:
                continue
            if state.get(below) == 1:
                return path[path.index(below):] + [below]
            if below not in state:
                found = visit(below, path)
                if found:
                    return found
        path.pop()
        state[folder] = 2
        return None

    for folder in sorted(matrix):
        if folder not in state:
            found = visit(folder, [])
            if found:
                return found
    return None


def node_of(path, src):
    """The folder a file of src belongs to; a file directly in src is its own node."""
    relative = os.path.relpath(path, src).replace(os.sep, "/")
    return relative.split("/", 1)[0]


def sources(src):
    for folder, subfolders, files in os.walk(src):
        subfolders[:] = sorted(subfolders)
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def included_node(path, src, match, known):
    """The node of src an include line names, or None for a file that is not one of src's."""
    quoted, angled = match.group(1), match.group(2)
    if quoted is not None:
        # A compiler looks beside the including file first.
        beside = os.path.normpath(os.path.join(os.path.dirname(path), quoted))
        if os.path.isfile(beside) or quoted.startswith(("./", "../")):
            relative = os.path.relpath(beside, src).replace(os.sep, "/")
            return None if relative.startswith("../") else relative.split("/", 1)[0]
        name = quoted
    else:
        name = angled
        if not os.path.isfile(os.path.join(src, name)):
            return None  # a system or library header
    if "/" not in name:
        return None
    target = name.split("/", 1)[0]
    return target if target in known else None


def findings(src, matrix):
    """(file, line, what) for every include the matrix does not allow and every folder it lacks."""
    nodes = {node_of(path, src) for path in sources(src)}
    known = nodes | set(matrix)
    found = []
    for node in sorted(nodes - set(matrix)):
        found.append((os.path.relpath(os.path.join(src, node)), 0,
                      f"{node} has no row in the layer matrix"))
    for path in sources(src):
        node = node_of(path, src)
        if node not in matrix:
            continue
        allowed = set(matrix[node]) | {node}
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = included_node(path, src, match, known)
                if target is not None and target not in allowed:
                    found.append((os.path.relpath(path), number, f"{node} -> {target}"))
    return found


def main(argv, matrix=LAYERS):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = argv[1] if len(argv) > 1 else os.path.join(root, "src")
    loop = cycle(matrix)
    if loop:
        print(f"check-layers: the layer matrix has a cycle: {' -> '.join(loop)}", file=sys.stderr)
        return 1
    found = findings(src, matrix)
    for path, number, what in found:
        print(f"{path}:{number}: {what}" if number else f"{path}: {what}")
    if found:
        print(f"check-layers: {len(found)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
