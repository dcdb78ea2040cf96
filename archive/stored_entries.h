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
#include <cstdint>
#include <vector>

#include "archive/game_file_operation.h"
#include "framework/cstring.h"

namespace PackFileOperation {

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
    void Add(const GameFileOperation::FileHeader& r) { m_entries.push_back({r.id, r.offset, r.size}); }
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
