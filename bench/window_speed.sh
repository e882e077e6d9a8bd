#!/bin/sh
# The benchmark window's rounds per second beside halvorn-battle's on the same work:
# the first warrior of the corpus without P-space against the next 20 (the set of
# bench/batch_speed.sh), same rounds, seed, settings and threads. Prints every pass,
# the medians and their ratio (window / runner).
# Usage: bench/window_speed.sh [PASSES] [ROUNDS] [THREADS]
#   (build first: cmake --build build/release --target window_batch_speed halvorn-battle)
set -eu
cd "$(dirname "$0")/.."
passes=${1:-15}
rounds=${2:-300}
threads=${3:-2}
bin=${WINDOW_BATCH_SPEED:-build/release/bin/window_batch_speed}
corpus=${HALVORN_CORPUS:-${HALVORN_CORPUS_DIR:-../shared/corpus}}
[ -x "$bin" ] || { echo "no $bin: build window_batch_speed first" >&2; exit 2; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "no corpus at $corpus (set HALVORN_CORPUS)" >&2; exit 2; }

tab=$(printf '\t')
# ICWS'94 warriors of the standard settings whose opcodes include neither LDP nor STP.
no_pspace=$(awk -F"$tab" 'NR > 1 && $9 !~ / -8 / && $9 ~ /-s 8000 -c 80000 -p 8000 -l 100 -d 100$/ &&
  $10 !~ /LDP|STP/ { print $1 }' "$corpus/MANIFEST.tsv" | sort)
challenger=$corpus/$(printf '%s\n' "$no_pspace" | head -n 1)
set_dir=$(mktemp -d)
trap 'rm -rf "$set_dir"' EXIT
for f in $(printf '%s\n' "$no_pspace" | sed -n '2,21p'); do ln -s "$(realpath "$corpus/$f")" "$set_dir/$f"; done

"$bin" "$set_dir" "$challenger" --passes "$passes" --rounds "$rounds" --threads "$threads"
