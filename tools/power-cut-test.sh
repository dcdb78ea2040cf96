#!/usr/bin/env bash
# The long power-cut test: tests/scripts/power-cut-test.py on the medium demo
# with the test build (the test command runs it on the small demo). Further
# options go to that script (--run update, --run restore, --work DIR, --show N ...).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-2}" "$ROOT/scripts/build.sh" native setup-cli Xdelta recorder >/dev/null
exec python3 "$ROOT/tests/scripts/power-cut-test.py" --medium --build "$ROOT/build/native" "$@"
