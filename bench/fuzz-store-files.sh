#!/usr/bin/env bash
# Fuzzes the readers of the store files the game search opens (the key/value
# text of the library lists and app manifests, the launchers' JSON lists)
# with libFuzzer (clang, AddressSanitizer and UndefinedBehaviorSanitizer),
# starting from small files of both library list forms, a manifest and the
# JSON lists.
#
#   bench/fuzz-store-files.sh [RUNS]      executions (default 10000000)
#
# The fuzzer is the target store-files-fuzz of the build tree build/fuzz
# (scripts/build.sh fuzz). Work folder build/fuzz-data/store-files: the
# seeds, the corpus (kept between calls) and any crashing inputs.
# Exit status: libFuzzer's (0 when no crash was found).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-10000000}"
WORK="$ROOT/build/fuzz-data/store-files"
FUZZER="$ROOT/build/fuzz/bin/store-files-fuzz"

"$ROOT/scripts/setup.sh"
JOBS=2 "$ROOT/scripts/build.sh" fuzz store-files-fuzz >/dev/null
mkdir -p "$WORK/corpus" "$WORK/seeds" "$WORK/artifacts"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"C:\\\\Program Files (x86)\\\\Steam"\n\t\t"apps"\n\t\t{\n\t\t\t"220"\t\t"1"\n\t\t}\n\t}\n}\n' >"$WORK/seeds/current.vdf"
printf '"LibraryFolders"\n{\n\t"TimeNextStatsReport"\t\t"1"\n\t"1"\t\t"D:\\\\Steam \\"Library\\""\n}\n' >"$WORK/seeds/older.vdf"
printf '// c\n"AppState" [$WIN32]\n{\n\tappid 4000\n\t"installdir"\t\t"Game"\n}\n' >"$WORK/seeds/app.acf"
printf '{"installed": [{"install_path": "/g\\u4e2d", "n": -1.5e3, "x": [true, false, null]}]}' >"$WORK/seeds/heroic.json"
printf '\xEF\xBB\xBF{"InstallLocation": "C:\\\\Games\\\\X"}' >"$WORK/seeds/epic.item"

cd "$WORK"
"$FUZZER" -runs="$RUNS" -max_len=8192 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$WORK/artifacts/" "$WORK/corpus" "$WORK/seeds"
