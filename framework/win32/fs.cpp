// Win32 back end of the folder functions.
#include <windows.h>

#include <algorithm>
#include <random>
#include <vector>

#include "framework/fs.h"
#include "framework/folder_order.h"
#include "framework/win32/item.h"

namespace {

// Lists, creates, deletes, tests, locks and measures files and folders. Work that must act on a
// link itself goes largely through win32_fs: the path is resolved to an open folder and the item
// is reached relative to it, with ItemAttributes as the shared base of the existence tests. Other
// functions hand the full path to Win32, which suits queries about volumes, the process or a
// folder's identity. CFolderLock is the one holder of state here: its handle lives from Lock to
// Unlock.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Lists the folder by its handle: a reparse point (a link, a junction) is
// never a folder there, so it is not entered.
bool ListByHandle(HANDLE folder, std::vector<FolderItem>& items) {
    std::vector<unsigned char> buffer(64 * 1024);
    // The restart class begins at the first entry; after one successful call the plain class
    // continues from where the handle stands.
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    for (;;) {
        // Running out of entries is reported as a failure too, so ERROR_NO_MORE_FILES is the
        // normal end and any other error fails the listing.
        if (!::GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size())))
            return ::GetLastError() == ERROR_NO_MORE_FILES;
        kind = FileFullDirectoryInfo;
        std::size_t at = 0;
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + at);
            // FileName has no terminator and its length is in bytes: 10 bytes are 5 characters.
            const CString name(info->FileName, static_cast<int>(info->FileNameLength / sizeof(wchar_t)));
            if (name != L"." && name != L"..") {
                const DWORD a = info->FileAttributes;
                items.push_back({name, (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)});
            }
            // Offsets count from the current entry. Zero ends this buffer, not the listing, so the
            // outer loop asks for more.
            if (info->NextEntryOffset == 0) break;
            at += info->NextEntryOffset;
        }
    }
}

// The attributes of the item itself, not followed; false with the last
// error set.
bool ItemAttributes(const CString& path, DWORD& attributes) {
    win32_fs::Item item;
    if (!item.Resolve(path)) return false;
    // Options of 0 accept a file and a folder alike. Below an anchor, Item::Open refuses a link
    // with ERROR_CANT_RESOLVE_FILENAME, so the caller then gets false and no attributes.
    HANDLE h = item.Open(FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILE_ATTRIBUTE_TAG_INFO tag;
    const bool ok = ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) != 0;
    ::CloseHandle(h);
    attributes = tag.FileAttributes;
    return ok;
}

}  // namespace

bool ListFolder(const CString& folder, std::vector<FolderItem>& items) {
    items.clear();
    win32_fs::OpenedFolder opened;
    if (!opened.Resolve(folder)) return false;
    // A handle of its own for each listing: a handle keeps what it listed
    // first (Wine), and an anchor's is shared.
    HANDLE listing = win32_fs::OpenRelative(opened.handle(), CString(), FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE);
    if (listing == INVALID_HANDLE_VALUE) return false;
    const bool listed = ListByHandle(listing, items);
    ::CloseHandle(listing);
    // A listing that broke off halfway is dropped, so on failure `items` is empty rather than
    // partial.
    if (!listed) {
        items.clear();
        return false;
    }
    SortFolderItems(items);
    return true;
}

