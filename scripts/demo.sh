#!/usr/bin/env bash
# The demo: installs what is missing, builds, generates a demo game with its
# patch distribution under build/demo, and runs the installation on it with
# the command-line front end; then compares the result with what it must be.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEMO="$ROOT/build/demo"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" native

echo "== generating the demo game and patch distribution in $DEMO"
python3 "$ROOT/tools/make-demo.py" "$DEMO" >/dev/null
cp "$ROOT/build/native/bin/setup-cli" "$ROOT/build/native/bin/libXdelta.so" "$DEMO/dist/"
rm -rf "$DEMO/run" && cp -r "$DEMO/game" "$DEMO/run"

echo "== setup-cli $DEMO/run   (from $DEMO/dist)"
cd "$DEMO/dist"
./setup-cli --skip-space-check "$DEMO/run"

if diff -r "$DEMO/expected" "$DEMO/run" >/dev/null; then
  echo "== the game folder $DEMO/run now equals the expected result byte for byte"
else
  echo "== the game folder differs from the expected result" >&2
  exit 1
fi
