#include "install/patch_target.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "framework/cfile.h"
#include "xdelta/adler32.h"
#include "xdelta/vcdiff_reader.h"

namespace {

using xdelta::DeltaHeader;
using xdelta::Result;

class FilePatch final : public xdelta::PatchInput {
public:
    explicit FilePatch(CFile& file) : m_file(file), m_size(file.GetLength()) {}
    std::uint64_t Size() const override { return m_size; }
    Result Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) override {
        const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
        *got = m_file.Read(buffer, want);
        return XDELTA_OK;
    }
    Result Skip(std::uint64_t size) override {
        m_file.Seek(static_cast<std::int64_t>(size), CFile::current);
        return XDELTA_OK;
    }

private:
    CFile& m_file;
    std::uint64_t m_size;
};

// Walks the patch's windows from its start.
Result Walk(CFile& patch, const std::function<Result(const DeltaHeader&)>& visit) {
    patch.Seek(0, CFile::begin);
    FilePatch input(patch);
    return xdelta::ForEachWindow(input, visit);
}

}  // namespace

namespace {

// `read(buffer, n)` reads the next n bytes of the candidate; false when it ends early.
bool MatchesPatchOutput(CFile& patch, std::uint64_t candidateLength,
                        const std::function<bool(std::uint8_t*, std::uint32_t)>& read) {
    try {
        // The lengths first: an unpatched file almost always fails here, unread.
        std::uint64_t total = 0;
        bool checksums = true;
        if (Walk(patch, [&](const DeltaHeader& w) {
                total += w.targetLength;
                checksums = checksums && w.hasChecksum;
                return XDELTA_OK;
            }) != XDELTA_OK ||
            !checksums || total != candidateLength)
            return false;

        std::vector<std::uint8_t> window;
        return Walk(patch, [&](const DeltaHeader& w) {
                   window.resize(w.targetLength);
                   if (!read(window.data(), w.targetLength)) return XDELTA_CORRUPT;
                   return xdelta::Adler32(1, window.data(), window.size()) == w.checksum ? XDELTA_OK
                                                                                        : XDELTA_WRONG_SOURCE;
               }) == XDELTA_OK;
    } catch (const CFileException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool IsPatchTarget(const CString& patchPath, const CString& filePath) {
    CFile patch, file;
    if (!patch.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    if (!file.Open(filePath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    std::uint64_t length = 0;
    try {
        length = file.GetLength();
    } catch (const CFileException&) {
        return false;
    }
    return MatchesPatchOutput(patch, length, [&](std::uint8_t* p, std::uint32_t n) { return file.Read(p, n) == n; });
}

bool IsPatchTarget(const CString& patchPath, const std::uint8_t* data, std::size_t size) {
    CFile patch;
    if (!patch.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    std::size_t at = 0;
    return MatchesPatchOutput(patch, size, [&](std::uint8_t* p, std::uint32_t n) {
        if (size - at < n) return false;
        std::copy(data + at, data + at + n, p);
        at += n;
        return true;
    });
}
