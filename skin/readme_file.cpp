// The ReadMe text as a file: written from the program's resources into a
// private folder of the user's temporary folder.
#include <windows.h>

#include "framework/app.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "res/resource.h"
#include "skin/readme_file.h"

bool ReleaseResourceToFile(const wchar_t* type, const CString& fileName) {
    HMODULE module = AfxGetInstanceHandle();
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(IDR_README), type);
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return false;
    const DWORD size = ::SizeofResource(module, found);

    // Written anew: an earlier copy (a regular file only) goes first.
    DeleteFileQuietly(fileName);
    CFile file;
    if (!file.Open(fileName, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive)) return false;
    file.Write(data, size);
    file.Close();
    return true;
}

CReadMeFile::~CReadMeFile() {
    if (m_folder.IsEmpty()) return;
    try {
        const CString file = m_folder + L"\\ReadMe.txt";
        if (FileExists(file)) CFile::Remove(file);
    } catch (const CFileException&) {
        // Still open in a viewer that locks it: it stays in the temporary folder.
    }
    RemoveFolder(m_folder);
}

CString CReadMeFile::Path() {
    if (m_folder.IsEmpty()) {
        wchar_t temp[MAX_PATH + 1] = L"";
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        if (n == 0 || n > MAX_PATH) return CString();
        CString base(temp, n);
        if (base.str().back() != L'\\') base += L'\\';
        // A new folder only: one that exists already may belong to anybody.
        const unsigned seed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
        for (unsigned attempt = 0; attempt < 100 && m_folder.IsEmpty(); ++attempt) {
            const CString folder = base + CString::Formatted(L"Setup-ReadMe-%08X", seed + attempt);
            if (CreateFolder(folder)) m_folder = folder;
        }
        if (m_folder.IsEmpty()) return CString();
    }
    return m_folder + L"\\ReadMe.txt";
}
