#!/bin/sh
# Configures (once) and builds one flavour of Halvorn under build/NAME.
# Usage: build.sh NAME [cmake options...]
set -eu
cd "$(dirname "$0")/.."
name=$1
shift
dir="build/$name"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@"
fi
cmake --build "$dir"
