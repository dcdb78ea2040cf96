#!/usr/bin/env bash
# Killed at any moment: runs setup-cli on a generated demo game and kills it
# with SIGKILL at KILLS moments spread over the whole run. The player has
# files of their own beside the installer ("temp/save1.dat") and in the game
# folder (a copy of an original kept as "00audio.rcf.bak"). After each kill:
#   - every archive's original or fully patched bytes are in the game folder
#     under its own name;
#   - running setup-cli again completes and leaves exactly the expected
#     result, with no file of the run and no workspace left, and the
#     player's files as they were.
#
#   tests/scripts/kill-test.sh [--kills N] [--medium] [--build DIR]
#
# Defaults: 10 kills on the small demo with the test build (build/native), as
# the test command runs it; tools/kill-test.sh runs the long one (50 kills,
# the medium demo, build/release).
# Prints "N of KILLS" and exits 1 unless all passed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KILLS=10 SIZE="" BUILD="$ROOT/build/native"
while [ $# -gt 0 ]; do
  case "$1" in
    --kills) KILLS="$2"; shift 2 ;;
    --medium) SIZE=--medium; shift ;;
    --build) BUILD="$2"; shift 2 ;;
    *) echo "usage: tests/scripts/kill-test.sh [--kills N] [--medium] [--build DIR]" >&2; exit 2 ;;
  esac
done
[ -x "$BUILD/bin/setup-cli" ] || { echo "kill-test: no $BUILD/bin/setup-cli (scripts/build.sh builds it)" >&2; exit 2; }
NAMES="$(python3 "$ROOT/tools/names.py" --shell)" || exit 2
eval "$NAMES"
DATA="$(mktemp -d "${TMPDIR:-/tmp}/kill-test.XXXXXX")"
trap 'rm -rf "$DATA"' EXIT
python3 "$ROOT/tools/make-demo.py" $SIZE "$DATA/demo" >/dev/null
DEMO="$DATA/demo" DIST="$DATA/demo/dist" GAME="$DATA/game"
cp "$BUILD/bin/setup-cli" "$BUILD/bin/libXdelta.so" "$DIST/"

fresh_game() {
  rm -rf "$GAME" "$DIST"/temp*
  cp -r "$DEMO/game" "$GAME"
  cp "$DEMO/game/00audio.rcf" "$GAME/00audio.rcf.bak"
  mkdir -p "$DIST/temp" && echo save >"$DIST/temp/save1.dat"
}
# The expected game folder: the patched archives and the player's copy (and
# the restore data, which check_installed.py checks).
EXPECTED="$DATA/expected"
cp -r "$DEMO/expected" "$EXPECTED" && cp "$DEMO/game/00audio.rcf" "$EXPECTED/00audio.rcf.bak"
run_cli() { (cd "$DIST" && exec ./setup-cli --skip-space-check "$GAME") >"$DATA/out.txt" 2>&1; }

# How long a whole run takes, to spread the kills over it.
fresh_game
start=$(date +%s%N); run_cli; duration_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "a whole run takes $duration_ms ms; killing it $KILLS times"

# Nothing lost: each archive is there, original or patched.
intact() {
  local name a
  for name in "${ARCHIVES[@]}"; do
    a="$GAME/$name.rcf"
    if cmp -s "$a" "$DEMO/game/$name.rcf" || cmp -s "$a" "$DEMO/expected/$name.rcf"; then continue; fi
    echo "    $name.rcf: neither original nor patched"
    return 1
  done
}

ok=0
for i in $(seq 1 "$KILLS"); do
  fresh_game
  # Moments spread over the run, from the very start to just past its end.
  delay_ms=$(( duration_ms * (i - 1) / (KILLS - 1 > 0 ? KILLS - 1 : 1) + (i % 3) ))
  (cd "$DIST" && exec ./setup-cli --skip-space-check "$GAME") >"$DATA/out.txt" 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  phase="$(grep -a "^正在处理" "$DATA/out.txt" | tail -1 || true)"
  left="$(cd "$GAME" && ls | grep -v "\.rcf$" | grep -vx "00audio.rcf.bak" | tr "\n" " " || true)"
  if ! intact; then
    echo "kill $i at ${delay_ms} ms (${phase:-before the first archive}): something was lost"
    continue
  fi
  if ! run_cli; then
    echo "kill $i at ${delay_ms} ms (${phase:-start}): the next run failed: $(tail -1 "$DATA/out.txt")"
    continue
  fi
  if ! python3 "$ROOT/tests/scripts/check_installed.py" "$GAME" "$EXPECTED" "$DEMO/game" ||
     [ "$(ls -d "$DIST"/temp*)" != "$DIST/temp" ] ||
     [ "$(cat "$DIST/temp/save1.dat")" != save ]; then
    echo "kill $i at ${delay_ms} ms (${phase:-start}): the next run did not leave exactly the expected result"
    continue
  fi
  ok=$((ok + 1))
  echo "kill $i at ${delay_ms} ms (${phase:-before the first archive}${left:+; left: $left}): intact, completed by the next run"
done
echo "$ok of $KILLS kills: nothing lost, and the next run completed"
[ "$ok" = "$KILLS" ]
