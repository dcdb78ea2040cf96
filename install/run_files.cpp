/*
 * Performs single steps on files named by path, each opening its own CFile; where the caller
 * depends on the result, a failed open or conversion is thrown, while dropping cached data ignores
 * it.
 */
#include "install/run_files.h"

#include "framework/ansi.h"
#include "framework/cfile.h"
#include "install/run_failure.h"
#include "text/messages.h"

void FlushFile(const CString& path) {
    CFile file;
    CFileException why(CFileException::none, 0, path);
    // Write access is requested though nothing is written, because Windows flushes only through a
    // handle that has it.
    if (!file.Open(path, CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
    file.Flush();
    file.Close();
}

void ForgetCachedData(const CString& path) noexcept {
    try {
        CFile file;
        if (file.Open(path, CFile::modeRead)) file.ForgetCachedData();
    } catch (...) {  // a path's copy: memory
    }
}

std::uint64_t FileLength(const CString& path) {
    CFile file;
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    return file.GetLength();
}

std::string AnsiPath(const CString& path) {
    std::string ansi;
    if (!WideToAnsi(path, ansi)) throw RunFailure{msg::kUnconvertiblePath};
    return ansi;
}
