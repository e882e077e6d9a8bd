#!/bin/sh
# Builds the libFuzzer programs with clang in build/fuzz and runs each for a short,
# bounded time from a seed corpus made of the community warriors (as sources and as
# assembled binaries). Fails on a crash, a hang (one input running over 10 s) or a leak.
# Usage: fuzz.sh [SECONDS_PER_PROGRAM]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
dir=build/fuzz

if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALVORN_FUZZ=ON -DHALVORN_GUI=OFF -DHALVORN_BENCH=OFF -DHALVORN_WERROR=ON
fi
cmake --build "$dir" --target fuzz pmarsw95 halvorn-battle

# Seeds: our samples and, when it is there, every corpus warrior: each source and
# its assembled binary image.
corpus=${HALVORN_CORPUS_DIR:-../shared/corpus}
seeds="$dir/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
for red in samples/*.red "$corpus"/*.red; do
  [ -f "$red" ] || continue
  base=$(basename "$red" .red)
  cp "$red" "$seeds/$base.red"
  "$dir/bin/pmarsw95" "$red" -r 2 -A "$seeds/$base.bin" 2>/dev/null || true
done

# The result reader starts from results the runner wrote.
result_seeds="$dir/result-seeds"
rm -rf "$result_seeds"
mkdir -p "$result_seeds"
if [ -x "$dir/bin/halvorn-battle" ]; then
  "$dir/bin/halvorn-battle" -r 3 -c 2000 --seed 1 --json --tournament samples/*.red >"$result_seeds/whole.json" 2>/dev/null || true
  "$dir/bin/halvorn-battle" -r 3 -c 2000 --seed 1 --json --shard 2/3 --tournament samples/*.red \
    >"$result_seeds/shard.json" 2>/dev/null || true
fi

found=0
for program in "$dir"/bin/*_fuzz; do
  [ -x "$program" ] || continue
  found=1
  name=$(basename "$program")
  work="$dir/corpus/$name"
  artifacts="$dir/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  echo "== $name: $seconds s"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$(if [ "$name" = batch_result_fuzz ]; then echo "$result_seeds"; else echo "$seeds"; fi)"
done
if [ "$found" -eq 0 ]; then
  echo "no fuzz programs were built" >&2
  exit 1
fi
echo "Fuzzing found no fault."
