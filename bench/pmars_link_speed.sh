#!/bin/bash
# Times the pMARS command line against halvorn-battle's own on the same battles: for
# each of the first PAIRS rows of the corpus's bench.tsv, `pmars -b -k -r 250 -F POS
# A B` through a link named pmars, and `halvorn-battle -r 250 -F POS --rotate-first
# A B` (the same rounds, positions and first movers). The two sides run interleaved,
# alternating which goes first, so that a busy machine disturbs both alike; the
# processor time (user + system) of each pass and the median ratio are printed, and
# wall time beside it. Both sides use every core, as a script calling them would.
# Usage: bench/pmars_link_speed.sh [RUNS] [PAIRS]
#   build first: BUILD_TARGETS=halvorn-battle ./scripts/build.sh release
set -eu
cd "$(dirname "$0")/.."
runs=${1:-5}
pairs=${2:-6}
bin=$(realpath "${HALVORN_BATTLE:-build/release/bin/halvorn-battle}")
corpus=${HALVORN_CORPUS:-../shared/corpus}
table=$corpus/bench.tsv
rounds=250
linkdir=$(mktemp -d)
trap 'rm -rf "$linkdir"' EXIT
ln -s "$bin" "$linkdir/pmars"
tab=$(printf '\t')

rows=$(tail -n +2 "$table" | head -n "$pairs")

# Every row once; the outputs are kept so that both sides must print their results.
side() {
  while IFS=$tab read -r kind a b flags _ positions rest; do
    first=${positions%%,*}
    if [ "$1" = link ]; then
      # shellcheck disable=SC2086
      out=$("$linkdir/pmars" -b -k $flags -r $rounds -F "$first" "$corpus/$a" "$corpus/$b" 2>/dev/null)
    else
      # shellcheck disable=SC2086
      out=$("$bin" $flags -r $rounds -F "$first" --rotate-first "$corpus/$a" "$corpus/$b" 2>/dev/null)
    fi
    [ -n "$out" ] || { echo "no result for $a $b ($1)" >&2; exit 1; }
  done <<< "$rows"
}

# User + system and wall seconds of one side, from bash's own clock of its children.
measure() {
  local TIMEFORMAT='%U %S %R'
  { time side "$1" >/dev/null; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }'
}

echo "pass  link-cpu  own-cpu  ratio  link-wall  own-wall   ($pairs duels of $rounds rounds each)"
ratios=""
for pass in $(seq 1 "$runs"); do
  if [ $((pass % 2)) = 1 ]; then
    link=$(measure link); own=$(measure own)
  else
    own=$(measure own); link=$(measure link)
  fi
  set -- $link $own
  ratio=$(awk -v l="$1" -v o="$3" 'BEGIN { printf "%.4f", l / o }')
  ratios="$ratios $ratio"
  printf '%4d  %8s  %7s  %s  %9s  %8s\n' "$pass" "$1" "$3" "$ratio" "$2" "$4"
done
echo "$ratios" | tr ' ' '\n' | sed '/^$/d' | sort -n |
  awk '{ r[NR] = $1 } END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2;
         printf "median ratio link / own (processor time): %.4f (%+.2f %%)\n", m, (m - 1) * 100 }'
