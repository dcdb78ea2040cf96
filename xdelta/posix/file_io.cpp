#include "xdelta/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xdelta {
namespace {

int OpenForReading(const char* path) {
    if (!path) return -1;
    int fd;
    do fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Size of a regular file; false for anything else.
bool RegularFileSize(int fd, std::uint64_t* size) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool SameFile(int a, int b) {
    struct stat sa, sb;
    return a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void CloseQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// ---- FilePatch -------------------------------------------------------------

FilePatch::~FilePatch() { CloseQuietly(m_fd); }

Result FilePatch::Open(const char* path) {
    m_fd = OpenForReading(path);
    if (m_fd < 0 || !RegularFileSize(m_fd, &m_size)) return XDELTA_PATCH_IO;
    return XDELTA_OK;
}

Result FilePatch::Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) {
    ssize_t n;
    do n = ::read(m_fd, buffer, size);
    while (n < 0 && errno == EINTR);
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

Result FileTarget::Create(const char* path, const FileSource* source, const FilePatch& patch) {
    if (!path) return XDELTA_TARGET_IO;
    XD_TRY(m_buffer.Reserve(kTargetBufferSize));
    m_path = path;
    // Opened without O_TRUNC: a path that names an input must not be cut
    // short before it is recognised.
    do m_fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) return XDELTA_TARGET_IO;
    if ((source && SameFile(m_fd, source->m_fd)) || SameFile(m_fd, patch.m_fd)) {
        CloseQuietly(m_fd);
        return XDELTA_TARGET_IO;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0) return XDELTA_TARGET_IO;
    // Only a regular file is truncated, and removed on failure (never a
    // device such as /dev/null). A new file is not truncated at all: on ext4
    // a truncation to 0 makes close() start writing the file out at once.
    if (S_ISREG(st.st_mode)) {
        m_removeOnFailure = true;
        if (st.st_size > 0 && ::ftruncate(m_fd, 0) != 0) return XDELTA_TARGET_IO;
    }
    return XDELTA_OK;
}

Result FileTarget::WriteThrough(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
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
