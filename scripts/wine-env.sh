#!/usr/bin/env bash
# Sourced by the test and demo scripts: a Wine prefix of our own (no prompts,
# Chinese fonts, code page 936) under build/wine, and optionally an Xvfb display.
#
#   source scripts/wine-env.sh          # sets WINEPREFIX etc., creates the prefix once
#   wine_start_xvfb                     # headless display for GUI tests (DISPLAY set)
#   wine_stop                           # wineserver -k and Xvfb stopped
ROOT="${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export WINEPREFIX="${WINEPREFIX:-$ROOT/build/wine/pfx}"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=zh_CN.UTF-8
export FONTCONFIG_FILE="$ROOT/tools/wine/fonts.conf"

_wine_import_reg() {  # regedit wants UTF-16LE with a BOM and CRLF
  local src="$1" tmp
  tmp="$(mktemp --suffix=.reg)"
  { printf '\xff\xfe'; sed 's/$/\r/' "$src" | iconv -f UTF-8 -t UTF-16LE; } > "$tmp"
  wine regedit /S "$(winepath -w "$tmp")" >/dev/null 2>&1
  rm -f "$tmp"
}

wine_prefix_ready() {
  if [ ! -f "$WINEPREFIX/.project-ready" ]; then
    echo "wine: creating prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wine wineboot --init >/dev/null 2>&1
    wineserver -w
    ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    _wine_import_reg "$ROOT/tools/wine/fonts-zh.reg.txt"
    _wine_import_reg "$ROOT/tools/wine/x11-decorated.reg.txt"
    wineserver -w
    touch "$WINEPREFIX/.project-ready"
  fi
}

WINE_XVFB_PID=""
wine_start_xvfb() {
  local n
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    WINE_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    kill -0 "$WINE_XVFB_PID" 2>/dev/null || continue  # taken meanwhile: the next one
    return 0
  done
  echo "wine: no free X display" >&2
  return 1
}

wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$WINE_XVFB_PID" ]; then kill "$WINE_XVFB_PID" 2>/dev/null || true; wait "$WINE_XVFB_PID" 2>/dev/null || true; fi
  WINE_XVFB_PID=""
}
