#!/usr/bin/env python3
"""Checks that dependencies between the tree's folders point downwards.

The order of the folders is the GX_FOLDERS list of the root CMakeLists.txt
(bottom first): a folder may include the headers of, and link, only folders
that come before it in that list. Includes are read from the sources; links
from CMake's file API in a configured build folder.

  scripts/layers.py check [--root DIR] [--build DIR]   exit 1 on an upward edge
  scripts/layers.py graph [--root DIR]                 prints the include graph
"""
import argparse
import json
import os
import re
import sys
from collections import Counter

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
SKIPPED_DIRS = {".git", ".cache"}
MIRRORS = ("tests", "bench", "fuzz")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_order(root):
    """The GX_FOLDERS list of the root CMakeLists.txt, bottom first."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"set\(GX_FOLDERS\b(.*?)\)", text, re.DOTALL)
    if not match:
        sys.exit("layers: no set(GX_FOLDERS ...) in the root CMakeLists.txt")
    words = []
    for line in match.group(1).splitlines():
        words += line.split("#", 1)[0].split()
    return words


def owner(path, folders):
    """The folder of the list that holds `path` (relative, with /), or None."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def unit(path, folders):
    """The folder whose sources a target may compile: tests/, bench/ and fuzz/
    hold one such folder per source folder."""
    top = owner(path, folders)
    if top in MIRRORS:
        return "/".join(path.split("/")[:2])
    return top


def include_prefixes(root, folders):
    """Maps the first component of a public include ("core" of "core/x.h") to its folder."""
    prefixes = {}
    for folder in folders:
        for base, dirs, _ in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build")]
            if os.path.basename(base) == "include":
                for name in dirs:
                    here = owner(os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/"), folders)
                    prefixes.setdefault(name, here)
                dirs[:] = []
    return prefixes


def sources(root, folders):
    for folder in folders:
        top = os.path.join(root, folder)
        for base, dirs, files in os.walk(top):
            dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build")]
            for name in files:
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(base, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def include_edges(root, folders):
    """(from-folder, to-folder, file, include) for every include of another folder's header."""
    prefixes = include_prefixes(root, folders)
    edges, relative = [], []
    for rel, full in sources(root, folders):
        here = owner(rel, folders)
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            if included.startswith("../") or "/../" in included:
                relative.append((rel, included))
                continue
            target = prefixes.get(included.split("/", 1)[0]) if "/" in included else None
            if target and target != here:
                edges.append((here, target, rel, included))
    return edges, relative


def link_edges(build, root, folders):
    """(from-folder, to-folder, target, dependency) from CMake's file API reply."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    if not os.path.isdir(reply):
        sys.exit(f"layers: no CMake file API reply in {build} (run lint.sh, which asks for it)")
    index = sorted(n for n in os.listdir(reply) if n.startswith("index-"))[-1]
    with open(os.path.join(reply, index), encoding="utf-8") as f:
        codemodel_file = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel_file), encoding="utf-8") as f:
        codemodel = json.load(f)
    targets = {}
    for config in codemodel["configurations"][:1]:
        for entry in config["targets"]:
            with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
                targets[entry["id"]] = json.load(f)
    edges, reaches, foreign = [], [], []
    for target in targets.values():
        here = owner(target["paths"]["source"], folders)
        for source in target.get("sources", []):
            rel = source["path"].replace(os.sep, "/")
            if os.path.isabs(rel) or source.get("isGenerated"):
                continue
            if unit(rel, folders) != unit(target["paths"]["source"], folders):
                foreign.append((here, target["name"], rel))
        for group in target.get("compileGroups", []):
            for include in group.get("includes", []):
                rel = os.path.relpath(include["path"], root).replace(os.sep, "/")
                there = owner(rel, folders)
                if not here or not there or rel.startswith(".."):
                    continue
                if unit(rel, folders) == unit(target["paths"]["source"], folders):
                    continue
                if os.path.basename(rel) == "include":
                    continue
                # tests/X, bench/X and fuzz/X may look inside the folder they
                # test or measure (X's own sources).
                mirrored = target["paths"]["source"].split("/")[1:2]
                if here in ("tests", "bench", "fuzz") and mirrored and mirrored[0] in rel.split("/"):
                    continue
                reaches.append((here, target["name"], rel))
        for dep in target.get("dependencies", []):
            other = targets.get(dep["id"])
            if not other:
                continue
            there = owner(other["paths"]["source"], folders)
            if here and there and here != there:
                edges.append((here, there, target["name"], other["name"]))
    return edges, sorted(set(reaches)), sorted(set(foreign))


def upward(edges, folders):
    rank = {folder: i for i, folder in enumerate(folders)}
    return [e for e in edges if rank[e[1]] > rank[e[0]]]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["check", "graph"])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--build", help="configured build folder whose links are checked too")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    folders = folder_order(root)
    edges, relative = include_edges(root, folders)

    if args.mode == "graph":
        counts = Counter((a, b) for a, b, _, _ in edges)
        rank = {folder: i for i, folder in enumerate(folders)}
        for (a, b), n in sorted(counts.items(), key=lambda item: (rank[item[0][0]], rank[item[0][1]])):
            mark = "  UPWARD" if rank[b] > rank[a] else ""
            print(f"{a} -> {b}  ({n} includes){mark}")
        return 0

    failures = 0
    for here, there, rel, included in upward(edges, folders):
        print(f'{rel}: includes "{included}" of {there}, which is above {here}')
        failures += 1
    for rel, included in relative:
        print(f'{rel}: includes "{included}" by a relative path into another folder')
        failures += 1
    if args.build:
        links, reaches, foreign = link_edges(args.build, root, folders)
        for here, there, name, dep in upward(links, folders):
            print(f"{here}: target {name} links {dep} of {there}, which is above it")
            failures += 1
        for here, name, rel in reaches:
            print(f"{here}: target {name} compiles with headers of {rel}, which is not a public include folder")
            failures += 1
        for here, name, rel in foreign:
            print(f"{here}: target {name} compiles {rel} of another folder (link its library instead)")
            failures += 1
    if failures:
        print(f"layers: {failures} faults (folder order: GX_FOLDERS in CMakeLists.txt)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
