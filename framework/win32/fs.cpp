// Win32 back end of the folder functions.
#include <windows.h>

#include <vector>

#include "framework/fs.h"
#include "framework/folder_order.h"

bool ListFolder(const CString& folder, std::vector<FolderItem>& items) {
    items.clear();
    CString pattern = folder.IsEmpty() ? CString(L"*.*") : folder + L"\\*.*";
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(pattern.GetString(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        CString name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        items.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    SortFolderItems(items);
    return true;
}

bool CreateFolder(const CString& path) { return ::CreateDirectoryW(path.GetString(), nullptr) != 0; }
bool RemoveFolder(const CString& path) { return ::RemoveDirectoryW(path.GetString()) != 0; }

bool DeleteFileQuietly(const CString& path) { return ::DeleteFileW(path.GetString()) != 0; }

bool SameFileName(const CString& a, const CString& b) {
    // Win32 drops trailing dots and spaces from the last component of a path.
    auto trimmed = [](const CString& s) {
        int n = s.GetLength();
        while (n > 0 && (s.GetString()[n - 1] == L'.' || s.GetString()[n - 1] == L' ')) --n;
        return n;
    };
    const int na = trimmed(a), nb = trimmed(b);
    return ::CompareStringOrdinal(a.GetString(), na, b.GetString(), nb, TRUE) == CSTR_EQUAL;
}

bool DeleteFolderItem(const CString& folder, const CString& name) {
    return ::DeleteFileW((folder + L"\\" + name).GetString()) != 0;
}

bool FlushFolder(const CString&) { return true; }

CString GetTempFolder() {
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return CString(L".");
    CString path(buf, n);
    while (path.GetLength() > 3 && path.str().back() == L'\\') path = path.Left(path.GetLength() - 1);
    return path;
}

const wchar_t* const CFolderLock::kLockFileName = L"setup.lock";

CFolderLock::Result CFolderLock::Lock(const CString& folder, long* osError) {
    Unlock();
    // No sharing: a second opener fails with a sharing violation. The system
    // closes the handle when the process ends, however it ends, and the
    // file goes with it.
    const CString path = folder + L"\\" + kLockFileName;
    HANDLE h = ::CreateFileW(path.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) return Result::heldByAnother;
        if (osError) *osError = static_cast<long>(err);
        return Result::failed;
    }
    m_handle = h;
    return Result::locked;
}

void CFolderLock::Unlock() noexcept {
    if (m_handle) ::CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

bool FileExists(const CString& path) {
    DWORD a = ::GetFileAttributesW(path.GetString());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const CString& path) {
    DWORD a = ::GetFileAttributesW(path.GetString());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool QueryFreeSpace(const CString& path, std::uint64_t& bytes) {
    // The folder itself is queried, so that a network share without a drive
    // letter is measured too; the API wants a trailing backslash.
    CString folder = path;
    if (folder.IsEmpty() || folder.str().back() != L'\\') folder += L'\\';
    ULARGE_INTEGER avail;
    if (!::GetDiskFreeSpaceExW(folder.GetString(), &avail, nullptr, nullptr)) return false;
    bytes = avail.QuadPart;
    return true;
}

bool QueryTotalFreeSpace(const CString& path, std::uint64_t& bytes) {
    CString folder = path;
    if (folder.IsEmpty() || folder.str().back() != L'\\') folder += L'\\';
    ULARGE_INTEGER avail, total, totalFree;
    if (!::GetDiskFreeSpaceExW(folder.GetString(), &avail, &total, &totalFree)) return false;
    bytes = totalFree.QuadPart;
    return true;
}

bool SameVolume(const CString& a, const CString& b) {
    wchar_t va[MAX_PATH + 1], vb[MAX_PATH + 1];
    return ::GetVolumePathNameW(a.GetString(), va, MAX_PATH + 1) && ::GetVolumePathNameW(b.GetString(), vb, MAX_PATH + 1) &&
           ::CompareStringOrdinal(va, -1, vb, -1, TRUE) == CSTR_EQUAL;
}

CString GetProgramPath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return CString();
        if (n < buf.size()) return CString(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

CString GetProgramFolder() {
    const CString path = GetProgramPath();
    const int slash = path.ReverseFind(L'\\');
    return slash < 0 ? CString(L".") : path.Left(slash);
}

CString GetCurrentFolder() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
        if (n == 0) return CString(L".");
        if (n < buf.size()) return CString(buf.data(), n);
        buf.resize(n);
    }
}

bool SetCurrentFolder(const CString& folder) { return ::SetCurrentDirectoryW(folder.GetString()) != 0; }

bool IsReadOnlyFile(const CString& path) {
    const DWORD a = ::GetFileAttributesW(path.GetString());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
}

bool ClearReadOnly(const CString& path) {
    const DWORD a = ::GetFileAttributesW(path.GetString());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (!(a & FILE_ATTRIBUTE_READONLY)) return true;
    return ::SetFileAttributesW(path.GetString(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

bool MayCreateFilesIn(const CString& folder) {
    // A name no one else uses; the file goes when its handle closes, also
    // when the process dies first.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const CString probe = CString::Formatted(L"%s\\~setup-write-test-%u-%u.tmp", folder, ::GetCurrentProcessId(), attempt);
        HANDLE h = ::CreateFileW(probe.GetString(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) return false;
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return true;
    }
    return true;
}
