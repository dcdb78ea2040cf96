#include "make-patch/art_diff.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "make-patch/failure.h"

namespace mp {

using PackFileOperation::ArchiveReader;
using PackFileOperation::DirectoryStatus;

namespace {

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
        message = CString(text::kEntriesDiffer) + message;
    }
    Fail(kExitRefused, message);
}

bool SameBytes(ArchiveReader& a, const ArchiveReader::FileHeader& ra, ArchiveReader& b,
               const ArchiveReader::FileHeader& rb, std::vector<std::uint8_t>& bufferA, std::vector<std::uint8_t>& bufferB) {
    if (ra.size != rb.size) return false;
    constexpr std::uint32_t kChunk = 1u << 20;
    bufferA.resize(kChunk);
    bufferB.resize(kChunk);
    for (std::uint32_t done = 0; done < ra.size;) {
        const std::uint32_t n = std::min(kChunk, ra.size - done);
        if (a.ReadAt(ra.offset + std::uint64_t{done}, bufferA.data(), n) != n ||
            b.ReadAt(rb.offset + std::uint64_t{done}, bufferB.data(), n) != n)
            throw CFileException(CFileException::endOfFile, 0, a.Path());
        if (std::memcmp(bufferA.data(), bufferB.data(), n) != 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

CString IdList(const std::vector<std::uint32_t>& ids, std::size_t limit) {
    CString list;
    for (std::size_t i = 0; i < ids.size() && i < limit; ++i) {
        if (i) list += L"、";
        list += CString::Formatted(L"%08X", ids[i]);
    }
    if (ids.size() > limit) list += CString::Formatted(L" 等共 %u 个", static_cast<unsigned>(ids.size()));
    return list;
}

ArtDiff CompareArtArchives(ArchiveReader& original, ArchiveReader& translated,
                           const std::function<void(std::uint64_t)>& progress) {
    RequireSound(original, text::kOriginalSide);
    RequireSound(translated, text::kTranslatedSide);
    const auto& o = original.Records();
    const auto& t = translated.Records();
    if (o.size() != t.size()) RefuseLayout(o, t);
    for (std::size_t i = 0; i < o.size(); ++i)
        if (o[i].id != t[i].id) RefuseLayout(o, t);

    ArtDiff diff;
    diff.entries = o.size();
    std::uint8_t headerA[56] = {}, headerB[56] = {};
    if (original.ReadAt(0, headerA, 56) != 56 || translated.ReadAt(0, headerB, 56) != 56 ||
        std::memcmp(headerA, headerB, 56) != 0)
        if (!o.empty()) diff.warnings.push_back(text::kHeaderDiffers);

    std::unordered_map<std::uint32_t, std::size_t> last;
    for (std::size_t i = 0; i < o.size(); ++i) last[o[i].id] = i;

    std::vector<std::uint8_t> a, b;
    std::vector<std::uint32_t> inconsistent;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const std::size_t lastOfId = last[o[i].id];
        if (i != lastOfId) {
            // Every record of the id gets the same bytes: the translated ones must agree.
            if (!SameBytes(translated, t[i], translated, t[lastOfId], a, b)) inconsistent.push_back(o[i].id);
        } else if (!SameBytes(original, o[i], translated, t[i], a, b)) {
            diff.changes.push_back({o[i].id, i, i});
        }
        if (progress && (i % 64 == 0 || i + 1 == o.size())) progress(i + 1);
    }
    if (!inconsistent.empty()) {
        std::sort(inconsistent.begin(), inconsistent.end());
        inconsistent.erase(std::unique(inconsistent.begin(), inconsistent.end()), inconsistent.end());
        Fail(kExitRefused, CString::Formatted(text::kSharedIdDiffers, IdList(inconsistent)));
    }
    std::sort(diff.changes.begin(), diff.changes.end(), [](const ArtChange& x, const ArtChange& y) { return x.id < y.id; });
    return diff;
}

}  // namespace mp
