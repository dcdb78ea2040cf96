#!/usr/bin/env bash
# The demo: installs what is missing, builds, generates a demo game folder
# and its patch distribution under build/demo, and runs Setup.exe on it
# under Wine from the distribution folder:
#   - with a display ($DISPLAY works): on your screen; press 开始 (Start) and
#     choose the game folder the script names;
#   - without one: headless in Xvfb, driven automatically, with screenshots.
# Either way the game folder is then compared with the expected result.
#
#   scripts/demo.sh           Setup.exe under Wine
#   scripts/demo.sh --cli     the same installation with the native setup-cli
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEMO="$ROOT/build/demo"
MODE="${1:-gui}"

"$ROOT/scripts/setup.sh"

if [ "$MODE" = --cli ]; then
  "$ROOT/scripts/build.sh" native
else
  "$ROOT/scripts/build.sh" windows
fi

echo "== generating the demo game and patch distribution in $DEMO"
rm -rf "$DEMO"
python3 "$ROOT/tools/make-demo.py" --medium "$DEMO" >/dev/null
GAME="$DEMO/游戏/demo game"
mkdir -p "$DEMO/游戏" && cp -r "$DEMO/game" "$GAME"
DIST="$DEMO/dist"

# The expected result byte for byte, beside the restore data an installation
# leaves ("setup-restore", checked to give the original back).
compare() {
  if python3 "$ROOT/tests/scripts/check_installed.py" "$GAME" "$DEMO/expected" "$DEMO/game"; then
    echo "== the game folder $GAME now equals the expected result byte for byte, with restore data"
  else
    echo "== the game folder differs from the expected result (an interrupted or failed run leaves it as it was)" >&2
    exit 1
  fi
}

if [ "$MODE" = --cli ]; then
  cp "$ROOT/build/native/bin/setup-cli" "$ROOT/build/native/bin/libXdelta.so" "$DIST/"
  echo "== setup-cli \"$GAME\"   (from $DIST)"
  (cd "$DIST" && ./setup-cli --skip-space-check "$GAME")
  compare
  exit 0
fi

cp "$ROOT/build/windows/dist/"* "$DIST/"
source "$ROOT/scripts/wine-env.sh"
source "$ROOT/tests/scripts/gui-lib.sh"
wine_prefix_ready
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "== Setup.exe is starting on your display. Press 开始 and choose this folder:"
  echo "     $(winepath -w "$GAME" 2>/dev/null)"
  (cd "$DIST" && wine Setup.exe) || true
  compare
  exit 0
fi

echo "== no display: running Setup.exe headless in Xvfb, driven automatically"
BUILD="$ROOT/build/windows" WORK="$DEMO/driver" SHOTS="$ROOT/build/demo-shots" LOG="$DEMO/driver/driver.log"
rm -rf "$WORK" "$SHOTS" && mkdir -p "$WORK" "$SHOTS" && : >"$LOG"
wine_start_xvfb
trap wine_stop EXIT
start Setup.exe
shot 1-main
wd click "$MAIN" "$IDOK"
browse_to "$PID" "$GAME"
PROGRESS="$(wd wait "pid:$PID/安装进度" 30)"
n=0
while ! wd wait "pid:$PID/信息" 0 >/dev/null 2>&1 && ! wd wait "pid:$PID/错误" 0 >/dev/null 2>&1; do
  n=$((n + 1))
  echo "   $(wd gettexts "$PROGRESS" "$IDC_STATUS" "$IDC_ELAPSED" "$IDC_CURRENT_PERCENT" "$IDC_OVERALL_PERCENT")"
  snap "2-progress-$(printf %02d $n)"
  sleep 0.5
done
box="$(wd wait "pid:$PID/信息" 1 || wd wait "pid:$PID/错误" 1)"
echo "   message: $(wd gettext "$box" "$MESSAGE_TEXT")"
shot 3-message
wd click "$box" "$IDOK"
wd waitpid "$PID" 30 >/dev/null
echo "== screenshots: $SHOTS"
ls "$SHOTS" | sed 's/^/     /'
compare
