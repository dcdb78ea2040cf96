// Writing the rebuilt "art.rcf" in one pass.
//
// The archive is rebuilt into "art.rcf.new" beside it: the bytes before the
// first data offset as they were, one block per workspace name in listing
// order (a workspace file, or an entry the archive still stores, see
// StoredEntries), the old tail where the new data ends earlier, then the
// directory at byte 60. Only the complete, flushed file replaces "art.rcf";
// on any failure it is deleted and the archive stays byte for byte as it was.
#include <algorithm>

#include "archive/block_writer.h"
#include "archive/directory.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "archive/stored_entries.h"
#include "archive/workspace.h"
#include "framework/folder_order.h"
#include "framework/fs.h"

namespace PackFileOperation {

namespace {

constexpr unsigned kOpenExisting = CFile::modeReadWrite | CFile::shareExclusive;

// One name of the workspace listing: a workspace file, or an entry that the
// archive stores (then `stored` is set).
struct ListedName {
    CString name;
    const StoredEntry* stored;
};

// The workspace's files and the stored entries, in the order one listing of
// a workspace holding all of them gives. A workspace file that the file
// system takes for a stored entry's name hides that entry.
std::vector<ListedName> ListWorkspace(const CString& folder, const StoredEntries& stored) {
    std::vector<FolderItem> items;
    ListFolder(folder, items);
    std::vector<ListedName> files;
    std::vector<std::uint32_t> hidden;
    for (FolderItem& item : items) {
        if (item.isFolder || item.name == Workspace::kMarker) continue;
        if (const StoredEntry* e = stored.Find(item.name)) hidden.push_back(e->id);
        files.push_back({std::move(item.name), nullptr});
    }
    std::sort(hidden.begin(), hidden.end());

    std::vector<ListedName> listed;
    listed.reserve(files.size() + stored.InListingOrder().size());
    auto file = files.begin();
    for (const StoredEntry& e : stored.InListingOrder()) {
        if (std::binary_search(hidden.begin(), hidden.end(), e.id)) continue;
        CString name = e.Name();
        for (; file != files.end() && FolderOrderLess(file->name, name); ++file) listed.push_back(std::move(*file));
        listed.push_back({std::move(name), &e});
    }
    for (; file != files.end(); ++file) listed.push_back(std::move(*file));
    return listed;
}

}  // namespace

int GameFileOperation::AssembleArchive(std::uint32_t entryCount, const CString& gameFolder) {
    if (entryCount == 0) return 1;  // no record can take a block: nothing to rebuild

    CFile archive;
    std::vector<FileHeader> records;
    if (!OpenArchive(gameFolder + L"\\art.rcf", archive, records).Done() || records.size() != entryCount) return 0;
    return WriteRebuiltArchive(archive, records, StoredEntries(), gameFolder) ? 1 : 0;
}

bool GameFileOperation::WriteRebuiltArchive(CFile& archive, std::vector<FileHeader>& records, const StoredEntries& stored,
                                            const CString& gameFolder) {
    const CString archivePath = gameFolder + L"\\art.rcf";
    std::uint64_t firstDataOffset = records.front().offset;
    for (const FileHeader& r : records) firstDataOffset = std::min<std::uint64_t>(firstDataOffset, r.offset);

    NewFile rebuilt(archivePath + L".new");
    if (!rebuilt.Create()) return false;
    if (!CopyRange(archive, 0, firstDataOffset, rebuilt.file())) return false;
    // What stays in place: the header and the gap behind the directory.
    m_kept.Clear();
    const std::uint64_t directoryEnd = kDirectoryOffset + records.size() * kRecordSize;
    m_kept.Add(0, 0, std::min<std::uint64_t>(kDirectoryOffset, firstDataOffset));
    if (directoryEnd < firstDataOffset) m_kept.Add(directoryEnd, directoryEnd, firstDataOffset - directoryEnd);

    const RecordTable table(records);
    std::vector<bool> placed(records.size(), false);
    BlockWriter writer(rebuilt.file(), firstDataOffset);
    if (!WriteBlocks(writer, archive, stored, table, records, placed)) return false;
    writer.Finish();
    const std::uint64_t dataEnd = writer.Position();

    // A record that got no block of its own shares the block of the record
    // its id is indexed under; without one it would point into rewritten data.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (placed[i]) continue;
        const std::ptrdiff_t owner = table.Find(records[i].id);
        if (owner < 0 || !placed[static_cast<std::size_t>(owner)]) return false;
        records[i].offset = records[static_cast<std::size_t>(owner)].offset;
        records[i].size = records[static_cast<std::size_t>(owner)].size;
    }

    const std::uint64_t oldLength = archive.GetLength();
    if (dataEnd < oldLength && !CopyRange(archive, dataEnd, oldLength - dataEnd, rebuilt.file())) return false;
    if (dataEnd < oldLength) m_kept.Add(dataEnd, dataEnd, oldLength - dataEnd);

    rebuilt.file().Seek(kDirectoryOffset, CFile::begin);
    rebuilt.file().Write(records.data(), static_cast<std::uint32_t>(records.size() * kRecordSize));
    rebuilt.file().Flush();
    rebuilt.file().Close();
    archive.Close();
    CFile::Replace(rebuilt.path(), m_deliverAs.IsEmpty() ? archivePath : gameFolder + L"\\" + m_deliverAs);
    rebuilt.Keep();
    return true;
}

bool GameFileOperation::WriteBlocks(BlockWriter& writer, CFile& archive, const StoredEntries& stored, const RecordTable& table,
                                    std::vector<FileHeader>& records, std::vector<bool>& placed) {
    for (const ListedName& item : ListWorkspace(WorkspaceFolder(), stored)) {
        const std::ptrdiff_t at = table.Find(ParseEntryId(item.name));
        if (at < 0) {  // no record has this id: the directory has no room for it
            Advance(1);
            continue;
        }
        FileHeader* record = &records[static_cast<std::size_t>(at)];
        CFile file;
        if (!item.stored && !file.Open(WorkspaceFile(item.name), kOpenExisting)) return false;
        CFile& source = item.stored ? archive : file;
        const std::uint64_t offset = item.stored ? item.stored->offset : 0;
        const std::uint64_t length = item.stored ? item.stored->size : file.GetLength();
        const std::uint64_t position = writer.Position();
        if (position + BlockLength(length) > 0xFFFFFFFFu) return false;  // offsets and sizes are 32-bit
        if (!writer.Append(source, offset, length)) return false;
        if (item.stored)
            m_kept.Add(offset, position, length);
        else
            file.Close();

        record->offset = static_cast<std::uint32_t>(position);
        record->size = static_cast<std::uint32_t>(length);
        placed[static_cast<std::size_t>(at)] = true;
        Advance(1);
    }
    return true;
}

}  // namespace PackFileOperation
