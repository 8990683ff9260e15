#!/usr/bin/env python3
"""Writes docs/mcp.md from the tools `quarn-cli mcp` serves, or checks it.

    python3 docs/mcp_reference.py QUARN_CLI --write docs/mcp.md
    python3 docs/mcp_reference.py QUARN_CLI --check docs/mcp.md

The reference is made from the server's own answer to `tools/list`, so it
says what an agent is offered, in the catalogue's order. --check exits 1,
naming the first line that differs, when the file is not what --write would
write; the test docs.mcp_reference runs it, so the file cannot drift from
the catalogue. Both modes first check that the server serves the tools
`quarn-cli tools` lists.
"""

import json
import subprocess
import sys


def served_tools(cli):
    requests = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                    "clientInfo": {"name": "mcp_reference", "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
    ]
    text = "".join(json.dumps(r) + "\n" for r in requests)
    done = subprocess.run([cli, "mcp"], input=text, capture_output=True, text=True, timeout=120)
    tools = None
    for line in done.stdout.splitlines():
        try:
            reply = json.loads(line)
        except ValueError:
            continue
        if reply.get("id") == 2:
            if "error" in reply:
                sys.exit(f"tools/list failed: {reply['error']}")
            tools = reply["result"]["tools"]
    if tools is None:
        sys.exit(f"{cli} mcp gave no answer to tools/list (exit {done.returncode}): {done.stderr.strip()}")
    return tools


def listed_tools(cli):
    done = subprocess.run([cli, "tools"], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        sys.exit(f"{cli} tools failed (exit {done.returncode}): {done.stderr.strip()}")
    return [tool["name"] for tool in json.loads(done.stdout)]


def cell(text):
    return " ".join(str(text).split()).replace("|", "\\|")


def type_of(schema):
    if "enum" in schema:
        return "one of " + ", ".join(f"`{json.dumps(v)}`" for v in schema["enum"])
    kind = schema.get("type")
    if isinstance(kind, list):
        kind = " or ".join(kind)
    if kind == "array" and isinstance(schema.get("items"), dict):
        inner = schema["items"].get("type")
        if isinstance(inner, str):
            return f"array of {inner}"
    if kind is None:
        for key in ("oneOf", "anyOf"):
            if key in schema:
                return " or ".join(type_of(s) for s in schema[key])
        return "any"
    return kind


def limits(schema):
    parts = []
    for key, word in (("minimum", "at least {}"), ("maximum", "at most {}"),
                      ("minLength", "at least {} characters"), ("maxLength", "at most {} characters"),
                      ("minItems", "at least {} items"), ("maxItems", "at most {} items")):
        if key in schema:
            parts.append(word.format(schema[key]))
    if "default" in schema:
        parts.append(f"default `{json.dumps(schema['default'])}`")
    return "; ".join(parts)


def render(tools):
    out = [
        "# Automation tools",
        "",
        "<!-- Written by docs/mcp_reference.py from what `quarn-cli mcp` serves; do not edit. -->",
        "",
        f"`quarn-cli mcp` serves {len(tools)} tools (`tools/list`, then `tools/call`), and",
        "`quarn-cli run TOOL key=value …` runs any of them once; see [cli.md](cli.md)",
        "for the server's options. Each tool's arguments are a JSON object; the",
        "tables give each argument's type, whether it is required, and its limits.",
        "A tool that changes a document makes one undo step (`edit_undo`,",
        "`edit_redo`).",
        "",
        "## Contents",
        "",
    ]
    for tool in tools:
        out.append(f"- [`{tool['name']}`](#{tool['name']})")
    out.append("")
    for tool in tools:
        name = tool["name"]
        out.append(f"## {name}")
        out.append("")
        title = tool.get("title") or (tool.get("annotations") or {}).get("title")
        if title:
            out.append(f"**{cell(title)}**")
            out.append("")
        out.append(" ".join(str(tool.get("description", "")).split()))
        out.append("")
        notes = []
        annotations = tool.get("annotations") or {}
        if annotations.get("readOnlyHint"):
            notes.append("read-only")
        if annotations.get("destructiveHint"):
            notes.append("destructive")
        if notes:
            out.append(f"*{', '.join(notes)}*")
            out.append("")
        schema = tool.get("inputSchema") or {}
        props = schema.get("properties") or {}
        required = set(schema.get("required") or [])
        if props:
            out.append("| Argument | Type | Required | Description |")
            out.append("| --- | --- | --- | --- |")
            for arg, sub in props.items():
                sub = sub if isinstance(sub, dict) else {}
                text = cell(sub.get("description", ""))
                extra = limits(sub)
                if extra:
                    text = f"{text} ({extra})" if text else extra
                out.append(f"| `{arg}` | {cell(type_of(sub))} | {'yes' if arg in required else 'no'} | {text} |")
        else:
            out.append("No arguments.")
        out.append("")
    return "\n".join(out)


def main(argv):
    if len(argv) != 4 or argv[2] not in ("--write", "--check"):
        sys.exit(__doc__)
    cli, mode, path = argv[1], argv[2], argv[3]
    tools = served_tools(cli)
    served, listed = [t["name"] for t in tools], listed_tools(cli)
    if sorted(served) != sorted(listed):
        print(f"`quarn-cli mcp` serves {len(served)} tools and `quarn-cli tools` lists {len(listed)}; only served: "
              f"{sorted(set(served) - set(listed))}, only listed: {sorted(set(listed) - set(served))}", file=sys.stderr)
        return 1
    text = render(tools)
    if mode == "--write":
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    try:
        with open(path, encoding="utf-8") as f:
            have = f.read()
    except OSError as e:
        print(f"{path}: {e.strerror}", file=sys.stderr)
        return 1
    if have == text:
        return 0
    want_lines, have_lines = text.split("\n"), have.split("\n")
    for i in range(max(len(want_lines), len(have_lines))):
        want = want_lines[i] if i < len(want_lines) else "(end of file)"
        got = have_lines[i] if i < len(have_lines) else "(end of file)"
        if want != got:
            print(f"{path}:{i + 1}: differs from the served catalogue\n  file:   {got}\n  served: {want}\n"
                  f"write it again: python3 docs/mcp_reference.py {cli} --write {path}", file=sys.stderr)
            break
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
