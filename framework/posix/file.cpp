// POSIX back end of CFile.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <thread>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/posix/item.h"

namespace {

CFileException::Cause CauseOf(int err) {
    switch (err) {
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EISDIR: return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS: return CFileException::accessDenied;
    case EWOULDBLOCK: return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return CFileException::diskFull;
    case EMFILE:
    case ENFILE: return CFileException::tooManyOpenFiles;
    default: return CFileException::genericException;
    }
}

[[noreturn]] void Throw(int err, const CString& path) { throw CFileException(CauseOf(err), err, path); }

// Written data the disk is asked to start taking at a time.
constexpr std::uint64_t kWriteBehind = 16u << 20;
// Written data after which a flush beside the writes is started.
constexpr std::uint64_t kFlushAhead = 64u << 20;

}  // namespace

// One flush at a time beside the writer. The descriptor stays open until
// the thread is joined: every way to close it ends the flushes first.
struct CFile::FlushesAhead {
    explicit FlushesAhead(int file) : fd(file) {}
    ~FlushesAhead() { Join(); }
    void Join() noexcept {
        if (thread.joinable()) thread.join();
    }
    void Start() noexcept {
        Join();  // ended already: `running` was false
        unflushed = 0;
        running.store(true);
        try {
            thread = std::thread([this] {
                // The error a later fsync of this descriptor would no longer report.
                if (::fdatasync(fd) != 0 && errno != EINVAL) error.store(errno);
                running.store(false);
            });
        } catch (...) {  // no thread: the final flush does it all
            running.store(false);
        }
    }

    const int fd;
    std::uint64_t unflushed = 0;  // written since the last flush began
    std::atomic<bool> running{false};
    std::atomic<int> error{0};
    std::thread thread;
};

void CFile::FlushWhileWriting() noexcept {
#ifdef __linux__
    if (m_fd < 0 || m_ahead) return;
    m_ahead.reset(new (std::nothrow) FlushesAhead(m_fd));
#endif
}

void CFile::EndFlushesAhead() noexcept { m_ahead.reset(); }

// Starts the write-back of what was written (a hint: nothing is durable
// before Flush, and a failure shows there), and a flush beside the writes
// when asked for.
void CFile::Written(std::uint64_t bytes) noexcept {
    if (m_ahead) {
        m_ahead->unflushed += bytes;
        if (m_ahead->unflushed >= kFlushAhead && !m_ahead->running.load()) m_ahead->Start();
    }
    m_unsent += bytes;
    if (m_unsent < kWriteBehind) return;
    m_unsent = 0;
#ifdef __linux__
    ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

CFile::CFile() = default;

CFile::~CFile() {
    EndFlushesAhead();
    if (m_fd >= 0) ::close(m_fd);
}

bool CFile::IsOpen() const { return m_fd >= 0; }

void CFile::ThrowLast() const { Throw(errno, m_path); }

bool CFile::Open(const CString& path, unsigned flags, CFileException* error) {
    EndFlushesAhead();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_path = path;
    int fd = -1;
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        if (error) *error = CFileException(CauseOf(err), err, path);
        return false;
    };
    posix_fs::Item item;
    if (!item.Resolve(path)) return fail(errno);
    // Never blocking: a FIFO or a device at the name is refused below, not
    // waited for.
    int oflags = O_CLOEXEC | O_NONBLOCK | item.NoFollow();
    switch (flags & 3) {
    case modeRead: oflags |= O_RDONLY; break;
    case modeWrite: oflags |= O_WRONLY; break;
    default: oflags |= O_RDWR; break;
    }
    // Made new: whatever is at the name (a link, dangling or not, too) stays.
    if (flags & modeCreate) oflags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    do fd = ::openat(item.dir(), item.name(), oflags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return fail(errno);
    if (flags & (shareExclusive | shareDenyWrite)) {
        const int op = ((flags & shareExclusive) ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (::flock(fd, op) != 0) return fail(errno);
    }
    m_fd = fd;
    return true;
}

std::uint32_t CFile::GetLinkCount() const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) ThrowLast();
    return static_cast<std::uint32_t>(st.st_nlink);
}

FileStamp CFile::GetStamp() const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) ThrowLast();
    FileStamp stamp;
    stamp.volume = static_cast<std::uint64_t>(st.st_dev);
    stamp.index = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.changed = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
    stamp.links = static_cast<std::uint32_t>(st.st_nlink);
    return stamp;
}