bool CreateFolder(const CString& path) {
    win32_fs::Item item;
    if (!item.Resolve(path)) return false;
    // FILE_CREATE fails if the name is taken, so true means that this call made the folder.
    // Missing parents are not made: Resolve has to open the parent first.
    HANDLE h = item.Open(FILE_LIST_DIRECTORY, kShareAll, FILE_CREATE, FILE_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

bool RemoveFolder(const CString& path) {
    win32_fs::Item item;
    // A folder that still has entries is not removed, since the system refuses to mark it for
    // deletion.
    return item.Resolve(path) && item.Delete(true);
}

bool DeleteFileQuietly(const CString& path) {
    win32_fs::Item item;
    return item.Resolve(path) && item.Delete();
}

bool SameFileName(const CString& a, const CString& b) {
    // Win32 drops trailing dots and spaces from the last component of a path.
    auto trimmed = [](const CString& s) {
        int n = s.GetLength();
        while (n > 0 && (s.GetString()[n - 1] == L'.' || s.GetString()[n - 1] == L' ')) --n;
        return n;
    };
    const int na = trimmed(a), nb = trimmed(b);
    // Ordinal and without regard to case, so the user's language plays no part. `Setup.exe. ` is
    // cut from 11 to 9 characters and then equals `setup.EXE`.
    return ::CompareStringOrdinal(a.GetString(), na, b.GetString(), nb, TRUE) == CSTR_EQUAL;
}

bool DeleteFolderItem(const CString& folder, const CString& name) {
    win32_fs::OpenedFolder opened;
    // Resolve must come first, as it fills in the anchor, path and handle used after it. The
    // lookup by name is made only below an anchor.
    return opened.Resolve(folder) && (!opened.anchored() || !win32_fs::NamedAsReparsePoint(opened.path() + L"\\" + name)) &&
           win32_fs::DeleteRelative(opened.handle(), name);
}

// Does nothing here and reports success for any path.
bool FlushFolder(const CString&) { return true; }

CString GetTempFolder() {
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    // On success the count leaves out the terminator; a larger one is the size the buffer should
    // have had, with nothing usable in it.
    if (n == 0 || n > MAX_PATH) return CString(L".");
    // Callers append a backslash themselves, so trailing ones are cut: `C:\Temp\` becomes
    // `C:\Temp`. The limit of 3 keeps the root `C:\` whole.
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
    // A link or a junction at the lock file's name is not the run's: it is
    // neither opened nor deleted on close.
    DWORD attributes;
    // When the attributes cannot be read, as when there is no lock file yet, control goes on to
    // CreateFileW, which creates the file or gives the error.
    if (ItemAttributes(path, attributes) && (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        if (osError) *osError = ERROR_CANT_RESOLVE_FILENAME;
        return Result::failed;
    }
    // The lock is the share mode of 0, not the file's existence, so OPEN_ALWAYS may take over a
    // file that was left behind.
    HANDLE h = ::CreateFileW(path.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // Held by another is an expected answer, so *osError is left untouched; it is set only for
        // Result::failed.
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) return Result::heldByAnother;
        if (osError) *osError = static_cast<long>(err);
        return Result::failed;
    }
    m_handle = h;
    return Result::locked;
}

void CFolderLock::Unlock() noexcept {
    // Closing also deletes the file, because it was opened with FILE_FLAG_DELETE_ON_CLOSE.
    if (m_handle) ::CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

bool FileExists(const CString& path) {
    DWORD a;
    // A link whose attributes were read counts as a file even if it carries the directory bit.
    // FolderExists makes the opposite choice, so one item never satisfies both.
    return ItemAttributes(path, a) && (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT));
}

bool FolderExists(const CString& path) {
    DWORD a;
    return ItemAttributes(path, a) && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool QueryFreeSpace(const CString& path, std::uint64_t& bytes) {
    // The folder itself is queried, so that a network share without a drive
    // letter is measured too; the API wants a trailing backslash.
    CString folder = path;
    if (folder.IsEmpty() || folder.str().back() != L'\\') folder += L'\\';
    ULARGE_INTEGER avail;
    // The first output is what this user may still use, quotas included; QueryTotalFreeSpace
    // reports the free space of the whole volume instead.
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
    // Compares the mount points: `C:\a` and `D:\b` give `C:\` and `D:\`. A failed lookup also
    // answers false.
    return ::GetVolumePathNameW(a.GetString(), va, MAX_PATH + 1) && ::GetVolumePathNameW(b.GetString(), vb, MAX_PATH + 1) &&
           ::CompareStringOrdinal(va, -1, vb, -1, TRUE) == CSTR_EQUAL;
}

CString GetProgramPath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return CString();
        // A path that does not fit is cut and the buffer's size returned, so n equal to the size
        // means try again with double: 260, then 520.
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
        // Unlike GetModuleFileNameW, this call returns the size needed, terminator included. The
        // loop asks again in case the current folder has changed in between.
        buf.resize(n);
    }
}

bool SetCurrentFolder(const CString& folder) { return ::SetCurrentDirectoryW(folder.GetString()) != 0; }

bool IsReadOnlyFile(const CString& path) {
    DWORD a;
    return ItemAttributes(path, a) && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
}

bool ClearReadOnly(const CString& path) {
    // Changed on the opened file, never through a link; a file with
    // another name (a hard link) keeps its mark.
    win32_fs::Item item;
    if (!item.Resolve(path)) return false;
    HANDLE h = item.Open(FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO basic;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = win32_fs::RefusedKind(h) == 0 && ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
              ::GetFileInformationByHandle(h, &info);
    // A file without the mark needs no change and counts as success, however many names it has.
    if (ok && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        // Zero attributes tell the system to leave them as they are, so a file with no other
        // attribute would keep its mark; FILE_ATTRIBUTE_NORMAL clears it.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        // Attributes belong to the file and not to a name, so a change would show under every hard
        // link. With 2 links the result is false and nothing is written.
        ok = info.nNumberOfLinks == 1 && ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }
    ::CloseHandle(h);
    return ok;
}

bool MayCreateFilesIn(const CString& folder) {
    // A name no one else uses; the file goes when its handle closes, also
    // when the process dies first.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        // The process id keeps concurrent processes apart, and the attempt number steps past a
        // name that is already taken.
        const CString probe = CString::Formatted(L"%s\\~setup-write-test-%u-%u.tmp", folder, ::GetCurrentProcessId(), attempt);
        HANDLE h = ::CreateFileW(probe.GetString(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) return false;
        // Only a plain refusal, handled above, answers no. A taken name leads to the next attempt;
        // any other error does not show that writing is forbidden, so the answer is true, as it is
        // after 16 taken names.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return true;
    }
    return true;
}

bool ItemExists(const CString& path) {
    DWORD a;
    if (ItemAttributes(path, a)) return true;
    const DWORD err = ::GetLastError();
    // Only a definite not found counts as absent. An item that cannot be opened, such as one with
    // access denied or a link refused below an anchor, is taken to exist.
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
}

bool MakePrivateFolder(CString& path) {
    const CString temp = GetTempFolder();
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
        std::random_device random;  // the system's generator (rand_s)
        const CString folder = CString::Formatted(L"%s\\patch-setup-%08x%08x", temp, random(), random());
        // CreateDirectoryW fails on an existing name, so success proves that the folder is new.
        // Only a taken name is worth another random one; `path` is set on success alone.
        if (::CreateDirectoryW(folder.GetString(), nullptr)) {
            path = folder;
            return true;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool QueryRegularFileSize(const CString& path, std::uint64_t& size) {
    // The folder's entry: nothing is opened, a link is seen as a link.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return false;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool ReadSmallFile(const CString& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    HANDLE file = ::CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER length;
    // FILE_FLAG_OPEN_REPARSE_POINT opened a link as itself, so its attribute shows here and it is
    // refused. A file already over the limit is turned away before anything is read.
    bool ok = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
              !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
              ::GetFileSizeEx(file, &length) && static_cast<std::uint64_t>(length.QuadPart) <= limit;
    if (ok) {
        // Read to the end, never past the limit: a file may grow meanwhile.
        std::string data(limit + 1, '\0');
        std::size_t have = 0;
        while (have <= limit) {
            DWORD got = 0;
            // One byte beyond the limit is asked for, to notice a file that grew: with a limit of
            // 100, reading 101 bytes makes the check after the loop fail. Each read takes at most
            // 1 MiB.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(limit + 1 - have, 1u << 20));
            if (!::ReadFile(file, &data[have], want, &got, nullptr)) {
                ok = false;
                break;
            }
            if (got == 0) break;
            have += got;
        }
        ok = ok && have <= limit;
        if (ok) bytes.assign(data, 0, have);
    }
    ::CloseHandle(file);
    return ok;
}

CString GetEnvironmentValue(const wchar_t* name) {
    const DWORD need = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (need == 0) return CString();
    std::vector<wchar_t> value(need, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), need);
    // The first call counts the terminator and this one does not, so got >= need means that the
    // value grew in between; it is then treated as unset.
    if (got == 0 || got >= need) return CString();
    return CString(value.data(), got);
}

bool QueryFolderIdentity(const CString& path, FolderIdentity& identity) {
    // Links are followed here, so a junction and the folder it leads to yield the same identity.
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder.
    HANDLE folder = ::CreateFileW(path.GetString(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(folder);
    if (!ok) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool SameFolder(const CString& a, const CString& b) {
    FolderIdentity ia, ib;
    // Compares identities and not spellings, so two different paths to one folder match. If either
    // cannot be opened the answer is false.
    return QueryFolderIdentity(a, ia) && QueryFolderIdentity(b, ib) && ia == ib;
}
