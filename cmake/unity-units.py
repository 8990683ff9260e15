#!/usr/bin/env python3
"""Groups a library's small sources into units of their folder.

    unity-units.py UNIT_DIR PREFIX MAX_FILES MAX_LINES UNIT_LINES LIST [--check STAMP RECONFIGURE]

LIST holds one line per source that may join a unit: "SET<tab>GROUP<tab>PATH"
(SET the precompiled set the file takes, GROUP its folder tree, PATH
absolute). Files of one SET and GROUP of at most MAX_LINES lines, in path
order, fill units of at most MAX_FILES files and UNIT_LINES lines; a unit is
UNIT_DIR/PREFIX_<group>_<set>_<n>.cpp, including each file by its path
relative to the unit (so that the unit's text, and the compiler cache's key,
are the same in every clone), and is written only when its text changes. Prints "UNIT<tab>SET<tab>PATH|PATH..." per unit of two or
more files; a file left alone is not printed.

With --check (run by the build whenever one of the files changes) nothing is
written: the units written are read again, and when their files may still
share them STAMP is touched; otherwise (a file took a name its neighbour
spells, or a `using namespace`) the build fails and RECONFIGURE, which the
configure step depends on, is touched, so that the next build groups the
files anew.

Files put together see each other's file-local names, which separate
compiles never did: two helpers of one name in two anonymous namespaces
become overloads of one name (or one redefinition), a `using namespace`
reaches the files after it, and a file's macros those after it. So a file
joins a unit only when nothing it keeps to itself can meet a neighbour:

- a file with a `using namespace` at namespace scope stays alone;
- the names it declares at namespace scope inside an anonymous namespace or
  as `static` (functions, variables, types, enumerators), those it declares
  in a named namespace that no header it includes spells (a name a header
  declares is the library's, which its neighbours may see anyway), and the
  macros it defines, are its own names (read generously: any name that
  stands where a declared name would, so a misreading keeps files apart
  rather than together);
- two files share a unit only when neither's own names appear anywhere in
  the other; a namespace alias, type alias or using-declaration at namespace
  scope counts as the file's own unless the other file declares it alike,
  which the language lets one unit do twice.

A file's macros are undefined after it in the unit. What the reading cannot
see the compiler still reports: a second definition of one name in one
unit fails the build.
"""
import os
import re
import sys

KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq final override
""".split())

TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\d[\w.']*|\S")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
RAW = re.compile(r'(?:u8|u|U|L)?R"([^(\s]*)\(')


def strip(text):
    """The text without comments and literals; preprocessor lines apart."""
    out = []
    directives = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                if k > 0 and text[k - 1] == "\\":
                    j = k + 1
                    continue
                break
            directives.append(text[i:k].replace("\\\n", " "))
            out.append("\n" * text.count("\n", i, k))
            i = k
            continue
        line_start = c == "\n"
        if text.startswith("//", i):
            k = text.find("\n", i)
            i = n if k < 0 else k
            continue
        if text.startswith("/*", i):
            k = text.find("*/", i + 2)
            i = n if k < 0 else k + 2
            out.append(" ")
            continue
        m = RAW.match(text, i) if c in "uULR" else None
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + m.group(1) + '"', m.end())
            i = n if end < 0 else end + len(m.group(1)) + 2
            out.append(' "" ')
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(' "" ')
            continue
        out.append(c)
        i += 1
    return "".join(out), directives


class Reading:
    def __init__(self):
        self.local = set()      # names kept to the file
        self.keyed = {}         # alias name -> its definition's text
        self.mentioned = set()  # every name the file spells
        self.macros = []
        self.leaks = None       # why the file cannot join any unit
        self.declared = set()   # names the project headers it includes spell


HEADERS = {}


def header_names(path):
    if path not in HEADERS:
        header, _ = strip(open(path, encoding="utf-8", errors="replace").read())
        HEADERS[path] = set(TOKEN.findall(header))
    return HEADERS[path]


def read_source(path, src_dir):
    text = open(path, encoding="utf-8", errors="replace").read()
    # Project files included that are not headers (.inc tables) are read as
    # part of the file.
    for name in INCLUDE.findall(text):
        if name.endswith((".inc", ".ipp", ".cpp")):
            for d in (os.path.dirname(path), src_dir):
                p = os.path.join(d, name)
                if os.path.isfile(p):
                    text += "\n" + open(p, encoding="utf-8", errors="replace").read()
                    break
    code, directives = strip(text)
    r = Reading()
    include_dir = os.path.join(os.path.dirname(src_dir), "include")
    for name in INCLUDE.findall(text):
        for d in (os.path.dirname(path), src_dir, include_dir):
            p = os.path.join(d, name)
            if os.path.isfile(p) and p.endswith((".hpp", ".h")):
                r.declared |= header_names(p)
                break
    for d in directives:
        m = re.match(r"#\s*define\s+([A-Za-z_]\w*)", d)
        if m:
            r.macros.append(m.group(1))
            r.local.add(m.group(1))
        r.mentioned.update(t for t in TOKEN.findall(d) if t[0].isalpha() or t[0] == "_")
    tokens = TOKEN.findall(code)
    r.mentioned.update(t for t in tokens if t[0].isalpha() or t[0] == "_")
    scan(tokens, r, set(r.macros))
    return r


def scan(tokens, r, macros):
    # stack of scopes: "ns", "anon", "class", "enum", "uenum", "other"
    stack = []
    stmt = []
    def at_namespace():
        return all(s in ("ns", "anon") for s in stack)

    def in_anon():
        return "anon" in stack

    def take(stmt, local_scope):
        """The declared names of a namespace-scope declaration."""
        if not stmt:
            return
        words = stmt
        if words[0] == "using":
            # `using enum` brings every enumerator in, as `using namespace`
            # every name.
            if len(words) > 1 and words[1] in ("namespace", "enum"):
                r.leaks = r.leaks or f"a `using {words[1]}` at namespace scope"
                return
            if len(words) > 2 and words[2] == "=":
                r.keyed[words[1]] = " ".join(words)
            else:
                names = [w for w in words if w[0].isalpha() or w[0] == "_"]
                if names:
                    r.keyed[names[-1]] = " ".join(words)
            return
        if words[0] == "namespace" and len(words) > 2 and words[2] == "=":
            r.keyed[words[1]] = " ".join(words)
            return
        # A name of a named namespace that a header the file reads declares
        # too is the library's, seen by its neighbours anyway; any other is
        # the file's own.
        local_scope = local_scope or "static" in words
        if words[0] in macros:
            r.local.update(w for w in words if w[0].isalpha() or w[0] == "_")
        depth = 0
        angle = 0
        for i, w in enumerate(words):
            if w in "([":
                depth += 1
            elif w in ")]":
                depth -= 1
            elif w == "<" and i > 0 and words[i - 1] == "template":
                angle += 1
            elif depth == 0 and (w[0].isalpha() or w[0] == "_") and w not in KEYWORDS:
                prev = words[i - 1] if i else ""
                nxt = words[i + 1] if i + 1 < len(words) else ";"
                if prev in ("::", ".", "->"):
                    continue
                if prev in ("class", "struct", "union", "enum", "typedef") or nxt in ("(", "=", ";", "{", "[", ",", ":"):
                    if local_scope or w not in r.declared:
                        r.local.add(w)

    for t in tokens:
        if t == "{":
            kind = "other"
            if stmt and stmt[0] == "inline":
                stmt = stmt[1:]
            if stmt and stmt[0] == "namespace":
                kind = "anon" if len(stmt) == 1 else "ns"
            elif stmt and stmt[0] == "extern" and all(w == '"' for w in stmt[1:]):
                kind = "ns"  # a language linkage block
            elif "enum" in stmt and "=" not in stmt and "(" not in stmt:
                e = stmt.index("enum")
                scoped = e + 1 < len(stmt) and stmt[e + 1] in ("class", "struct")
                kind = "enum" if scoped else "uenum"
            elif any(w in ("class", "struct", "union") for w in stmt) and "(" not in stmt and "=" not in stmt:
                kind = "class"
            if at_namespace() and kind not in ("ns", "anon"):
                take(stmt + ["{"], in_anon())
            stack.append(kind)
            stmt = []
        elif t == "}":
            if stack:
                stack.pop()
            stmt = []
        elif t == ";":
            if at_namespace():
                take(stmt + [";"], in_anon())
            stmt = []
        else:
            if stack and stack[-1] == "uenum" and all(s in ("ns", "anon", "uenum") for s in stack[:-1]):
                # An unscoped enumeration's enumerators are names of the
                # namespace around it.
                if t[0].isalpha() or t[0] == "_":
                    r.local.add(t)
            stmt.append(t)
            if stmt in (["using", "namespace"], ["using", "enum"]) and at_namespace():
                r.leaks = r.leaks or f"a `{' '.join(stmt)}` at namespace scope"


def meets(a, b):
    """Whether a file's local names could meet another file's code."""
    for name in a.local:
        if name in b.mentioned:
            return True
    for name, text in a.keyed.items():
        if name in b.mentioned and b.keyed.get(name) != text:
            return True
    return False


def unsafe_unit(unit):
    """What keeps a written unit's files from sharing it now."""
    members = []
    for line in open(unit, encoding="utf-8").read().splitlines():
        m = re.match(r'#include "(.*)"$', line)
        if m:
            path = os.path.normpath(os.path.join(os.path.dirname(unit), m.group(1)))
            src_dir = path[:path.rfind("/src/") + 4] if "/src/" in path else os.path.dirname(path)
            try:
                members.append([path, read_source(path, src_dir), set()])
            except OSError:
                return [f"{unit}: {path} is gone"]
        m = re.match(r"#undef (\w+)$", line)
        if m and members:
            members[-1][2].add(m.group(1))
    found = []
    for i, (path, reading, undone) in enumerate(members):
        if reading.leaks:
            found.append(f"{path}: {reading.leaks}")
        if set(reading.macros) - undone:
            found.append(f"{path}: a macro the unit does not undefine after it")
        for other, o, _ in members[i + 1:]:
            if meets(reading, o) or meets(o, reading):
                found.append(f"{path} and {other}: a name one keeps to itself, the other spells")
    return [f"{os.path.basename(unit)}: {why}" for why in found]


