// A file layer under the program's own: loaded with LD_PRELOAD, it sits
// between the installer (its CFile and folder functions, and the decoder
// library's file I/O) and the C library, and sees every call that changes
// the disk below one folder, by path or relative to a folder's descriptor
// (openat, renameat, linkat, unlinkat, mkdirat).
//
//   POWERCUT_ROOT   the folder watched (absolute, no symbolic links)
//   POWERCUT_LOG    records every operation that changes the disk below the
//                   root, in order, one line each; POWERCUT_DATA receives the
//                   bytes of every write. Read by tests/scripts/power-cut-test.py.
//   POWERCUT_QUOTA  bytes that may be written below the root in all; a write
//                   past them fails with ENOSPC, as on a full disk.
//
// Log lines (paths relative to the root, bytes < 0x21, '%' and 0x7F escaped
// as %XX):
//   C path ino            a file created            W ino offset length at
//   T ino length          a truncation             S ino      a file flushed
//   R from to             a rename (replaces)      SD path    a folder flushed
//   L from to             a hard link              U path     an unlink
//   M path                a folder made            D path     a folder removed
// "at" is the offset of the written bytes in POWERCUT_DATA.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Tracked {
    unsigned long ino;
    std::string path;  // relative to the root
    bool folder;
};

struct State {
    bool ready = false;
    std::string root;  // with a trailing '/'
    int log = -1, data = -1;
    unsigned long long dataAt = 0;
    bool quota = false;
    unsigned long long quotaLeft = 0;
    std::map<int, Tracked> fds;
    std::recursive_mutex lock;
};

State& S() {
    static State* s = new State;  // never destroyed: calls may come during exit
    return *s;
}

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

#define REAL(name) static auto real_##name = Real<decltype(&::name)>(#name)

ssize_t RawWrite(int fd, const void* p, size_t n) {
    REAL(write);
    const char* c = static_cast<const char*>(p);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = real_write(fd, c + done, n - done);
        if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(done);
}

