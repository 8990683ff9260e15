# Sourced by the bench scripts: paired NAME OURS... -- THEIRS...
# Runs the two commands alternately, each after `clean` (which the sourcing
# script defines) has removed the last outputs, and prints the median of each
# and of the per-pair ratios. One untimed run of each first warms the caches
# and shows both succeed; a peer's exit status 3 (qpdf's "warnings") counts as
# success. Needs `runs` set; `peer_label` names the peer in the output.
# `measure` takes the same arguments and adds the peak resident memory of
# one more run of each (GNU time's maximum resident size) and its ratio.
paired() {
  local name=$1; shift
  local -a ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  clean
  "${ours[@]}" >/dev/null 2>&1 || { echo "$name: quarn-cli failed" >&2; clean; "${ours[@]}" >&2 || true; return 1; }
  clean
  "${theirs[@]}" >/dev/null 2>&1 || [ $? -eq 3 ] || { echo "$name: ${peer_label:-peer} failed" >&2; return 1; }
  local a b s e list=""
  for ((i = 0; i < runs; i++)); do
    clean
    s=$(date +%s%N); "${ours[@]}" >/dev/null 2>&1 || true; e=$(date +%s%N); a=$(( (e - s) / 1000 ))
    clean
    s=$(date +%s%N); "${theirs[@]}" >/dev/null 2>&1 || true; e=$(date +%s%N); b=$(( (e - s) / 1000 ))
    list+="$a $b"$'\n'
  done
  printf '%s' "$list" | awk -v name="$name" -v peer="${peer_label:-peer}" '
    { q[NR] = $1; o[NR] = $2; r[NR] = ($2 > 0 ? $1 / $2 : 0) }
    function med(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END { n = NR; printf "%-10s quarn %8.1f ms  %s %8.1f ms  ratio %.2f (median of %d paired runs)\n",
          name, med(q, n) / 1000, peer, med(o, n) / 1000, med(r, n), n }'
}

# Peak resident memory of one run, in KiB, after `clean`; the command's
# exit status is left to `paired`, which has already judged it.
peak() {
  clean
  { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -1
}

measure() {
  local name=$1; shift
  local -a ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local line mq mo
  line=$(paired "$name" "${ours[@]}" -- "${theirs[@]}") || return 1
  mq=$(peak "${ours[@]}")
  mo=$(peak "${theirs[@]}")
  awk -v line="$line" -v mq="$mq" -v mo="$mo" 'BEGIN {
    printf "%s  memory %.1f / %.1f MiB = %.2f\n", line, mq / 1024, mo / 1024, (mo > 0 ? mq / mo : 0) }'
}
