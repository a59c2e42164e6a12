#!/usr/bin/env python3
"""Keeps layers pointing down: the host's layers, and the top folders of the repository.

    check_layers.py [--include-prefix PREFIX] [--test-support FOLDER] ROOT LAYER...
    check_layers.py --self-test

ROOT holds the layers as folders, named lowest first; an include names a file by PREFIX followed by
its path below ROOT ("host/" for the host's layers, nothing for the top folders).

A source file of a layer may include headers of its own layer and of the layers before it. Every
include that names a later layer, or a folder of ROOT with sources that is no layer, is reported with
its file and line; so is a source file outside the layers, and a folder of ROOT with sources that is
no layer. Folders without sources (documents, scripts, the pages) and build trees are passed over.

With --test-support, test sources (files named *_test.cpp, test_*.h or *_test_*.h, and everything
under the folder's own top folder, e.g. tests/, and under bench/) may also include that folder of
shared fixtures and the layers it includes itself, wherever they stand.

Exit code 1 when anything was reported.
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_ENDINGS = (".h", ".cpp")
TEST_NAME = re.compile(r"(^|_)test(_|\.)")
TEST_FOLDERS = ("bench",)


def is_build_tree(path):
    return os.path.exists(os.path.join(path, "CMakeCache.txt"))


def sources_below(folder):
    """The source files below folder (paths relative to it), build trees and hidden folders left out."""
    found = []
    for current, folders, names in os.walk(folder):
        folders[:] = sorted(name for name in folders
                            if not name.startswith(".") and name != "node_modules"
                            and not is_build_tree(os.path.join(current, name)))
        found += [os.path.relpath(os.path.join(current, name), folder)
                  for name in sorted(names) if name.endswith(SOURCE_ENDINGS)]
    return found


def includes_of(path):
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


class TLayers:
    def __init__(self, root, layers, prefix="", test_support=None):
        self.root, self.layers, self.prefix = root, layers, prefix
        self.rank = {layer: index for index, layer in enumerate(layers)}
        self.test_support = test_support
        self.folders_with_sources = {entry for entry in os.listdir(root)
                                     if os.path.isdir(os.path.join(root, entry))
                                     and not entry.startswith(".") and entry != "node_modules"
                                     and not is_build_tree(os.path.join(root, entry))
                                     and sources_below(os.path.join(root, entry))}

    def shown(self, relative):
        return self.prefix + relative

    def target_of(self, include):
        """The folder of ROOT an include names, or None for an include of something else."""
        if not include.startswith(self.prefix):
            return None
        rest = include[len(self.prefix):]
        if "/" not in rest:
            return rest if self.prefix else None
        folder = rest.split("/")[0]
        if self.prefix or folder in self.rank or folder in self.folders_with_sources:
            return folder
        return None

    def is_test_source(self, relative):
        top = relative.split("/")[0]
        support_top = self.test_support.split("/")[0]
        return (TEST_NAME.search(os.path.basename(relative)) is not None
                or top in TEST_FOLDERS or top == support_top)

    def test_extras(self):
        """What test sources may include besides the order: the shared fixtures and their layers."""
        if not self.test_support:
            return set()
        folder = os.path.join(self.root, self.test_support)
        extras = set()
        for relative in sources_below(folder):
            for _, include in includes_of(os.path.join(folder, relative)):
                target = self.target_of(include)
                if target in self.rank:
                    extras.add(target)
        return extras

    def problems(self):
        found = []
        for entry in sorted(os.listdir(self.root)):
            path = os.path.join(self.root, entry)
            if entry in self.folders_with_sources and entry not in self.rank:
                found.append(f"{self.shown(entry)}/: a folder with sources that is in no layer")
            elif os.path.isfile(path) and entry.endswith(SOURCE_ENDINGS):
                found.append(f"{self.shown(entry)}: a source file outside the layers")
        extras = self.test_extras()
        support = self.prefix + self.test_support + "/" if self.test_support else None
        for layer in self.layers:
            folder = os.path.join(self.root, layer)
            if not os.path.isdir(folder):
                continue
            for relative in sources_below(folder):
                relative = layer + "/" + relative
                testing = bool(self.test_support) and self.is_test_source(relative)
                for number, include in includes_of(os.path.join(self.root, relative)):
                    target = self.target_of(include)
                    if target is None or target == layer:
                        continue
                    where = f'{self.shown(relative)}:{number}: includes "{include}"'
                    if target not in self.rank:
                        found.append(f"{where}, which is in no layer")
                    elif self.rank[target] > self.rank[layer]:
                        if testing and (include.startswith(support) or target in extras):
                            continue
                        allowed = ", ".join(self.layers[:self.rank[layer] + 1])
                        found.append(f"{where} of the later layer {target} (layer {layer} may include only "
                                     f"{allowed})")
        return found


def problems_of(root, layers, prefix="", test_support=None):
    return TLayers(root, layers, prefix, test_support).problems()


def run_case(files, expected, check):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        found = check(root)
    if found != expected:
        print("the check reports\n  " + "\n  ".join(found) + "\ninstead of\n  " + "\n  ".join(expected))
        return False
    return True


def self_test():
    # The host's form: includes named "host/...", every folder of host/ a layer.
    host_files = {
        "low/a.h": '#pragma once\n',
        "low/a.cpp": '#include "host/low/a.h"\n#include "base/x.h"\n',
        "high/b.h": '#pragma once\n#include "host/low/a.h"\n',
        "low/c.cpp": '#include "host/low/a.h"\n#include "host/high/b.h"\n',
        "low/d.cpp": '#include "host/flat.h"\n',
        "low/e_test.cpp": '#include "host/high/b.h"\n#include "tests/support/t.h"\n',
        "flat.h": '#pragma once\n',
        "stray/e.h": '#pragma once\n',
    }
    host_expected = [
        "host/flat.h: a source file outside the layers",
        "host/stray/: a folder with sources that is in no layer",
        'host/low/c.cpp:2: includes "host/high/b.h" of the later layer high (layer low may include only low)',
        'host/low/d.cpp:1: includes "host/flat.h", which is in no layer',
        'host/low/e_test.cpp:1: includes "host/high/b.h" of the later layer high (layer low may include only low)',
    ]
    # The top folders' form: includes named by the folder itself; tests may reach the shared fixtures
    # and what those include; folders without sources and build trees are no layers and are passed over.
    top_files = {
        "stand_in/s.h": '#pragma once\n#include <vector>\n#include "nlohmann/json.hpp"\n',
        "stand_in/s_test.cpp": '#include "stand_in/s.h"\n#include "core/c.h"\n#include "tests/support/f.h"\n',
        "stand_in/t.cpp": '#include "core/c.h"\n',
        "core/c.h": '#pragma once\n#include "stand_in/s.h"\n',
        "core/c.cpp": '#include "core/c.h"\n#include "tests/support/f.h"\n#include "top/u.h"\n',
        "core/test_fixture.h": '#pragma once\n#include "tests/support/f.h"\n',
        "core/c_test.cpp": '#include "core/test_fixture.h"\n#include "top/u.h"\n',
        "top/u.h": '#pragma once\n#include "core/c.h"\n#include "loose/l.h"\n',
        "tests/support/f.h": '#pragma once\n#include "core/c.h"\n',
        "tests/e2e/flow_test.cpp": '#include "top/u.h"\n#include "tests/support/f.h"\n',
        "bench/b.cpp": '#include "tests/e2e/fixture.h"\n#include "top/u.h"\n',
        "loose/l.h": '#pragma once\n',
        "docs/read_me.txt": 'no sources here\n',
        "build/CMakeCache.txt": '',
        "build/generated.cpp": '#include "top/u.h"\n',
    }
    top_layers = ["stand_in", "core", "top", "tests", "bench"]
    top_expected = [
        "loose/: a folder with sources that is in no layer",
        'stand_in/t.cpp:1: includes "core/c.h" of the later layer core (layer stand_in may include only stand_in)',
        'core/c.cpp:2: includes "tests/support/f.h" of the later layer tests (layer core may include only '
        'stand_in, core)',
        'core/c.cpp:3: includes "top/u.h" of the later layer top (layer core may include only stand_in, core)',
        'core/c_test.cpp:2: includes "top/u.h" of the later layer top (layer core may include only stand_in, core)',
        'top/u.h:3: includes "loose/l.h", which is in no layer',
    ]
    if not run_case(host_files, host_expected, lambda root: problems_of(root, ["low", "high"], "host/")):
        return 1
    if not run_case(top_files, top_expected,
                    lambda root: problems_of(root, top_layers, "", "tests/support")):
        return 1
    print("the check finds each include that points up and each source outside the layers, in the host's "
          "form and in the top folders' form")
    return 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    prefix, test_support = "", None
    while arguments and arguments[0] in ("--include-prefix", "--test-support") and len(arguments) > 1:
        if arguments[0] == "--include-prefix":
            prefix = arguments[1]
        else:
            test_support = arguments[1]
        arguments = arguments[2:]
    if len(arguments) < 2:
        print(__doc__)
        return 2
    root, layers = arguments[0], arguments[1:]
    found = problems_of(root, layers, prefix, test_support)
    for problem in found:
        print(problem)
    if not found:
        print(f"every include of {root} points down: {' < '.join(layers)}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
