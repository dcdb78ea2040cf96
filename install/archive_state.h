#pragma once
// Whether each archive that an installation rewrites is the original this
// patch set expects, already patched, or neither (another game version).
// Reads only: nothing is written anywhere.
//
// With the patch set's manifest the answer comes from sizes and SHA-256 (the
// hash is computed only when a size matches). "art.rcf" that matches neither
// digest is also looked at entry by entry, since another zlib build packs
// delta-patched entries differently. Without a manifest (an older or
// hand-made patch set) every archive is decided by decoding: a delta archive
// is patched when it has the length and the window checksums of its patch's
// output, original when the patch decodes against it; "art.rcf" is patched
// when every plain patch file equals its entry and every delta-patched
// entry's content has the checksums of its patch's output, original when
// every delta patch decodes against its entry's content.
#include <vector>

#include "archive/patch_libraries.h"
#include "framework/cstring.h"
#include "patchset/manifest.h"

enum class ArchiveState { original, patched, neither };

struct ArchiveCheck {
    CString archive;  // "00audio.rcf", ...
    ArchiveState state = ArchiveState::neither;
    CString detail;   // for neither: how it differs
};

// The archives an installation rewrites, in the order of the run.
extern const wchar_t* const kRewrittenArchives[4];

// Checks the game folder against the patch set in the current folder
// ("patch\..."). `manifestStatus` tells whether the manifest was used.
std::vector<ArchiveCheck> CheckGameFolder(const CString& gameFolder, const PatchLibraries& libraries,
                                          ManifestStatus& manifestStatus);
