#!/usr/bin/env bash
# The test command: installs what is missing, builds both trees, runs every
# test natively (sanitizers on) and under Wine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
start=$(date +%s)

"$ROOT/scripts/setup.sh"
python3 "$ROOT/tests/include-graph.py"
"$ROOT/scripts/build.sh" all

echo "== native tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
ctest --test-dir "$ROOT/build/native" --output-on-failure -j "$(nproc)"

echo "== reliability: killed at any moment, disk full, power cut at every point (small demo; tools/ has the full runs)"
"$ROOT/tools/kill-test.sh" --small --kills 10 --build "$ROOT/build/native"
"$ROOT/tools/disk-full-test.sh" --build "$ROOT/build/native"
python3 "$ROOT/tools/power-cut-test.py" --build "$ROOT/build/native"

echo "== Windows tests under Wine"
source "$ROOT/scripts/wine-env.sh"
wine_prefix_ready
trap wine_stop EXIT
ctest --test-dir "$ROOT/build/windows" --output-on-failure
"$ROOT/scripts/gui-tests.sh" "$ROOT/build/windows"
"$ROOT/scripts/gui-install-tests.sh" "$ROOT/build/windows"

echo "== all tests passed in $(( $(date +%s) - start )) s"
