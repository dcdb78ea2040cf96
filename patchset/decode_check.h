#pragma once
// Decoding a delta patch against a file without writing anything: the
// output is compared with another file as it is produced, or only checked
// (each window's Adler-32). The same decoder as the installer's library.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/cstring.h"
#include "patchset/manifest.h"

enum class DecodeCheck {
    matches,       // decoded, checksums right, and (when compared) equal
    differs,       // decoded cleanly, but not into the compared file
    wrongSource,   // the patch was made from another file (a checksum fails)
    damagedPatch,  // not a patch, malformed, truncated or unsupported
    unreadable,    // a file could not be opened or read
    outOfMemory,
};

// Decodes `patchPath` against `sourcePath`. With `expectedPath` the output
// must equal that file byte for byte, length included. `windowsDone`, when
// given, counts the decoded windows. `expectedDigest`, when given with
// `expectedPath`, gets that file's size and SHA-256 on `matches`, taken
// from the same reads as the comparison.
DecodeCheck CheckDecode(const CString& sourcePath, const CString& patchPath, const CString* expectedPath,
                        std::atomic<std::uint32_t>* windowsDone = nullptr, FileDigest* expectedDigest = nullptr);

// CheckDecode with an expected file, its windows shared between the
// calling thread and one more: each decodes and compares half of the output
// (the second also decompresses the first half's sections, which its own
// continue, but runs none of their instructions). Twice the decoder's
// memory; for large files, where reading both files is what takes the time.
// The source is opened denying writes, or, `stillWritten`, beside the
// handle its writer still holds (and must not write through meanwhile).
enum class SourceAccess { denyWrite, stillWritten };
DecodeCheck CheckDecodeOnTwoThreads(const CString& sourcePath, const CString& patchPath, const CString& expectedPath,
                                    SourceAccess access = SourceAccess::denyWrite);

// Decodes `patchPath` against bytes in memory, discarding the output:
// `matches` when every window decodes with the right checksum.
DecodeCheck CheckDecodeFromMemory(const std::uint8_t* source, std::size_t size, const CString& patchPath);

// The length of a patch's output (the sum of its windows' target lengths),
// read from its window headers without decoding: what any decode of it
// writes. False when the patch cannot be read or walked.
bool PatchOutputSize(const CString& patchPath, std::uint64_t& size);

// The number of windows of a patch; 0 when it cannot be read.
std::uint32_t CountPatchWindows(const CString& patchPath);
