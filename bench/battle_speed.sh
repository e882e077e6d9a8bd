#!/bin/sh
# Times halvorn-battle on the fixed battles of the corpus's bench.tsv (the same rows,
# rounds and positions a pMARS timing uses) and prints rounds and executed
# instructions per second, single-threaded and with every core: per second of wall
# time, and per second of the processor time the runs used (user time, which a
# loaded machine disturbs far less).
# Usage: bench/battle_speed.sh [RUNS]   (build first: BUILD_TARGETS=halvorn-battle ./scripts/build.sh release)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
bin=${HALVORN_BATTLE:-build/release/bin/halvorn-battle}
corpus=../shared/corpus
table=${BENCH_TABLE:-$corpus/bench.tsv}
tab=$(printf '\t')

run_table() {
  threads=$1
  tail -n +2 "$table" | while IFS=$tab read -r kind a b flags rounds positions rest; do
    # shellcheck disable=SC2086
    "$bin" $flags -r "$rounds" --positions "$positions" --rotate-first -j "$threads" --json \
      "$corpus/$a" "$corpus/$b" 2>/dev/null
  done
}

measure() {
  threads=$1
  start=$(date +%s.%N)
  cpu_before=$(awk '{ print $14 + $16 }' /proc/$$/stat)
  totals=$(run_table "$threads" | sed -n 's/.*"rounds": \([0-9]*\), "instructions": \([0-9]*\).*/\1 \2/p' |
    awk '{ r += $1; i += $2 } END { print r, i }')
  end=$(date +%s.%N)
  # User time of the finished children of this shell, in clock ticks.
  cpu_after=$(awk '{ print $14 + $16 }' /proc/$$/stat)
  ticks=$(getconf CLK_TCK)
  echo "$totals $start $end $cpu_before $cpu_after $ticks" | awk -v t="$threads" '{ s = $4 - $3; u = ($6 - $5) / $7;
    if (u <= 0) u = 1 / $7;
    printf "threads %-3s %7d rounds %14d instructions %8.2f s %9.1f rounds/s %8.1f M instructions/s" \
      " | user %8.2f s %9.1f rounds/s %8.1f M instructions/s\n",
      t, $1, $2, s, $1 / s, $2 / s / 1e6, u, $1 / u, $2 / u / 1e6 }'
}

cores=$(nproc 2>/dev/null || echo 1)
for threads in 1 "$cores"; do
  for n in $(seq "$runs"); do measure "$threads"; done
done
