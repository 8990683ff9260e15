#!/usr/bin/env bash
# Whole-command timings of check on many small files and of split on a file
# with many named destinations, against their public peers:
#   bench/check_split.sh [QUARN_CLI] [RUNS]
# check: `check` of a folder of 200 generated one-page files / `qpdf --check`
# of each, as many at once as there are cores (qpdf reads the structure
# only; check also draws and reads every page, so the peer is a floor);
# split: `split --every 1` of a generated 300-page file whose 300 bookmarks
# and 600 links lead to 900 named destinations in a /Limits tree of 30
# leaves / `qpdf --split-pages`.
# Paired runs, alternating the two commands, each after the outputs are
# removed (untimed: quarn-cli never replaces a file); the median of each and
# of the per-pair ratios.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
runs=${2:-9}
[ -x "$cli" ] || { echo "bench/check_split.sh: $cli is not an executable" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/check_split_inputs.py" "$work"
small=("$work"/small/*.pdf)
cores=$(nproc)

clean() { rm -rf "$work/qs" "$work/os"; mkdir -p "$work/qs" "$work/os"; }
paired() {
  local name=$1; shift
  local -a ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  # One untimed run of each warms the caches and shows both succeed.
  clean
  "${ours[@]}" >/dev/null 2>&1 || { echo "$name: quarn-cli failed" >&2; clean; "${ours[@]}" >&2 || true; return 1; }
  clean
  "${theirs[@]}" >/dev/null 2>&1 || { echo "$name: the peer failed" >&2; return 1; }
  local a b s e list=""
  for ((i = 0; i < runs; i++)); do
    clean
    s=$(date +%s%N); "${ours[@]}" >/dev/null 2>&1 || true; e=$(date +%s%N); a=$(( (e - s) / 1000 ))
    clean
    s=$(date +%s%N); "${theirs[@]}" >/dev/null 2>&1 || true; e=$(date +%s%N); b=$(( (e - s) / 1000 ))
    list+="$a $b"$'\n'
  done
  printf '%s' "$list" | awk -v name="$name" '
    { q[NR] = $1; o[NR] = $2; r[NR] = ($2 > 0 ? $1 / $2 : 0) }
    function med(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END { n = NR; printf "%-6s quarn %8.1f ms  peer %8.1f ms  ratio %.2f (median of %d paired runs)\n",
          name, med(q, n) / 1000, med(o, n) / 1000, med(r, n), n }'
}

echo "== check of ${#small[@]} one-page files (peer: qpdf --check of each, $cores at once)"
paired check "$cli" check "$work/small" \
  -- bash -c 'printf "%s\0" "${@:2}" | xargs -0 -n 1 -P "$1" qpdf --check' qpdf "$cores" "${small[@]}"
# The children run at once only as many as the memory holds at their
# address-space limit (4,096 MiB unless --memory says less): a lower limit
# lets more run together.
echo "== the same with --memory 1024"
paired check "$cli" check "$work/small" --memory 1024 \
  -- bash -c 'printf "%s\0" "${@:2}" | xargs -0 -n 1 -P "$1" qpdf --check' qpdf "$cores" "${small[@]}"
echo "== split of 300 pages with 900 named destinations (peer: qpdf --split-pages)"
paired split "$cli" split "$work/dests.pdf" --every 1 --out-dir "$work/qs" \
  -- qpdf --split-pages "$work/dests.pdf" "$work/os/p.pdf"
# The parts keep their bookmarks: each part's one bookmark still leads to
# its page.
clean
"$cli" split "$work/dests.pdf" --every 1 --out-dir "$work/qs" >/dev/null
parts=("$work"/qs/*.pdf)
[ ${#parts[@]} -eq 300 ] || { echo "split: expected 300 parts, found ${#parts[@]}" >&2; exit 1; }
outline=$(mutool show "${parts[150]}" outline 2>/dev/null || true)
case "$outline" in
  *'#page=1'*) ;;
  *) echo "split: part ${parts[150]} lost its bookmark: $outline" >&2; exit 1 ;;
esac
