#pragma once
// Whether the archives the run writes are already patched: the one place
// that decides it, for the run (a game an earlier run patched completely
// is left alone and reported complete) and for tools that report it.
//
// A delta archive is patched when it is exactly what its patch makes (the
// patch's windows carry each output window's length and checksum); it is
// the original when a decode from it verifies. "art.rcf" is patched when
// every entry the patch set changes holds what the patch set makes: a
// plain patch file's bytes, or for a delta patch a packed content that
// unpacks to the patch's output.
#include "archive/patch_libraries.h"
#include "framework/cstring.h"

enum class ArchiveState { original, patched, neither };

// The delta archive `archivePath` against `patchPath`. Tells `original`
// from `neither` by decoding to nowhere; without `decodeToTell` a file that
// is not patched is reported `neither` unread.
ArchiveState DeltaArchiveState(const PatchLibraries& libraries, const CString& patchPath, const CString& archivePath,
                               bool decodeToTell);

// "art.rcf" of `gameFolder` against the patch set's "patch\art": patched
// when every entry it changes holds what it makes (also when it changes
// none), original when none does, neither when some do. `neither` too when
// the archive cannot be read.
ArchiveState ArtArchiveState(const PatchLibraries& libraries, const CString& gameFolder);

// True when every archive the run writes is patched.
bool IsGamePatched(const PatchLibraries& libraries, const CString& gameFolder);
