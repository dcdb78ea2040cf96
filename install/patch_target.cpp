/*
 * Runs xdelta's window checks over bytes that already exist, either a file or a buffer in memory,
 * to tell whether they equal a patch's output. An unopenable file and a read that throws give
 * false just as a mismatch does, so callers cannot tell these apart.
 */
#include "install/patch_target.h"

#include "framework/cfile.h"
#include "patchset/cfile_patch.h"
#include "xdelta/target_check.h"

bool IsPatchTarget(const CString& patchPath, const CString& filePath) {
    CFile patch, file;
    if (!patch.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    if (!file.Open(filePath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        // The lengths first: an unpatched file almost always fails here, unread.
        std::uint64_t length = 0;
        bool checksums = false;
        CFilePatchInput headers(patch);
        // A patch without checksums is refused even when the lengths agree, as equal length alone
        // proves nothing about the content.
        if (xdelta::PatchOutputLength(headers, &length, &checksums) != XDELTA_OK || !checksums || length != file.GetLength())
            return false;
        // Reading the headers moved the patch's file position, and the full check has to start at
        // its first byte again.
        patch.Seek(0, CFile::begin);
        CFilePatchInput input(patch);
        CFileSource target(file);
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
