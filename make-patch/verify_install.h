#pragma once
// --verify-install: the real installation, run by the installer's own worker
// exactly as setup-cli runs it, on a scratch copy of the original game with
// the distribution just made; then every archive is compared with the
// translated game.
#include <vector>

#include "archive/patch_libraries.h"
#include "make-patch/art_diff.h"
#include "make-patch/art_patches.h"
#include "make-patch/make_patch.h"
#include "make-patch/staging.h"
#include "patchset/manifest.h"

namespace mp {

// Fails with kExitVerify, naming the archive, when the installation fails or
// gives anything but the translated game: the delta archives byte for byte,
// "art.rcf" entry by entry (delta-patched entries by content and the header
// bytes kept), the auxiliary archives unchanged. "art.rcf" must also be the
// archive whose digest the manifest records.
void VerifyInstallation(const Options& options, const Staging& staging, const PatchLibraries& libraries,
                        const PatchManifest& manifest, const std::vector<ArtPatchFile>& artFiles);

// Whether an installed "art.rcf" holds the translated entries: the same ids
// in the same order, each record's stored bytes equal, except that for the
// ids in `rebuilt` (entries the installer packs itself) the header bytes
// 0-7 and 12-15 and the unpacked content are compared. On a difference
// `where` names the first differing id.
bool SameArtEntries(const CString& installed, const CString& translated, const std::vector<std::uint32_t>& rebuilt,
                    const PatchLibraries& libraries, CString& where);

}  // namespace mp
