#include "patchset/layout_digest.h"

#include <algorithm>
#include <vector>

#include "framework/cfile.h"

using PackFileOperation::LayoutPiece;

namespace {

constexpr unsigned kRead = CFile::modeRead | CFile::shareDenyWrite;
constexpr std::uint32_t kChunk = 1u << 20;

void Open(CFile& file, const CString& path) {
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, kRead, &why)) throw why;
}

void HashRange(CFile& file, std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& buffer, Sha256& sha) {
    file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    while (length > 0) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, kChunk));
        if (file.Read(buffer.data(), want) != want) throw CFileException(CFileException::endOfFile, 0, file.GetFilePath());
        sha.Update(buffer.data(), want);
        length -= want;
    }
}

}  // namespace

FileDigest DigestOfLayout(const PackFileOperation::RebuiltLayout& layout, const CString& originalPath) {
    CFile original;
    Open(original, originalPath);
    std::vector<std::uint8_t> buffer(kChunk);
    static const std::uint8_t zeros[256] = {};
    Sha256 sha;
    std::uint64_t total = 0;
    for (const LayoutPiece& p : layout.pieces) {
        switch (p.from) {
        case LayoutPiece::From::original: HashRange(original, p.offset, p.length, buffer, sha); break;
        case LayoutPiece::From::file: {
            CFile file;
            Open(file, p.file);
            HashRange(file, 0, p.length, buffer, sha);
            break;
        }
        case LayoutPiece::From::zeros:
            for (std::uint64_t left = p.length; left > 0;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof zeros));
                sha.Update(zeros, n);
                left -= n;
            }
            break;
        case LayoutPiece::From::directory: sha.Update(layout.directory.data(), static_cast<std::size_t>(p.length)); break;
        }
        total += p.length;
    }
    return {total, sha.Finish()};
}
