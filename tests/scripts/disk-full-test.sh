#!/usr/bin/env bash
# Disk full: runs setup-cli when the disk fills up at many points of the run,
# beside the game and for the workspace. Every run must either complete with
# exactly the expected archives, or stop with the one message that belongs
# to where it stopped, and leave every archive byte-identical to before with
# no file of the run left (in the game folder or the distribution folder).
#
#   tests/scripts/disk-full-test.sh [--build DIR]       (default build/native)
#
# Two ways to fill the disk, the first always:
#   - injected: the recording file layer (tools/power-cut/recorder.cpp)
#     refuses writes with ENOSPC once a byte quota is used up. The quotas are
#     taken from a recorded run: half way through the first and the last
#     write of each file the run writes, so every kind of stop is met, and
#     one past the end, which completes.
#     Needs no special rights.
#   - a small tmpfs filled to 9 levels, for the game folder and then for the
#     workspace: when this user may mount one (root). Otherwise the stage is
#     skipped, and the summary says so.
#
# The message of a stop, by the archive being processed when it came:
#   00audio.rcf, 01audio.rcf, movies.rcf: "写入NAME失败…" (the decoder's output)
#   before the first archive, art.rcf, the auxiliary archives (the commit
#   record): "磁盘空间不足…"
#
# Then the check before the run (without --skip-space-check), as root on two
# small tmpfs, one for the game and one for the distribution folder (where
# the workspace goes): with room on both the run completes; short on either
# or both, it stops before anything is touched with a message that says, for
# each drive, how much is needed and how much is free. And a distribution
# folder on a read-only tmpfs: the run log goes to the temporary folder.
#
# Prints "N passed, N failed, N stages skipped" (each skipped stage on a line
# "  skip  STAGE: REASON").
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$ROOT/build/native"
[ "${1:-}" = --build ] && BUILD="$(cd "$2" && pwd)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/disk-full.XXXXXX")"
WORK="$(cd "$WORK" && pwd -P)"
MNT="$WORK/small"
MNT2="$WORK/small2"
cleanup() { umount "$MNT" 2>/dev/null || true; umount "$MNT2" 2>/dev/null || true; rm -rf "$WORK"; }
# The kernel can drop a reaped run's last references to a file system a
# moment later (seen: up to 0.1 s after a run stopped by a full workspace,
# with no process left holding anything there): unmounted again while it is
# busy, for up to 5 s.
unmount() {
  local i
  for i in $(seq 50); do umount "$1" 2>/dev/null && return 0; sleep 0.1; done
  umount "$1"
}
trap cleanup EXIT

RECORDER="$BUILD/bin/librecorder.so"
[ -f "$RECORDER" ] || { echo "disk-full-test: no $RECORDER (scripts/build.sh builds it)" >&2; exit 2; }
export ASAN_OPTIONS=verify_asan_link_order=0

python3 "$ROOT/tools/make-demo.py" "$WORK/demo" >/dev/null
DEMO="$WORK/demo"
passed=0 failed=0 skipped=0

DISK_FULL="磁盘空间不足，安装已中止，游戏文件已保持原状。请释放磁盘空间后重试！"
write_failed() { echo "写入$1失败，安装已中止，游戏文件已保持原状。请确认磁盘空间充足且文件未被其他程序占用后重试！"; }

# The message a stop gives, from the last archive shown. In the art phase
# the stop comes from our file layer (disk full) or from the decoder writing
# an entry's content into the workspace (write failed): either.
expected_message() {
  case "$1" in
    正在处理00audio.rcf) write_failed 00audio.rcf ;;
    正在处理01audio.rcf) write_failed 01audio.rcf ;;
    正在处理movies.rcf) write_failed movies.rcf ;;
    *) echo "$DISK_FULL" ;;
  esac
}
also_message() { [ "$1" = 正在处理art.rcf ] && write_failed art.rcf || true; }

# Player's files that must survive: a "temp" of their own beside the installer.
player_files() { mkdir -p "$1/temp"; echo "save" >"$1/temp/save1.dat"; }

