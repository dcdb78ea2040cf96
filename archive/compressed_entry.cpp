/*
 * Unpacks, patches and repacks one compressed entry. RebuildCompressedEntry drives the others: it
 * unpacks the stored bytes, puts the content into a work file for the decoder, reads the decoder's
 * output back and packs it behind the old header. Lengths are held to 32 bits throughout, since
 * the header's length field has four bytes. Ordinary failures come back as false or a
 * RebuildResult.
 */
#include "archive/compressed_entry.h"

#include <algorithm>
#include <new>

#include "archive/file_copy.h"
#include "framework/ansi.h"
#include "framework/cfile.h"
#include "framework/fs.h"

namespace PackFileOperation {

namespace {

constexpr int kZOk = 0;

// Stores the lowest byte first, whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
// CompressedContentLength reads the same order.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Turns an oversized request or a failed allocation into false, so that a bad length makes the
// entry fail instead of throwing.
bool Resize(std::vector<std::uint8_t>& buffer, std::uint64_t size) {
    if (size > 0xFFFFFFFFu) return false;
    try {
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

std::uint32_t CompressedContentLength(const std::uint8_t* stored) {
    return static_cast<std::uint32_t>(stored[8]) | static_cast<std::uint32_t>(stored[9]) << 8 |
           static_cast<std::uint32_t>(stored[10]) << 16 | static_cast<std::uint32_t>(stored[11]) << 24;
}

bool UnpackCompressedEntry(const PatchLibraries& libraries, const std::uint8_t* stored, std::size_t size,
                           std::vector<std::uint8_t>& content) {
    if (size < kCompressedHeaderSize + 2 || size > 0xFFFFFFFFu) return false;  // a zlib stream has at least a 2-byte header
    const std::uint32_t length = CompressedContentLength(stored);
    const std::uint64_t packed = size - kCompressedHeaderSize;
    // Checked before the allocation, so that a few stored bytes cannot ask for gigabytes: 100
    // packed bytes allow a length of at most 103264.
    if (length > packed * 1032 + 64) return false;
    // One byte more than the length, so that a stream that unpacks to more is
    // told from one that unpacks to exactly the length.
    if (!Resize(content, std::uint64_t{length} + 1)) return false;
    // Holds the buffer's capacity going in and the number of bytes unpacked coming out. A stream
    // one byte too long fills the extra byte and fails the comparison with length.
    unsigned long produced = static_cast<unsigned long>(content.size());
    if (libraries.uncompress(content.data(), &produced, stored + kCompressedHeaderSize, static_cast<unsigned long>(packed)) != kZOk ||
        produced != length)
        return false;
    content.resize(length);
    return true;
}

bool PackCompressedEntry(const PatchLibraries& libraries, const std::uint8_t* header, const std::uint8_t* content,
                         std::size_t size, std::vector<std::uint8_t>& stored) {
    if (size > 0xFFFFFFFFu) return false;
    // The worst case zlib can need for this size; the buffer is cut to the real packed size at the
    // end.
    const unsigned long bound = libraries.compressBound(static_cast<unsigned long>(size));
    if (!Resize(stored, std::uint64_t{kCompressedHeaderSize} + bound)) return false;
    unsigned long packed = bound;
    if (libraries.compress2(stored.data() + kCompressedHeaderSize, &packed, content, static_cast<unsigned long>(size),
                            kRebuildLevel) != kZOk ||
        packed > 0xFFFFFFFFu - kCompressedHeaderSize)
        return false;
    // All 16 header bytes are copied first, then bytes 8-11 are overwritten with the new length;
    // the other order would bring the old length back.
    std::copy(header, header + kCompressedHeaderSize, stored.begin());
    PutU32(stored.data() + 8, static_cast<std::uint32_t>(size));
    stored.resize(kCompressedHeaderSize + packed);
    return true;
}

RebuildResult RebuildCompressedEntry(const PatchLibraries& libraries, const std::uint8_t* stored, std::size_t size,
                                     const CString& patchPath, const CString& workFolder,
                                     std::vector<std::uint8_t>& rebuilt) {
    std::vector<std::uint8_t> content;
    if (!UnpackCompressedEntry(libraries, stored, size, content)) return RebuildResult::notCompressed;

    const CString oldPath = workFolder + L"\\entry.old";
    const CString newPath = workFolder + L"\\entry.new";
    {
        NewFile old(oldPath);
        if (!old.Create()) return RebuildResult::workFileFailed;
        old.file().Write(content.data(), static_cast<std::uint32_t>(content.size()));
        old.file().Close();
        old.Keep();
    }
    std::string ansiOld, ansiPatch, ansiNew;
    // The decoder takes narrow paths, so a path that cannot be converted ends the rebuild before
    // the decoder is called.
    const bool converted = WideToAnsi(oldPath, ansiOld) && WideToAnsi(patchPath, ansiPatch) && WideToAnsi(newPath, ansiNew);
    const int decoded = converted ? libraries.decode(ansiOld.c_str(), ansiPatch.c_str(), ansiNew.c_str()) : -1;
    DeleteFileQuietly(oldPath);
    if (!converted) return RebuildResult::workFileFailed;
    if (decoded != 0) {
        // A decoder that fails midway may have left part of its output.
        DeleteFileQuietly(newPath);
        return RebuildResult::decodeFailed;
    }

    std::uint32_t newLength = 0;
    const bool read = ReadWholeFile(newPath, CFile::modeRead | CFile::shareDenyWrite, content, newLength);
    DeleteFileQuietly(newPath);
    if (!read) return RebuildResult::workFileFailed;
    // ReadWholeFile never shrinks content, which may still be longer than the new data; only
    // newLength tells how much of it counts.
    return PackCompressedEntry(libraries, stored, content.data(), newLength, rebuilt) ? RebuildResult::ok
                                                                                     : RebuildResult::packFailed;
}

}  // namespace PackFileOperation
