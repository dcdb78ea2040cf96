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

std::string SystemPath(const CString& path) {
    std::string s = ToUtf8(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool ListFolder(const CString& folder, std::vector<FolderItem>& items) {
    items.clear();
    const std::string sys = SystemPath(folder);
    DIR* dir = ::opendir(sys.empty() ? "." : sys.c_str());
    if (!dir) return false;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // The entry's type when the file system gives it; a link counts as
        // what it points at.
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            isFolder = ::stat((sys + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        items.push_back({FromUtf8(name), isFolder});
    }
    ::closedir(dir);
    SortFolderItems(items);
    return true;
}

bool CreateFolder(const CString& path) { return ::mkdir(SystemPath(path).c_str(), 0777) == 0; }
bool RemoveFolder(const CString& path) { return ::rmdir(SystemPath(path).c_str()) == 0; }

bool DeleteFileQuietly(const CString& path) { return ::unlink(SystemPath(path).c_str()) == 0; }

bool SameFileName(const CString& a, const CString& b) { return a.str() == b.str(); }

bool DeleteFolderItem(const CString& folder, const CString& name) {
    const std::string dir = SystemPath(folder);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::unlinkat(fd, ToUtf8(name).c_str(), 0) == 0;
    ::close(fd);
    return ok;
}

bool FlushFolder(const CString& folder) {
    const std::string dir = SystemPath(folder);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot flush a folder (EINVAL): their names need none.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

CString GetTempFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    CString path = FromUtf8(dir);
    while (path.GetLength() > 1 && path.str().back() == L'/') path = path.Left(path.GetLength() - 1);
    return path;
}

const wchar_t* const CFolderLock::kLockFileName = L"setup.lock";

CFolderLock::Result CFolderLock::Lock(const CString& folder, long* osError) {
    Unlock();
    const std::string dir = SystemPath(folder);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (osError) *osError = errno;
        return Result::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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

bool FileExists(const CString& path) {
    struct stat st;
    return ::stat(SystemPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const CString& path) {
    struct stat st;
    return ::stat(SystemPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool QueryFreeSpace(const CString& path, std::uint64_t& bytes) {
    struct statvfs vfs;
    if (::statvfs(SystemPath(path).c_str(), &vfs) != 0) return false;
    bytes = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    return true;
}

bool QueryTotalFreeSpace(const CString& path, std::uint64_t& bytes) {
    struct statvfs vfs;
    if (::statvfs(SystemPath(path).c_str(), &vfs) != 0) return false;
    bytes = static_cast<std::uint64_t>(vfs.f_bfree) * static_cast<std::uint64_t>(vfs.f_frsize);
    return true;
}

bool SameVolume(const CString& a, const CString& b) {
    struct stat sa, sb;
    return ::stat(SystemPath(a).c_str(), &sa) == 0 && ::stat(SystemPath(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

CString GetProgramPath() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return CString();
    return FromUtf8(std::string(buf.data(), static_cast<std::size_t>(n)));
}

CString GetProgramFolder() {
    const std::string path = ToUtf8(GetProgramPath());
    std::size_t slash = path.rfind('/');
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
    return ::stat(SystemPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR);
}

bool ClearReadOnly(const CString& path) {
    const std::string sys = SystemPath(path);
    struct stat st;
    if (::stat(sys.c_str(), &st) != 0) return false;
    if (st.st_mode & S_IWUSR) return true;
    return ::chmod(sys.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool MayCreateFilesIn(const CString& folder) {
    if (::access(SystemPath(folder).c_str(), W_OK | X_OK) == 0) return true;
    return errno != EACCES && errno != EPERM && errno != EROFS;
}
