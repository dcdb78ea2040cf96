#pragma once
// What a rebuilt archive kept of the original: ranges whose bytes the new
// archive holds unchanged, each with where it stands in both. The run
// records them while it rebuilds (the art writer's blocks taken straight
// from the old archive, a delta patch's copies from its source) and makes
// from them the restore patch, which copies these bytes back out of the new
// archive and carries only the rest of the original.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace PackFileOperation {

struct KeptRange {
    std::uint64_t original;  // offset in the original
    std::uint64_t rebuilt;   // offset of the same bytes in the rebuilt archive
    std::uint64_t size;
    std::uint64_t OriginalEnd() const { return original + size; }
};

class KeptRanges {
public:
    // A range that continues the last one in both files extends it.
    void Add(std::uint64_t original, std::uint64_t rebuilt, std::uint64_t size) {
        if (size == 0) return;
        if (!m_ranges.empty()) {
            KeptRange& last = m_ranges.back();
            if (last.original + last.size == original && last.rebuilt + last.size == rebuilt) {
                last.size += size;
                return;
            }
        }
        m_ranges.push_back({original, rebuilt, size});
    }
    void Clear() { m_ranges.clear(); }
    bool Empty() const { return m_ranges.empty(); }

    // In the order of the original's offsets (ranges may overlap there: the
    // same original bytes kept in two places).
    std::vector<KeptRange> ByOriginalOffset() const {
        std::vector<KeptRange> sorted = m_ranges;
        std::sort(sorted.begin(), sorted.end(), [](const KeptRange& a, const KeptRange& b) {
            return a.original != b.original ? a.original < b.original : a.size > b.size;
        });
        return sorted;
    }
    const std::vector<KeptRange>& InOrderAdded() const { return m_ranges; }

private:
    std::vector<KeptRange> m_ranges;
};

}  // namespace PackFileOperation
