#include "xdelta/file_io.h"

#include <windows.h>


namespace xdelta {
namespace {

// The caller's narrow path is in the ANSI code page (GBK on a Chinese
// system); the wide functions take any path the code page can express.
bool WidePath(const char* path, std::wstring* wide) {
    if (!path) return false;
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) return false;
    wide->assign(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, &(*wide)[0], n) != n) return false;
    wide->resize(static_cast<std::size_t>(n - 1));
    return true;
}

// Readers share with other readers only: nobody can change the source or
// the patch while we read them.
HANDLE OpenForReading(const char* path, DWORD flags) {
    std::wstring wide;
    if (!WidePath(path, &wide)) return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    // Only a file on a disk: never a pipe or a device, which could block.
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool FileSize(HANDLE file, std::uint64_t* size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(file, &li) || li.QuadPart < 0) return false;
    *size = static_cast<std::uint64_t>(li.QuadPart);
    return true;
}

void CloseQuietly(void*& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

// CreateFileW reports failure with INVALID_HANDLE_VALUE; we keep null.
void* Keep(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : h; }

}  // namespace

// ---- FilePatch -------------------------------------------------------------

FilePatch::~FilePatch() { CloseQuietly(m_file); }

Result FilePatch::Open(const char* path) {
    m_file = Keep(OpenForReading(path, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!m_file || !FileSize(m_file, &m_size)) return XDELTA_PATCH_IO;
    return XDELTA_OK;
}

Result FilePatch::Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) {
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD n = 0;
    if (!ReadFile(m_file, buffer, want, &n, nullptr)) return XDELTA_PATCH_IO;
    *got = n;
    return XDELTA_OK;
}

Result FilePatch::Skip(std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(INT64_MAX)) return XDELTA_CORRUPT;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(m_file, distance, nullptr, FILE_CURRENT)) return XDELTA_PATCH_IO;
    return XDELTA_OK;
}

// ---- FileSource ------------------------------------------------------------

FileSource::~FileSource() { CloseQuietly(m_file); }

Result FileSource::Open(const char* path) {
    m_file = Keep(OpenForReading(path, FILE_FLAG_RANDOM_ACCESS));
    if (!m_file || !FileSize(m_file, &m_size)) return XDELTA_SOURCE_IO;
    return XDELTA_OK;
}

Result FileSource::ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // A synchronous handle reads at the OVERLAPPED offset.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!ReadFile(m_file, data, chunk, &n, &at) || n == 0) return XDELTA_SOURCE_IO;
        data += n;
        offset += n;
        size -= n;
    }
    return XDELTA_OK;
}

// ---- FileTarget ------------------------------------------------------------

FileTarget::~FileTarget() { Discard(); }

Result FileTarget::Create(const char* path, const FileSource*, const FilePatch&) {
    XD_TRY(m_buffer.Reserve(kTargetBufferSize));
    if (!WidePath(path, &m_path)) return XDELTA_TARGET_IO;
    // Made new: whatever has the name already (the source, the patch, a
    // file of someone else's, a link or a junction, dangling or not) is
    // never written through, cut or removed.
    m_file = Keep(CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!m_file) return XDELTA_TARGET_IO;
    m_removeOnFailure = true;
    return XDELTA_OK;
}

Result FileTarget::WriteThrough(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!WriteFile(m_file, data, chunk, &n, nullptr) || n == 0) return XDELTA_TARGET_IO;
        data += n;
        size -= n;
    }
    return XDELTA_OK;
}

Result FileTarget::Commit() {
    XD_TRY(Flush());
    void* file = m_file;
    m_file = nullptr;
    if (!CloseHandle(file)) return XDELTA_TARGET_IO;
    m_removeOnFailure = false;
    return XDELTA_OK;
}

void FileTarget::Discard() {
    CloseQuietly(m_file);
    if (m_removeOnFailure) DeleteFileW(m_path.c_str());
    m_removeOnFailure = false;
}

}  // namespace xdelta
