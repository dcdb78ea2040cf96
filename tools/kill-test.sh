#!/usr/bin/env bash
# The long kill test: tests/scripts/kill-test.sh with 50 kills on the medium
# demo and the release build (the test command runs it short). Further
# options go to that script (--kills N).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-2}" "$ROOT/scripts/build.sh" release setup-cli Xdelta >/dev/null
exec "$ROOT/tests/scripts/kill-test.sh" --medium --kills 50 --build "$ROOT/build/release" "$@"
