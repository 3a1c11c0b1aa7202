#!/usr/bin/env python3
"""Checks that every include points down: a layer includes only layers beneath it, and a wing
of the PDF engine only wings beneath it. Prints each include that points up; exits 1 if any."""
import pathlib
import re
import sys

# Lowest first. A folder may include itself and anything listed before it.
LAYERS = ["platform", "util", "json", "pdf", "merge", "script", "exchange", "install", "ui",
          "app", "tools"]
WINGS = ["syntax", "filters", "io", "crypto", "objects", "read", "document", "join", "write",
         "security", ""]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def rank(order, name):
    return order.index(name) if name in order else None


def place(path):
    """The layer and, inside pdf/, the wing ("" at the engine's root) of a path."""
    parts = pathlib.PurePosixPath(path).parts
    if not parts or parts[0] not in LAYERS:
        return None, None
    wing = None
    if parts[0] == "pdf":
        wing = parts[1] if len(parts) > 2 else ""
    return parts[0], wing


def upward(source, target):
    layer, wing = place(source)
    target_layer, target_wing = place(target)
    if layer is None or target_layer is None:
        return False
    if rank(LAYERS, target_layer) > rank(LAYERS, layer):
        return True
    if layer == target_layer == "pdf":
        return rank(WINGS, target_wing) > rank(WINGS, wing)
    return False


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults = []
    for layer in LAYERS:
        for file in sorted((root / layer).rglob("*")):
            if file.suffix not in (".h", ".cpp"):
                continue
            source = file.relative_to(root).as_posix()
            for target in INCLUDE.findall(file.read_text(errors="replace")):
                if pdf_wing_unknown(target) or upward(source, target):
                    faults.append(f"{source} includes {target}")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} includes point up")
    return 1 if faults else 0


def pdf_wing_unknown(target):
    layer, wing = place(target)
    return layer == "pdf" and wing not in WINGS


if __name__ == "__main__":
    sys.exit(main())
