#!/bin/sh
# Configures and builds one flavour of Halvorn under build/NAME, with warnings as
# errors. Usage: build.sh NAME [cmake options...]; BUILD_TARGETS limits what is built.
set -eu
cd "$(dirname "$0")/.."
name=$1
shift
dir="build/$name"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DHALVORN_WERROR=ON "$@"
fi
# shellcheck disable=SC2086
cmake --build "$dir" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
