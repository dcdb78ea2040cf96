/*
 * Implements the patch, source and target on POSIX file descriptors. Patch and source share the
 * same opening steps and accept regular files only; the patch is read at the descriptor's own
 * position, the source at explicit offsets. The target is created new and counts as provisional
 * until Commit has flushed and closed it: Discard, which the destructor also runs, removes a file
 * that was not committed. Calls interrupted by a signal are repeated, except close, which is made
 * once.
 */
#include "xdelta/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xdelta {
namespace {

// Never blocking: a FIFO or a device is refused by RegularFileSize, not
// waited for.
int OpenForReading(const char* path) {
    if (!path) return -1;
    int fd;
    do fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return fd;
    const int status = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK was wanted for the open alone; clearing it gives later reads the ordinary
    // blocking behaviour.
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Size of a regular file; false for anything else.
bool RegularFileSize(int fd, std::uint64_t* size) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// Resets the caller's descriptor to -1, so a second call does nothing and cannot close a number
// the system has since given to another file.
void CloseQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// ---- FilePatch -------------------------------------------------------------

FilePatch::~FilePatch() { CloseQuietly(m_fd); }

Result FilePatch::Open(const char* path) {
    m_fd = OpenForReading(path);
    // When the size check fails the descriptor stays in `m_fd`, and the destructor closes it.
    if (m_fd < 0 || !RegularFileSize(m_fd, &m_size)) return XDELTA_PATCH_IO;
    return XDELTA_OK;
}

Result FilePatch::Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) {
    ssize_t n;
    do n = ::read(m_fd, buffer, size);
    while (n < 0 && errno == EINTR);
    // A count of 0 is the end of the file and is passed on as success; a count below `size` is
    // valid too.
    if (n < 0) return XDELTA_PATCH_IO;
    *got = static_cast<std::size_t>(n);
    return XDELTA_OK;
}

Result FilePatch::Skip(std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(INT64_MAX)) return XDELTA_CORRUPT;
    if (::lseek(m_fd, static_cast<off_t>(size), SEEK_CUR) < 0) return XDELTA_PATCH_IO;
    return XDELTA_OK;
}

// ---- FileSource ------------------------------------------------------------

FileSource::~FileSource() { CloseQuietly(m_fd); }

Result FileSource::Open(const char* path) {
    m_fd = OpenForReading(path);
    if (m_fd < 0 || !RegularFileSize(m_fd, &m_size)) return XDELTA_SOURCE_IO;
    return XDELTA_OK;
}

Result FileSource::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) return XDELTA_SOURCE_IO;
        // pread may return fewer bytes than asked, so the loop moves on by what arrived. It leaves
        // the descriptor's position alone.
        const ssize_t n = ::pread(m_fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return XDELTA_SOURCE_IO;  // an error, or the file has shrunk
        data += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return XDELTA_OK;
}

// ---- FileTarget ------------------------------------------------------------

FileTarget::~FileTarget() { Discard(); }

Result FileTarget::Create(const char* path, const FileSource*, const FilePatch&) {
    if (!path) return XDELTA_TARGET_IO;
    // Reserved before the file is created, so that running out of memory here leaves no file
    // behind.
    XD_TRY(m_buffer.Reserve(kTargetBufferSize));
    m_path = path;
    // Made new: whatever has the name already (the source, the patch, a
    // file of someone else's, a link, dangling or not) is never written
    // through, cut or removed.
    do m_fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) return XDELTA_TARGET_IO;
    // Set only once open has made the file; set earlier, a name already taken would lead Discard
    // to remove someone else's file.
    m_removeOnFailure = true;
    return XDELTA_OK;
}

Result FileTarget::WriteThrough(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // A write may take only part of the data; the rest is offered again from where it stopped.
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return XDELTA_TARGET_IO;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return XDELTA_OK;
}

Result FileTarget::Commit() {
    XD_TRY(Flush());
    const int fd = m_fd;
    // Cleared before the close, so that Discard cannot close the same number again. If the close
    // fails, `m_removeOnFailure` is still set and the file is removed later.
    m_fd = -1;
    if (::close(fd) != 0) return XDELTA_TARGET_IO;
    m_removeOnFailure = false;
    return XDELTA_OK;
}

void FileTarget::Discard() {
    CloseQuietly(m_fd);
    if (m_removeOnFailure) ::unlink(m_path.c_str());
    m_removeOnFailure = false;
}

}  // namespace xdelta
