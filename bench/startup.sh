#!/usr/bin/env bash
# Start-up of quarn-cli against the public tools' smallest jobs: `--version`
# against `mutool -v`, and `info` of a one-page and of a four-page file
# against `pdfinfo`. The two programs run in turn (ours, theirs, ours, ...)
# so that both see the same machine; for each pair it prints the median wall
# time and the median peak memory (resident set) of each with their ratios,
# and then what the dynamic loader did for quarn-cli (the shared libraries
# it maps and its relocation statistics).
#   bench/startup.sh [-n RUNS] [QUARN_CLI]
# QUARN_CLI defaults to build/release/apps/quarn-cli/quarn-cli (a release
# build: -DCMAKE_BUILD_TYPE=Release). Needs python3, mutool, pdfinfo and GNU
# time (/usr/bin/time).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=101
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
corpus=${QUARN_CORPUS:-$root/../shared/corpus}
[ -d "$corpus" ] || [ -n "${QUARN_CORPUS:-}" ] || corpus=/work/shared/corpus
pdf=$corpus/sample-files/001-trivial/minimal-document.pdf
pdf4=$corpus/sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf
[ -x "$cli" ] || { echo "bench/startup.sh: $cli is not an executable" >&2; exit 2; }
for f in "$pdf" "$pdf4"; do
  [ -f "$f" ] || { echo "bench/startup.sh: no file $f (set QUARN_CORPUS)" >&2; exit 2; }
done
for tool in python3 mutool pdfinfo /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/startup.sh: $tool is needed" >&2; exit 2; }
done

python3 - "$runs" "$cli" "$pdf" "$pdf4" <<'PY'
import statistics, subprocess, sys, time
runs, cli, pdf, pdf4 = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
pairs = [("--version", [cli, "--version"], ["mutool", "-v"]),
         ("info", [cli, "info", pdf], ["pdfinfo", pdf]),
         ("info 4p", [cli, "info", pdf4], ["pdfinfo", pdf4])]

def once(cmd):
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"bench/startup.sh: {' '.join(cmd)} failed ({done.returncode})")
    return elapsed

# Peak resident set in MiB, from GNU time in runs of their own: a child's
# peak counts the process it was forked from, and this script's is larger
# than what is measured.
def peak(cmd):
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"bench/startup.sh: {' '.join(cmd)} failed ({done.returncode})")
    return int(done.stderr.strip().splitlines()[-1]) / 1024

for name, ours, theirs in pairs:
    once(ours); once(theirs)  # warm the page cache
    a, b, pa, pb = [], [], [], []
    for _ in range(runs):
        a.append(once(ours))
        b.append(once(theirs))
    for _ in range(max(5, runs // 4)):
        pa.append(peak(ours))
        pb.append(peak(theirs))
    ta, tb = statistics.median(a), statistics.median(b)
    ra, rb = statistics.median(pa), statistics.median(pb)
    print(f"{name:10s} quarn-cli {ta * 1000:7.2f} ms {ra:6.1f} MiB   {theirs[0]:8s} {tb * 1000:7.2f} ms {rb:6.1f} MiB"
          f"   ratio {ta / tb:.2f} time, {ra / rb:.2f} memory")
PY

echo "shared libraries mapped by quarn-cli: $(ldd "$cli" | grep -c '=>')"
LD_DEBUG=statistics "$cli" --version 2>&1 >/dev/null | grep -E "total startup time|time needed for relocation|number of relocations:|relative relocations" |
  sed 's/^ *[0-9]*: *//' | head -4
