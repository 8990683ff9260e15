#!/usr/bin/env bash
# Writes apps/quarn-cli/hot-functions.txt: the functions of quarn-cli that its
# start and its common commands run, in the order the release link places
# them (first the start and `--version`, then `info` and one-page `render`
# of a small and a large file and of a page whose comments have no
# appearance, then whole-file `text`, then GeoTopo's office export to DOCX
# and to HTML, its opening included, then four of its pages, one with a
# transparency group and shadings, exported as PNG at 150 dpi; the
# functions the same runs ran together, those of the first run first, each
# group in name order). The
# names are read from callgrind's record of each run, so every function that
# runs is listed, however briefly.
#   bench/order_functions.sh [QUARN_CLI]
# Run it on a release build after a change that moves much code; the list
# lands with the change. A name the code no longer has is skipped at link.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
out=$root/apps/quarn-cli/hot-functions.txt
corpus=${QUARN_CORPUS:-/work/shared/corpus/sample-files}
geo=$corpus/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf
four=$corpus/004-pdflatex-4-pages/pdflatex-4-pages.pdf
[ -x "$cli" ] || { echo "bench/order_functions.sh: $cli is not an executable" >&2; exit 2; }
for f in "$geo" "$four"; do [ -f "$f" ] || { echo "bench/order_functions.sh: $f is missing (set QUARN_CORPUS)" >&2; exit 2; }; done
for tool in valgrind qpdf python3; do
  command -v "$tool" >/dev/null || { echo "bench/order_functions.sh: $tool is not installed" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

args=()
for ((i = 0; i < 1250; i++)); do args+=("$four"); done
qpdf --empty --pages "${args[@]}" -- "$work/p5000.pdf"
python3 "$here/comments_page.py" "$work/comments.pdf"
for ext in docx html; do
  printf '[{"tool":"doc_open","args":{"path":"%s"}},{"tool":"doc_export_office","args":{"doc":1,"path":"%s"}}]\n' \
    "$geo" "$work/geo.$ext" >"$work/office-$ext.json"
done
printf '[{"tool":"doc_open","args":{"path":"%s"}},{"tool":"doc_export_images","args":{"doc":1,"folder":"%s","dpi":150,"pages":[1,2,31,57]}}]\n' \
  "$geo" "$work/images" >"$work/images.json"

runs=(
  "version|--version"
  "info-four|info $four"
  "render-four|render $four --page 1 --dpi 96 --out $work/out.png"
  "info-geo|info $geo"
  "render-geo|render $geo --page 1 --dpi 96 --out $work/out.png"
  "info-p5000|info $work/p5000.pdf"
  "render-p5000|render $work/p5000.pdf --page 1 --dpi 96 --out $work/out.png"
  "render-comments|render $work/comments.pdf --page 1 --dpi 96 --out $work/out.png"
  "text-geo|text $geo"
  "office-docx|run --script $work/office-docx.json"
  "office-html|run --script $work/office-html.json"
  "images-png|run --script $work/images.json"
)
records=()
for run in "${runs[@]}"; do
  name=${run%%|*}
  read -r -a words <<<"${run#*|}"
  rm -rf "$work/out.png" "$work/geo.docx" "$work/geo.html" "$work/images"
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/$name.cg" \
    "$cli" "${words[@]}" >/dev/null 2>"$work/$name.log" \
    || { echo "bench/order_functions.sh: $name failed:" >&2; tail -5 "$work/$name.log" >&2; exit 1; }
  records+=("$work/$name.cg")
done

python3 - "$cli" "$out" "${records[@]}" <<'PY'
import os, re, sys
program = os.path.realpath(sys.argv[1])
out_path = sys.argv[2]
entry = re.compile(r"\((\d+)\)(?: (.*))?")
runs = []
for path in sys.argv[3:]:
    # callgrind names each object and function once, by number after that.
    objects, functions, current, ran = {}, {}, None, set()
    for line in open(path, errors="replace"):
        key, _, value = line.rstrip("\n").partition("=")
        if key not in ("ob", "cob", "fn", "cfn"):
            continue
        m = entry.match(value)
        table = objects if key in ("ob", "cob") else functions
        if m:
            if m.group(2) is not None:
                table[m.group(1)] = m.group(2)
            value = table.get(m.group(1), "")
        if key == "ob":
            current = os.path.realpath(value) if value else None
        elif key == "fn" and current == program and value:
            # Addresses without a name and callgrind's own entries are not symbols.
            if value.startswith("0x") or value.startswith("("):
                continue
            ran.add(value)
    runs.append(ran)
# The functions that the same runs ran lie together, in the order of the
# first run that ran them and, among those, of the later runs that ran them
# too, then by name: a command's code is then a few runs of pages rather
# than pages shared with code only another command runs, and the list
# changes only where the code did.
def place(name):
    return (tuple(0 if name in ran else 1 for ran in runs), name)
order = sorted(set().union(*runs), key=place)
if len(order) < 100:
    sys.exit(f"bench/order_functions.sh: only {len(order)} functions recorded in {program}")
with open(out_path + ".tmp", "w") as f:
    f.write("\n".join(order) + "\n")
os.replace(out_path + ".tmp", out_path)
print(f"{out_path}: {len(order)} functions")
PY
