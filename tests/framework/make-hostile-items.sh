#!/usr/bin/env bash
# The hostile items of tests/framework/folder_test.cpp for its run under
# Wine, which cannot make Unix links and FIFOs itself:
#   tests/framework/make-hostile-items.sh DIR
set -euo pipefail
dir="$1"
rm -rf "$dir"
mkdir -p "$dir/outside/folder" "$dir/inside"
head -c 100 /dev/zero | tr '\0' r >"$dir/outside/read-only.txt"
head -c 10 /dev/zero | tr '\0' f >"$dir/outside/folder/f.txt"
chmod 444 "$dir/outside/read-only.txt"
ln -s "$dir/outside/folder/made-through-a-link" "$dir/inside/dangling"
ln -s "$dir/outside/read-only.txt" "$dir/inside/file-link"
ln -s "$dir/outside/folder" "$dir/inside/folder-link"
mkfifo "$dir/inside/fifo"
ln -s /dev/zero "$dir/inside/dev-zero"
ln "$dir/outside/read-only.txt" "$dir/inside/hard-link"
