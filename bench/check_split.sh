#!/usr/bin/env bash
# Whole-command timings of check on many small files and of split on a file
# with many named destinations, against their public peers:
#   bench/check_split.sh [QUARN_CLI] [RUNS]
# check: `check` of a folder of 200 generated one-page files / `qpdf --check`
# of each, as many at once as there are cores (qpdf reads the structure
# only; check also draws and reads every page, one file at a time, so the
# peer is a floor);
# split: `split --every 1` of a generated 300-page file whose 300 bookmarks
# and 600 links lead to 900 named destinations in a /Limits tree of 30
# leaves / `qpdf --split-pages`.
# Paired runs, alternating the two commands, each after the outputs are
# removed (untimed); the median of each and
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
peer_label=peer
# shellcheck source=paired.sh
. "$here/paired.sh"

echo "== check of ${#small[@]} one-page files (peer: qpdf --check of each, $cores at once)"
paired check "$cli" check "$work/small" \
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
