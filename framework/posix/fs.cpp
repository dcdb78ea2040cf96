// POSIX back end of the folder functions.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "framework/fs.h"
#include "framework/folder_order.h"
#include "framework/posix/item.h"

// Implements the folder and file functions on POSIX calls: listing, creating and deleting,
// locking, free space, attributes and small reads. Functions that must respect an anchor resolve
// through posix_fs::Item or OpenedFolder and then act relative to the folder descriptor; the
// others hand the SystemPath text, with backslashes turned into slashes, straight to the system.
// Most failures come back as false or an empty string, with no exception thrown here.
std::string SystemPath(const CString& path) {
    std::string s = ToUtf8(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool ListFolder(const CString& folder, std::vector<FolderItem>& items) {
    items.clear();
    posix_fs::OpenedFolder opened;
    if (!opened.Resolve(folder)) return false;
    // The listing gets a descriptor of its own, closed with it.
    const int fd = ::openat(opened.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // Below an anchor a link is never a folder (it is not entered); below
    // none, it counts as what it points at.
    const int statFlags = opened.anchored() ? AT_SYMLINK_NOFOLLOW : 0;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = e->d_type == DT_DIR;
        // The type in the directory entry saves a stat for most items. A stat is needed when the
        // file system gives no type, or for a link outside an anchor; a link whose target is
        // missing fails it and is listed as a non-folder.
        if (e->d_type == DT_UNKNOWN || (e->d_type == DT_LNK && !opened.anchored())) {
            struct stat st;
            isFolder = ::fstatat(::dirfd(dir), name.c_str(), &st, statFlags) == 0 && S_ISDIR(st.st_mode);
        }
        items.push_back({FromUtf8(name), isFolder});
    }
    ::closedir(dir);
    // readdir promises no order, so the list is sorted before it is handed out.
    SortFolderItems(items);
    return true;
}

bool CreateFolder(const CString& path) {
    posix_fs::Item item;
    // Creates one level only: the parent must exist, and an item already at the name makes it
    // fail. The umask reduces the 0777.
    return item.Resolve(path) && ::mkdirat(item.dir(), item.name(), 0777) == 0;
}

bool RemoveFolder(const CString& path) {
    posix_fs::Item item;
    // AT_REMOVEDIR makes unlinkat act as rmdir, so a folder with content, a file or a link is
    // refused.
    return item.Resolve(path) && ::unlinkat(item.dir(), item.name(), AT_REMOVEDIR) == 0;
}

// Only a regular file is deleted: a link, a folder or a special file at the
// name is not the run's.
bool DeleteFileQuietly(const CString& path) {
    posix_fs::Item item;
    return item.Resolve(path) && posix_fs::IsRegularItem(item.dir(), item.name()) && ::unlinkat(item.dir(), item.name(), 0) == 0;
}

// Compares exactly, without folding case: "Setup.exe" and "setup.exe" are two files here.
bool SameFileName(const CString& a, const CString& b) { return a.str() == b.str(); }

bool DeleteFolderItem(const CString& folder, const CString& name) {
    posix_fs::OpenedFolder opened;
    if (!opened.Resolve(folder)) return false;
    // Not SystemPath: a backslash is a legal character in a POSIX name and must stay as it is.
    const std::string bare = ToUtf8(name);
    return posix_fs::IsRegularItem(opened.fd(), bare.c_str()) && ::unlinkat(opened.fd(), bare.c_str(), 0) == 0;
}

bool FlushFolder(const CString& folder) {
    posix_fs::OpenedFolder opened;
    if (!opened.Resolve(folder)) return false;
    // Some file systems cannot flush a folder (EINVAL): their names need none.
    return ::fsync(opened.fd()) == 0 || errno == EINVAL;
}

CString GetTempFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    CString path = FromUtf8(dir);
    while (path.GetLength() > 1 && path.str().back() == L'/') path = path.Left(path.GetLength() - 1);
    return path;
}

const wchar_t* const CFolderLock::kLockFileName = L"setup.lock";

// The lock is taken on the folder itself, so no lock file is created. Any lock this object holds
// is dropped first, even if the new one then fails. osError is set only for Result::failed, not
// when another holder has the lock.
CFolderLock::Result CFolderLock::Lock(const CString& folder, long* osError) {
    Unlock();
    const std::string dir = SystemPath(folder);
    // Without O_CLOEXEC a program started while the lock is held would inherit the descriptor and
    // keep the lock alive after Unlock.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (osError) *osError = errno;
        return Result::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Result::heldByAnother;
        if (osError) *osError = err;
        return Result::failed;
    }
    m_fd = fd;
    return Result::locked;
}

void CFolderLock::Unlock() noexcept {
    if (m_fd >= 0) ::close(m_fd);  // closing drops the lock
    m_fd = -1;
}

