#!/bin/sh
# Installs what is missing, then builds and runs every test: an optimised build,
# an AddressSanitizer + UndefinedBehaviorSanitizer build, and the engine under
# ThreadSanitizer, and short runs of the fuzz targets.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

# The tests that replay the community corpus skip without it (and fail under CI).
corpus=${HALVORN_CORPUS_DIR:-../shared/corpus}
corpus_note=""
if [ ! -f "$corpus/MANIFEST.tsv" ]; then
  corpus_note="The community corpus was not found at $corpus: the tests that replay it skip (set HALVORN_CORPUS_DIR to its folder to run them)."
  echo "$corpus_note"
fi
export QT_QPA_PLATFORM=offscreen
# No test needs more than seconds; one that hangs fails by name within this bound
# instead of holding the whole run.
test_timeout=600

./scripts/build.sh release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build/release --output-on-failure --timeout "$test_timeout" -j "$jobs"

./scripts/build.sh sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DHALVORN_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure --timeout "$test_timeout" -j "$jobs"

./scripts/build.sh tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DHALVORN_TSAN=ON
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure --timeout "$test_timeout" -j "$jobs"

# Short bounded runs of the fuzz targets (clang, libFuzzer).
./scripts/fuzz.sh 20

[ -z "$corpus_note" ] || echo "$corpus_note"
echo "All tests passed."
