#include "archive/stored_entries.h"

#include <algorithm>

#include "archive/game_file_operation.h"
#include "framework/fs.h"

namespace PackFileOperation {

RecordTable::RecordTable(const std::vector<FileHeader>& records) {
    m_rows.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) m_rows.push_back({records[i].id, i});
    SortKeepingLast(m_rows);
}

void StoredEntries::Seal() { SortKeepingLast(m_entries); }

const StoredEntry* StoredEntries::Find(const CString& name) const {
    // Only a name that reads as the entry's id can be the entry's name.
    const StoredEntry* entry = FindId(m_entries, GameFileOperation::ParseEntryId(name));
    return entry && SameFileName(name, entry->Name()) ? entry : nullptr;
}

}  // namespace PackFileOperation
