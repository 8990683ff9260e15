#!/usr/bin/env bash
# Find and redact over GeoTopo (corpus file 009) against counting the same
# word in the file's text with public tools:
#   bench/redact_find.sh [QUARN_CLI] [RUNS] [WORD]
# find: open and redact_mark with find WORD over every page (the matches
# marked for redaction); find and apply: the same and redact_apply (run
# --script each); peer: `pdftotext FILE - | grep -c WORD`. Goal: 2x at most.
# Paired runs, alternating the two commands; the median of each and of the
# per-pair ratios.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-9}
word=${3:-und}
file=${QUARN_CORPUS_DIR:-/work/shared/corpus}/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
[ -x "$cli" ] || { echo "bench/redact_find.sh: $cli is not an executable" >&2; exit 2; }
[ -r "$file" ] || { echo "bench/redact_find.sh: $file can't be read" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$file" "$word" <<'PY'
import json, sys
work, path, word = sys.argv[1:]
steps = [{"tool": "doc_open", "args": {"path": path}},
         {"tool": "redact_mark", "args": {"doc": 1, "find": word}}]
json.dump(steps, open(work + "/find.json", "w"))
json.dump(steps + [{"tool": "redact_apply", "args": {"doc": 1}}], open(work + "/redact.json", "w"))
PY
# The script must succeed and mark something before it is timed.
"$cli" run --script "$work/redact.json" >"$work/out.json" || { echo "the redaction script failed" >&2; exit 1; }
# The replies are JSON objects one after another; the mark's says how many.
marked=$(python3 -c 'import json, sys
text = open(sys.argv[1]).read(); d = json.JSONDecoder(); i = 0; n = "?"
while i < len(text):
    while i < len(text) and text[i].isspace(): i += 1
    if i >= len(text): break
    o, i = d.raw_decode(text, i)
    if isinstance(o, dict) and "marked" in o: n = o["marked"]
print(n)' "$work/out.json")
[[ "$marked" =~ ^[0-9]+$ ]] && [ "$marked" -gt 0 ] || { echo "the script marked nothing" >&2; exit 1; }
lines=$(pdftotext "$file" - | grep -c -- "$word" || true)
echo "marked $marked matches of \"$word\"; pdftotext has $lines lines holding it"

clean() { :; }
peer_label="pdftotext|grep"
# shellcheck source=paired.sh
. "$here/paired.sh"
echo "== find \"$word\" for redaction, GeoTopo (goal 2x pdftotext - | grep -c)"
paired find "$cli" run --script "$work/find.json" \
  -- bash -c 'pdftotext "$0" - | grep -c -- "$1"' "$file" "$word"
echo "== find \"$word\" and apply the redactions, GeoTopo (goal 2x pdftotext - | grep -c)"
paired redact "$cli" run --script "$work/redact.json" \
  -- bash -c 'pdftotext "$0" - | grep -c -- "$1"' "$file" "$word"