__attribute__((constructor)) void Init() {
    State& s = S();
    const char* root = std::getenv("POWERCUT_ROOT");
    if (!root || !*root) return;
    s.root = root;
    if (s.root.back() != '/') s.root += '/';
    REAL(open);
    if (const char* log = std::getenv("POWERCUT_LOG"))
        s.log = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (const char* data = std::getenv("POWERCUT_DATA"))
        s.data = real_open(data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (const char* quota = std::getenv("POWERCUT_QUOTA")) {
        s.quota = true;
        s.quotaLeft = std::strtoull(quota, nullptr, 10);
    }
    s.ready = true;
}

std::string Escape(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Log(const std::string& line) {
    if (S().log >= 0) RawWrite(S().log, (line + "\n").c_str(), line.size() + 1);
}

// Lexically normalised absolute path.
std::string Absolute(int dirfd, const char* path) {
    std::string base;
    if (path[0] != '/') {
        char buf[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!getcwd(buf, sizeof buf)) return std::string();
            base = buf;
        } else {
            const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
            const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
            if (n <= 0) return std::string();
            base.assign(buf, static_cast<size_t>(n));
        }
        base += '/';
    }
    const std::string whole = base + path;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= whole.size()) {
        const size_t j = whole.find('/', i);
        const std::string part = whole.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (j == std::string::npos) break;
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// The path relative to the root, or false when it lies outside.
bool Inside(int dirfd, const char* path, std::string& rel) {
    if (!S().ready || !path) return false;
    const std::string abs = Absolute(dirfd, path) + "/";
    if (abs.compare(0, S().root.size(), S().root) != 0) return false;
    rel = abs.substr(S().root.size());
    if (!rel.empty()) rel.pop_back();
    if (rel.empty()) rel = ".";
    return true;
}

bool Exists(const char* path, int dirfd) {
    struct stat st;
    return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int AfterOpen(int fd, int dirfd, const char* path, int flags, bool existed) {
    std::string rel;
    if (fd < 0 || !Inside(dirfd, path, rel)) return fd;
    struct stat st;
    if (fstat(fd, &st) != 0) return fd;
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    const bool folder = S_ISDIR(st.st_mode);
    S().fds[fd] = {static_cast<unsigned long>(st.st_ino), rel, folder};
    if (!folder && !existed) Log("C " + Escape(rel) + " " + std::to_string(st.st_ino));
    else if (!folder && (flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) Log("T " + std::to_string(st.st_ino) + " 0");
    return fd;
}

int OpenAt(int dirfd, const char* path, int flags, mode_t mode, const char* name) {
    using OpenAtFn = int (*)(int, const char*, int, ...);
    static auto real_openat = Real<OpenAtFn>(name);
    std::string rel;
    const bool watched = Inside(dirfd, path, rel);
    const bool existed = !watched || !(flags & O_CREAT) || Exists(path, dirfd);
    const int fd = real_openat(dirfd, path, flags, mode);
    return watched ? AfterOpen(fd, dirfd, path, flags, existed) : fd;
}

bool TrackedFile(int fd, Tracked& t) {
    if (!S().ready) return false;
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    auto it = S().fds.find(fd);
    if (it == S().fds.end() || it->second.folder) return false;
    t = it->second;
    return true;
}

// How much of a write of n bytes the quota lets through; 0 sets ENOSPC.
size_t Allow(size_t n) {
    if (!S().quota) return n;
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    if (S().quotaLeft == 0) return 0;
    const size_t allowed = n < S().quotaLeft ? n : static_cast<size_t>(S().quotaLeft);
    S().quotaLeft -= allowed;
    return allowed;
}

// The quota's share of a write to a tracked file: false (errno ENOSPC) when
// nothing may be written.
bool Quota(size_t& n) {
    const size_t allowed = Allow(n);
    if (allowed == 0 && n > 0) {
        errno = ENOSPC;
        return false;
    }
    n = allowed;
    return true;
}

void LogWrite(const Tracked& t, off_t offset, const void* data, size_t n) {
    if (S().log < 0 || n == 0) return;
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    Log("W " + std::to_string(t.ino) + " " + std::to_string(offset) + " " + std::to_string(n) + " " +
        std::to_string(S().dataAt));
    RawWrite(S().data, data, n);
    S().dataAt += n;
}

void LogPath(const char* op, int dirfd, const char* path) {
    std::string rel;
    if (Inside(dirfd, path, rel)) {
        std::lock_guard<std::recursive_mutex> hold(S().lock);
        Log(std::string(op) + " " + Escape(rel));
    }
}

void LogTwo(const char* op, int fromfd, const char* from, int tofd, const char* to) {
    std::string a, b;
    const bool ia = Inside(fromfd, from, a), ib = Inside(tofd, to, b);
    if (ia || ib) {
        std::lock_guard<std::recursive_mutex> hold(S().lock);
        Log(std::string(op) + " " + Escape(ia ? a : "/outside") + " " + Escape(ib ? b : "/outside"));
    }
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    return OpenAt(AT_FDCWD, path, flags, mode, "openat");
}
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    return OpenAt(dirfd, path, flags, mode, "openat");
}
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

int creat(const char* path, mode_t mode) { return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, "openat"); }

int close(int fd) {
    REAL(close);
    if (S().ready) {
        std::lock_guard<std::recursive_mutex> hold(S().lock);
        S().fds.erase(fd);
    }
    return real_close(fd);
}

ssize_t write(int fd, const void* buf, size_t n) {
    REAL(write);
    Tracked t;
    if (!TrackedFile(fd, t)) return real_write(fd, buf, n);
    if (!Quota(n)) return -1;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const ssize_t w = real_write(fd, buf, n);
    if (w > 0) LogWrite(t, at, buf, static_cast<size_t>(w));
    return w;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    REAL(pwrite);
    Tracked t;
    if (!TrackedFile(fd, t)) return real_pwrite(fd, buf, n, offset);
    if (!Quota(n)) return -1;
    const ssize_t w = real_pwrite(fd, buf, n, offset);
    if (w > 0) LogWrite(t, offset, buf, static_cast<size_t>(w));
    return w;
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) __attribute__((alias("pwrite")));

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t n, unsigned flags) {
    REAL(copy_file_range);
    Tracked t;
    if (!TrackedFile(out, t)) return real_copy_file_range(in, inOffset, out, outOffset, n, flags);
    if (!Quota(n)) return -1;
    const off_t at = outOffset ? *outOffset : lseek(out, 0, SEEK_CUR);
    const ssize_t w = real_copy_file_range(in, inOffset, out, outOffset, n, flags);
    if (w > 0 && S().log >= 0) {
        std::vector<char> copied(static_cast<size_t>(w));
        REAL(pread);
        if (real_pread(out, copied.data(), copied.size(), at) == w) LogWrite(t, at, copied.data(), copied.size());
    }
    return w;
}

int ftruncate(int fd, off_t length) {
    REAL(ftruncate);
    Tracked t;
    const int r = real_ftruncate(fd, length);
    if (r == 0 && TrackedFile(fd, t)) Log("T " + std::to_string(t.ino) + " " + std::to_string(length));
    return r;
}
int ftruncate64(int fd, off_t length) __attribute__((alias("ftruncate")));

int fsync(int fd) {
    REAL(fsync);
    const int r = real_fsync(fd);
    if (r == 0 && S().ready) {
        std::lock_guard<std::recursive_mutex> hold(S().lock);
        auto it = S().fds.find(fd);
        if (it != S().fds.end())
            Log(it->second.folder ? "SD " + Escape(it->second.path) : "S " + std::to_string(it->second.ino));
    }
    return r;
}
int fdatasync(int fd) { return fsync(fd); }

int rename(const char* from, const char* to) {
    REAL(rename);
    const int r = real_rename(from, to);
    if (r == 0) LogTwo("R", AT_FDCWD, from, AT_FDCWD, to);
    return r;
}
int renameat(int fromfd, const char* from, int tofd, const char* to) {
    REAL(renameat);
    const int r = real_renameat(fromfd, from, tofd, to);
    if (r == 0) LogTwo("R", fromfd, from, tofd, to);
    return r;
}
int link(const char* from, const char* to) {
    REAL(link);
    const int r = real_link(from, to);
    if (r == 0) LogTwo("L", AT_FDCWD, from, AT_FDCWD, to);
    return r;
}
int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
    REAL(linkat);
    const int r = real_linkat(fromfd, from, tofd, to, flags);
    if (r == 0) LogTwo("L", fromfd, from, tofd, to);
    return r;
}
int unlink(const char* path) {
    REAL(unlink);
    const int r = real_unlink(path);
    if (r == 0) LogPath("U", AT_FDCWD, path);
    return r;
}
int unlinkat(int dirfd, const char* path, int flags) {
    REAL(unlinkat);
    const int r = real_unlinkat(dirfd, path, flags);
    if (r == 0) LogPath((flags & AT_REMOVEDIR) ? "D" : "U", dirfd, path);
    return r;
}
int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    const int r = real_mkdir(path, mode);
    if (r == 0) LogPath("M", AT_FDCWD, path);
    return r;
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
    REAL(mkdirat);
    const int r = real_mkdirat(dirfd, path, mode);
    if (r == 0) LogPath("M", dirfd, path);
    return r;
}
int rmdir(const char* path) {
    REAL(rmdir);
    const int r = real_rmdir(path);
    if (r == 0) LogPath("D", AT_FDCWD, path);
    return r;
}

}  // extern "C"
