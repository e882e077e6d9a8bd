#!/bin/sh
# Times halvorn-battle -j 1 and pMARS 0.9.4 on the fixed battles of the corpus's
# bench.tsv (the same rows, rounds and positions for both), interleaved pass by pass
# so that a busy machine disturbs both alike, and prints per pass and as medians the
# rounds per second of each and the ratio. Times are processor (user + system) time
# of the runs, which a loaded machine disturbs far less than wall time; wall time is
# printed beside it. The passes run on one processor (see below). Then halvorn-battle
# alone with every core.
# Usage: bench/battle_speed.sh [RUNS]
#   BENCH_ROUNDS=1 plays one round of each row instead of its count: mostly start-up
#   (reading, assembling, the first touch of the tables and the core).
#   build first: BUILD_TARGETS=halvorn-battle ./scripts/build.sh release
#   PMARS=path   the pMARS to compare with: any pMARS built without display (its -b
#                brief mode, no curses or X11 display compiled in) that you have
#   HALVORN_CORPUS=path   the corpus with bench.tsv (default: HALVORN_CORPUS_DIR, as for
#                the tests, else ../shared/corpus)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
bin=${HALVORN_BATTLE:-build/release/bin/halvorn-battle}
pmars=${PMARS:-}
corpus=${HALVORN_CORPUS:-${HALVORN_CORPUS_DIR:-../shared/corpus}}
table=${BENCH_TABLE:-$corpus/bench.tsv}
tab=$(printf '\t')

if [ -z "$pmars" ]; then
  echo "PMARS is not set: name the pMARS to compare with, e.g. PMARS=/path/to/pmars $0 (any pMARS built without display)" >&2
  exit 2
fi
if [ ! -x "$pmars" ]; then
  echo "PMARS=$pmars is not a program that can be run: name a pMARS built without display" >&2
  exit 2
fi
[ -x "$bin" ] || { echo "no $bin: build halvorn-battle first (BUILD_TARGETS=halvorn-battle ./scripts/build.sh release)" >&2; exit 2; }
[ -f "$table" ] || { echo "no $table: set HALVORN_CORPUS to the corpus folder" >&2; exit 2; }

# Both tables run each row the same way, through a command substitution in the shell,
# so that neither side's time holds a process the other's does not.
ours_table() {
  threads=$1
  tail -n +2 "$table" | while IFS=$tab read -r kind a b flags rounds positions rest; do
    rounds=${BENCH_ROUNDS:-$rounds}
    # shellcheck disable=SC2086
    out=$("$bin" $flags -r "$rounds" --positions "$positions" --rotate-first -j "$threads" --json \
      "$corpus/$a" "$corpus/$b" 2>/dev/null) || true
    echo "$out"
  done
}

# pMARS places warrior 2 at -F for round 1 and continues its own sequence from there,
# which is what the positions column records. Its result line is looked for by the
# shell itself: a filter process per row would be counted in pMARS's time.
pmars_table() {
  tail -n +2 "$table" | while IFS=$tab read -r kind a b flags rounds positions rest; do
    rounds=${BENCH_ROUNDS:-$rounds}
    # shellcheck disable=SC2086
    out=$("$pmars" -b $flags -r "$rounds" -F "${positions%%,*}" "$corpus/$a" "$corpus/$b" 2>/dev/null) || true
    case $out in
      *Results:*) echo "{\"rounds\": $rounds, \"instructions\": 0}" ;;
    esac
  done
}

# User plus system time of the finished children of the shell that ran `times`
# into the file, in seconds (`times` itself must run in the measuring shell).
children_cpu_of_file() {
  sed -n 2p "$times_file" | awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } print t }'
}

# Runs one table; prints "rounds seconds_cpu seconds_wall".
measure() {
  start=$(date +%s.%N)
  times >"$times_file"
  cpu_before=$(children_cpu_of_file)
  rounds=$("$@" | sed -n 's/.*"rounds": \([0-9]*\).*/\1/p' | awk '{ r += $1 } END { print r + 0 }')
  end=$(date +%s.%N)
  times >"$times_file"
  cpu_after=$(children_cpu_of_file)
  echo "$rounds $start $end $cpu_before $cpu_after" |
    awk '{ u = $5 - $4; if (u <= 0) u = 0.001; printf "%d %.3f %.3f\n", $1, u, $3 - $2 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The interleaved passes run on one processor, the one the script started on: left to
# the scheduler, the two sides may land on processors of different speed (on a shared
# virtual machine one of two was seen a fifth slower for minutes).
# HALVORN_BENCH_UNPINNED=1 leaves the placement to the scheduler.
all_processors=
if [ -z "${HALVORN_BENCH_UNPINNED:-}" ] && command -v taskset >/dev/null 2>&1; then
  processor=$(awk '{ print $39 }' "/proc/$$/stat" 2>/dev/null || true)
  all_processors=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //')
  if [ -n "$processor" ] && taskset -pc "$processor" $$ >/dev/null 2>&1; then
    echo "pinned to processor $processor"
  else
    all_processors=
  fi
fi

results=$(mktemp)
times_file=$(mktemp)
trap 'rm -f "$results" "$times_file"' EXIT
for n in $(seq "$runs"); do
  set -- $(measure pmars_table)
  p_rounds=$1 p_cpu=$2 p_wall=$3
  set -- $(measure ours_table 1)
  h_rounds=$1 h_cpu=$2 h_wall=$3
  echo "$p_rounds $p_cpu $p_wall $h_rounds $h_cpu $h_wall" |
    awk -v n="$n" '{ printf "pass %d: pMARS %d rounds %7.2f s cpu (%7.2f s wall) %8.1f rounds/s | halvorn-battle -j 1 %d rounds %7.2f s cpu (%7.2f s wall) %8.1f rounds/s | ratio %.2f\n",
      n, $1, $2, $3, $1 / $2, $4, $5, $6, $4 / $5, ($4 / $5) / ($1 / $2) }'
  echo "$p_rounds $p_cpu $p_wall $h_rounds $h_cpu $h_wall" >>"$results"
done
p_med=$(awk '{ print $1 / $2 }' "$results" | median)
h_med=$(awk '{ print $4 / $5 }' "$results" | median)
r_med=$(awk '{ print ($4 / $5) / ($1 / $2) }' "$results" | median)
printf 'median of %d interleaved passes: pMARS %.1f rounds/s, halvorn-battle -j 1 %.1f rounds/s, ratio %.2f (of the medians %.2f)\n' \
  "$runs" "$p_med" "$h_med" "$r_med" "$(echo "$h_med $p_med" | awk '{ print $1 / $2 }')"

if [ -n "$all_processors" ]; then taskset -pc "$all_processors" $$ >/dev/null; fi
cores=$(nproc 2>/dev/null || echo 1)
if [ "$cores" -gt 1 ]; then
  set -- $(measure ours_table "$cores")
  echo "halvorn-battle -j $cores: $1 rounds in $3 s wall, $(echo "$1 $3" | awk '{ printf "%.1f", $1 / $2 }') rounds/s of wall time"
fi
