#!/usr/bin/env python3
"""Keeps the host's layers pointing down.

    check_layers.py HOST-FOLDER LAYER...   (the layers lowest first, as host/CMakeLists.txt names them)
    check_layers.py --self-test

A file of a layer may include headers of its own layer and of the layers before it. Every include
of "host/..." that names a later layer, or no layer, is reported with its file and line; so is a
source file or folder of host/ that lies outside the layers. Exit code 1 when anything was reported.
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"host/([^"]+)"')
SOURCE_ENDINGS = (".h", ".cpp")


def problems_of(host_folder, layers):
    rank = {layer: index for index, layer in enumerate(layers)}
    found = []
    for entry in sorted(os.listdir(host_folder)):
        path = os.path.join(host_folder, entry)
        if os.path.isdir(path) and entry not in rank:
            found.append(f"host/{entry}/: a folder that is no layer of host/CMakeLists.txt")
        elif os.path.isfile(path) and entry.endswith(SOURCE_ENDINGS):
            found.append(f"host/{entry}: a source file outside the layers")
    for layer in layers:
        for folder, _, names in sorted(os.walk(os.path.join(host_folder, layer))):
            for name in sorted(names):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(folder, name)
                shown = "host/" + os.path.relpath(path, host_folder)
                with open(path, encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1).split("/")[0]
                        if target not in rank:
                            found.append(f'{shown}:{number}: includes "host/{match.group(1)}", which is in no layer')
                        elif rank[target] > rank[layer]:
                            found.append(f'{shown}:{number}: includes "host/{match.group(1)}" of the later '
                                         f"layer {target} (layer {layer} may include only {', '.join(layers[:rank[layer] + 1])})")
    return found


def self_test():
    files = {
        "low/a.h": '#pragma once\n',
        "low/a.cpp": '#include "host/low/a.h"\n',
        "high/b.h": '#pragma once\n#include "host/low/a.h"\n',
        "low/c.cpp": '#include "host/low/a.h"\n#include "host/high/b.h"\n',
        "low/d.cpp": '#include "host/flat.h"\n',
        "flat.h": '#pragma once\n',
        "stray/e.h": '#pragma once\n',
    }
    expected = [
        "host/flat.h: a source file outside the layers",
        "host/stray/: a folder that is no layer of host/CMakeLists.txt",
        'host/low/c.cpp:2: includes "host/high/b.h" of the later layer high (layer low may include only low)',
        'host/low/d.cpp:1: includes "host/flat.h", which is in no layer',
    ]
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        found = problems_of(root, ["low", "high"])
    if found != expected:
        print("the check reports\n  " + "\n  ".join(found) + "\ninstead of\n  " + "\n  ".join(expected))
        return 1
    print("the check finds each include that points up and each file outside the layers")
    return 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) < 2:
        print(__doc__)
        return 2
    found = problems_of(arguments[0], arguments[1:])
    for problem in found:
        print(problem)
    if not found:
        print(f"host/ keeps its layers: {' < '.join(arguments[1:])}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
