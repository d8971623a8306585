#!/usr/bin/env python3
"""Fails when a product source includes from a layer above its own.

Layers, bottom to top: platform < link < sync < zones = rate = ntp < tools. A file
may include from its own layer or any layer below it. Includes are the quoted
form "folder/file.h" relative to the repository root; tests/, sim/ and bench/
are not layers and are not checked.

Usage: check_layers.py [REPOSITORY_ROOT]   (default: this script's parent)
Prints each offending include as path:line and exits 1 when there is one.
"""
import os
import re
import sys

RANKS = {"platform": 0, "link": 1, "sync": 2, "zones": 3, "rate": 3, "ntp": 3, "tools": 4}
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def offending_includes(root):
    for layer, rank in sorted(RANKS.items()):
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            continue
        for directory, _, names in os.walk(folder):
            for name in sorted(names):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        target_layer = target.split("/", 1)[0] if "/" in target else None
                        if target_layer not in RANKS:
                            yield path, number, target, "is not in a layer"
                        elif RANKS[target_layer] > rank:
                            yield path, number, target, "points up from %s to %s" % (layer, target_layer)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failures = 0
    for path, number, target, why in offending_includes(root):
        print('%s:%d: #include "%s" %s' % (os.path.relpath(path, root), number, target, why))
        failures += 1
    if failures:
        print("%d include(s) break the layer order platform < link < sync < zones = rate = ntp < tools" % failures)
        return 1
    print("Includes follow the layer order platform < link < sync < zones = rate = ntp < tools")
    return 0


if __name__ == "__main__":
    sys.exit(main())
