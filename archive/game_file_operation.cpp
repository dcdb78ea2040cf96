// The engine object, its index, the workspace and the auxiliary archive step.
#include "archive/game_file_operation.h"

#include "archive/directory.h"
#include "archive/file_copy.h"
#include "archive/workspace.h"
#include "framework/cfile.h"
#include "framework/fs.h"

#include <algorithm>
#include <new>

namespace PackFileOperation {

const wchar_t* const GameFileOperation::kWorkspace = L"temp";

GameFileOperation::GameFileOperation(const PatchLibraries& libraries, ProgressCounters& counters)
    : m_libraries(libraries), m_total(counters.nTotal), m_current(counters.pCurrent.load()) {
    // Without a cell from the caller, progress goes to a member of this object, so m_current is
    // never null.
    if (!m_current) m_current = &m_unusedCell;
    m_index.InitHashTable(17);
}

GameFileOperation::~GameFileOperation() {
    RemoveWorkspace(m_workspace);
    m_index.RemoveAll();
}

StepResult GameFileOperation::OpenArchive(const CString& path, CFile& archive, std::vector<FileHeader>& records) {
    StepResult result;
    // Only read: others may read it too (the run hashes it meanwhile), none may write.
    if (!archive.Open(path, CFile::modeRead | CFile::shareDenyWrite, &result.error)) {
        result.outcome = Outcome::notOpened;
        return result;
    }
    // The two kinds of failure stay apart: an archive that cannot be opened carries its cause in
    // result.error, one with a bad directory only an outcome.
    result.outcome = FromDirectoryStatus(ReadDirectory(archive, records));
    return result;
}

// Reads the directory into records and indexes it by id. If the archive cannot be read, both the
// old records and the old index stay. If memory runs out while indexing, the index is left empty,
// but records keeps its old content.
int GameFileOperation::ReadFileHeaders(std::vector<FileHeader>& records, const CString& archivePath) {
    CFile archive;
    std::vector<FileHeader> read;
    if (!OpenArchive(archivePath, archive, read).Done()) return 0;
    archive.Close();

    // The index points into the storage that `records` takes over below.
    m_index.RemoveAll();
    try {
        for (FileHeader& r : read) {
            unsigned long key = r.id;
            FileHeader* p = &r;
            m_index.SetAt(key, p);  // a later record of the same id replaces an earlier one
        }
    } catch (const std::bad_alloc&) {
        m_index.RemoveAll();
        return 0;
    }
    // Swapping vectors keeps their elements where they are, so the indexed pointers now point into
    // the caller's records. They hold only until that vector is reallocated or destroyed.
    records.swap(read);
    return 1;
}

GameFileOperation::FileHeader* GameFileOperation::Lookup(std::uint32_t id) const {
    FileHeader* found = nullptr;
    return m_index.Lookup(static_cast<unsigned long>(id), found) ? found : nullptr;
}

int GameFileOperation::ProbeArchive(const CString& gameFolder, const CString& archiveName) {
    // Stored before the archive is opened, so the total is set even when the probe returns 0.
    m_total.store(CountFiles(CString(L"patch\\") + archiveName), std::memory_order_relaxed);
    CFile archive;
    // Opened for writing and exclusively, though only the count is read: an archive that is
    // write-protected or in use elsewhere fails here.
    if (!archive.Open(gameFolder + L"\\" + archiveName + L".rcf", CFile::modeReadWrite | CFile::shareExclusive)) return 0;
    const std::uint32_t count = ReadEntryCount(archive);
    archive.Close();
    return count != 0 ? 1 : 0;
}

// Deletes the files directly in the folder, then the folder itself if it is empty. A folder that
// cannot be listed counts as removed; false means that at least one file could not be deleted.
bool GameFileOperation::RemoveWorkspace(const CString& folder) {
    std::vector<FolderItem> items;
    if (!ListFolder(folder, items)) return true;
    bool all = true;
    for (const FolderItem& item : items) {
        if (item.isFolder || item.name == Workspace::kMarker) continue;
        // The deletion stands before all, so one failure does not stop the remaining files from
        // being deleted.
        all = DeleteFolderItem(folder, item.name) && all;
    }
    RemoveFolder(folder);  // stays when a subfolder, the marker or an undeletable file is left
    return all;
}

std::uint32_t GameFileOperation::CountFiles(const CString& folder) {
    std::vector<FolderItem> items;
    if (!ListFolder(folder, items)) return 0;
    std::uint32_t n = 0;
    for (const FolderItem& item : items)
        if (!item.isFolder) ++n;
    return n;
}

namespace {

CString FinalComponent(const CString& path) {
    const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    // Without a separator both searches give -1, and Mid(0) returns the whole path.
    return path.Mid(slash + 1);
}

CString AtMost255(const CString& s) { return s.GetLength() > 255 ? s.Left(255) : s; }

}  // namespace

// Only the last dot of the last component counts: "v1.2\a.tar.gz" gives "a.tar", and "v1.2\readme"
// gives "readme".
CString GameFileOperation::GetFileBaseName(const CString& path) {
    const CString name = FinalComponent(path);
    const int dot = name.ReverseFind(L'.');
    return AtMost255(dot < 0 ? name : name.Left(dot));
}

CString GameFileOperation::GetFileExtension(const CString& path) {
    const CString name = FinalComponent(path);
    const int dot = name.ReverseFind(L'.');
    return AtMost255(dot < 0 ? CString() : name.Mid(dot + 1));
}

// Reads the leading hex digits of a name and ignores the rest: "0x1F.bin" and "1f" both give 31. A
// name that starts with no hex digit gives 0, the same as a real id 0.
std::uint32_t GameFileOperation::ParseEntryId(const CString& name) {
    const std::wstring& s = name.str();
    auto digit = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        return -1;
    };
    std::size_t i = 0;
    // The prefix is skipped only if a hex digit follows it; "0xg" is read as the digit 0 and ends
    // at the x.
    if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X') && digit(s[2]) >= 0) i = 2;
    std::uint64_t value = 0;
    for (; i < s.size() && digit(s[i]) >= 0; ++i) {
        value = value * 16 + static_cast<std::uint64_t>(digit(s[i]));
        // Too large a value is held at 0xFFFFFFFF instead of wrapping onto some other entry's id;
        // stopping here also keeps the 64-bit value from overflowing on long names.
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace PackFileOperation
