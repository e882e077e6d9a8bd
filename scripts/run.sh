#!/bin/sh
# Installs what is missing, builds Halvorn and runs it.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2

echo "Built the Halvorn engine library and its tests in build/release."
echo "Run the tests with ./scripts/test.sh"
