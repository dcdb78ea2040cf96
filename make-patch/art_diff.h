#pragma once
// Comparing the original and the translated "art.rcf" entry by entry, as the
// installer will rebuild it.
//
// The installer keeps the entry count and the directory order, and gives
// every record of an id the bytes of the workspace file of that id: the last
// record's bytes of the original, replaced by the patch set. So a translated
// archive can be made from the original only when it has the same ids in the
// same order and the records of one id hold the same bytes; an id needs a
// patch file when those bytes differ from the original's last record of it.
#include <cstdint>
#include <functional>
#include <vector>

#include "archive/entry_reader.h"
#include "framework/cstring.h"

namespace mp {

struct ArtChange {
    std::uint32_t id;
    std::size_t original;    // record index: the original's last record of the id
    std::size_t translated;  // record index: the translated archive's last record of the id
};

struct ArtDiff {
    std::size_t entries = 0;
    std::vector<ArtChange> changes;  // ascending id
    std::vector<CString> warnings;
};

// Opens both archives' directories and compares them. Fails with kExitRefused
// and a message naming the ids when the translated archive cannot be made by
// the installer, or when either directory is damaged. `progress` gets the
// records done so far.
ArtDiff CompareArtArchives(PackFileOperation::ArchiveReader& original, PackFileOperation::ArchiveReader& translated,
                           const std::function<void(std::uint64_t)>& progress);

// Up to `limit` ids as "%08X" joined by "、", with the count of the rest.
CString IdList(const std::vector<std::uint32_t>& ids, std::size_t limit = 10);

}  // namespace mp
