#!/usr/bin/env bash
# The test command: installs what is missing, builds the trees (build/native,
# build/windows, build/fuzz: the fuzzers and benchmark programs are built,
# not run), runs every test natively (sanitizers on) and under Wine. The
# tests that are scripts live in tests/scripts/.
#
# Each stage's output also goes to build/test-logs/STAGE.log. The summary at
# the end lists every stage with its time, and every part of a stage that
# could not run here (the scripts' "skip" lines, with the reason, and tests
# that GoogleTest skipped); the first stage that fails ends the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
start=$(date +%s)
LOGS="$ROOT/build/test-logs"
TESTS="$ROOT/tests/scripts"

SUMMARY=()
summary() {
  echo "== summary"
  printf '  %s\n' "${SUMMARY[@]}"
}
# stage NAME [--ctest TREE] COMMAND...: runs one stage, its output on the
# terminal and in its log. A CTest stage's skips are read from the output of
# every test, which CTest keeps in TREE/Testing/Temporary/LastTest.log.
stage() {
  local name="$1" began=$SECONDS status=0 log="$LOGS/$1.log" tests=/dev/null skips line
  shift
  if [ "$1" = --ctest ]; then tests="$2/Testing/Temporary/LastTest.log"; shift 2; fi
  echo "== $name"
  "$@" 2>&1 | tee "$log" || status=$?
  skips="$(cat "$log" "$tests" 2>/dev/null | grep -aE '^  skip  |^\[  SKIPPED \] [A-Za-z]' |
    sed -E 's/^  skip  //; s/^\[  SKIPPED \] (.*)/the test \1/' | sort -u || true)"
  if [ "$status" != 0 ]; then
    SUMMARY+=("$(printf '%-18s FAILED (exit %d) after %d s; log: %s' "$name" "$status" $((SECONDS - began)) "${log#"$ROOT"/}")")
    summary
    exit 1
  fi
  SUMMARY+=("$(printf '%-18s passed in %4d s' "$name" $((SECONDS - began)))")
  while IFS= read -r line; do [ -z "$line" ] || SUMMARY+=("    skipped: $line"); done <<<"$skips"
}

"$ROOT/scripts/setup.sh"
mkdir -p "$LOGS"
stage include-graph python3 "$ROOT/tests/include-graph.py"
stage build "$ROOT/scripts/build.sh" all

stage native-tests --ctest "$ROOT/build/native" ctest --test-dir "$ROOT/build/native" --output-on-failure -j "$(nproc)"

# Short runs; tools/kill-test.sh and tools/power-cut-test.sh run the long ones.
# --second-cut: the recovery runs cut too, from two states per distinct run record.
stage kill-test "$TESTS/kill-test.sh"
stage disk-full-test "$TESTS/disk-full-test.sh"
stage power-cut-test python3 "$TESTS/power-cut-test.py" --second-cut
stage power-cut-update python3 "$TESTS/power-cut-test.py" --run update --second-cut
stage power-cut-restore python3 "$TESTS/power-cut-test.py" --run restore --second-cut
stage power-cut-store python3 "$TESTS/power-cut-test.py" --run store-update --second-cut

source "$ROOT/scripts/wine-env.sh"
wine_prefix_ready
trap wine_stop EXIT
stage windows-tests --ctest "$ROOT/build/windows" ctest --test-dir "$ROOT/build/windows" --output-on-failure
stage gui-tests "$TESTS/gui-tests.sh" "$ROOT/build/windows"
stage gui-install-tests "$TESTS/gui-install-tests.sh" "$ROOT/build/windows"

summary
echo "== all tests passed in $(( $(date +%s) - start )) s"
