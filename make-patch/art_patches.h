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
// A delta patch is tried in every encoding (candidates.h); the smallest that
// the installer's rebuild turns into the translated entry is kept. Each file
// is checked as soon as it is written, by rebuilding its entry the way the
// installer does; then the digest of the archive the installer will write.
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
    std::uint64_t defaultSize = 0;  // the file xdelta3's defaults alone gave (earlier releases)
};

struct ArtInputs {
    // Their directories; the bytes are read through files of each job's own.
    const PackFileOperation::ArchiveReader& original;
    const PackFileOperation::ArchiveReader& translated;
    const PatchLibraries& libraries;
    CString artFolder;   // "...\patch\art"
    CString workFolder;  // scratch files, emptied by the caller
    bool fast = false;   // xdelta3's defaults only (CandidateOptions)
};

using ProgressFn = std::function<void(std::uint64_t)>;

// Writes the file of one changed entry into the art folder, in the smaller
// form (for a delta patch, the smallest encoding that checks), and checks it at once the way the installer applies it: rebuilds
// the entry from the file as written and compares it with the translated
// entry (stored bytes for a plain file; for a delta patch the header bytes
// the installer keeps and the unpacked content, since another zlib may pack
// the same content differently). Leaves a rebuilt delta-patched entry in
// the work folder for RebuiltArtDigest. `scratch`: a folder of the caller's
// own for the encoder's and the decoder's files, so that entries can be
// made on several threads at once. Fails with kExitVerify (when the
// defaults' patch does not check) or kExitEncoder. `warnings` gets a line for
// each other encoding that did not check (and was passed over).
ArtPatchFile MakeEntryPatch(const ArtInputs& in, const Encoder& encoder, const ArtChange& change, const CString& scratch,
                            std::vector<CString>& warnings);

// Checks that the art folder holds exactly the files made, each in its form,
// and nothing else. Fails with kExitVerify.
void CheckArtFolder(const CString& artFolder, const std::vector<ArtPatchFile>& files);

// Size and SHA-256 of "art.rcf" as the installer will rebuild it from the
// original and the art folder (with this program's zlib for delta-patched
// entries), hashed from the pieces it will be laid out from, without
// writing it. `files` in ascending id. Fails with kExitRefused when it would
// pass 4 GiB. `progress`: bytes done.
FileDigest RebuiltArtDigest(const ArtInputs& in, const std::vector<ArtPatchFile>& files, const ProgressFn& progress);

// The work file that holds a rebuilt entry.
CString RebuiltEntryPath(const CString& workFolder, std::uint32_t id);

}  // namespace mp
