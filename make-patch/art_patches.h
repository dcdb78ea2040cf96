#pragma once
// The art archive's part of the patch set, "patch\art": one file per changed
// id, in the smaller of the two forms the installer applies correctly:
//
//   %08X           the translated entry's stored bytes, copied as they are;
//   %08X.compress  a delta patch of the entry's unpacked content, when both
//                  entries are stored compressed and agree in header bytes
//                  0-7 and 12-15, which the installer keeps from the original
//                  while it packs the new content itself at level 9.
//
// Then the check that the files do what they should, rebuilding each entry
// the way the installer does, and the digest of the archive the installer
// will write.
#include <cstdint>
#include <functional>
#include <vector>

#include "archive/entry_reader.h"
#include "archive/patch_libraries.h"
#include "make-patch/art_diff.h"
#include "make-patch/encoder.h"
#include "patchset/manifest.h"

namespace mp {

struct ArtPatchFile {
    std::uint32_t id = 0;
    bool delta = false;
    std::uint64_t fileSize = 0;     // the patch file
    std::uint64_t resultSize = 0;   // the entry's stored bytes after installation
};

struct ArtInputs {
    PackFileOperation::ArchiveReader& original;
    PackFileOperation::ArchiveReader& translated;
    const ArtDiff& diff;
    const PatchLibraries& libraries;
    CString artFolder;   // "...\patch\art"
    CString workFolder;  // scratch files, emptied by the caller
};

using ProgressFn = std::function<void(std::uint64_t)>;

// Writes one file per change into the art folder. `progress`: changes done.
std::vector<ArtPatchFile> WriteArtPatches(const ArtInputs& in, const Encoder& encoder, const ProgressFn& progress);

// Rebuilds every entry that the art folder's files name, as the installer
// does, and compares it with the translated entry: stored bytes for a plain
// file; for a delta patch the header bytes the installer keeps and the
// unpacked content (another zlib may pack the same content differently).
// Checks that the folder holds exactly one file per change and nothing else.
// Fills each file's result size and leaves the rebuilt entries in the work
// folder for RebuiltArtDigest. Fails with kExitVerify.
void VerifyArtPatches(const ArtInputs& in, std::vector<ArtPatchFile>& files, const ProgressFn& progress);

// Size and SHA-256 of "art.rcf" as the installer will rebuild it from the
// original and the art folder (with this program's zlib for delta-patched
// entries). Fails with kExitRefused when it would pass 4 GiB. `progress`:
// bytes done.
FileDigest RebuiltArtDigest(const ArtInputs& in, const std::vector<ArtPatchFile>& files, const ProgressFn& progress);

// The work file that holds a rebuilt entry.
CString RebuiltEntryPath(const CString& workFolder, std::uint32_t id);

}  // namespace mp
