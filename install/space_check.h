#pragma once
// How much free space a run needs, per drive, before anything is touched.
//
// Beside the game: each archive the run rebuilds at its new size (the new
// files stand beside the originals until the commit), the restore data (at
// most the bytes of each original that the rebuild does not keep, with the
// patch's framing), and a margin. An update first restores the archives an
// earlier release changed (their originals, beside them): the larger of the
// two counts. A restore: the originals it gives back. Beside the installer
// (the workspace): the entries of "art.rcf" the patch set prepares.
//
// Sizes come from the patch set's manifest; without one, from the patches:
// a delta patch states the length of its output; a rebuilt "art.rcf" is at
// most the old one plus every plain file and, for every delta patch of an
// entry, zlib's bound for its output, each with its block's fill. An archive
// that already has the result's size (and not the original's) is taken as
// patched. Nothing is hashed and nothing decoded: it costs a few reads.
#include <cstdint>

#include "framework/cstring.h"

struct SpaceNeed {
    std::uint64_t game = 0;       // on the game folder's drive
    std::uint64_t workspace = 0;  // on the workspace's drive
};

// For the patch set in the current folder ("patch\...") and the game in
// `gameFolder`; `restore`: what a restore needs instead.
SpaceNeed ComputeSpaceNeed(const CString& gameFolder, bool restore);

// The folder the run's workspace will be made in: the current folder
// (the distribution folder) when it may be written, else the system's
// temporary folder (see Workspace::Acquire).
CString LikelyWorkspaceParent();
