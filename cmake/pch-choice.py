#!/usr/bin/env python3
"""Which precompiled header each source of a target compiles best with.

    pch-choice.py ROOT TARGET_DIR --set NAME HEADER... [--set NAME HEADER...] -- SOURCE...

prints, for each SOURCE (relative to TARGET_DIR, the folder of the target's
CMakeLists.txt, or absolute), a line "NAME<tab>SOURCE" naming the first set
one of whose HEADERs (as written in an include, e.g. quarn_engine/session.hpp)
the source reaches, directly or through the project's headers; "none" when it
reaches no set's headers.

A precompiled header pays only in a file that would read what it holds:
loading the engine's costs a file seconds even when the file reads none of
it (the instantiations it leaves pending are done again in every file),
while a file that does read it saves the parse. The answer only chooses a
precompiled header: a file chosen wrongly compiles the same, only slower.

Includes are resolved the way the build resolves them: beside the file,
in the target's own src folder, then in every crate's include folder; an
include that resolves to none of these (a system header) is not followed.
Conditional includes are followed as if taken.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def include_dirs(root):
    dirs = []
    for top in ("crates", os.path.join("weft-libs", "crates")):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for crate in sorted(os.listdir(base)):
            inc = os.path.join(base, crate, "include")
            if os.path.isdir(inc):
                dirs.append(inc)
    return dirs


def main(argv):
    if "--" not in argv or len(argv) < 4:
        sys.exit(__doc__)
    split = argv.index("--")
    root, target_dir = argv[1], argv[2]
    src_dir = os.path.join(target_dir, "src")
    sets = []
    for word in argv[3:split]:
        if word == "--set":
            sets.append([None, set()])
        elif not sets:
            sys.exit("pch-choice: headers before the first --set")
        elif sets[-1][0] is None:
            sets[-1][0] = word
        else:
            sets[-1][1].add(word)
    sources = argv[split + 1:]
    dirs = include_dirs(root)

    def resolve(name, here):
        for d in (here, src_dir, *dirs):
            p = os.path.join(d, name)
            if os.path.isfile(p):
                return os.path.normpath(p)
        return None

    def reaches_any(path, heavy, reaches):
        # An explicit stack: include chains are deeper than Python's default
        # recursion is comfortable with in a large tree.
        stack = [(path, None)]
        while stack:
            p, names = stack.pop()
            if names is None:
                if p in reaches:
                    continue
                reaches[p] = None
                try:
                    text = open(p, encoding="utf-8", errors="replace").read()
                except OSError:
                    reaches[p] = False
                    continue
                names = INCLUDE.findall(text)
                children = [c for c in (resolve(n, os.path.dirname(p)) for n in names) if c]
                # By the name as written (a system header), or by the file
                # a project header resolves to, however it was spelled.
                if any(n in heavy for n in names) or any(c in heavy for c in children):
                    reaches[p] = True
                    continue
                stack.append((p, children))
                stack.extend((c, None) for c in children if c not in reaches)
            else:
                # Children were visited (or are on the stack above: a cycle,
                # which reaches nothing new through this path).
                reaches[p] = any(reaches.get(c) is True for c in names)
        return reaches[path] is True

    # per set: path -> True when it reaches one of the set's headers; None
    # while being visited
    memo = [{} for _ in sets]
    for entry in sets:
        entry[1] |= {p for p in (resolve(n, target_dir) for n in entry[1]) if p}
    for s in sources:
        path = os.path.normpath(os.path.join(target_dir, s))
        chosen = "none"
        if path.endswith((".cpp", ".cc", ".cxx")) and os.path.isfile(path):
            for (name, heavy), reaches in zip(sets, memo):
                if reaches_any(path, heavy, reaches):
                    chosen = name
                    break
        print(f"{chosen}\t{s}")


if __name__ == "__main__":
    main(sys.argv)
