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

# No test needs more than seconds. One that has run for stack_after seconds has its
# threads' stacks printed (where gdb is installed), so that a hang can be found from
# the log alone; at test_timeout it fails by name instead of holding the whole run.
test_timeout=600
stack_after=${HALVORN_TEST_STACKS_AFTER:-300}

# Watches the test processes of the ctest whose process id is $1.
watch_tests() {
  shown=" "
  while sleep 10 >/dev/null 2>&1; do
    for pid in $(pgrep -P "$1" 2>/dev/null); do
      case $shown in *" $pid "*) continue ;; esac
      age=$(ps -o etimes= -p "$pid" 2>/dev/null | tr -d ' ')
      if [ -z "$age" ] || [ "$age" -lt "$stack_after" ]; then continue; fi
      shown="$shown$pid "
      echo "== Test process $pid has run for $age s: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
      if command -v gdb >/dev/null 2>&1; then
        gdb -p "$pid" -batch -nx -ex 'thread apply all bt' </dev/null 2>&1 | head -n 400 || true
      else
        echo "== (no gdb here to show its stacks)"
      fi
    done
  done
}

run_ctest() {
  ctest "$@" --output-on-failure --timeout "$test_timeout" -j "$jobs" &
  tests=$!
  watch_tests "$tests" &
  watcher=$!
  status=0
  wait "$tests" || status=$?
  kill "$watcher" 2>/dev/null || true
  return "$status"
}

./scripts/build.sh release -DCMAKE_BUILD_TYPE=Release
run_ctest --test-dir build/release

./scripts/build.sh sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DHALVORN_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
run_ctest --test-dir build/sanitize
unset ASAN_OPTIONS UBSAN_OPTIONS

./scripts/build.sh tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DHALVORN_TSAN=ON
export TSAN_OPTIONS=halt_on_error=1
run_ctest --test-dir build/tsan
unset TSAN_OPTIONS

# Short bounded runs of the fuzz targets (clang, libFuzzer).
./scripts/fuzz.sh 20

[ -z "$corpus_note" ] || echo "$corpus_note"
echo "All tests passed."
