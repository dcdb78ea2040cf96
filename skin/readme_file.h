#pragma once
// The ReadMe text as a file for the user's viewer.
#include "framework/cstring.h"

// Writes resource IDR_README of the given type, byte for byte, to a new file
// (an existing one is replaced). FALSE when the resource is missing or the
// file cannot be created; a write or close that fails later throws
// CFileException.
bool ReleaseResourceToFile(const wchar_t* type, const CString& fileName);

// "ReadMe.txt" in a private folder made for this program inside the user's
// temporary folder, so that nothing in the program's own folder (perhaps
// read-only, perhaps holding a file of that name) is touched. The file and
// the folder are removed with the object, when the program ends, so the
// viewer has all the time it needs to read the file.
class CReadMeFile {
public:
    CReadMeFile() = default;
    ~CReadMeFile();
    CReadMeFile(const CReadMeFile&) = delete;
    CReadMeFile& operator=(const CReadMeFile&) = delete;

    // The file's full path; its folder is made on the first call. Empty
    // when no folder could be made.
    CString Path();

    const CString& Folder() const { return m_folder; }

private:
    CString m_folder;
};
