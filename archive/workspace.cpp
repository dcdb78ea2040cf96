#include "archive/workspace.h"

#include <vector>

#include "archive/game_file_operation.h"
#include "framework/fs.h"

namespace PackFileOperation {

const wchar_t* const Workspace::kMarker = L"setup-workspace.lock";

namespace {

// An interrupted run's workspace: the marker and regular files only.
bool LooksAbandoned(const std::vector<FolderItem>& items) {
    bool marked = false;
    for (const FolderItem& item : items) {
        if (item.isFolder) return false;
        if (item.name == Workspace::kMarker) marked = true;
    }
    return marked;
}

}  // namespace

bool Workspace::TryFolder(const CString& folder, bool made) {
    // Made new: a folder, a link or anything else found at the name is not ours.
    if (!made && !CreateFolder(folder)) return false;
    // Known by its handle from now on: a name swapped for a link meanwhile
    // is never followed.
    if (!m_anchor.Open(folder)) {
        RemoveFolder(folder);
        return false;
    }
    if (!m_marker.Open(folder + L"\\" + kMarker, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive)) {
        m_anchor.Close();
        RemoveFolder(folder);
        return false;
    }
    try {
        // The marker is durable before anything is written beside it, so a
        // power cut never leaves files of ours in a folder that looks foreign.
        m_marker.Flush();
        if (!FlushFolder(folder) || !FlushFolder(ParentFolder(folder)))
            throw CFileException(CFileException::genericException, 0, folder);
    } catch (const CFileException&) {
        // Nothing of ours stays behind (a full disk refuses even the marker).
        m_marker.Abort();
        DeleteFileQuietly(folder + L"\\" + kMarker);
        m_anchor.Close();
        RemoveFolder(folder);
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

// A workspace an interrupted run left (see above) is emptied and removed,
// by handle; anything else at the name is left as it is.
void RemoveIfAbandoned(const CString& folder) {
    FolderAnchor anchor;
    std::vector<FolderItem> items;
    if (!FolderExists(folder) || !anchor.Open(folder) || !ListFolder(folder, items)) return;
    if (items.empty()) {  // made by a run cut short before its marker; a removal loses nothing
        anchor.Close();
        RemoveFolder(folder);
        return;
    }
    if (!LooksAbandoned(items)) return;
    const CString marker = folder + L"\\" + Workspace::kMarker;
    CFile held;
    if (!held.Open(marker, CFile::modeReadWrite | CFile::shareExclusive)) return;  // a live run's
    GameFileOperation::RemoveWorkspace(folder);
    FlushFolder(folder);  // its files' deletions first: never files without the marker
#ifdef _WIN32
    held.Abort();
    DeleteFileQuietly(marker);
#else
    DeleteFileQuietly(marker);
    held.Abort();
#endif
    anchor.Close();
    RemoveFolder(folder);
}

}  // namespace

bool Workspace::Acquire(const CString& parent) {
    Release();
    {
        // The names beside the installer, each looked at from the folder
        // that holds them: a link at one of them is never followed.
        FolderAnchor beside(parent.IsEmpty() ? CString(L".") : parent);
        const CString prefix = parent.IsEmpty() ? CString() : parent + L"\\";
        for (int i = 1; i <= 9; ++i) RemoveIfAbandoned(Candidate(prefix, i));
        for (int i = 1; i <= 9; ++i)
            if (TryFolder(Candidate(prefix, i), false)) return true;
    }
    // A private folder: a unique name no other program uses, made fresh.
    CString folder;
    return MakePrivateFolder(folder) && TryFolder(folder, true);
}

void Workspace::Release() noexcept {
    if (m_path.IsEmpty()) return;
    // Emptied through its handle: what a link put in its place is never
    // reached; then the marker, then the folder's name (never followed).
    GameFileOperation::RemoveWorkspace(m_path);
    FlushFolder(m_path);
#ifdef _WIN32
    m_marker.Abort();
    DeleteFileQuietly(m_path + L"\\" + kMarker);
#else
    DeleteFileQuietly(m_path + L"\\" + kMarker);
    m_marker.Abort();
#endif
    m_anchor.Close();
    RemoveFolder(m_path);
    m_path = CString();
}

}  // namespace PackFileOperation
