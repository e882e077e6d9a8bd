#!/bin/sh
# Processor time of a benchmark with and without --explain (who killed whom): one
# warrior against 20 opponents of the standard settings, -j 1, the two runs (and, when
# BASELINE names another halvorn-battle, that build's run without --explain)
# alternating so that a busy machine disturbs all alike. Prints every run and the
# medians' ratio, which should stay at most 1.5.
# Usage: bench/explain_speed.sh [RUNS] [ROUNDS]
#   (build first: cmake --build build/release --target halvorn-battle)
set -eu
cd "$(dirname "$0")/.."
runs=${1:-5}
rounds=${2:-100}
bin=${HALVORN_BATTLE:-build/release/bin/halvorn-battle}
baseline=${BASELINE:-}
corpus=${HALVORN_CORPUS:-../shared/corpus}
[ -x "$bin" ] || { echo "no $bin: build halvorn-battle first" >&2; exit 2; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "no corpus at $corpus (set HALVORN_CORPUS)" >&2; exit 2; }

tab=$(printf '\t')
standard=$(awk -F"$tab" 'NR > 1 && $9 ~ /-s 8000 -c 80000 -p 8000 -l 100 -d 100$/ { print $1 "\t" $10 }' \
  "$corpus/MANIFEST.tsv" | sort)
all=$(printf '%s\n' "$standard" | awk -F"$tab" '{ print $1 }')
challenger=$corpus/$(printf '%s\n' "$all" | head -n 1)
set_dir=$(mktemp -d)
trap 'rm -rf "$set_dir" "$set_dir.time"' EXIT
for f in $(printf '%s\n' "$all" | awk 'NR % 7 == 2' | head -n 20); do ln -s "$(realpath "$corpus/$f")" "$set_dir/$f"; done

# One run: the processor time (user + system) of the runner.
run() {
  label=$1
  shift
  /usr/bin/time -o "$set_dir.time" -f '%U %S' "$@" -r "$rounds" --seed 1 -j 1 --json --benchmark "$set_dir" \
    "$challenger" >/dev/null 2>&1 || [ $? -eq 1 ]
  echo "$label $(tail -n 1 "$set_dir.time")"
}

results=$(for n in $(seq "$runs"); do
  [ -n "$baseline" ] && run baseline "$baseline"
  run plain "$bin"
  run explain "$bin" --explain
done)
printf '%s\n' "$results" | awk '
  { cpu = $2 + $3; printf "%-9s %7.2f s\n", $1, cpu; t[$1, ++n[$1]] = cpu }
  function median(k,   i, j, x, m, a) {
    m = n[k]; for (i = 1; i <= m; i++) a[i] = t[k, i]
    for (i = 2; i <= m; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
  END {
    p = median("plain"); e = median("explain")
    if (n["baseline"]) printf "baseline median %.2f s\n", median("baseline")
    printf "plain median %.2f s, explain median %.2f s: %.2fx\n", p, e, e / p }'
