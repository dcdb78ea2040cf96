/*
 * Reads a file's size and writes a whole buffer to a file, reporting errors as CFileException.
 */
#include "make-patch/files.h"

#include "framework/cfile.h"
#include "framework/fs.h"

namespace mp {

std::uint64_t FileSize(const CString& path) {
    CFile f;
    CFileException why(CFileException::none, 0, path);
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    return f.GetLength();
}

void WriteBytes(const CString& path, const std::vector<std::uint8_t>& bytes) {
    CFile file;
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &why)) throw why;
    try {
        // The count passed to Write has 32 bits: 4294967296 bytes would be cast to 0. Checked
        // inside the try, so the file just created is removed.
        if (bytes.size() > UINT32_MAX) throw CFileException(CFileException::genericException, 0, path);
        file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // Closed inside the try, so an exception from Close also removes the file.
        file.Close();
    } catch (...) {
        file.Abort();
        DeleteFileQuietly(path);
        throw;
    }
}

}  // namespace mp
