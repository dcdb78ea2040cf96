#!/usr/bin/env bash
# Window timings of the Windows build, under Wine in Xvfb:
#   1. BuildWindowRegion for the main window's picture (bench/gui/region_bench.cpp:
#      a hidden 390 x 281 window gets its outline ROUNDS times; the median),
#   2. process start to the shaped main window being visible: Setup.exe started
#      STARTS times by the test driver, which measures from process creation
#      until a visible window of the process has its region; the median.
#
#   bench/gui-bench.sh [BUILD_DIR] [ROUNDS] [STARTS]    (default build/windows 20 10)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
ROUNDS="${2:-20}"
STARTS="${3:-10}"
WORK="${GUI_WORK:-$ROOT/build/gui-bench}"

source "$ROOT/scripts/wine-env.sh"
wine_prefix_ready
wine_start_xvfb
trap wine_stop EXIT
_wine_import_reg "$ROOT/tools/wine/fonts-song.reg.txt"
rm -rf "$WORK" && mkdir -p "$WORK/dist"
cp "$BUILD/dist/"* "$WORK/dist/"
uptime

echo "== BuildWindowRegion, $ROUNDS rounds"
wine "$BUILD/bin/region-bench.exe" "$ROUNDS" >"$WORK/region.txt" 2>/dev/null
tr -d '\r' <"$WORK/region.txt" | tail -1

echo "== start to shaped window visible, $STARTS starts"
times=()
for _ in $(seq 1 "$STARTS"); do
  (cd "$WORK/dist" && wine "$BUILD/bin/wdrive.exe" launchshaped Setup.exe 30 >"$WORK/start.txt" 2>/dev/null)
  read -r pid ms <<<"$(tr -d '\r' <"$WORK/start.txt")"
  times+=("$ms")
  wine "$BUILD/bin/wdrive.exe" command "pid:$pid/class:#32770" 2 >/dev/null 2>&1
  wine "$BUILD/bin/wdrive.exe" waitpid "$pid" 15 >/dev/null 2>&1
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start to visible: median ${sorted[$(( STARTS / 2 ))]} ms (min ${sorted[0]}, max ${sorted[$(( STARTS - 1 ))]})"
