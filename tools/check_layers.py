#!/usr/bin/env python3
"""Checks that the source folders stay in their layers.

Usage: check_layers.py SRC_DIR      checks the tree, lists every breach
       check_layers.py --self-test  shows that each kind of breach is caught

A file may include headers of its own folder and of folders in lower layers,
never of a folder beside it or above it. Windows (a ui/ subfolder, the
shared widgets/ folder, the program) may include windows of lower layers; rules without widgets
include no windows at all. What only setting up needs is the companion's
alone, so the desk never carries it. Within the platform, the engine's
interface (platform/db) includes neither engine, and the two engines
(platform/db/file, platform/db/server) know nothing of each other. A
CMakeLists links only the targets it defines, so no library adds itself to
one above it.
"""

import os
import re
import sys
import tempfile

# From the bottom up; folders of one layer know nothing of each other.
LAYERS = [
    ["platform"],
    ["pinyin", "report", "exporting"],
    ["store", "printing"],
    ["app", "cautions"],
    ["setup"],
    ["widgets"],
    ["takings"],
    ["desk", "records", "tables", "admin", "maintenance", "migration"],
    ["program", "companion"],
]
LAYER_OF = {folder: n for n, folders in enumerate(LAYERS) for folder in folders}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# qm_window_module (cmake/ProgramModules.cmake) makes a target too.
ADD_TARGET = re.compile(r"\b(?:add_library|add_executable|qm_window_module)\(\s*([\w-]+)")
LINK = re.compile(r"\btarget_link_libraries\(\s*([\w-]+)")


# Folders only the companion may use.
COMPANION_ONLY = {"setup"}

# Folders that hold nothing but windows.
WINDOW_FOLDERS = {"widgets", "program"}


# The engine folders: the interface includes no form, a form not the other.
ENGINE = "platform/db"
ENGINE_FORMS = {"platform/db/file", "platform/db/server"}


def engine_form(rel):
    for form in ENGINE_FORMS:
        if rel.startswith(form + "/"):
            return form
    return None


def engine_breach(rel, header):
    target = engine_form(header)
    if target is None or engine_form(rel) == target:
        return False
    # Either the interface reaching up into a form, or one form into the other.
    return rel.startswith(ENGINE + "/")


def is_window(parts):
    return parts[0] in WINDOW_FOLDERS or (len(parts) > 2 and parts[1] == "ui")


def include_breaches(src):
    breaches = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            parts = os.path.relpath(path, src).split(os.sep)
            if parts[0] not in LAYER_OF:
                breaches.append(f"{path}: folder {parts[0]} has no layer")
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            rel = "/".join(parts)
            for header in INCLUDE.findall(text):
                if engine_breach(rel, header):
                    breaches.append(f"{path}: includes {header}, the other engine's or above the interface")
                    continue
                target = header.split("/")
                if len(target) < 2 or target[0] not in LAYER_OF:
                    continue  # a file beside it, or generated
                if target[0] != parts[0] and LAYER_OF[target[0]] >= LAYER_OF[parts[0]]:
                    breaches.append(f"{path}: includes {header}, not below {parts[0]}")
                elif is_window(target) and not is_window(parts):
                    breaches.append(f"{path}: rules without widgets include the window {header}")
                elif target[0] in COMPANION_ONLY and parts[0] not in COMPANION_ONLY | {"companion"}:
                    breaches.append(f"{path}: includes {header}, which only the companion may use")
    return breaches


def link_breaches(src):
    breaches = []
    for root, _, files in os.walk(src):
        if "CMakeLists.txt" not in files:
            continue
        path = os.path.join(root, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        defined = set(ADD_TARGET.findall(text))
        for target in LINK.findall(text):
            if target not in defined:
                breaches.append(f"{path}: links into {target}, which another folder defines")
        folder = os.path.relpath(root, src).split(os.sep)[0]
        for only in COMPANION_ONLY - {folder, "companion"}:
            if folder != "companion" and re.search(rf"\bqm_{only}\b", text):
                breaches.append(f"{path}: links qm_{only}, which only the companion may use")
    return breaches


def check(src):
    return include_breaches(src) + link_breaches(src)


def self_test():
    cases = {
        "clean": ({"desk/a.cpp": '#include "app/b.h"\n#include "desk/c.h"\n',
                   "desk/ui/w.cpp": '#include "app/ui/d.h"\n#include "widgets/e.h"\n'}, 0),
        "upward": ({"app/a.cpp": '#include "desk/ui/w.h"\n'}, 1),
        "beside": ({"records/a.cpp": '#include "tables/b.h"\n'}, 1),
        "window in rules": ({"desk/a.cpp": '#include "desk/ui/w.h"\n'}, 1),
        "unknown folder": ({"elsewhere/a.cpp": ""}, 1),
        "setting up in the desk": ({"desk/a.cpp": '#include "setup/rekey.h"\n',
                                    "companion/b.cpp": '#include "setup/rekey.h"\n'}, 1),
        "setting up linked into the desk": ({"desk/CMakeLists.txt":
                                             "add_library(qm_desk STATIC a.cpp)\n"
                                             "target_link_libraries(qm_desk PUBLIC qm_setup)\n"}, 1),
        "engines apart": ({"platform/db/file/a.cpp": '#include "platform/db/database.h"\n',
                           "platform/db/server/b.cpp": '#include "platform/db/server/c.h"\n',
                           "store/d.cpp": '#include "platform/db/file/e.h"\n'}, 0),
        "interface above a form": ({"platform/db/a.cpp": '#include "platform/db/server/b.h"\n'}, 1),
        "one form in the other": ({"platform/db/server/a.cpp": '#include "platform/db/file/b.h"\n'}, 1),
        "linked from below": ({"admin/ui/CMakeLists.txt":
                               "add_library(qm_admin_ui STATIC a.cpp)\n"
                               "target_link_libraries(qm_desk_ui PUBLIC qm_admin_ui)\n"}, 1),
    }
    failed = 0
    for name, (tree, expected) in cases.items():
        with tempfile.TemporaryDirectory() as src:
            for rel, text in tree.items():
                os.makedirs(os.path.dirname(os.path.join(src, rel)), exist_ok=True)
                with open(os.path.join(src, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            found = check(src)
            if len(found) != expected:
                failed += 1
                print(f"self-test {name}: expected {expected} breach(es), found {found}")
    return failed


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    breaches = check(sys.argv[1])
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