check_case() {  # check_case NAME GAME DIST MUST_COMPLETE [env...]
  local name="$1" game="$2" dist="$3" must="$4" code=0 out
  shift 4
  out="$( (cd "$dist" && env "$@" ./setup-cli --skip-space-check "$game") 2>&1)" || code=$?
  local last status leftovers want
  last="$(printf '%s\n' "$out" | grep -a '^\[' | tail -1 || true)"
  status="$(printf '%s\n' "$out" | grep -a '^正在处理' | tail -1 || true)"
  leftovers="$(cd "$game" && ls -A | grep -v '\.rcf$' || true)$(cd "$dist" && ls -A | grep '^temp.' || true)"
  [ "$(cat "$dist/temp/save1.dat" 2>/dev/null)" = save ] || leftovers="$leftovers (the player's temp/save1.dat is gone)"
  if [ "$code" = 0 ] && python3 "$ROOT/tests/scripts/check_installed.py" "$game" "$DEMO/expected" "$DEMO/game" >/dev/null &&
     [ "$leftovers" = setup-restore ]; then
    echo "  ok    $name: completed"
    passed=$((passed + 1))
    return
  fi
  want="[错误] $(expected_message "$status")"
  local also="[错误] $(also_message "$status")"
  # The message goes on (its next lines) with where the run log is.
  if [ "$must" = no ] && [ "$code" = 1 ] && diff -r "$DEMO/game" "$game" >/dev/null && [ -z "$leftovers" ] &&
     { [ "$last" = "$want" ] || [ "$last" = "$also" ]; } && printf '%s\n' "$out" | grep -q "^详细信息已记录在 "; then
    echo "  ok    $name: stopped at ${status:-the start}, every archive as it was: $last"
    passed=$((passed + 1))
  else
    echo "  FAIL  $name: exit $code at ${status:-the start}, said '$last' (wanted ${want}), left: ${leftovers:-nothing}"
    failed=$((failed + 1))
  fi
}

fresh() {  # fresh DIR: game and distribution with the program
  rm -rf "$1" && mkdir -p "$1"
  cp -r "$DEMO/game" "$1/game"
  cp -r "$DEMO/dist" "$1/dist"
  cp "$BUILD/bin/setup-cli" "$BUILD/bin/libXdelta.so" "$1/dist/"
  player_files "$1/dist"
}

echo "== injected: the disk is full after a quota of bytes written"
fresh "$WORK/rec"
(cd "$WORK/rec/dist" && LD_PRELOAD="$RECORDER" POWERCUT_ROOT="$WORK/rec" POWERCUT_LOG="$WORK/rec.log" \
   POWERCUT_DATA=/dev/null ./setup-cli --skip-space-check "$WORK/rec/game" >/dev/null)
# Half way through the first and the last write of each file written, and
# one byte past the end.
QUOTAS="$(python3 - "$WORK/rec.log" <<'PY'
import sys
written, names, quotas = 0, {}, {}
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    p = line.split()
    if p[0] == "C":
        names[p[2]] = p[1]
    elif p[0] == "W":
        name = names.get(p[1], "?")
        key = "workspace" if name.startswith("dist/temp") else name
        middle = written + int(p[3]) // 2
        quotas.setdefault(key, [middle, middle])[1] = middle
        written += int(p[3])
print(" ".join(str(q) for q in sorted({q for pair in quotas.values() for q in pair})) + " %d" % (written + 1))
PY
)" || QUOTAS=""
if [ "$(wc -w <<<"$QUOTAS")" -lt 2 ]; then
  # Only the quota past the end: the run wrote nothing the recorder saw.
  echo "disk-full-test: the recorder saw no write of the run, so no disk-full stop could be tested" >&2
  exit 1
