#!/bin/sh
# Rounds per second of halvorn-battle --optimize beside --benchmark on the same work:
# a stone whose step takes 10 values, against 20 opponents of the corpus that cannot
# use P-space. The benchmark plays the 10 variants (the stone with its EQU line
# changed) as its challengers; the optimiser plays every candidate of --vary step=...;
# both play 10 x 20 pairings of ROUNDS rounds. Then the optimiser with -j 1 and -j THREADS.
# Runs alternate so that a busy machine disturbs all alike; prints every run and the
# ratios of the medians.
# Usage: bench/optimize_speed.sh [RUNS] [ROUNDS] [THREADS]
#   (build first: cmake --build build/release --target halvorn-battle pmarsw95)
# With OPTIMIZE_SPEED_COMMANDS=DIR it only writes the warriors into DIR (kept) and
# prints the four commands, one a line (benchmark -j THREADS, optimize -j THREADS,
# optimize -j 1, benchmark -j 1), for a timing tool of one's own.
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
rounds=${2:-200}
threads=${3:-2}
bin=${HALVORN_BATTLE:-build/release/bin/halvorn-battle}
asm=${HALVORN_PMARSW95:-build/release/bin/pmarsw95}
corpus=${HALVORN_CORPUS:-../shared/corpus}
[ -x "$bin" ] && [ -x "$asm" ] || { echo "build halvorn-battle and pmarsw95 first" >&2; exit 2; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "no corpus at $corpus (set HALVORN_CORPUS)" >&2; exit 2; }

tab=$(printf '\t')
no_pspace=$(awk -F"$tab" 'NR > 1 && $9 ~ /-s 8000 -c 80000 -p 8000 -l 100 -d 100$/ && $10 !~ /LDP|STP/ { print $1 }' \
  "$corpus/MANIFEST.tsv" | sort)
if [ -n "${OPTIMIZE_SPEED_COMMANDS:-}" ]; then
  work=$(realpath "$OPTIMIZE_SPEED_COMMANDS")
  rm -rf "$work/set" "$work/variants"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/set" "$work/variants"
for f in $(printf '%s\n' "$no_pspace" | sed -n '2,21p'); do ln -s "$(realpath "$corpus/$f")" "$work/set/$f"; done
cat > "$work/stone.red" <<'RED'
;redcode-94
;name Stone
step    EQU 3044
        spl 0
loop    add #step, ptr
ptr     mov bomb, @bomb
        jmp loop
bomb    dat #0, #step
        end loop
RED
low=3039
high=3048
for s in $(seq $low $high); do
  sed "s/^step    EQU 3044/step    EQU $s/" "$work/stone.red" > "$work/variants/stone_$s.red"
done
pairings=$(( (high - low + 1) * 20 ))
if [ -n "${OPTIMIZE_SPEED_COMMANDS:-}" ]; then
  bin=$(realpath "$bin")
  common="-r $rounds --seed 1 --json"
  echo "$bin $common -j $threads --benchmark $work/set $(echo "$work"/variants/*.red)"
  echo "$bin $common -j $threads --optimize $work/stone.red --vary step=$low..$high --benchmark $work/set"
  echo "$bin $common -j 1 --optimize $work/stone.red --vary step=$low..$high --benchmark $work/set"
  echo "$bin $common -j 1 --benchmark $work/set $(echo "$work"/variants/*.red)"
  exit 0
fi

# One run: wall seconds and the processor seconds of the children (which a busy
# machine does not inflate as it inflates wall time).
run() {
  label=$1
  j=$2
  shift 2
  self=$(exec sh -c 'echo $PPID')
  start=$(date +%s.%N)
  cpu_before=$(awk '{ print $14 + $16 }' /proc/$self/stat)
  "$bin" -r "$rounds" --seed 1 -j "$j" --json "$@" >/dev/null 2>&1
  cpu_after=$(awk '{ print $14 + $16 }' /proc/$self/stat)
  end=$(date +%s.%N)
  echo "$label $j $start $end $(( cpu_after - cpu_before )) $(getconf CLK_TCK)"
}

results=$(for n in $(seq "$runs"); do
  run benchmark "$threads" --benchmark "$work/set" "$work"/variants/*.red
  run optimize "$threads" --optimize "$work/stone.red" --vary step=$low..$high --benchmark "$work/set"
  run optimize 1 --optimize "$work/stone.red" --vary step=$low..$high --benchmark "$work/set"
done)
printf '%s\n' "$results" | awk -v p="$pairings" -v r="$rounds" -v t="$threads" '
  { wall = $4 - $3; rate = p * r / wall; cpu = $5 / $6; key = $1 " -j " $2;
    printf "%-10s -j %-2s %8.2f s wall %8.2f s cpu %9.1f rounds/s %9.1f rounds/cpu-s\n", $1, $2, wall, cpu, rate, p * r / cpu;
    n[key]++; v[key, n[key]] = rate; c[key] += cpu }
  function median(key,   i, j, x, m, a) {
    m = n[key]; for (i = 1; i <= m; i++) a[i] = v[key, i];
    for (i = 2; i <= m; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
  END { b = median("benchmark -j " t); o = median("optimize -j " t); o1 = median("optimize -j 1");
    printf "median: benchmark %.1f, optimize %.1f rounds/s with -j %s: optimize/benchmark %.3f\n", b, o, t, o / b;
    printf "median: optimize %.1f rounds/s with -j 1, %.1f with -j %s: %.2fx\n", o1, o, t, o / o1;
    printf "processor time in all: benchmark %.1f s, optimize %.1f s (-j %s), %.1f s (-j 1)\n",
      c["benchmark -j " t], c["optimize -j " t], t, c["optimize -j 1"] }'
