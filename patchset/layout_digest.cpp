/*
 * Computes the digest of a planned archive by walking its pieces in order and feeding their bytes
 * to a HashThread. When the old archive's digest is wanted too, a cursor marks how far that one
 * has got, and a forward range is read from the cursor on, so one read serves both digests. If too
 * much would have to be read again, the two digests are computed separately, each with its own
 * reads.
 */
#include "patchset/layout_digest.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/cfile.h"
#include "patchset/hash_thread.h"

using PackFileOperation::LayoutPiece;

namespace {

constexpr unsigned kRead = CFile::modeRead | CFile::shareDenyWrite;
constexpr std::uint32_t kChunk = HashThread::kChunk;
constexpr std::size_t kNoBuffer = HashThread::kNoBuffer;
const std::uint8_t kZeros[4096] = {};

void Open(CFile& file, const CString& path) {
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, kRead, &why)) throw why;
}

// Reads [from, to) of `file`: all of it into `original` when given, the
// bytes from `layoutFrom` on into the new digest.
void ReadRange(CFile& file, std::uint64_t from, std::uint64_t to, std::uint64_t layoutFrom, Sha256* original,
               HashThread& layout) {
    if (from >= to) return;
    file.Seek(static_cast<std::int64_t>(from), CFile::begin);
    while (from < to) {
        std::size_t index = 0;
        std::uint8_t* buffer = layout.Take(index);
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(to - from, kChunk));
        if (file.Read(buffer, want) != want) {
            layout.Give(index);
            throw CFileException(CFileException::endOfFile, 0, file.GetFilePath());
        }
        if (original) original->Update(buffer, want);
        // Only the part from layoutFrom on belongs to the new digest. With 1 MiB chunks from 0 and
        // layoutFrom at 1.5 MiB, the first chunk is given back and the second is hashed from 0.5
        // MiB in. The old digest must be updated before this, since the buffer may be reused once
        // it is handed over.
        if (from + want > layoutFrom) {
            const std::uint64_t skip = layoutFrom > from ? layoutFrom - from : 0;
            layout.Hash(buffer + skip, static_cast<std::size_t>(want - skip), index);
        } else {
            layout.Give(index);
        }
        from += want;
    }
}

// The bytes of the old archive that one front-to-back read would take
// again for the layout: its ranges that lie before one taken earlier.
std::uint64_t ReadAgain(const PackFileOperation::RebuiltLayout& layout) {
    // Follows the same rule as the cursor in DigestOfLayout. Ranges 0-100, 300-400 and 200-250
    // move the cursor to 100 and 400; the third lies behind it and adds 50.
    std::uint64_t cursor = 0, again = 0;
    for (const LayoutPiece& p : layout.pieces) {
        if (p.from != LayoutPiece::From::original) continue;
        if (p.offset >= cursor)
            cursor = p.offset + p.length;
        else
            again += p.length;
    }
    return again;
}

// The layout in another order than the old archive's: the two digests on
// two threads, each reading what it hashes.
FileDigest DigestApart(const PackFileOperation::RebuiltLayout& layout, const CString& originalPath, FileDigest& originalDigest) {
    bool read = false;
    std::exception_ptr failure;
    const auto digestOriginal = [&]() noexcept {
        try {
            read = DigestFile(originalPath, originalDigest);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::thread apart;
    try {
        apart = std::thread(digestOriginal);
    } catch (const std::system_error&) {
        digestOriginal();
    }
    // If DigestOfLayout throws, the thread must still be joined before read and failure go out of
    // scope, because it writes to both.
    struct Join {
        std::thread& thread;
        ~Join() {
            if (thread.joinable()) thread.join();
        }
    } join{apart};
    // Without a digest for the old archive this call cannot come back here, and it hashes inline
    // on the calling thread.
    const FileDigest digest = DigestOfLayout(layout, originalPath);
    if (apart.joinable()) apart.join();
    if (failure) std::rethrow_exception(failure);
    if (!read) throw CFileException(CFileException::genericException, 0, originalPath);
    return digest;
}

}  // namespace

FileDigest DigestOfLayout(const PackFileOperation::RebuiltLayout& layout, const CString& originalPath,
                          FileDigest* originalDigest) {
    CFile original;
    Open(original, originalPath);
    const std::uint64_t originalSize = original.GetLength();
    // For an old archive of 400 MiB, more than 100 MiB read again chooses the separate way.
    if (originalDigest && ReadAgain(layout) > originalSize / 4) return DigestApart(layout, originalPath, *originalDigest);
    Sha256 originalSha;
    Sha256* const both = originalDigest ? &originalSha : nullptr;
    std::uint64_t cursor = 0;  // where the old archive's own digest has got to
    HashThread sha(originalDigest != nullptr);
    std::uint64_t total = 0;
    for (const LayoutPiece& p : layout.pieces) {
        switch (p.from) {
        case LayoutPiece::From::original:
            // With the cursor at 100 and a range of 50 bytes at 300, bytes 100 to 350 are read:
            // all go into the old digest, 300 to 350 into the new one, and the cursor moves to
            // 350.
            if (both && p.offset >= cursor) {
                ReadRange(original, cursor, p.offset + p.length, p.offset, both, sha);
                cursor = p.offset + p.length;
            } else {
                ReadRange(original, p.offset, p.offset + p.length, p.offset, nullptr, sha);
            }
            break;
        case LayoutPiece::From::file: {
            CFile file;
            Open(file, p.file);
            ReadRange(file, 0, p.length, 0, nullptr, sha);
            break;
        }
        case LayoutPiece::From::zeros:
            for (std::uint64_t left = p.length; left > 0;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof kZeros));
                // The worker may read this memory after the call returns. kZeros is static, and
                // the layout's directory belongs to the caller for the whole run, so neither needs
                // a buffer.
                sha.Hash(kZeros, n, kNoBuffer);
                left -= n;
            }
            break;
        case LayoutPiece::From::directory: sha.Hash(layout.directory.data(), static_cast<std::size_t>(p.length), kNoBuffer); break;
        }
        total += p.length;
    }
    if (both) {
        // The old archive's tail after its last forward range. With layoutFrom at the file's end,
        // none of it reaches the new digest.
        ReadRange(original, cursor, originalSize, originalSize, both, sha);
        *originalDigest = {originalSize, originalSha.Finish()};
    }
    return {total, sha.Finish()};
}