fi
for q in $QUOTAS; do
  fresh "$WORK/q"
  check_case "quota $q bytes" "$WORK/q/game" "$WORK/q/dist" \
    "$([ "$q" = "${QUOTAS##* }" ] && echo yes || echo no)" \
    LD_PRELOAD="$RECORDER" POWERCUT_ROOT="$WORK/q" POWERCUT_QUOTA="$q"
done

mkdir -p "$MNT"
if mount -t tmpfs -o size=32m tmpfs "$MNT" 2>/dev/null; then
  unmount "$MNT"
  fill() {  # fill DIR BYTES: leaves about BYTES free on DIR's file system
    local avail
    avail=$(( $(stat -f -c '%a * %S' "$1") ))
    if [ "$avail" -gt "$2" ]; then head -c $((avail - $2)) /dev/zero >"$1/.filler" 2>/dev/null || true; fi
  }
  LEVELS="0 16384 131072 524288 1048576 2097152 3145728 4194304 16777216"
  on_tmpfs() {  # on_tmpfs game|dist WHAT: that folder on a small tmpfs, at each level
    local part="$1" what="$2" free
    echo "== tmpfs: $what on a small file system"
    for free in $LEVELS; do
      mount -t tmpfs -o size=32m tmpfs "$MNT"
      fresh "$WORK/t"
      mv "$WORK/t/$part" "$MNT/$part"
      fill "$MNT" "$free"
      local game="$MNT/game" dist="$WORK/t/dist"
      [ "$part" = dist ] && game="$WORK/t/game" dist="$MNT/dist"
      check_case "$free bytes free for $what" "$game" "$dist" "$([ "$free" = 16777216 ] && echo yes || echo no)"
      unmount "$MNT"
    done
  }
  on_tmpfs game "the game folder"
  on_tmpfs dist "the workspace"

  echo "== the space check: the game and the distribution folder on two small file systems"
  mkdir -p "$MNT2"
  space_case() {  # space_case NAME GAME_FREE DIST_FREE SHORT...: SHORT the drives the message must name
    local name="$1" gfree="$2" dfree="$3" out code=0
    shift 3
    mount -t tmpfs -o size=48m tmpfs "$MNT" && mount -t tmpfs -o size=48m tmpfs "$MNT2"
    fresh "$WORK/s"
    mv "$WORK/s/game" "$MNT/game" && mv "$WORK/s/dist" "$MNT2/dist"
    fill "$MNT" "$gfree"
    fill "$MNT2" "$dfree"
    cp -r "$MNT/game" "$WORK/s/before"
    out="$(cd "$MNT2/dist" && ./setup-cli "$MNT/game" 2>&1)" || code=$?
    local ok=yes line
    if [ "$#" = 0 ]; then
      [ "$code" = 0 ] && python3 "$ROOT/tests/scripts/check_installed.py" "$MNT/game" "$DEMO/expected" "$DEMO/game" >/dev/null || ok=no
    else
      [ "$code" = 1 ] && diff -r "$WORK/s/before" "$MNT/game" >/dev/null || ok=no
      printf '%s\n' "$out" | grep -q '^\[错误\] 磁盘空间不足，安装未开始' || ok=no
      for line in "$@"; do printf '%s\n' "$out" | grep -q "^$line（.*）：需要 .*，可用 " || ok=no; done
      printf '%s\n' "$out" | grep -q "详细信息已记录在 $MNT2/dist/setup-log.txt" || ok=no
      grep -q '磁盘空间不足，安装未开始' "$MNT2/dist/setup-log.txt" || ok=no
    fi
    if [ "$ok" = yes ]; then
      echo "  ok    $name"
      passed=$((passed + 1))
    else
      echo "  FAIL  $name: exit $code: $(printf '%s' "$out" | tr '\n' ' ')"
      failed=$((failed + 1))
    fi
    unmount "$MNT" && unmount "$MNT2"
  }
  space_case "room on both drives: completes" 40000000 40000000
  space_case "the game's drive short" 4000000 40000000 "$MNT/game"
  space_case "the distribution folder's drive short (the workspace)" 40000000 4000000 "$MNT2/dist"
  space_case "both drives short: both named" 4000000 4000000 "$MNT/game" "$MNT2/dist"

  echo "== the run log of a distribution folder on read-only media"
  mount -t tmpfs -o size=48m tmpfs "$MNT"
  fresh "$WORK/r"
  cp -r "$WORK/r/dist" "$MNT/dist"
  mount -o remount,ro "$MNT"
  mkdir -p "$WORK/tmp"
  out="$(cd "$MNT/dist" && TMPDIR="$WORK/tmp" ./setup-cli --skip-space-check "$WORK/r/game" 2>&1)" || true
  if [ ! -e "$MNT/dist/setup-log.txt" ] && grep -q '提示：安装完成！' "$WORK/tmp/setup-log.txt" 2>/dev/null &&
     python3 "$ROOT/tests/scripts/check_installed.py" "$WORK/r/game" "$DEMO/expected" "$DEMO/game" >/dev/null; then
    echo "  ok    read-only distribution folder: the run completes, its log in the temporary folder"
    passed=$((passed + 1))
  else
    echo "  FAIL  read-only distribution folder: $(printf '%s' "$out" | tail -1)"
    failed=$((failed + 1))
  fi
  unmount "$MNT"
else
  echo "  skip  the tmpfs stages: this user cannot mount a file system (needs root); the injected cases above stand for them"
  skipped=$((skipped + 2))
fi

echo "$passed passed, $failed failed, $skipped stages skipped"
[ "$failed" = 0 ]
