#!/usr/bin/env bash
# The long power-cut test: tests/scripts/power-cut-test.py on the medium demo
# with the test build (the test command runs it on the small demo). Further
# options go to that script (--run update, --run restore, --work DIR, --show N ...);
# --second-cut all cuts, at every point too, the recovery run of every state
# the first cut left with a run record (the test command: --second-cut, two
# states per distinct record). That is hours on the medium demo (an update:
# about 170 recovery runs); on the small one, power-cut-test.py --run update
# --second-cut all takes about ten minutes.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-2}" "$ROOT/scripts/build.sh" native setup-cli Xdelta recorder >/dev/null
exec python3 "$ROOT/tests/scripts/power-cut-test.py" --medium --build "$ROOT/build/native" "$@"
