#pragma once
// The entries of "art.rcf" that the art phase leaves to the archive itself.
//
// The rebuilt archive holds one block per workspace name: "%08X" of every
// id, the later record of an id winning, and the names of what the patch set
// adds. Only what the patch set touches is written to the workspace; every
// other entry stays a name here, with the range its stored bytes take in
// the archive, until the one pass that writes the new archive copies it
// from there. A name here and a workspace file that the file system takes
// for the same name are one workspace file: the file's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/file_header.h"
#include "framework/cstring.h"

namespace PackFileOperation {

// Sorts rows by their `id` and keeps, of rows with equal ids, the one that
// came last: a later directory record of an id replaces an earlier one.
template <typename Row>
void SortKeepingLast(std::vector<Row>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (kept > 0 && rows[kept - 1].id == rows[i].id)
            rows[kept - 1] = rows[i];
        else
            rows[kept++] = rows[i];
    }
    rows.resize(kept);
}

// The row of `id` in rows sorted by SortKeepingLast, or null.
template <typename Row>
const Row* FindId(const std::vector<Row>& rows, std::uint32_t id) {
    const auto it = std::lower_bound(rows.begin(), rows.end(), id, [](const Row& r, std::uint32_t v) { return r.id < v; });
    return it != rows.end() && it->id == id ? &*it : nullptr;
}

// Which record takes the block of an id: the last record of the id in
// directory order, as the index has it (GameFileOperation::Lookup), in a
// table sorted by id, so that an archive of many entries costs a binary
// search per block rather than a walk along one of the index's 17 chains.
class RecordTable {
public:
    explicit RecordTable(const std::vector<FileHeader>& records);
    // The position of the id's record in the directory, or -1.
    std::ptrdiff_t Find(std::uint32_t id) const {
        const Row* row = FindId(m_rows, id);
        return row ? static_cast<std::ptrdiff_t>(row->index) : -1;
    }

private:
    struct Row {
        std::uint32_t id;
        std::size_t index;
    };
    std::vector<Row> m_rows;
};

struct StoredEntry {
    std::uint32_t id;
    std::uint32_t offset;
    std::uint32_t size;
    CString Name() const { return CString::Formatted(L"%08X", id); }
};

class StoredEntries {
public:
    // Entries are added in directory order; a later record of an id replaces
    // an earlier one once Seal() has run.
    void Reserve(std::size_t n) { m_entries.reserve(n); }
    void Add(const FileHeader& r) { m_entries.push_back({r.id, r.offset, r.size}); }
    void Seal();

    // The entry whose name the file system takes `name` for, or null.
    const StoredEntry* Find(const CString& name) const;

    // The entries in the order the workspace lists their names: fixed-width
    // upper-case hexadecimal names sort as their ids do.
    const std::vector<StoredEntry>& InListingOrder() const { return m_entries; }

private:
    std::vector<StoredEntry> m_entries;  // ascending ids once sealed
};

}  // namespace PackFileOperation
