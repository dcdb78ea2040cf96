/*
 * Decides whether the translated archive fits the original's directory, then finds the ids whose
 * bytes differ. CheckArtLayout has to run first: it loads both directories, refuses by Fail what
 * cannot be rebuilt, and lists the last record of each id sorted by data offset. ScanArtArchives
 * relies on that order and on the loaded records, since it walks the original once, picks up
 * records as their bytes go by and hands each difference to a callback.
 */
#include "make-patch/art_diff.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "make-patch/failure.h"
#include "make-patch/window_reader.h"

namespace mp {

using PackFileOperation::ArchiveReader;
using PackFileOperation::DirectoryStatus;

namespace {

// ReadDirectory loads the records as well as judging them, so CheckArtLayout takes Records() only
// after this has returned for both sides. Any other status ends in Fail, which does not return.
void RequireSound(ArchiveReader& archive, const wchar_t* side) {
    const wchar_t* cause = nullptr;
    switch (archive.ReadDirectory()) {
    case DirectoryStatus::ok: return;
    case DirectoryStatus::doesNotFit: cause = text::kDirectoryDoesNotFit; break;
    case DirectoryStatus::pointsOutside: cause = text::kDirectoryPointsOutside; break;
    case DirectoryStatus::outOfMemory: cause = text::kDirectoryTooLarge; break;
    }
    Fail(kExitRefused, CString::Formatted(text::kDirectoryDamaged, side, cause));
}

// Ids in `a` that `b` lacks, in `a`'s order, each once.
std::vector<std::uint32_t> Missing(const std::vector<ArchiveReader::FileHeader>& a,
                                   const std::vector<ArchiveReader::FileHeader>& b) {
    std::unordered_set<std::uint32_t> inB;
    for (const auto& r : b) inB.insert(r.id);
    std::vector<std::uint32_t> ids;
    std::unordered_set<std::uint32_t> seen;
    for (const auto& r : a)
        if (!inB.count(r.id) && seen.insert(r.id).second) ids.push_back(r.id);
    return ids;
}

[[noreturn]] void RefuseLayout(const std::vector<ArchiveReader::FileHeader>& original,
                               const std::vector<ArchiveReader::FileHeader>& translated) {
    const std::vector<std::uint32_t> added = Missing(translated, original);
    const std::vector<std::uint32_t> removed = Missing(original, translated);
    CString message;
    if (original.size() != translated.size())
        message = CString::Formatted(text::kCountDiffers, translated.size(), original.size());
    if (!added.empty()) message += CString::Formatted(text::kAddedIds, IdList(added));
    if (!removed.empty()) message += CString::Formatted(text::kRemovedIds, IdList(removed));
    if (added.empty() && removed.empty()) {
        // The same ids (and count) in another order: name the first places that differ.
        CString places;
        int shown = 0;
        for (std::size_t i = 0; i < original.size() && shown < 5; ++i) {
            if (original[i].id == translated[i].id) continue;
            if (shown++) places += L"，";
            places += CString::Formatted(L"第 %u 个：%08X / %08X", static_cast<unsigned>(i + 1), original[i].id,
                                         translated[i].id);
        }
        message += CString::Formatted(text::kOrderDiffers, places);
    } else if (original.size() == translated.size()) {
        // Equal counts have put no count line into the message, so the id lists get this
        // introduction instead.
        message = CString(text::kEntriesDiffer) + message;
    }
    Fail(kExitRefused, message);
}

// Unequal sizes settle the matter without a read, and two empty records are equal. The buffers
// belong to the caller so that repeated calls reuse them. A short read throws, so it is never
// taken for a difference.
bool SameBytes(ArchiveReader& a, const ArchiveReader::FileHeader& ra, ArchiveReader& b,
               const ArchiveReader::FileHeader& rb, std::vector<std::uint8_t>& bufferA, std::vector<std::uint8_t>& bufferB) {
    if (ra.size != rb.size) return false;
    constexpr std::uint32_t kChunk = 1u << 20;
    bufferA.resize(kChunk);
    bufferB.resize(kChunk);
    for (std::uint32_t done = 0; done < ra.size;) {
        const std::uint32_t n = std::min(kChunk, ra.size - done);
        // The sum is made in 64 bits: a large offset plus `done` must not wrap around.
        if (a.ReadAt(ra.offset + std::uint64_t{done}, bufferA.data(), n) != n ||
            b.ReadAt(rb.offset + std::uint64_t{done}, bufferB.data(), n) != n)
            throw CFileException(CFileException::endOfFile, 0, a.Path());
        if (std::memcmp(bufferA.data(), bufferB.data(), n) != 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

// The closing figure is the total, not the remainder: 12 ids with a limit of 10 print ten ids and
// then 12.
CString IdList(const std::vector<std::uint32_t>& ids, std::size_t limit) {
    CString list;
    for (std::size_t i = 0; i < ids.size() && i < limit; ++i) {
        if (i) list += L"、";
        list += CString::Formatted(L"%08X", ids[i]);
    }
    if (ids.size() > limit) list += CString::Formatted(L" 等共 %u 个", static_cast<unsigned>(ids.size()));
    return list;
}

ArtLayout CheckArtLayout(ArchiveReader& original, ArchiveReader& translated) {
    RequireSound(original, text::kOriginalSide);
    RequireSound(translated, text::kTranslatedSide);
    const auto& o = original.Records();
    const auto& t = translated.Records();
    // The counts are settled first, so that the loop can index both directories with `i`.
    if (o.size() != t.size()) RefuseLayout(o, t);
    for (std::size_t i = 0; i < o.size(); ++i)
        if (o[i].id != t[i].id) RefuseLayout(o, t);

    ArtLayout layout;
    layout.entries = o.size();
    std::uint8_t headerA[56] = {}, headerB[56] = {};
    // A difference in the first 56 bytes is only a warning, and a short read counts as one.
    // Archives without entries get no warning.
    if (original.ReadAt(0, headerA, 56) != 56 || translated.ReadAt(0, headerB, 56) != 56 ||
        std::memcmp(headerA, headerB, 56) != 0)
        if (!o.empty()) layout.warnings.push_back(text::kHeaderDiffers);

    // Every record of an id gets the same bytes: the translated ones must agree.
    std::unordered_map<std::uint32_t, std::size_t> last;
    // Later indexes overwrite earlier ones: ids 5, 7, 5 leave 5 at index 2 and 7 at index 1.
    // Records 1 and 2 are then the compared ones, and record 0 must match record 2 within the
    // translated archive.
    for (std::size_t i = 0; i < o.size(); ++i) last[o[i].id] = i;
    std::vector<std::uint8_t> a, b;
    std::vector<std::uint32_t> inconsistent;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const std::size_t lastOfId = last[o[i].id];
        if (i == lastOfId)
            layout.compared.push_back(i);
        else if (!SameBytes(translated, t[i], translated, t[lastOfId], a, b))
            inconsistent.push_back(o[i].id);
    }
    if (!inconsistent.empty()) {
        // An id with three or more records can be noted more than once, and std::unique drops only
        // neighbours, hence the sort.
        std::sort(inconsistent.begin(), inconsistent.end());
        inconsistent.erase(std::unique(inconsistent.begin(), inconsistent.end()), inconsistent.end());
        Fail(kExitRefused, CString::Formatted(text::kSharedIdDiffers, IdList(inconsistent)));
    }
    // The scan admits records with an index that only moves forward, so a record out of offset
    // order would be picked up after its bytes had gone by.
    std::stable_sort(layout.compared.begin(), layout.compared.end(),
                     [&](std::size_t x, std::size_t y) { return o[x].offset < o[y].offset; });
    return layout;
}

FileDigest ScanArtArchives(const ArchiveReader& original, const ArchiveReader& translated, const ArtLayout& layout,
                           const std::function<void(const ArtChange&)>& changed,
                           const std::function<void(std::uint64_t)>& progress) {
    const auto& o = original.Records();
    const auto& t = translated.Records();
    CFile file;
    CFileException why(CFileException::none, 0, original.Path());
    if (!file.Open(original.Path(), CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    WindowReader theirs(translated.Path());
    const std::uint64_t length = file.GetLength();

    // The original is read in chunks, front to back, and hashed; each
    // compared record is compared piece by piece as its bytes go by.
    constexpr std::uint32_t kChunk = 1u << 20;
    const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kChunk]);
    struct Open {
        std::size_t record;
        bool differs;
    };
    // Records whose data has begun but not yet ended. Once `differs` is set the comparing stops,
    // but the record stays here until its end, so it is reported once.
    std::vector<Open> open;
    std::size_t next = 0;  // in layout.compared
    // One index serves both archives, because CheckArtLayout found the same ids at the same
    // places.
    auto settle = [&](std::size_t i, bool differs) {
        if (differs) changed(ArtChange{o[i].id, i, i});
    };
    Sha256 sha;
    for (std::uint64_t at = 0; at < length;) {
        const std::uint32_t n = file.Read(chunk.get(), static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, length - at)));
        // The file ended before the length taken at the start; without the throw the loop would
        // never advance.
        if (n == 0) throw CFileException(CFileException::endOfFile, 0, original.Path());
        sha.Update(chunk.get(), n);
        const std::uint64_t end = at + n;
        for (; next < layout.compared.size() && o[layout.compared[next]].offset < end; ++next) {
            const std::size_t i = layout.compared[next];
            // Unequal or zero sizes are decided here without reading the translated entry: 0 and 0
            // is no change, 0 and 40 is one.
            if (o[i].size != t[i].size || o[i].size == 0)
                settle(i, o[i].size != t[i].size);
            else
                open.push_back({i, false});
        }
        for (std::size_t k = 0; k < open.size();) {
            Open& r = open[k];
            const ArchiveReader::FileHeader& mine = o[r.record];
            const std::uint64_t recordEnd = mine.offset + std::uint64_t{mine.size};
            // The part of the record inside this chunk. With full chunks of 1,048,576 bytes, a
            // record of 2,000 bytes at 1,048,000 gives 576 bytes in the first chunk, then 1,424 in
            // the second with `into` at 576.
            const std::uint64_t from = std::max(at, std::uint64_t{mine.offset}), to = std::min(end, recordEnd);
            if (!r.differs && from < to) {
                const std::uint64_t into = from - mine.offset;
                const auto count = static_cast<std::uint32_t>(to - from);
                const std::uint8_t* bytes = theirs.Get(t[r.record].offset + into, count, t[r.record].size - into);
                r.differs = std::memcmp(chunk.get() + (from - at), bytes, count) != 0;
            }
            if (recordEnd > end) {
                ++k;
                continue;
            }
            // Settle before the overwrite, as `r` refers to the slot that the last element now
            // fills. `k` stays put so that the moved record is looked at next.
            settle(r.record, r.differs);
            r = open.back();
            open.pop_back();
        }
        at = end;
        if (progress) progress(at);
    }
    // Left: empty records at the very end of the file.
    for (; next < layout.compared.size(); ++next) {
        const std::size_t i = layout.compared[next];
        // A record with bytes that starts at or after the end of the file cannot have been
        // compared.
        if (o[i].size != 0) throw CFileException(CFileException::endOfFile, 0, original.Path());
        settle(i, t[i].size != 0);
    }
    // A record still open claims bytes past the end, so a truncated original throws instead of
    // yielding a digest.
    if (!open.empty()) throw CFileException(CFileException::endOfFile, 0, original.Path());
    return {length, sha.Finish()};
}

}  // namespace mp
