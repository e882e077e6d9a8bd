#!/bin/sh
# Renders each manual page with man -l and groff with every warning on: a page that
# warns (a broken macro, a bad escape, an unknown request) fails. Then every option
# the program's --help lists must appear in its rendered page.
# Usage: render_man_pages.sh PROGRAM PAGE [PROGRAM PAGE ...]
# Without man or groff the test skips (77), and fails under CI=true.
set -u
for tool in man groff; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (Debian: man-db, groff-base; scripts/setup.sh installs them)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  name=$(basename "$page")
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$work/utf8" 2>"$work/errors"; then
    echo "FAIL $name: man -l failed"; cat "$work/errors"; status=1; continue
  fi
  if [ -s "$work/errors" ]; then echo "FAIL $name: man -l warns:"; cat "$work/errors"; status=1; fi
  if ! groff -man -ww -z -Tutf8 "$page" 2>"$work/errors" || [ -s "$work/errors" ]; then
    echo "FAIL $name: groff -man -ww warns:"; cat "$work/errors"; status=1
  fi
  # ASCII and wide, so that options are neither wrapped nor hyphenated nor drawn as minus signs.
  LC_ALL=C MANWIDTH=250 man -l "$page" 2>/dev/null | sed 's/.\x08//g' >"$work/ascii"
  QT_QPA_PLATFORM=offscreen "$program" --help 2>/dev/null |
    awk '/^  -/ { for (i = 1; i <= NF; ++i) { w = $i; sub(/,$/, "", w); if (w ~ /^-/) print w; else if (w !~ /^[A-Z]/) break } }' \
    >"$work/options"
  if [ ! -s "$work/options" ]; then echo "FAIL $name: no options read from $program --help"; status=1; fi
  while read -r option; do
    if ! grep -q -e "\(^\|[^-A-Za-z0-9]\)$option\([^-A-Za-z0-9]\|$\)" "$work/ascii"; then
      echo "FAIL $name: $option, listed by $program --help, is not in the page"; status=1
    fi
  done <"$work/options"
  [ $status -eq 0 ] && echo "ok $name: $(wc -l <"$work/options") options"
done
exit $status
