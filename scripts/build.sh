#!/usr/bin/env bash
# Configures and builds both trees: build/native (tests with AddressSanitizer
# and UndefinedBehaviorSanitizer) and build/windows (MinGW-w64).
#   scripts/build.sh [native|windows|all]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
what="${1:-all}"
JOBS="${JOBS:-$(nproc)}"

if [ "$what" = native ] || [ "$what" = all ]; then
  cmake -S "$ROOT" -B "$ROOT/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPROJECT_SANITIZE=ON >/dev/null
  cmake --build "$ROOT/build/native" -j "$JOBS"
fi
if [ "$what" = windows ] || [ "$what" = all ]; then
  cmake -S "$ROOT" -B "$ROOT/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$ROOT/build/windows" -j "$JOBS"
fi
