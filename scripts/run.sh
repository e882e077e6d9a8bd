#!/bin/sh
# Installs what is missing, builds Halvorn and starts it. Without a display it
# runs a battle of the sample warriors with the headless runner instead.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_TARGETS="halvorn halvorn-battle pmarsw95" \
  ./scripts/build.sh release -DCMAKE_BUILD_TYPE=Release

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # A newcomer sees a battle at once: two sample warriors unless files are named.
  [ $# -gt 0 ] || set -- samples/stone.red samples/paper.red
  exec build/release/bin/halvorn "$@"
fi
echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset), so the window cannot open."
echo "Running a battle of the sample warriors with halvorn-battle instead:"
echo
exec build/release/bin/halvorn-battle -r 100 samples/*.red
