#!/usr/bin/env bash
# What a new user waits for: `quarn-cli info`, `text` and `render` against the
# public tools doing the same job on the same file, run in turn (ours, theirs,
# ours, ...) so that both see the same machine. For each command it prints the
# median wall time and peak memory (maximum resident set, from GNU time) of
# each program and the median of the per-pair ratios ours/theirs.
#   bench/first_use.sh [-n RUNS] [QUARN_CLI] [PDF]
# QUARN_CLI defaults to build/release/apps/quarn-cli/quarn-cli, PDF to the
# corpus's 117-page GeoTopo-komprimiert.pdf (set QUARN_CORPUS when the corpus
# is not beside the checkout). Needs /usr/bin/time, pdfinfo and mutool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=11
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
corpus=${QUARN_CORPUS:-$root/../shared/corpus}
pdf=${2:-$corpus/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf}
[ -x "$cli" ] || { echo "bench/first_use.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$pdf" ] || { echo "bench/first_use.sh: no file $pdf" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "bench/first_use.sh: GNU time (/usr/bin/time) is needed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: "<seconds> <KiB>" of the command, its output thrown away.
measure() {
  local s e
  s=$(date +%s%N)
  /usr/bin/time -o "$work/rss" -f '%M' "$@" >/dev/null 2>&1 || true
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 )) $(tail -n 1 "$work/rss")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare NAME -- OURS... -- THEIRS...
compare() {
  local name=$1; shift 2
  local -a ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  measure "${ours[@]}" >/dev/null
  measure "${theirs[@]}" >/dev/null
  : >"$work/pairs"
  for ((i = 0; i < runs; i++)); do
    echo "$(measure "${ours[@]}") $(measure "${theirs[@]}")" >>"$work/pairs"
  done
  awk -v name="$name" -v runs="$runs" '
    function med(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { qt[NR] = $1; qm[NR] = $2; ot[NR] = $3; om[NR] = $4; rt[NR] = $1 / $3; rm[NR] = $2 / $4 }
    END {
      printf "%-8s ours %8.1f ms %7.1f MiB | theirs %8.1f ms %7.1f MiB | ours/theirs time %.2f, memory %.2f (%d pairs)\n",
        name, med(qt, NR) / 1000, med(qm, NR) / 1024, med(ot, NR) / 1000, med(om, NR) / 1024, med(rt, NR), med(rm, NR), runs
    }' "$work/pairs"
}

echo "file: $pdf"
compare info -- "$cli" info "$pdf" -- pdfinfo "$pdf"
compare text -- "$cli" text "$pdf" -- mutool draw -q -F txt -o /dev/null "$pdf"
compare render -- "$cli" render "$pdf" --page 5 --dpi 144 --out "$work/ours.png" \
  -- mutool draw -q -r 144 -o "$work/theirs.png" "$pdf" 5