namespace {

// With `follow`, a link is still followed only outside an anchor; without it, never. On failure
// errno tells why, which ItemExists relies on.
bool StatItem(const CString& path, struct stat& st, bool follow) {
    posix_fs::Item item;
    return item.Resolve(path) && ::fstatat(item.dir(), item.name(), &st, follow ? item.StatFlags() : AT_SYMLINK_NOFOLLOW) == 0;
}

// A regular file `path`, opened without following a link below an anchor
// and without blocking; -1 for anything else.
int OpenRegular(const CString& path, int access) {
    posix_fs::Item item;
    if (!item.Resolve(path)) return -1;
    const int fd = ::openat(item.dir(), item.name(), access | O_NONBLOCK | O_CLOEXEC | item.NoFollow());
    struct stat st;
    // The check is made on the opened descriptor, so it holds for the very file the caller goes on
    // to use.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool FileExists(const CString& path) {
    struct stat st;
    // Anything that is not a folder counts, devices and pipes too.
    return StatItem(path, st, true) && !S_ISDIR(st.st_mode);
}

bool FolderExists(const CString& path) {
    struct stat st;
    return StatItem(path, st, true) && S_ISDIR(st.st_mode);
}

bool ItemExists(const CString& path) {
    struct stat st;
    // Only ENOENT proves absence. Another error, such as a folder that may not be searched, counts
    // as existing, and so does a dangling link.
    return StatItem(path, st, false) || errno != ENOENT;
}

bool QueryFreeSpace(const CString& path, std::uint64_t& bytes) {
    struct statvfs vfs;
    if (::statvfs(SystemPath(path).c_str(), &vfs) != 0) return false;
    // f_bavail leaves out the blocks reserved for privileged users. Both factors are widened
    // first: 2,000,000 blocks of 4096 bytes are 8,192,000,000, too many for 32 bits.
    bytes = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    return true;
}

bool QueryTotalFreeSpace(const CString& path, std::uint64_t& bytes) {
    struct statvfs vfs;
    if (::statvfs(SystemPath(path).c_str(), &vfs) != 0) return false;
    // f_bfree includes the reserved blocks, so this can exceed what QueryFreeSpace gives.
    bytes = static_cast<std::uint64_t>(vfs.f_bfree) * static_cast<std::uint64_t>(vfs.f_frsize);
    return true;
}

bool SameVolume(const CString& a, const CString& b) {
    struct stat sa, sb;
    // Both paths must exist; if either stat fails the answer is false.
    return ::stat(SystemPath(a).c_str(), &sa) == 0 && ::stat(SystemPath(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

CString GetProgramPath() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return CString();
    // readlink adds no terminating zero, so the string is built from the returned length.
    return FromUtf8(std::string(buf.data(), static_cast<std::size_t>(n)));
}

CString GetProgramFolder() {
    const std::string path = ToUtf8(GetProgramPath());
    std::size_t slash = path.rfind('/');
    // "/opt/app/setup" gives "/opt/app" and "/setup" gives "/". When the program path is unknown
    // there is no slash, and the result is ".".
    return FromUtf8(slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash));
}

CString GetCurrentFolder() {
    std::vector<char> buf(PATH_MAX + 1);
    if (!::getcwd(buf.data(), buf.size())) return CString(L".");
    return FromUtf8(buf.data());
}

bool SetCurrentFolder(const CString& folder) { return ::chdir(SystemPath(folder).c_str()) == 0; }

bool IsReadOnlyFile(const CString& path) {
    struct stat st;
    // Only the owner's write bit decides; a missing item or a folder is not read-only.
    return StatItem(path, st, true) && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

bool ClearReadOnly(const CString& path) {
    // Changed on the opened file, never through a link; a file with another
    // name elsewhere (a hard link) keeps its mark: it is not only ours.
    const int fd = OpenRegular(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    // A file already writable succeeds unchanged, whatever its link count. Otherwise the owner's
    // write bit is added and the other mode bits stay: 0444 becomes 0644.
    if (ok && !(st.st_mode & S_IWUSR)) ok = st.st_nlink == 1 && ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) == 0;
    ::close(fd);
    return ok;
}

bool MakePrivateFolder(CString& path) {
    std::string pattern = SystemPath(GetTempFolder()) + "/patch-setup-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place and creates the folder for its owner
    // alone. `path` is set only on success.
    if (!::mkdtemp(&pattern[0])) return false;
    path = FromUtf8(pattern);
    return true;
}

bool MayCreateFilesIn(const CString& folder) {
    if (::access(SystemPath(folder).c_str(), W_OK | X_OK) == 0) return true;
    // False only when the system refuses for lack of rights or a read-only file system; a folder
    // that does not exist yet (ENOENT) gives true.
    return errno != EACCES && errno != EPERM && errno != EROFS;
}

bool QueryRegularFileSize(const CString& path, std::uint64_t& size) {
    struct stat st;
    // lstat leaves only the last part unfollowed; links earlier in the path are still entered.
    if (::lstat(SystemPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool ReadSmallFile(const CString& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    // Non-blocking, so that opening a pipe does not wait for a writer.
    const int fd = ::open(SystemPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
    if (ok) {
        // Read to the end, never past the limit: a file may grow meanwhile.
        std::string data(limit + 1, '\0');
        std::size_t have = 0;
        while (have <= limit) {
            const ssize_t n = ::read(fd, &data[have], limit + 1 - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        // The extra byte in the buffer reveals a file that outgrew the limit: with a limit of 10,
        // reading an 11th byte ends the loop and fails here. `bytes` stays empty on every failure.
        ok = ok && have <= limit;
        if (ok) bytes.assign(data, 0, have);
    }
    ::close(fd);
    return ok;
}

CString GetEnvironmentValue(const wchar_t* name) {
    const char* value = std::getenv(ToUtf8(name).c_str());
    // An unset variable and one set to nothing look the same to the caller.
    return value ? FromUtf8(value) : CString();
}

bool QueryFolderIdentity(const CString& path, FolderIdentity& identity) {
    struct stat st;
    // stat follows links, so two paths that reach one folder by different links get the same
    // identity. The inode number is unique only within its device, hence the pair.
    if (::stat(SystemPath(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    identity.volume = static_cast<std::uint64_t>(st.st_dev);
    identity.index = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool SameFolder(const CString& a, const CString& b) {
    FolderIdentity ia, ib;
    return QueryFolderIdentity(a, ia) && QueryFolderIdentity(b, ib) && ia == ib;
}
