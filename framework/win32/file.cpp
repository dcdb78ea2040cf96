// Win32 back end of CFile.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "framework/cfile.h"
#include "framework/win32/item.h"

namespace {

// Several codes share one cause, so the exception also carries the system's own code for callers
// that need the difference.
CFileException::Cause CauseOf(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return CFileException::badPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return CFileException::accessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return CFileException::sharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return CFileException::diskFull;
    case ERROR_HANDLE_EOF: return CFileException::endOfFile;
    case ERROR_TOO_MANY_OPEN_FILES: return CFileException::tooManyOpenFiles;
    // A name already taken, as CREATE_NEW reports it, counts as accessDenied; the system code
    // tells it from a real denial.
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return CFileException::accessDenied;
    default: return CFileException::genericException;
    }
}

[[noreturn]] void Throw(DWORD err, const CString& path) {
    throw CFileException(CauseOf(err), static_cast<long>(err), path);
}

HANDLE H(void* h) { return static_cast<HANDLE>(h); }

// The file of `path` as CFile opens it: relative to its folder, never
// following a link or a junction.
HANDLE OpenItem(const CString& path, DWORD access, DWORD share, DWORD disposition) {
    return win32_fs::OpenItem(path, access, share, disposition);
}
using win32_fs::RefusedKind;

}  // namespace

CFile::CFile() = default;

CFile::~CFile() {
    // A destructor must not throw, so an error on closing is lost here; Close reports it.
    if (IsOpen()) ::CloseHandle(H(m_handle));
}

bool CFile::IsOpen() const { return H(m_handle) != INVALID_HANDLE_VALUE; }

// Has to follow the failed call directly, since any system call in between may overwrite the last
// error.
void CFile::ThrowLast() const { Throw(::GetLastError(), m_path); }

// Reports failure by its return value and, when `error` is given, through it. A file already open
// is closed first, so after a failure the object is closed and m_path holds the new path.
bool CFile::Open(const CString& path, unsigned flags, CFileException* error) {
    if (IsOpen()) {
        ::CloseHandle(H(m_handle));
        m_handle = INVALID_HANDLE_VALUE;
    }
    m_path = path;
    // The low two bits select the access; a value other than modeRead or modeWrite there opens for
    // both.
    DWORD access = (flags & 3) == modeRead ? GENERIC_READ : (flags & 3) == modeWrite ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
    // shareExclusive wins when both share flags are set. FILE_SHARE_DELETE is never granted, so
    // others cannot delete or rename the file while it is open here.
    DWORD share = (flags & shareExclusive) ? 0 : (flags & shareDenyWrite) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Made new: whatever has the name (a link or a junction too) stays.
    DWORD disposition = (flags & modeCreate) ? CREATE_NEW : OPEN_EXISTING;
    HANDLE h = OpenItem(path, access, share, disposition);
    // `err` is read by the caller before this runs, because CloseHandle may change the last error.
    auto fail = [&](DWORD err) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        if (error) *error = CFileException(CauseOf(err), static_cast<long>(err), path);
        return false;
    };
    if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    // Only a regular file: no folder, device, pipe, link or junction.
    const DWORD refused = RefusedKind(h);
    if (refused != 0) return fail(refused);
    // Stored only after the check, so a refused item never becomes this object's file.
    m_handle = h;
    return true;
}

// Keeps reading until `count` bytes are there or the file ends; a smaller return value therefore
// means the end of the file, not an error.
std::uint32_t CFile::Read(void* buffer, std::uint32_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        // A single call moves at most 2^30 bytes: a request for 3 GiB takes at least three rounds.
        DWORD chunk = std::min<DWORD>(count - done, 1u << 30), n = 0;
        if (!::ReadFile(H(m_handle), p + done, chunk, &n, nullptr)) ThrowLast();
        if (n == 0) break;
        done += n;
    }
    return done;
}

void CFile::Write(const void* buffer, std::uint32_t count) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        DWORD chunk = std::min<DWORD>(count - done, 1u << 30), n = 0;
        if (!::WriteFile(H(m_handle), p + done, chunk, &n, nullptr)) ThrowLast();
        // A write that succeeds with 0 bytes would repeat this loop forever, so it is reported as
        // a full disk.
        if (n == 0) Throw(ERROR_DISK_FULL, m_path);
        done += n;
    }
}

