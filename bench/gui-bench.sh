#!/usr/bin/env bash
# Window timings of the Windows build, under Wine in Xvfb:
#   1. BuildWindowRegion for the main window's picture (bench/gui/region_bench.cpp:
#      a hidden 390 x 281 window gets its outline ROUNDS times; the median),
#   2. process start to the shaped main window being visible: Setup.exe started
#      STARTS times by the test driver, which measures from process creation
#      until a visible window of the process has its region; the median.
#
#   bench/gui-bench.sh [BUILD_DIR] [ROUNDS] [STARTS]    (default build/windows 20 10)
#
# In setup b of the GUI tests (scripts/gui-lib.sh): the usual font fix, 96 DPI;
# GUI_BENCH_ROW=d for the same at 144 DPI (a window of 585 x 422 pixels).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
ROUNDS="${2:-20}"
STARTS="${3:-10}"
WORK="${GUI_WORK:-$ROOT/build/gui-bench}"

source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/gui-lib.sh"
gui_row "${GUI_BENCH_ROW:-b}"
wine_start_xvfb
trap 'gui_row_end; wine_stop' EXIT
rm -rf "$WORK" && mkdir -p "$WORK/dist"
cp "$BUILD/dist/"* "$WORK/dist/"
uptime

echo "== BuildWindowRegion, $ROUNDS rounds"
wine "$BUILD/bin/region-bench.exe" "$ROUNDS" >"$WORK/region.txt" 2>/dev/null
tr -d '\r' <"$WORK/region.txt" | tail -1

echo "== start to shaped window visible, $STARTS starts"
times=()
for _ in $(seq 1 "$STARTS"); do
  # The driver reports when the window is shaped and stays until the program ends.
  : >"$WORK/start.txt"
  (cd "$WORK/dist" && exec wine "$BUILD/bin/wdrive.exe" launchshaped Setup.exe 30 >"$WORK/start.txt" 2>/dev/null) &
  launcher=$!
  while [ ! -s "$WORK/start.txt" ] && kill -0 "$launcher" 2>/dev/null; do sleep 0.05; done
  read -r pid ms <<<"$(tr -d '\r' <"$WORK/start.txt" | head -1)"
  times+=("$ms")
  wine "$BUILD/bin/wdrive.exe" command "pid:$pid/class:#32770" 2 >/dev/null 2>&1
  wait "$launcher" || true
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start to visible: median ${sorted[$(( STARTS / 2 ))]} ms (min ${sorted[0]}, max ${sorted[$(( STARTS - 1 ))]})"
