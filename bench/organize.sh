#!/usr/bin/env bash
# Whole-command timings of quarn-cli's assembly commands against qpdf, with
# peak memory (GNU time's maximum resident size):
#   bench/organize.sh [QUARN_CLI]
# Inputs are generated: a 10-page file whose pages share one font and one
# image (combined 200 times) and a 2,000-page file (extract pages 1-10, split
# into single pages).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
[ -x "$cli" ] || { echo "bench/organize.sh: $cli is not an executable" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/organize_inputs.py" "$work"
ten=$work/ten.pdf
big=$work/big.pdf
copies=()
for ((i = 0; i < 200; i++)); do copies+=("$ten"); done

peak() {  # peak resident memory of one run, in MiB
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.1f MiB", $1 / 1024}'
}
size() { stat -c %s "$1"; }

echo "== combine 200 copies of a 10-page file"
"$here/compare" -n 3 -- "$cli" combine "${copies[@]}" --out "$work/q.pdf" \
  -- qpdf --empty --pages "${copies[@]}" -- "$work/o.pdf"
echo "sizes: quarn $(size "$work/q.pdf")  qpdf $(size "$work/o.pdf")"
echo "peak: quarn $(peak "$cli" combine "${copies[@]}" --out "$work/q.pdf")  qpdf $(peak qpdf --empty --pages "${copies[@]}" -- "$work/o.pdf")"

echo "== extract pages 1-10 of 2,000"
"$here/compare" -- "$cli" extract "$big" --pages 1-10 --out "$work/qe.pdf" \
  -- qpdf "$big" --pages . 1-10 -- "$work/oe.pdf"
echo "peak: quarn $(peak "$cli" extract "$big" --pages 1-10 --out "$work/qe.pdf")  qpdf $(peak qpdf "$big" --pages . 1-10 -- "$work/oe.pdf")"

echo "== split 2,000 pages into single pages"
# split never replaces its parts, so each run starts from an empty folder
# (both sides pay for emptying it).
"$here/compare" -n 3 -- sh -c 'rm -rf "$1" && exec "$2" split "$3" --every 1 --out-dir "$1"' _ "$work/qs" "$cli" "$big" \
  -- sh -c 'rm -rf "$1" && mkdir "$1" && exec qpdf --split-pages "$2" "$1/p.pdf"' _ "$work/os" "$big"
rm -rf "$work/qs" "$work/os" && mkdir -p "$work/os"
echo "peak: quarn $(peak "$cli" split "$big" --every 1 --out-dir "$work/qs")  qpdf $(peak qpdf --split-pages "$big" "$work/os/p.pdf")"
