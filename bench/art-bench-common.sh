# Shared by bench/art-phase-bench.sh and bench/install-bench.sh (sourced).
#
# Native release build in build/release (scripts/build.sh release), generated
# demos in build/bench-data, and one way to run a measured command:
#   measured NAME -- COMMAND...
# runs COMMAND under /usr/bin/time -v inside a shell that, once the command
# has ended, copies its own /proc/PID/io, which by then holds the bytes that
# the command and everything it started read and wrote. Leaves
# $SCRATCH/NAME.time, NAME.io and NAME.out (the command's output).

BUILD="$ROOT/build/release"
DATA="$ROOT/build/bench-data"

bench_fail() { echo "$(basename "$0"): $*" >&2; exit 2; }

bench_build() {  # bench_build TARGET...
  "$ROOT/scripts/setup.sh" >/dev/null
  JOBS=2 "$ROOT/scripts/build.sh" release "$@" Xdelta >/dev/null
  [ -f "$BUILD/bin/libXdelta.so" ] || bench_fail "the decoder library $BUILD/bin/libXdelta.so was not built"
}

# bench_demo DIR MODE [--second-release]: the demo of tools/make-demo.py in
# DIR (--large or --small-entries), made again only when the generator has
# changed or a second release is asked for and missing.
bench_demo() {
  local dir="$1" mode="$2" name="${2#--}" second="${3:-}"
  if [ ! -f "$dir/demo.json" ] || ! grep -q "\"mode\": \"$name\"" "$dir/demo.json" ||
     [ "$ROOT/tools/make-demo.py" -nt "$dir/demo.json" ] || { [ -n "$second" ] && [ ! -d "$dir/dist2" ]; }; then
    echo "generating the $name demo in $dir"
    python3 "$ROOT/tools/make-demo.py" "$dir" "$mode" $second >/dev/null
  fi
}

measured() {  # measured NAME -- COMMAND...
  local name="$1"; shift 2
  /usr/bin/time -v -o "$SCRATCH/$name.time" \
    sh -c '"$@"; s=$?; cat /proc/$$/io >"$0"; exit $s' "$SCRATCH/$name.io" "$@" >"$SCRATCH/$name.out" 2>&1
}

# The yardstick: copies FILES into the empty folder TO with cp, then sync on
# the copies (the installer flushes what it writes, so the copy does too).
DURABLE_COPY='to=$1; shift; cp "$@" "$to"/ && cd "$to" && sync -- *'
# durable_copy NAME TO FILES...: the measured yardstick.
durable_copy() {
  local name="$1" to="$2"; shift 2
  rm -rf "$to" && mkdir -p "$to" && sync
  measured "$name" -- sh -c "$DURABLE_COPY" sh "$to" "$@"
  rm -rf "$to"
}

# watch_start OUT_JSON FOLDER...: bench/watch-folders.py in the background,
# watching once this returns; its pid in WATCHER.
watch_start() {
  rm -f "$SCRATCH/watch.out"
  python3 "$ROOT/bench/watch-folders.py" "$@" >"$SCRATCH/watch.out" &
  WATCHER=$!
  until grep -q watching "$SCRATCH/watch.out" 2>/dev/null; do
    kill -0 "$WATCHER" 2>/dev/null || bench_fail "the folder watcher did not start"
    sleep 0.05
  done
}
# watch_stop: the watcher ends by itself when its folders are gone; else it
# is told to stop after 5 s. It writes its report either way.
watch_stop() {
  for _ in $(seq 50); do kill -0 "$WATCHER" 2>/dev/null || break; sleep 0.1; done
  kill "$WATCHER" 2>/dev/null || true
  wait "$WATCHER" || true
}