def write_unit(path, text):
    try:
        if open(path, encoding="utf-8").read() == text:
            return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    check = None
    if len(argv) == 10 and argv[7] == "--check":
        check = argv[8:10]
        argv = argv[:7]
    if len(argv) != 7:
        sys.exit(__doc__)
    unit_dir, prefix, list_file = argv[1], argv[2], argv[6]
    max_files, max_lines, unit_lines = int(argv[3]), int(argv[4]), int(argv[5])
    src_dir = None
    groups = {}
    for line in open(list_file, encoding="utf-8").read().splitlines():
        if not line.strip():
            continue
        chosen, group, path = line.split("\t")
        groups.setdefault((group, chosen), []).append(path)
    if check:
        have = sorted(f for f in os.listdir(unit_dir) if f.startswith(prefix + "_") and f.endswith(".cpp"))
        unsafe = [why for f in have for why in unsafe_unit(os.path.join(unit_dir, f))]
        if unsafe:
            # The next build configures again, which groups the files anew.
            with open(check[1], "a", encoding="utf-8"):
                os.utime(check[1])
            sys.exit("Files compiled together would now meet each other's own names; build again to "
                     "group them anew:\n  " + "\n  ".join(unsafe))
        with open(check[0], "a", encoding="utf-8"):
            os.utime(check[0])
        return
    os.makedirs(unit_dir, exist_ok=True)
    written = set()
    for (group, chosen), paths in sorted(groups.items()):
        units = []  # lists of (path, reading)
        for path in sorted(paths):
            src_dir = path[:path.rfind("/src/") + 4] if "/src/" in path else os.path.dirname(path)
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = sum(1 for _ in f)
            if lines > max_lines:
                continue
            reading = read_source(path, src_dir)
            reading.lines = lines
            if reading.leaks:
                continue
            for unit in units:
                if (len(unit) < max_files and sum(o.lines for _, o in unit) + lines <= unit_lines
                        and not any(meets(reading, o) or meets(o, reading) for _, o in unit)):
                    unit.append((path, reading))
                    break
            else:
                units.append([(path, reading)])
        slug = re.sub(r"[^A-Za-z0-9]+", "_", group).strip("_") or "top"
        for n, unit in enumerate(u for u in units if len(u) > 1):
            name = os.path.join(unit_dir, f"{prefix}_{slug}_{chosen}_{n}.cpp")
            body = ["// Written by quarn_unity_library: small files of one folder, compiled together.\n"]
            for path, reading in unit:
                body.append(f'#include "{os.path.relpath(path, unit_dir)}"\n')
                for macro in reading.macros:
                    body.append(f"#undef {macro}\n")
            write_unit(name, "".join(body))
            written.add(os.path.basename(name))
            print(f"{name}\t{chosen}\t{'|'.join(p for p, _ in unit)}")
    # Units of an earlier configure that no longer exist are dropped.
    for old in os.listdir(unit_dir):
        if old.startswith(prefix + "_") and old.endswith(".cpp") and old not in written:
            os.remove(os.path.join(unit_dir, old))


if __name__ == "__main__":
    main(sys.argv)
