#!/usr/bin/env bash
# Whole-command timings of the accessibility tools against public tools on
# generated files (bench/a11y_inputs.py), through bench/compare:
#   bench/a11y_speed.sh [QUARN_CLI] [RUNS]
# autotag: open, accessibility_autotag_apply and a full doc_save of a
# 1,000-page untagged text file (run --script), against `qpdf in.pdf out.pdf`;
# goal 2x at most.
# tags: open and accessibility_tags of a 300-page tagged file (31 tags a
# page), against `pdfinfo -struct-text`; goal 1x at most.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-7}
[ -x "$cli" ] || { echo "bench/a11y_speed.sh: $cli is not an executable" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/a11y_inputs.py" "$work"

cat >"$work/autotag.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$work/text.pdf"}},
 {"tool": "accessibility_autotag_apply", "args": {"doc": 1}},
 {"tool": "doc_save", "args": {"doc": 1, "path": "$work/q-tagged.pdf", "full": true}}]
JSON
cat >"$work/tags.json" <<JSON
[{"tool": "doc_open", "args": {"path": "$work/tagged.pdf"}},
 {"tool": "accessibility_tags", "args": {"doc": 1}}]
JSON

# bench/compare ignores a command's failure, so each script runs once first
# and must succeed; the saved file must hold the tags.
"$cli" run --script "$work/autotag.json" >"$work/out.json" || { echo "autotag: the script failed" >&2; exit 1; }
pdfinfo "$work/q-tagged.pdf" | grep -q '^Tagged: *yes' || { echo "autotag: the saved file is not tagged" >&2; exit 1; }
rm -f "$work/q-tagged.pdf"
"$cli" run --script "$work/tags.json" >"$work/out.json" || { echo "tags: the script failed" >&2; exit 1; }
grep -q '"count": *9301' "$work/out.json" || { echo "tags: the listing does not count 9301 tags" >&2; exit 1; }

echo "== autotag and full save, 1,000 pages (goal 2x qpdf)"
"$here/compare" -n "$runs" -- bash -c 'rm -f "$1/q-tagged.pdf"; "$0" run --script "$1/autotag.json"' "$cli" "$work" \
  -- bash -c 'rm -f "$0/o.pdf"; qpdf "$0/text.pdf" "$0/o.pdf"' "$work"
echo "== accessibility_tags, 300 tagged pages (goal 1x pdfinfo -struct-text)"
"$here/compare" -n "$runs" -- "$cli" run --script "$work/tags.json" -- pdfinfo -struct-text "$work/tagged.pdf"
