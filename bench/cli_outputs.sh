#!/usr/bin/env bash
# Records what `quarn-cli info`, `text` and `render` print for each file, so
# that two builds can be compared byte for byte:
#   bench/cli_outputs.sh QUARN_CLI OUT_DIR [PDF...]
#   diff -r before/ after/
# Without PDF arguments it takes every PDF of the shared corpus and, beside
# each, two damaged copies (cut short at 60%, and with its end overwritten),
# which exercise the readers' repair and error paths. For each file and
# command OUT_DIR holds the standard output, the standard error (render's
# elapsed time masked) and the exit status; render also keeps its image.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
[ $# -ge 2 ] || { echo "usage: bench/cli_outputs.sh QUARN_CLI OUT_DIR [PDF...]" >&2; exit 2; }
cli=$1
out=$2
shift 2
[ -x "$cli" ] || { echo "bench/cli_outputs.sh: $cli is not an executable" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  corpus=${QUARN_CORPUS:-$root/../shared/corpus}
  [ -d "$corpus" ] || { echo "bench/cli_outputs.sh: no corpus at $corpus (set QUARN_CORPUS)" >&2; exit 2; }
  mkdir -p "$work/damaged"
  mapfile -t originals < <(find "$corpus" -iname '*.pdf' | sort)
  for f in "${originals[@]}"; do
    files+=("$f")
    name=$(basename "$f" .pdf)
    size=$(stat -c %s "$f")
    head -c $((size * 6 / 10)) "$f" >"$work/damaged/$name.cut.pdf"
    cp "$f" "$work/damaged/$name.tail.pdf"
    chmod u+w "$work/damaged/$name.tail.pdf"
    printf 'garbage garbage garbage garbage garbage' |
      dd of="$work/damaged/$name.tail.pdf" bs=1 seek=$((size > 40 ? size - 40 : 0)) conv=notrunc status=none
    files+=("$work/damaged/$name.cut.pdf" "$work/damaged/$name.tail.pdf")
  done
fi

for f in "${files[@]}"; do
  key=$(basename "$(dirname "$f")")__$(basename "$f")
  for cmd in info text; do
    set +e
    "$cli" "$cmd" "$f" >"$out/$key.$cmd.out" 2>"$out/$key.$cmd.err"
    echo $? >"$out/$key.$cmd.status"
    set -e
    # info names the file it read; the damaged copies live in a temporary folder.
    sed -i "s|$work/||g" "$out/$key.$cmd.out" "$out/$key.$cmd.err"
  done
  set +e
  "$cli" render "$f" --page 1 --dpi 50 --out "$out/$key.render.png" 2>"$out/$key.render.err"
  echo $? >"$out/$key.render.status"
  set -e
  sed -i -e 's/ in [0-9]* ms$/ in N ms/' -e "s|$work/||g" "$out/$key.render.err"
done
echo "recorded ${#files[@]} files in $out"
