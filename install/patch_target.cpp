#include "install/patch_target.h"

#include "framework/cfile.h"
#include "patchset/cfile_patch.h"
#include "xdelta/target_check.h"

namespace {

// A file read at positions through CFile, as the target of the check.
class CFileSourceInput final : public xdelta::SourceInput {
public:
    explicit CFileSourceInput(CFile& file) : m_file(file), m_size(file.GetLength()) {}
    std::uint64_t Size() const override { return m_size; }
    xdelta::Result ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
        m_file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
        return m_file.Read(data, static_cast<std::uint32_t>(size)) == size ? XDELTA_OK : XDELTA_SOURCE_IO;
    }

private:
    CFile& m_file;
    std::uint64_t m_size;
};

}  // namespace

bool IsPatchTarget(const CString& patchPath, const CString& filePath) {
    CFile patch, file;
    if (!patch.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    if (!file.Open(filePath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        // The lengths first: an unpatched file almost always fails here, unread.
        std::uint64_t length = 0;
        bool checksums = false;
        CFilePatchInput headers(patch);
        if (xdelta::PatchOutputLength(headers, &length, &checksums) != XDELTA_OK || !checksums || length != file.GetLength())
            return false;
        patch.Seek(0, CFile::begin);
        CFilePatchInput input(patch);
        CFileSourceInput target(file);
        return xdelta::CheckPatchOutput(input, target) == XDELTA_OK;
    } catch (const CFileException&) {
        return false;
    }
}

bool IsPatchTarget(const CString& patchPath, const std::uint8_t* content, std::size_t size) {
    CFile patch;
    if (!patch.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        CFilePatchInput input(patch);
        xdelta::MemorySource target(content, size);
        return xdelta::CheckPatchOutput(input, target) == XDELTA_OK;
    } catch (const CFileException&) {
        return false;
    }
}
