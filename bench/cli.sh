#!/usr/bin/env bash
# Whole-command timings of quarn-cli against the public tools on the same
# files, through bench/compare:
#   bench/cli.sh [QUARN_CLI] [PDF]
# QUARN_CLI defaults to build/release/apps/quarn-cli/quarn-cli; PDF to the
# largest readable file of the shared corpus (for info, text and render). check runs
# over the whole corpus folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
corpus=${QUARN_CORPUS:-$root/../shared/corpus}
[ -x "$cli" ] || { echo "bench/cli.sh: $cli is not an executable" >&2; exit 2; }
pdf=${2:-}
if [ -z "$pdf" ]; then
  # The largest corpus file that both programs read without complaint.
  while IFS=$'\t' read -r _ f; do
    if "$cli" info "$f" >/dev/null 2>&1 && pdfinfo "$f" >/dev/null 2>&1; then pdf=$f; break; fi
  done < <(find "$corpus" -iname '*.pdf' -printf '%s\t%p\n' | sort -rn)
fi
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "file: $pdf ($pages pages)"

echo "== info"
"$here/compare" -- "$cli" info "$pdf" -- pdfinfo "$pdf"

echo "== text"
"$here/compare" -- "$cli" text "$pdf" -- pdftotext "$pdf" -

echo "== render, every page at 144 dpi"
"$here/compare" -n 3 -- bash -c 'for ((p = 1; p <= $2; p++)); do "$0" render "$1" --page $p --dpi 144 --out "$3/q$p.png" 2>/dev/null; done' \
  "$cli" "$pdf" "$pages" "$work" -- pdftoppm -r 144 -png "$pdf" "$work/p"

echo "== check of the corpus"
mapfile -t files < <(find "$corpus" -iname '*.pdf' | sort)
"$here/compare" -n 3 -- "$cli" check "$corpus" -- bash -c 'for f in "$@"; do qpdf --check "$f"; done' qpdf "${files[@]}"
