#include "archive/stored_entries.h"

#include <algorithm>

#include "framework/fs.h"

namespace PackFileOperation {

void StoredEntries::Seal() {
    // A stable sort keeps equal ids in directory order; the last one stays.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const StoredEntry& a, const StoredEntry& b) { return a.id < b.id; });
    std::vector<StoredEntry> unique;
    unique.reserve(m_entries.size());
    for (const StoredEntry& e : m_entries) {
        if (!unique.empty() && unique.back().id == e.id)
            unique.back() = e;
        else
            unique.push_back(e);
    }
    m_entries.swap(unique);
}

const StoredEntry* StoredEntries::Find(const CString& name) const {
    // Only a name that reads as the entry's id can be the entry's name.
    const std::uint32_t id = GameFileOperation::ParseEntryId(name);
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                     [](const StoredEntry& e, std::uint32_t v) { return e.id < v; });
    if (it == m_entries.end() || it->id != id || !SameFileName(name, it->Name())) return nullptr;
    return &*it;
}

}  // namespace PackFileOperation
