/*
 * Takes the sizes of the archives in a game folder and later compares the files on disk with them.
 * Start must come first, since it sets the folder and the list the other two methods work on;
 * Hashed adds digests to that list, and Changed walks it and stops at the first difference.
 */
#include "install/archive_watch.h"

#include "archive/archive_names.h"
#include "framework/cfile.h"

namespace {

// The file's length; nothing when it is not there. `held`: another program
// holds it so that it cannot be opened, which is no change.
std::optional<std::uint64_t> SizeOf(const CString& path, bool* held = nullptr) {
    CFile file;
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeRead, &why)) {
        if (held) *held = why.m_cause == CFileException::sharingViolation || why.m_cause == CFileException::accessDenied;
        return std::nullopt;
    }
    try {
        return file.GetLength();
    } catch (const CFileException&) {
        return std::nullopt;
    }
}

}  // namespace

void ArchiveWatch::Start(const CString& gameFolder) {
    m_folder = gameFolder;
    m_archives.clear();
    for (const wchar_t* name : ArchiveNames) {
        const CString archive = CString(name) + L".rcf";
        const std::optional<std::uint64_t> size = SizeOf(m_folder + L"\\" + archive);
        if (size) m_archives.push_back({archive, *size, std::nullopt});
    }
}

void ArchiveWatch::Hashed(const CString& archive, const FileDigest& digest) {
    for (Watched& w : m_archives)
        if (w.name == archive && w.size == digest.size) w.digest = digest;
}

std::optional<CString> ArchiveWatch::Changed(bool rehash) const {
    for (const Watched& w : m_archives) {
        const CString path = m_folder + L"\\" + w.name;
        bool held = false;
        const std::optional<std::uint64_t> size = SizeOf(path, &held);
        // A file held at this moment cannot be compared, so it is passed over; its empty size
        // would otherwise read as a removed archive.
        if (held) continue;
        if (!size || *size != w.size) return path;
        FileDigest now;
        // The sizes are equal here, so only the content can differ; a file that cannot be digested
        // again counts as changed.
        if (rehash && w.digest && (!DigestFile(path, now) || now != *w.digest)) return path;
    }
    return std::nullopt;
}
