#pragma once
// Folders and their listing, the folder lock, free space, read-only marks,
// the program's and the current folder, and the conversion of our backslash
// paths to the system's form. (Files are framework/cfile.h, dynamic
// libraries framework/library.h.) Paths below an anchor are resolved from
// its handle, never following a link (framework/folder.h).
#include <cstdint>
#include <string>
#include <vector>

#include "framework/cstring.h"

struct FolderItem {
    CString name;   // the name only, no folder
    bool isFolder;
};

// Lists the items of `folder` (without "." and ".."), in the one order of
// framework/folder_order.h (UTF-16 code units, ASCII letters upper-cased),
// so that the same inputs give the same order on every file system.
// Returns false when the folder cannot be listed (missing, not a folder).
bool ListFolder(const CString& folder, std::vector<FolderItem>& items);

bool CreateFolder(const CString& path);   // false when it could not be created (also when it exists)
bool RemoveFolder(const CString& path);   // removes an empty folder
bool FileExists(const CString& path);     // an existing item that is not a folder
bool FolderExists(const CString& path);
// Anything at the name: a file, a folder, a link (dangling or not, never
// followed), a special file; also true when it cannot be looked at.
bool ItemExists(const CString& path);
// Deletes a regular file without throwing; false when it could not be
// deleted, and for anything else at the name (a link, a folder, a special
// file), which stays.
bool DeleteFileQuietly(const CString& path);
// Deletes the file `name` of `folder` exactly as the listing gave it: on
// POSIX a name may hold a backslash, which a joined path would turn into a
// separator. False when it could not be deleted.
bool DeleteFolderItem(const CString& folder, const CString& name);

// Makes the names in `folder` durable: files created, renamed or deleted in
// it survive a power cut once this returns true (fsync of the folder on
// POSIX; on Windows the renames that matter are written through already,
// and this is a no-op).
bool FlushFolder(const CString& folder);
// The folder that holds `path` ("." for a bare name).
CString ParentFolder(const CString& path);

// The system's folder for temporary files, without a trailing separator.
CString GetTempFolder();
// Makes a new folder of a unique name in the system's temporary folder,
// private to the user (mkdtemp; on Windows a random name, CreateDirectory
// failing on one that exists), and gives its path.
bool MakePrivateFolder(CString& path);

// An exclusive lock on a folder, held until the object is destroyed or the
// process ends (the system drops it then, also after a crash or a kill).
// POSIX: flock on the folder itself, no file is made. Windows: the folder's
// lock file, opened without sharing and deleted when closed.
class CFolderLock {
public:
    CFolderLock() = default;
    ~CFolderLock() { Unlock(); }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    enum class Result { locked, heldByAnother, failed };
    // `osError` gets the system's error code when the result is `failed`.
    Result Lock(const CString& folder, long* osError = nullptr);
    void Unlock() noexcept;

    // Windows only: the lock file's name in the folder.
    static const wchar_t* const kLockFileName;

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// True when the file system takes two names in one folder for the same
// file: on Windows case and trailing dots and spaces do not count, on POSIX
// every byte does.
bool SameFileName(const CString& a, const CString& b);

// Bytes available to the user on the volume that holds `path`.
bool QueryFreeSpace(const CString& path, std::uint64_t& bytes);
// All free bytes on the volume that holds `path`, also those that quotas or
// reserved blocks keep from this user.
bool QueryTotalFreeSpace(const CString& path, std::uint64_t& bytes);
// Whether two existing paths lie on one volume (one file system). False
// when either cannot be looked at.
bool SameVolume(const CString& a, const CString& b);

// The running program's full path, and the folder that holds it (without a
// trailing separator).
CString GetProgramPath();
CString GetProgramFolder();

// The process's current folder (without a trailing separator, except for a
// root), and changing it; false when the folder cannot be entered.
CString GetCurrentFolder();
bool SetCurrentFolder(const CString& folder);

// The read-only mark of a file: FILE_ATTRIBUTE_READONLY on Windows, a file
// its owner may not write on POSIX. IsReadOnlyFile is false for a missing
// item and for a folder; ClearReadOnly is false when the mark stays. The
// mark is changed on the opened file, never through a link, and a file with
// more than one name (a hard link: the other name is not the run's) keeps
// it.
bool IsReadOnlyFile(const CString& path);
bool ClearReadOnly(const CString& path);

// False when the system refuses this process the creation of files in
// `folder` (access denied, read-only media); true when it may, and also
// when it cannot tell (a missing folder, another error): the operations
// that follow then report what went wrong. On Windows a file is created and
// removed at once; on POSIX nothing is created.
bool MayCreateFilesIn(const CString& folder);

// The size of the regular file `path`, read from its folder's entry: no
// link is followed, nothing is opened. False for a folder, a link, a device
// or a missing item.
bool QueryRegularFileSize(const CString& path, std::uint64_t& size);

// The whole content of the regular file `path` when it holds at most
// `limit` bytes. No link is followed, and a device or a pipe is refused
// before anything is read from it (a read could wait forever). False when
// the file is missing, not a regular file, larger, or cannot be read.
bool ReadSmallFile(const CString& path, std::size_t limit, std::string& bytes);

// What tells one existing folder from every other: its volume and its
// index there (device and inode on POSIX), whatever path reached it (a link,
// another drive letter). False when `path` is not a folder.
struct FolderIdentity {
    std::uint64_t volume = 0, index = 0;
    friend bool operator==(const FolderIdentity& a, const FolderIdentity& b) { return a.volume == b.volume && a.index == b.index; }
    friend bool operator<(const FolderIdentity& a, const FolderIdentity& b) {
        return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
    }
};
bool QueryFolderIdentity(const CString& path, FolderIdentity& identity);
// Whether two paths name one existing folder. False when either is not a folder.
bool SameFolder(const CString& a, const CString& b);

// The value of the environment variable `name`, empty when it is not set.
CString GetEnvironmentValue(const wchar_t* name);

// The path as the operating system wants it: on POSIX, '\' becomes '/'.
// (UTF-8 bytes on POSIX; unchanged on Windows.)
#ifdef _WIN32
inline const wchar_t* SystemPath(const CString& path) { return path.GetString(); }
#else
std::string SystemPath(const CString& path);
#endif
