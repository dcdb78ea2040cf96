// Writing the workspace back into "art.rcf".
//
// The archive is rebuilt into "art.rcf.new" beside it: the bytes before the
// first data offset as they were, one block per workspace file in listing
// order, the old tail where the new data ends earlier, then the directory at
// byte 60. Only the complete file replaces "art.rcf"; on any failure it is
// deleted and the archive stays byte for byte as it was.
#include <algorithm>

#include "archive/directory.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "archive/workspace.h"
#include "framework/fs.h"

namespace PackFileOperation {

int GameFileOperation::AssembleArchive(std::uint32_t entryCount, const CString& gameFolder) {
    if (entryCount == 0) return 1;  // no record can take a block: nothing to rebuild

    const CString archivePath = gameFolder + L"\\art.rcf";
    std::vector<FileHeader> records;
    if (!ReadFileHeaders(records, archivePath) || records.size() != entryCount) return 0;

    std::uint64_t firstDataOffset = records.front().offset;
    for (const FileHeader& r : records) firstDataOffset = std::min<std::uint64_t>(firstDataOffset, r.offset);

    CFile archive;
    if (!archive.Open(archivePath, CFile::modeReadWrite | CFile::shareExclusive)) return 0;
    NewFile rebuilt(archivePath + L".new");
    if (!rebuilt.Create()) return 0;
    if (!CopyRange(archive, 0, firstDataOffset, rebuilt.file())) return 0;

    std::vector<bool> placed(records.size(), false);
    std::uint64_t dataEnd = firstDataOffset;
    if (!WriteBlocks(rebuilt.file(), dataEnd, records, placed)) return 0;

    // A record that got no block of its own shares the block of the record
    // its id is indexed under; without one it would point into rewritten data.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (placed[i]) continue;
        const FileHeader* owner = Lookup(records[i].id);
        if (!owner || !placed[static_cast<std::size_t>(owner - records.data())]) return 0;
        records[i].offset = owner->offset;
        records[i].size = owner->size;
    }

    const std::uint64_t oldLength = archive.GetLength();
    if (dataEnd < oldLength && !CopyRange(archive, dataEnd, oldLength - dataEnd, rebuilt.file())) return 0;

    rebuilt.file().Seek(kDirectoryOffset, CFile::begin);
    rebuilt.file().Write(records.data(), static_cast<std::uint32_t>(records.size() * kRecordSize));
    rebuilt.file().Flush();
    rebuilt.file().Close();
    archive.Close();
    CFile::Replace(rebuilt.path(), m_deliverAs.IsEmpty() ? archivePath : gameFolder + L"\\" + m_deliverAs);
    rebuilt.Keep();
    return 1;
}

bool GameFileOperation::WriteBlocks(CFile& rebuilt, std::uint64_t& position, std::vector<FileHeader>& records,
                                    std::vector<bool>& placed) {
    std::vector<FolderItem> items;
    ListFolder(m_workspace, items);
    for (const FolderItem& item : items) {
        if (item.isFolder || item.name == Workspace::kMarker) continue;
        FileHeader* record = Lookup(ParseEntryId(item.name));
        if (!record) {  // no record has this id: the directory has no room for it
            Advance(1);
            continue;
        }
        CFile entry;
        if (!entry.Open(m_workspace + L"\\" + item.name, CFile::modeReadWrite | CFile::shareExclusive)) return false;
        const std::uint64_t length = entry.GetLength();
        const std::uint64_t block = BlockLength(length);
        if (position + block > 0xFFFFFFFFu) return false;  // offsets and sizes are 32-bit
        if (!CopyFileWithFill(entry, length, static_cast<std::uint32_t>(block - length), rebuilt)) return false;
        entry.Close();

        record->offset = static_cast<std::uint32_t>(position);
        record->size = static_cast<std::uint32_t>(length);
        placed[static_cast<std::size_t>(record - records.data())] = true;
        Advance(1);
        position += block;
    }
    return true;
}

}  // namespace PackFileOperation
