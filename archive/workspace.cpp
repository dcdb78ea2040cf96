#include "archive/workspace.h"

#include <vector>

#include "archive/game_file_operation.h"
#include "framework/fs.h"
#include "framework/thread.h"

namespace PackFileOperation {

const wchar_t* const Workspace::kMarker = L"setup-workspace.lock";

namespace {

bool HoldsTheMarker(const std::vector<FolderItem>& items) {
    for (const FolderItem& item : items)
        if (!item.isFolder && item.name == Workspace::kMarker) return true;
    return false;
}

}  // namespace

bool Workspace::TryFolder(const CString& folder) {
    const bool made = CreateFolder(folder);  // an existing folder is judged below
    std::vector<FolderItem> items;
    if (!FolderExists(folder) || !ListFolder(folder, items)) return false;
    // Empty, or marked by a run: ours to take. Anything else is not ours.
    if (!HoldsTheMarker(items) && !items.empty()) return false;
    // Held open by a live run: not ours. Opened without sharing (POSIX: the
    // lock is taken before the file is truncated).
    if (!m_marker.Open(folder + L"\\" + kMarker, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive))
        return false;
    try {
        // Left by an interrupted run: every file in it is that run's.
        if (!ListFolder(folder, items)) throw CFileException(CFileException::badPath, 0, folder);
        for (const FolderItem& item : items)
            if (!item.isFolder && item.name != kMarker && !DeleteFolderItem(folder, item.name))
                throw CFileException(CFileException::accessDenied, 0, folder + L"\\" + item.name);
        // The marker is durable before anything is written beside it, so a
        // power cut never leaves files of ours in a folder that looks foreign.
        m_marker.Flush();
        if (!FlushFolder(folder) || !FlushFolder(ParentFolder(folder)))
            throw CFileException(CFileException::genericException, 0, folder);
    } catch (const CFileException&) {
        // Nothing of ours stays behind (a full disk refuses even the marker).
        m_marker.Abort();
        if (ListFolder(folder, items) && items.size() == 1) DeleteFileQuietly(folder + L"\\" + kMarker);
        if (made) RemoveFolder(folder);
        return false;
    }
    m_path = folder;
    return true;
}

namespace {

CString Candidate(const CString& prefix, int i) {
    return prefix + (i == 1 ? CString(GameFileOperation::kWorkspace)
                            : CString::Formatted(L"%s%d", GameFileOperation::kWorkspace, i));
}

// A workspace an interrupted run left (its marker, held by nobody) is
// emptied and removed.
void RemoveIfAbandoned(const CString& folder) {
    const CString marker = folder + L"\\" + Workspace::kMarker;
    CFile held;
    if (!FileExists(marker) || !held.Open(marker, CFile::modeReadWrite | CFile::shareExclusive)) return;
    GameFileOperation::RemoveWorkspace(folder);
    FlushFolder(folder);  // its files' deletions first: never files without the marker
#ifdef _WIN32
    held.Abort();
    DeleteFileQuietly(marker);
#else
    DeleteFileQuietly(marker);
    held.Abort();
#endif
    RemoveFolder(folder);
}

}  // namespace

bool Workspace::Acquire(const CString& parent) {
    Release();
    const CString prefix = parent.IsEmpty() ? CString() : parent + L"\\";
    for (int i = 1; i <= 9; ++i) RemoveIfAbandoned(Candidate(prefix, i));
    for (int i = 1; i <= 9; ++i)
        if (TryFolder(Candidate(prefix, i))) return true;
    // A private folder: a name no other program uses, made fresh.
    const CString temp = GetTempFolder();
    const unsigned salt = GetMilliseconds();
    for (unsigned i = 0; i < 100; ++i) {
        const CString folder = temp + CString::Formatted(L"\\patch-setup-%08X-%u", salt, i);
        if (FolderExists(folder)) continue;
        if (TryFolder(folder)) return true;
    }
    return false;
}

void Workspace::Release() noexcept {
    if (m_path.IsEmpty()) return;
    m_marker.Abort();
    RemoveIfAbandoned(m_path);  // abandoned now: by this run
    m_path = CString();
}

}  // namespace PackFileOperation
