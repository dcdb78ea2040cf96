#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Only what is missing is installed; safe to run again.
set -euo pipefail

PACKAGES=(
  # native build and tests
  g++ cmake ninja-build pkg-config libgtest-dev googletest zlib1g-dev liblzma-dev xdelta3 python3
  # fuzzing and benchmarks
  clang libclang-rt-14-dev time
  # Windows build
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev
  # Wine and headless GUI tests
  wine wine64 xvfb xdotool x11-apps x11-utils imagemagick bc fonts-wqy-microhei fonts-wine locales
  # GUI tests: the Chinese fonts of the setups players have (scripts/gui-lib.sh):
  # a Song typeface with the cell of 宋体 (as on Windows), and Noto Sans CJK
  fonts-arphic-gbsn00lp fonts-noto-cjk
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# deb-src entries: the Windows build compiles liblzma from Debian's xz-utils source package.
enable_deb_src() {
  local f=/etc/apt/sources.list.d/debian.sources
  if [ -f "$f" ] && ! grep -q '^Types:.*deb-src' "$f"; then
    $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    return 0
  fi
  if [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee -a /etc/apt/sources.list >/dev/null
    return 0
  fi
  return 1
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

need_update=0
if enable_deb_src; then need_update=1; fi
if ! apt-cache showsrc xz-utils >/dev/null 2>&1 || [ -z "$(apt-cache showsrc xz-utils 2>/dev/null)" ]; then need_update=1; fi
if [ ${#missing[@]} -gt 0 ]; then need_update=1; fi

if [ "$need_update" = 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Wine takes its ANSI code page (936) and the encoding of file names from
# LC_ALL=zh_CN.UTF-8 (scripts/wine-env.sh); without that locale it cannot
# create files with Chinese names.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  echo "setup: generating the zh_CN.UTF-8 locale"
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
echo "setup: all packages present"
