#!/bin/sh
# Rounds per second of halvorn-battle's batches with -j 1 and -j 2 (or -j N): a
# benchmark of one warrior against 20 opponents that cannot use P-space, and a
# tournament of 12 warriors (66 pairings). Runs alternate between the thread counts
# so that a busy machine disturbs both alike; prints every run and the ratio of the
# medians. Also the processor time the runs used, to tell a busy machine from a slow
# program.
# Usage: bench/batch_speed.sh [RUNS] [ROUNDS] [THREADS]
#   (build first: cmake --build build/release --target halvorn-battle)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
rounds=${2:-100}
threads=${3:-2}
bin=${HALVORN_BATTLE:-build/release/bin/halvorn-battle}
corpus=${HALVORN_CORPUS:-${HALVORN_CORPUS_DIR:-../shared/corpus}}
[ -x "$bin" ] || { echo "no $bin: build halvorn-battle first" >&2; exit 2; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "no corpus at $corpus (set HALVORN_CORPUS)" >&2; exit 2; }

tab=$(printf '\t')
# ICWS'94 warriors of the standard settings; those whose opcodes include LDP or STP use P-space.
standard=$(awk -F"$tab" 'NR > 1 && $9 ~ /-s 8000 -c 80000 -p 8000 -l 100 -d 100$/ { print $1 "\t" $10 }' \
  "$corpus/MANIFEST.tsv" | sort)
no_pspace=$(printf '%s\n' "$standard" | awk -F"$tab" '$2 !~ /LDP|STP/ { print $1 }')
challenger=$corpus/$(printf '%s\n' "$no_pspace" | head -n 1)
set_dir=$(mktemp -d)
trap 'rm -rf "$set_dir"' EXIT
for f in $(printf '%s\n' "$no_pspace" | sed -n '2,21p'); do ln -s "$(realpath "$corpus/$f")" "$set_dir/$f"; done
hill=$(printf '%s\n' "$standard" | awk -F"$tab" '{ print $1 }' | awk 'NR % 10 == 1' | head -n 12 |
  sed "s|^|$corpus/|")

# One run: wall seconds and user seconds of the children.
run() {
  label=$1
  j=$2
  shift 2
  # This function runs in a subshell: its own pid is the parent of an exec'd child.
  self=$(exec sh -c 'echo $PPID')
  start=$(date +%s.%N)
  cpu_before=$(awk '{ print $14 + $16 }' /proc/$self/stat)
  "$bin" -r "$rounds" --seed 1 -j "$j" --json "$@" >/dev/null 2>&1 || [ $? -eq 1 ]
  cpu_after=$(awk '{ print $14 + $16 }' /proc/$self/stat)
  end=$(date +%s.%N)
  echo "$label $j $start $end $cpu_before $cpu_after $(getconf CLK_TCK)"
}

measure() {
  name=$1
  pairings=$2
  shift 2
  results=$(for n in $(seq "$runs"); do run "$name" 1 "$@"; run "$name" "$threads" "$@"; done)
  printf '%s\n' "$results" | awk -v p="$pairings" -v r="$rounds" -v t="$threads" '
    { wall = $4 - $3; user = ($6 - $5) / $7; rate = p * r / wall;
      printf "%-10s -j %-2s %8.2f s wall %8.2f s user %9.1f rounds/s\n", $1, $2, wall, user, rate;
      if ($2 == 1) one[++n1] = rate; else many[++nm] = rate }
    function median(a, n,   i, j, x) {
      for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END { m1 = median(one, n1); mm = median(many, nm);
      printf "%-10s median %9.1f rounds/s with -j 1, %9.1f with -j %s: %.2fx\n", $1, m1, mm, t, mm / m1 }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# shellcheck disable=SC2086
measure benchmark 20 --benchmark "$set_dir" "$challenger"
# shellcheck disable=SC2086
measure tournament 66 --tournament $hill
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
