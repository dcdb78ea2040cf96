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
#include "patchset/manifest.h"

namespace mp {

struct ArtChange {
    std::uint32_t id;
    std::size_t original;    // record index: the original's last record of the id
    std::size_t translated;  // record index: the translated archive's last record of the id
};

// What the directories say, once they have been found sound.
struct ArtLayout {
    std::size_t entries = 0;
    // The last record of each id (the records that are compared), in the
    // order of their data in the original.
    std::vector<std::size_t> compared;
    std::vector<CString> warnings;
};

// Reads both archives' directories and checks that the installer can make
// the translated archive from the original. Fails with kExitRefused and a
// message naming the ids when it cannot, or when either directory is
// damaged. Reads no entry's bytes but those of ids with several records.
ArtLayout CheckArtLayout(PackFileOperation::ArchiveReader& original, PackFileOperation::ArchiveReader& translated);

// One pass over the original archive, in file order, with the translated
// entries read beside it: the original's size and SHA-256, and `changed`
// for each id whose bytes differ (in the original's data order, on this
// thread). Opens files of its own, so the readers may be used meanwhile.
// `progress` gets the bytes of the original done so far.
FileDigest ScanArtArchives(const PackFileOperation::ArchiveReader& original,
                           const PackFileOperation::ArchiveReader& translated, const ArtLayout& layout,
                           const std::function<void(const ArtChange&)>& changed,
                           const std::function<void(std::uint64_t)>& progress);

// Up to `limit` ids as "%08X" joined by "、", with the count of the rest.
CString IdList(const std::vector<std::uint32_t>& ids, std::size_t limit = 10);

}  // namespace mp
