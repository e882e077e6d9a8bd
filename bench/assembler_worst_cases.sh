#!/bin/sh
# Generates the most expensive sources known for the assembler (each at most 1 MB)
# and prints, per source, pmarsw95's exit status, wall time, processor time (user and
# system; a loaded machine disturbs it far less) and peak memory, with the first line
# of its diagnostics. The target: every one assembled or refused within 2 s and 256 MB.
# Usage: bench/assembler_worst_cases.sh   (build first: BUILD_TARGETS=pmarsw95 ./scripts/build.sh release)
set -eu
cd "$(dirname "$0")/.."
bin=${PMARSW95:-build/release/bin/pmarsw95}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# awk 'BEGIN { ... }' programs write each source.
gen() {
  name=$1
  shift
  awk "BEGIN { $* }" >"$work/$name.red"
}

# Labels alone on a line inside a loop wait for the next instruction at every turn.
gen labels_in_loop 'print "for 16000"; s = ""; for (i = 0; i < 2000; i++) s = s "a "; print s;
  print "rof"; print "mov 0, 1"'
# Three nested loops defining long EQU texts: each turn reads and stores a 4000-byte line.
gen equ_in_nested_loops 'print "i for 100"; print "j for 100"; print "k for 100";
  s = "e&i&j&k equ 1"; while (length(s) < 4000) s = s "+1"; print s; print "rof"; print "rof"; print "rof";
  print "dat 0"'
# An EQU used inside nested loops: its long text is substituted at every turn.
gen equ_substituted 's = "x equ 1"; while (length(s) < 4000) s = s "+1"; print s;
  print "for 1000"; print "for 1000"; print ";assert x"; print "rof"; print "rof"; print "dat 0"'
# Long comment lines read at every turn of nested loops.
gen comments_in_loops 'print "for 1000"; print "for 1000"; s = ";"; while (length(s) < 4000) s = s " x";
  print s; print "rof"; print "rof"; print "dat 0"'
# EQUs doubling at each level: the text of the last is 2^30 copies of the first.
gen equ_doubling 'print "a0 equ 1+1"; for (i = 1; i <= 30; i++) printf "a%d equ a%d+a%d\n", i, i - 1, i - 1;
  print "dat a30, 0"'
# Loops nested as deep as allowed, each long.
gen nested_loops 'for (i = 0; i < 60; i++) print "for 65536"; print "dat 0"; for (i = 0; i < 60; i++) print "rof"'
# A loop whose body holds a loop: the inner ROF is looked for at every outer turn.
gen rof_search 'print "for 65536"; print "for 1"; for (i = 0; i < 10000; i++) print ""; print "rof"; print "rof";
  print "dat 0"'
# 1 MB of empty lines; 1 MB of one-letter labels; 1 MB in one line.
gen empty_lines 'for (i = 0; i < 1048576; i++) print ""'
gen label_lines 'for (i = 0; i < 524288; i++) print "a"; print "dat 0"'
gen one_line 's = "x"; while (length(s) < 1048576) s = s s; print s'
# 1 MB of instructions (run with a large MAXLENGTH), with warnings on every line.
gen instructions 'for (i = 0; i < 100000; i++) print "dat 1, 2"'
gen long_instructions 's = "dat 1"; while (length(s) < 4000) s = s "+1"; for (i = 0; i < 250; i++) print s'
gen warnings 'for (i = 0; i < 80000; i++) print "dat 1 2, 0"'
gen repeated_labels 'for (i = 0; i < 100000; i++) print "a1 dat 0"'

printf '%-20s %4s %6s %6s %7s  %s\n' source exit wall_s cpu_s peak_MB first_diagnostic
for file in "$work"/*.red; do
  name=$(basename "$file" .red)
  status=0
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$bin" "$file" -l 1000000 -W "$work/out.txt" \
    2>"$work/err" >/dev/null || status=$?
  read -r seconds user system kb <<EOF
$(tail -n 1 "$work/time")
EOF
  first=$(grep -v "Missing ';assert'" "$work/err" | head -n 1 | sed "s|$work/||" | cut -c1-80)
  cpu=$(echo "$user $system" | awk '{ printf "%.2f", $1 + $2 }')
  printf '%-20s %4s %6s %6s %7s  %s\n' "$name" "$status" "$seconds" "$cpu" "$((kb / 1024))" "$first"
done