std::uint32_t CFile::Read(void* buffer, std::uint32_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, 1u << 30);
        ssize_t n = ::read(m_fd, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLast();
        }
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, std::uint32_t count) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min<std::size_t>(count - done, 1u << 30);
        ssize_t n = ::write(m_fd, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLast();
        }
        if (n == 0) Throw(ENOSPC, m_path);
        done += static_cast<std::uint32_t>(n);
    }
    Written(count);
}

std::uint64_t CFile::CopyTo(CFile& to, std::uint64_t count) {
    std::uint64_t done = 0;
    while (done < count) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, 1u << 30));
        const ssize_t n = ::copy_file_range(m_fd, nullptr, to.m_fd, nullptr, chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // Any refusal goes the plain way, which tells which file refused.
        // So does a 0 before the count: some file systems report nothing to
        // copy where reading finds data, and at the end reading finds none.
        if (n <= 0) return done + CopyThroughBuffer(to, count - done);
        done += static_cast<std::uint64_t>(n);
        to.Written(static_cast<std::uint64_t>(n));
    }
    return done;
}

std::uint64_t CFile::Seek(std::int64_t offset, SeekPosition from) {
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0) ThrowLast();
    return static_cast<std::uint64_t>(pos);
}

std::uint64_t CFile::GetLength() const {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) ThrowLast();
    return static_cast<std::uint64_t>(st.st_size);
}

void CFile::Flush() {
    if (m_ahead) {
        m_ahead->Join();
        if (const int error = m_ahead->error.exchange(0)) Throw(error, m_path);
    }
    if (::fsync(m_fd) != 0 && errno != EINVAL) ThrowLast();
}

void CFile::Close() {
    EndFlushesAhead();
    if (m_fd < 0) return;
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) Throw(errno, m_path);
}

void CFile::ForgetCachedData() noexcept {
#ifdef __linux__
    if (m_fd >= 0) ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
#endif
}

void CFile::Abort() noexcept {
    EndFlushesAhead();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

namespace {

// The item of `path`, its folder open; throws when that cannot be reached.
void ResolveOrThrow(posix_fs::Item& item, const CString& path) {
    if (!item.Resolve(path)) Throw(errno, path);
}

// Only a regular file is deleted or renamed: a link, a folder or a special
// file at the name is not the run's.
void RequireRegular(const posix_fs::Item& item, const CString& path) {
    struct stat st;
    if (::fstatat(item.dir(), item.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) Throw(errno, path);
    if (!S_ISREG(st.st_mode)) Throw(S_ISDIR(st.st_mode) ? EISDIR : EPERM, path);
}

void FlushOrThrow(int dir, const CString& path) {
    if (::fsync(dir) != 0 && errno != EINVAL) Throw(errno, ParentFolder(path));
}

}  // namespace

void CFile::Remove(const CString& path) {
    posix_fs::Item item;
    ResolveOrThrow(item, path);
    RequireRegular(item, path);
    if (::unlinkat(item.dir(), item.name(), 0) != 0) Throw(errno, path);
}

void CFile::Rename(const CString& from, const CString& to) {
    posix_fs::Item source, target;
    ResolveOrThrow(source, from);
    ResolveOrThrow(target, to);
    RequireRegular(source, from);
    // MoveFile semantics: never replace an existing item.
    if (::linkat(source.dir(), source.name(), target.dir(), target.name(), 0) == 0) {
        if (::unlinkat(source.dir(), source.name(), 0) != 0) {
            const int err = errno;
            ::unlinkat(target.dir(), target.name(), 0);
            Throw(err, from);
        }
        FlushOrThrow(target.dir(), to);
        return;
    }
    const int err = errno;
    if (err == EEXIST) Throw(EEXIST, to);
    // File systems without hard links: check, then rename.
    struct stat st;
    if (::fstatat(target.dir(), target.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) Throw(EEXIST, to);
    if (::renameat(source.dir(), source.name(), target.dir(), target.name()) != 0) Throw(errno, from);
    FlushOrThrow(target.dir(), to);
}

void CFile::Replace(const CString& from, const CString& to) {
    posix_fs::Item source, target;
    ResolveOrThrow(source, from);
    ResolveOrThrow(target, to);
    RequireRegular(source, from);
    if (::renameat(source.dir(), source.name(), target.dir(), target.name()) != 0) Throw(errno, to);
    // The new name must be durable before anything that depends on it.
    FlushOrThrow(target.dir(), to);
}
