/*
 * Creates, publishes and discards the folder a distribution is built in. The constructor settles
 * the paths, refuses an occupied OUT and lays down the root, its marker and the work folder in
 * that order; Publish renames the root to OUT. Until that rename succeeds m_published stays false,
 * and the destructor deletes the whole root.
 */
#include "make-patch/staging.h"

#include <filesystem>
#include <system_error>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "make-patch/encoder.h"
#include "make-patch/failure.h"

namespace mp {

namespace sfs = std::filesystem;

const wchar_t* const Staging::kWorkName = L".make-patch-work";
const wchar_t* const Staging::kMarkerName = L".make-patch-staging";

namespace {

sfs::path Native(const CString& path) { return sfs::path(SystemPath(path)); }

void ThrowFileError(const CString& path, const std::error_code& ec) {
    throw CFileException(ec == std::errc::no_space_on_device ? CFileException::diskFull
                         : ec == std::errc::permission_denied ? CFileException::accessDenied
                                                              : CFileException::genericException,
                         ec.value(), path);
}

}  // namespace

// The error code overload keeps a failed removal from throwing, which matters because the
// destructor calls this.
void RemoveFolderTree(const CString& path) {
    std::error_code ec;
    sfs::remove_all(Native(path), ec);
}

// A folder that cannot be examined counts as not empty, so the constructor refuses it.
bool FolderIsEmpty(const CString& path) {
    std::error_code ec;
    return sfs::is_empty(Native(path), ec) && !ec;
}

Staging::Staging(const CString& out) {
    m_out = AbsolutePath(out);
    // A trailing separator would make the staging folder a child of OUT.
    while (m_out.GetLength() > 1 && (m_out.str().back() == L'\\' || m_out.str().back() == L'/'))
        m_out = m_out.Left(m_out.GetLength() - 1);
    if (FileExists(m_out) || (FolderExists(m_out) && !FolderIsEmpty(m_out)))
        Fail(kExitRefused, CString::Formatted(text::kOutNotEmpty, out));
    m_root = m_out + L".partial";
    if (FolderExists(m_root) || FileExists(m_root)) {
        if (!FileExists(m_root + L"\\" + kMarkerName)) Fail(kExitRefused, CString::Formatted(text::kStagingForeign, m_root));
        RemoveFolderTree(m_root);
    }
    std::error_code ec;
    sfs::create_directories(Native(m_root), ec);
    if (ec) ThrowFileError(m_root, ec);
    // The marker is written before the work folder, so a run interrupted from here on leaves a
    // root that the next run may replace.
    CFile marker;
    CFileException why(CFileException::none, 0, m_root + L"\\" + kMarkerName);
    if (!marker.Open(m_root + L"\\" + kMarkerName, CFile::modeCreate | CFile::modeWrite, &why)) throw why;
    marker.Close();
    sfs::create_directories(Native(Work()), ec);
    if (ec) ThrowFileError(Work(), ec);
}

Staging::~Staging() {
    if (!m_published) RemoveFolderTree(m_root);
}

void Staging::Publish() {
    RemoveFolderTree(Work());
    // An empty OUT is allowed but has to go first, because a rename onto an existing folder fails
    // on Windows.
    if (FolderExists(m_out) && !RemoveFolder(m_out)) Fail(kExitRefused, CString::Formatted(text::kOutNotEmpty, m_out));
    std::error_code ec;
    sfs::rename(Native(m_root), Native(m_out), ec);
    if (ec) ThrowFileError(m_out, ec);
    m_published = true;
    // The marker goes last: until the rename has happened, a leftover root needs it to be
    // recognised.
    DeleteFileQuietly(m_out + L"\\" + kMarkerName);
}

}  // namespace mp
