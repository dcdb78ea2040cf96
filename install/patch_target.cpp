#include "install/patch_target.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "framework/cfile.h"
#include "patchset/cfile_patch.h"
#include "xdelta/adler32.h"
#include "xdelta/vcdiff_reader.h"

namespace {

using xdelta::DeltaHeader;
using xdelta::Result;

// Walks the patch's windows from its start.
Result Walk(CFile& patch, const std::function<Result(const DeltaHeader&)>& visit) {
    patch.Seek(0, CFile::begin);
    CFilePatchInput input(patch);
    return xdelta::ForEachWindow(input, visit);
}

}  // namespace

bool IsPatchTarget(const CString& patchPath, const CString& filePath) {
    CFile patch, file;
    if (!patch.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    if (!file.Open(filePath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        // The lengths first: an unpatched file almost always fails here, unread.
        std::uint64_t total = 0;
        bool checksums = true;
        if (Walk(patch, [&](const DeltaHeader& w) {
                total += w.targetLength;
                checksums = checksums && w.hasChecksum;
                return XDELTA_OK;
            }) != XDELTA_OK ||
            !checksums || total != file.GetLength())
            return false;

        std::vector<std::uint8_t> window;
        return Walk(patch, [&](const DeltaHeader& w) {
                   window.resize(w.targetLength);
                   if (file.Read(window.data(), w.targetLength) != w.targetLength) return XDELTA_CORRUPT;
                   return xdelta::Adler32(1, window.data(), window.size()) == w.checksum ? XDELTA_OK
                                                                                        : XDELTA_WRONG_SOURCE;
               }) == XDELTA_OK;
    } catch (const CFileException&) {
        return false;
    }
}

bool IsPatchTarget(const CString& patchPath, const std::uint8_t* content, std::size_t size) {
    CFile patch;
    if (!patch.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        std::uint64_t at = 0;
        return Walk(patch, [&](const DeltaHeader& w) {
                   if (!w.hasChecksum || w.targetLength > size - at ||
                       xdelta::Adler32(1, content + at, w.targetLength) != w.checksum)
                       return XDELTA_WRONG_SOURCE;
                   at += w.targetLength;
                   return XDELTA_OK;
               }) == XDELTA_OK &&
               at == size;
    } catch (const CFileException&) {
        return false;
    }
}
