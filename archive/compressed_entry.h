#pragma once
// The stored form of a compressed entry, and its rebuild by a delta patch
// exactly as the art merge does it: unpack the zlib content, decode the
// patch against it, pack the result at level 9 behind the entry's own
// header. Callable alone, so that a tool can check an entry's rebuild
// without a workspace or an archive.
//
//   0   8 bytes  kept from the entry being replaced
//   8   4 bytes  length of the unpacked content
//   12  4 bytes  kept from the entry being replaced
//   16  ...      the content as a zlib stream
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/patch_libraries.h"
#include "framework/cstring.h"

namespace PackFileOperation {

constexpr std::uint32_t kCompressedHeaderSize = 16;
constexpr int kRebuildLevel = 9;

// The length at bytes 8-11 of stored bytes of at least 16 bytes.
std::uint32_t CompressedContentLength(const std::uint8_t* stored);

// The unpacked content of stored bytes that are a compressed entry: a
// 16-byte header whose length is plausible for the stream (deflate packs at
// most about 1032:1), and a zlib stream that unpacks to exactly that length.
// False for anything else.
bool UnpackCompressedEntry(const PatchLibraries& libraries, const std::uint8_t* stored, std::size_t size,
                           std::vector<std::uint8_t>& content);

// `header`'s bytes 0-7 and 12-15, the content's length, and the content
// packed by compress2 at level 9. False when zlib fails or the result would
// not fit 32 bits.
bool PackCompressedEntry(const PatchLibraries& libraries, const std::uint8_t* header, const std::uint8_t* content,
                         std::size_t size, std::vector<std::uint8_t>& stored);

enum class RebuildResult {
    ok,
    notCompressed,  // the stored bytes are no compressed entry
    decodeFailed,   // the decoder refused the patch against this content
    packFailed,     // zlib could not pack the new content
    workFileFailed  // a work file could not be written or read
};

// Rebuilds a compressed entry from `patchPath`, a delta patch of its
// content. The decoder works on two files in `workFolder` ("entry.old",
// "entry.new"), which are removed again.
RebuildResult RebuildCompressedEntry(const PatchLibraries& libraries, const std::uint8_t* stored, std::size_t size,
                                     const CString& patchPath, const CString& workFolder,
                                     std::vector<std::uint8_t>& rebuilt);

}  // namespace PackFileOperation
