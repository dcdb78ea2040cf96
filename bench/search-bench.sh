#!/usr/bin/env bash
# The game search: "setup-cli --find" over a player's home with ten store
# libraries (the default one and nine more named by its library list), each
# holding 200 installed games with their manifests (a folder of 40 files
# each, 20 of them also holding eight archives of other sizes), the game
# itself in the last library. Target: the median run under one second; the
# game printed first.
#
#   bench/search-bench.sh [RUNS]     rounds, at least 3 (default 9)
#
# The file system's caches are warm after the first round (a player's first
# start may be slower on a disk; the search reads names and sizes only).
# Build tree build/release (scripts/build.sh release); data in
# build/bench-data/search.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-9}"
if ! [[ "$RUNS" =~ ^[0-9]+$ ]] || [ "$RUNS" -lt 3 ]; then
  echo "usage: bench/search-bench.sh [RUNS>=3]" >&2
  exit 2
fi
"$ROOT/scripts/build.sh" release setup-cli Xdelta >/dev/null
CLI="$ROOT/build/release/bin/setup-cli"
DATA="$ROOT/build/bench-data/search"
rm -rf "$DATA" && mkdir -p "$DATA/dist/patch"
cp "$CLI" "$ROOT/build/release/bin/libXdelta.so" "$DATA/dist/"
zeros="$(printf '0%.0s' {1..64})"
{
  echo "format 1"
  for name in 00audio 01audio art movies; do echo "archive $name.rcf 4096 $zeros 8192 $zeros"; done
} >"$DATA/dist/patch/manifest.txt"

home="$DATA/home" steam="$DATA/home/.local/share/Steam"
mkdir -p "$steam/config"
libraries=("$steam")
for i in $(seq 1 9); do libraries+=("$DATA/disk$i/SteamLibrary"); done
{
  echo '"libraryfolders"'; echo '{'
  for i in "${!libraries[@]}"; do printf '\t"%d"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n' "$i" "${libraries[$i]}"; done
  echo '}'
} >"$steam/config/libraryfolders.vdf"
for library in "${libraries[@]}"; do
  mkdir -p "$library/steamapps/common"
  for g in $(seq 1 200); do
    folder="$library/steamapps/common/Game $g"
    mkdir -p "$folder"
    for f in $(seq 1 40); do : >"$folder/file$f.dat"; done
    if [ $((g % 10)) -lt 1 ]; then
      for name in 00woi 01woi 02woi 03woi 00audio 01audio art movies; do head -c 100 /dev/zero >"$folder/$name.rcf"; done
    fi
    printf '"AppState"\n{\n\t"appid"\t\t"%d"\n\t"installdir"\t\t"Game %d"\n}\n' "$g" "$g" >"$library/steamapps/appmanifest_$g.acf"
  done
done
game="${libraries[9]}/steamapps/common/Game 200"
for name in 00woi 01woi 02woi 03woi; do : >"$game/$name.rcf"; done
for name in 00audio 01audio art movies; do head -c 4096 /dev/zero >"$game/$name.rcf"; done

times=()
for round in $(seq 1 "$RUNS"); do
  start=$(date +%s%N)
  (cd "$DATA" && HOME="$home" "$DATA/dist/setup-cli" --find) >"$DATA/found.txt"
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
  echo "round $round: $(((end - start) / 1000000)) ms, $(wc -l <"$DATA/found.txt") folders found"
done
median="$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p")"
first="$(head -1 "$DATA/found.txt")"
echo "median: $median ms over ${#libraries[@]} libraries, $((${#libraries[@]} * 200)) game folders"
status=0
if [ "$first" = "$game" ]; then echo "first line: the game (ok)"; else echo "first line: $first (expected $game)"; status=1; fi
if [ "$median" -lt 1000 ]; then echo "target (< 1000 ms): met"; else echo "target (< 1000 ms): missed"; status=1; fi
exit $status
