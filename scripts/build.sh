#!/usr/bin/env bash
# Configures and builds the project's build trees, one folder each:
#   build/native   host compiler, Debug, AddressSanitizer and
#                  UndefinedBehaviorSanitizer: setup-cli, make-patch, the tests
#   build/windows  MinGW-w64, Release: Setup.exe and build/windows/dist/, the
#                  tests that run under Wine
#   build/release  host compiler, Release, no sanitizers: the benchmarks and
#                  the long reliability runs
#   build/fuzz     clang with libFuzzer, AddressSanitizer and
#                  UndefinedBehaviorSanitizer: the fuzzers only
# Every tree also builds the benchmark programs (PROJECT_BENCH), so that they
# are compiled whenever the tests are.
#
#   scripts/build.sh [native|windows|release|fuzz|all] [TARGET...]
#
# "all" (the default) is what the test command needs: native, windows and
# fuzz. TARGET... builds only those targets of one tree. Two calls on one
# tree at once take turns.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
what="${1:-all}"
[ $# -gt 0 ] && shift
JOBS="${JOBS:-$(nproc)}"

build_tree() {  # build_tree TREE [TARGET...]
  local tree="$1" dir="$ROOT/build/$1"
  shift
  local -a config=(-DPROJECT_BENCH=ON) targets=("$@")
  case "$tree" in
    native) config+=(-DCMAKE_BUILD_TYPE=Debug -DPROJECT_SANITIZE=ON) ;;
    windows) config+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake") ;;
    release) config+=(-DCMAKE_BUILD_TYPE=Release -DPROJECT_SANITIZE=OFF) ;;
    fuzz)
      config+=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPROJECT_FUZZ=ON)
      [ ${#targets[@]} -gt 0 ] || targets=(decoder-fuzz archive-fuzz store-files-fuzz record-fuzz manifest-fuzz restore-manifest-fuzz)
      ;;
    *) echo "usage: scripts/build.sh [native|windows|release|fuzz|all] [TARGET...]" >&2; exit 2 ;;
  esac
  mkdir -p "$ROOT/build"
  (
    flock 9
    cmake -S "$ROOT" -B "$dir" -G Ninja "${config[@]}" >/dev/null
    cmake --build "$dir" -j "$JOBS" ${targets[@]+--target "${targets[@]}"}
  ) 9>"$ROOT/build/.$tree.lock"
}

if [ "$what" = all ]; then
  [ $# = 0 ] || { echo "scripts/build.sh: targets name one tree, not all" >&2; exit 2; }
  for tree in native windows fuzz; do build_tree "$tree"; done
else
  build_tree "$what" "$@"
fi