std::uint64_t CFile::CopyTo(CFile& to, std::uint64_t count) { return CopyThroughBuffer(to, count); }

// Returns the new position from the start of the file: -16 from the end of a 100-byte file gives
// 84.
std::uint64_t CFile::Seek(std::int64_t offset, SeekPosition from) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    const DWORD method = from == begin ? FILE_BEGIN : from == current ? FILE_CURRENT : FILE_END;
    if (!::SetFilePointerEx(H(m_handle), distance, &position, method)) ThrowLast();
    return static_cast<std::uint64_t>(position.QuadPart);
}

std::uint64_t CFile::GetLength() const {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(H(m_handle), &size)) ThrowLast();
    return static_cast<std::uint64_t>(size.QuadPart);
}

void CFile::Flush() {
    if (!::FlushFileBuffers(H(m_handle))) ThrowLast();
}

void CFile::Close() {
    if (!IsOpen()) return;
    HANDLE h = H(m_handle);
    // Cleared before the handle is closed: if the next line throws, the object already counts as
    // closed and the destructor does not close the handle again.
    m_handle = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(h)) Throw(::GetLastError(), m_path);
}

void CFile::ForgetCachedData() noexcept {}

void CFile::FlushWhileWriting() noexcept {}

// Unlike Close it ignores an error and cannot throw, so it can be called while another exception
// is being handled.
void CFile::Abort() noexcept {
    if (IsOpen()) ::CloseHandle(H(m_handle));
    m_handle = INVALID_HANDLE_VALUE;
}

void CFile::Remove(const CString& path) {
    win32_fs::Item item;
    // Delete runs only if Resolve succeeded, so the last error belongs to the step that failed.
    if (!item.Resolve(path) || !item.Delete()) Throw(::GetLastError(), path);
}

namespace {

// Renames the regular file `from` by its handle, never following a link,
// and flushes the handle once it is renamed, as MOVEFILE_WRITE_THROUGH does:
// the new name is on the disk when this returns. The error names `from` (or
// `to` when it is the target that refuses).
void RenameByHandle(const CString& from, const CString& to, bool replace) {
    win32_fs::Item source, target;
    if (!source.Resolve(from)) Throw(::GetLastError(), from);
    if (!target.Resolve(to)) Throw(::GetLastError(), to);
    // DELETE is the right that renaming by handle needs, GENERIC_WRITE the one FlushFileBuffers
    // needs.
    HANDLE h = source.Open(DELETE | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                           FILE_NON_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE) Throw(::GetLastError(), from);
    const DWORD refused = win32_fs::RefusedKind(h);
    if (refused != 0) {
        ::CloseHandle(h);
        Throw(refused, from);
    }
    DWORD err = win32_fs::RenameRelative(h, target.dir(), target.name(), replace);
    const bool renamed = err == 0;
    // The flush error is taken before the handle is closed, which could overwrite it.
    if (renamed && !::FlushFileBuffers(h)) err = ::GetLastError();
    ::CloseHandle(h);
    // Once renamed, the file exists only under `to`, so a failed flush names that. A failed
    // replacement names `to` as well, a failed plain rename `from`.
    if (err != 0) Throw(err, renamed || replace ? to : from);
}

}  // namespace

void CFile::Rename(const CString& from, const CString& to) { RenameByHandle(from, to, false); }

void CFile::Replace(const CString& from, const CString& to) { RenameByHandle(from, to, true); }

FileStamp CFile::GetStamp() const {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    // Two queries are needed: the change time is only in FILE_BASIC_INFO, the volume, index and
    // link count only in the other structure.
    if (!::GetFileInformationByHandle(H(m_handle), &info) ||
        !::GetFileInformationByHandleEx(H(m_handle), FileBasicInfo, &basic, sizeof basic))
        ThrowLast();
    FileStamp stamp;
    stamp.volume = info.dwVolumeSerialNumber;
    // The halves are joined in 64 bits; the cast comes before the shift because shifting a 32-bit
    // value by 32 is undefined. High 1 and low 5 give 4294967301.
    stamp.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    stamp.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    // The change time also moves when only attributes change, which the last write time would not
    // show.
    stamp.changed = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
    stamp.links = info.nNumberOfLinks;
    return stamp;
}

std::uint32_t CFile::GetLinkCount() const {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(H(m_handle), &info)) ThrowLast();
    return info.nNumberOfLinks;
}
