// Writing the rebuilt "art.rcf" in one pass.
//
// The archive is rebuilt into "art.rcf.new" beside it, front to back, as
// planned first (RebuiltLayout): the header, the new directory at byte 60,
// the old bytes behind it up to the first data offset, one block per
// workspace name in listing order (a workspace file, or an entry the archive
// still stores, see StoredEntries), the old tail where the new data ends
// earlier. Only the complete, flushed file replaces "art.rcf"; on any
// failure it is deleted and the archive stays byte for byte as it was.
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

// One name of the workspace listing: a workspace file, or an entry that the
// archive stores (then `stored` is set).
struct ListedName {
    CString name;
    const StoredEntry* stored;
};

namespace {

// Workspace files are only read here, shared with other readers (the run
// hashes the new archive from its pieces meanwhile).
constexpr unsigned kReadShared = CFile::modeRead | CFile::shareDenyWrite;
constexpr std::uint64_t kNoBlock = ~std::uint64_t{0};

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
    const std::uint64_t directoryEnd = kDirectoryOffset + records.size() * kRecordSize;
    const std::uint64_t oldLength = archive.GetLength();

    // Every block's place, and so the new directory, before anything is
    // written: the file is then written front to back.
    const std::vector<ListedName> listed = ListWorkspace(WorkspaceFolder(), stored);
    std::vector<std::uint64_t> lengths;
    if (!PlanBlocks(listed, records, firstDataOffset, lengths)) return false;
    m_layout.Clear();
    m_layout.directory.assign(reinterpret_cast<const std::uint8_t*>(records.data()),
                              reinterpret_cast<const std::uint8_t*>(records.data()) + records.size() * kRecordSize);
    m_layout.Add(LayoutPiece::From::original, 0, kDirectoryOffset);
    m_layout.Add(LayoutPiece::From::directory, 0, m_layout.directory.size());
    m_layout.Add(LayoutPiece::From::original, directoryEnd, firstDataOffset - directoryEnd);
    std::uint64_t dataEnd = firstDataOffset;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (lengths[i] == kNoBlock) continue;
        const ListedName& item = listed[i];
        if (item.stored)
            m_layout.Add(LayoutPiece::From::original, item.stored->offset, lengths[i]);
        else
            m_layout.Add(LayoutPiece::From::file, 0, lengths[i], WorkspaceFile(item.name));
        m_layout.Add(LayoutPiece::From::zeros, 0, BlockLength(lengths[i]) - lengths[i]);
        dataEnd += BlockLength(lengths[i]);
    }
    if (dataEnd < oldLength) m_layout.Add(LayoutPiece::From::original, dataEnd, oldLength - dataEnd);
    if (m_onLayoutPlanned) m_onLayoutPlanned(m_layout);

    NewFile rebuilt(archivePath + L".new");
    if (!rebuilt.Create(CFile::shareDenyWrite)) return false;
    rebuilt.file().FlushWhileWriting();  // it is flushed before it is renamed
    // Declared after `rebuilt`: on any way out, the readers OnRebuiltWritten
    // started are done before the file is deleted.
    struct Readers {
        const std::function<void()>& done;
        bool started = false;
        void Done() {
            if (started && done) done();
            started = false;
        }
        ~Readers() { Done(); }
    } readers{m_rebuiltReadersDone};
    ArchiveOutput out(rebuilt.file(), m_rebuiltBytes);
    if (!out.Copy(archive, 0, kDirectoryOffset)) return false;
    out.Write(m_layout.directory.data(), m_layout.directory.size());
    if (!out.Copy(archive, directoryEnd, firstDataOffset - directoryEnd)) return false;
    BlockWriter writer(out, firstDataOffset);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        Advance(1);
        if (lengths[i] == kNoBlock) continue;  // no record has this id: the directory has no room for it
        const ListedName& item = listed[i];
        CFile file;
        if (!item.stored && !file.Open(WorkspaceFile(item.name), kReadShared)) return false;
        if (!writer.Append(item.stored ? archive : file, item.stored ? item.stored->offset : 0, lengths[i])) return false;
    }
    writer.Finish();
    if (writer.Position() != dataEnd) return false;  // a workspace file changed under the run
    if (dataEnd < oldLength && !out.Copy(archive, dataEnd, oldLength - dataEnd)) return false;

    if (m_onRebuiltWritten) {
        readers.started = true;
        m_onRebuiltWritten(rebuilt.path());
    }
    rebuilt.file().Flush();
    readers.Done();
    rebuilt.file().Close();
    archive.Close();
    CFile::Replace(rebuilt.path(), m_deliverAs.IsEmpty() ? archivePath : gameFolder + L"\\" + m_deliverAs);
    rebuilt.Keep();
    return true;
}

// Gives each listed name that a record takes its block: `lengths[i]` its
// stored bytes (kNoBlock when no record has its id), the record's offset and
// size its block's. A record that gets no block of its own shares the block
// of the record its id is indexed under; without one it would point into
// rewritten data. False when that cannot be, when the archive would pass
// 4 GiB (offsets and sizes are 32-bit), or a workspace file cannot be read.
bool GameFileOperation::PlanBlocks(const std::vector<ListedName>& listed, std::vector<FileHeader>& records,
                                   std::uint64_t firstDataOffset, std::vector<std::uint64_t>& lengths) const {
    const RecordTable table(records);
    std::vector<bool> placed(records.size(), false);
    std::uint64_t position = firstDataOffset;
    lengths.assign(listed.size(), kNoBlock);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const ListedName& item = listed[i];
        const std::ptrdiff_t at = table.Find(ParseEntryId(item.name));
        if (at < 0) continue;
        std::uint64_t length = 0;
        if (item.stored) {
            length = item.stored->size;
        } else {
            CFile file;
            if (!file.Open(WorkspaceFile(item.name), kReadShared)) return false;
            length = file.GetLength();
        }
        if (position + BlockLength(length) > 0xFFFFFFFFu) return false;
        FileHeader& record = records[static_cast<std::size_t>(at)];
        record.offset = static_cast<std::uint32_t>(position);
        record.size = static_cast<std::uint32_t>(length);
        placed[static_cast<std::size_t>(at)] = true;
        lengths[i] = length;
        position += BlockLength(length);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (placed[i]) continue;
        const std::ptrdiff_t owner = table.Find(records[i].id);
        if (owner < 0 || !placed[static_cast<std::size_t>(owner)]) return false;
        records[i].offset = records[static_cast<std::size_t>(owner)].offset;
        records[i].size = records[static_cast<std::size_t>(owner)].size;
    }
    return true;
}

}  // namespace PackFileOperation
