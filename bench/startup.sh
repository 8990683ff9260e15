#!/usr/bin/env bash
# Start-up of quarn-cli against the public tools' smallest jobs: `--version`
# against `mutool -v`, and `info` of a one-page file against `pdfinfo`. The
# two programs run in turn (ours, theirs, ours, ...) so that both see the
# same machine; for each pair it prints the median wall time of each, the
# ratio of the medians, and then what the dynamic loader did for quarn-cli
# (the shared libraries it maps and its relocation statistics).
#   bench/startup.sh [-n RUNS] [QUARN_CLI]
# QUARN_CLI defaults to build/release/apps/quarn-cli/quarn-cli (a release
# build: -DCMAKE_BUILD_TYPE=Release). Needs python3, mutool and pdfinfo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=101
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
cli=${1:-$root/build/release/apps/quarn-cli/quarn-cli}
corpus=${QUARN_CORPUS:-$root/../shared/corpus}
[ -d "$corpus" ] || [ -n "${QUARN_CORPUS:-}" ] || corpus=/work/shared/corpus
pdf=$corpus/sample-files/001-trivial/minimal-document.pdf
[ -x "$cli" ] || { echo "bench/startup.sh: $cli is not an executable" >&2; exit 2; }
[ -f "$pdf" ] || { echo "bench/startup.sh: no file $pdf (set QUARN_CORPUS)" >&2; exit 2; }
for tool in python3 mutool pdfinfo; do
  command -v "$tool" >/dev/null || { echo "bench/startup.sh: $tool is needed" >&2; exit 2; }
done

python3 - "$runs" "$cli" "$pdf" <<'PY'
import statistics, subprocess, sys, time
runs, cli, pdf = int(sys.argv[1]), sys.argv[2], sys.argv[3]
pairs = [("--version", [cli, "--version"], ["mutool", "-v"]),
         ("info", [cli, "info", pdf], ["pdfinfo", pdf])]

def once(cmd):
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"bench/startup.sh: {' '.join(cmd)} failed ({done.returncode})")
    return elapsed

for name, ours, theirs in pairs:
    once(ours); once(theirs)  # warm the page cache
    a, b = [], []
    for _ in range(runs):
        a.append(once(ours))
        b.append(once(theirs))
    ma, mb = statistics.median(a), statistics.median(b)
    print(f"{name:10s} quarn-cli {ma * 1000:7.2f} ms   {theirs[0]:8s} {mb * 1000:7.2f} ms   ratio {ma / mb:.2f}")
PY

echo "shared libraries mapped by quarn-cli: $(ldd "$cli" | grep -c '=>')"
LD_DEBUG=statistics "$cli" --version 2>&1 >/dev/null | grep -E "total startup time|time needed for relocation|number of relocations:|relative relocations" |
  sed 's/^ *[0-9]*: *//' | head -4
