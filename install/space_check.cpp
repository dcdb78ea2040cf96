#include "install/space_check.h"

#include <algorithm>
#include <vector>

#include "archive/directory.h"
#include "archive/entry_reader.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "archive/kept_ranges.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/archive_state.h"
#include "install/build_choice.h"
#include "install/run_archives.h"
#include "install/restore_data.h"
#include "patchset/cfile_patch.h"
#include "patchset/manifest.h"
#include "patchset/restore_patch.h"
#include "xdelta/target_check.h"

namespace {

using PackFileOperation::GameFileOperation;
using PackFileOperation::KeptRange;
using PackFileOperation::KeptRanges;

const wchar_t* const kArtPatches = L"patch\\art";

// For file systems' own bookkeeping and what the run writes besides the
// archives (the record, the manifest): a fixed part and a share of the rest.
std::uint64_t WithMargin(std::uint64_t bytes) { return bytes + (16u << 20) + bytes / 64; }

// zlib's documented bound on what compress2 makes of `n` bytes.
std::uint64_t CompressBound(std::uint64_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 13; }

std::uint64_t Length(const CString& path) {
    CFile file;
    return file.Open(path, CFile::modeRead | CFile::shareDenyWrite) ? file.GetLength() : 0;
}

// The length of a delta patch's output, from its window headers; 0 when it
// cannot be read.
std::uint64_t OutputLength(const CString& patch) {
    CFile file;
    if (!file.Open(patch, CFile::modeRead | CFile::shareDenyWrite)) return 0;
    try {
        CFilePatchInput input(file);
        std::uint64_t length = 0;
        bool checksums = false;
        return xdelta::PatchOutputLength(input, &length, &checksums) == XDELTA_OK ? length : 0;
    } catch (const CFileException&) {
        return 0;
    }
}

// Bytes of [0, size) that the ranges cover, each byte once.
std::uint64_t Covered(std::vector<KeptRange> ranges, std::uint64_t size) {
    std::sort(ranges.begin(), ranges.end(), [](const KeptRange& a, const KeptRange& b) { return a.original < b.original; });
    std::uint64_t covered = 0, reached = 0;
    for (const KeptRange& r : ranges) {
        const std::uint64_t from = std::max(r.original, reached), to = std::min(r.OriginalEnd(), size);
        if (to > from) covered += to - from;
        reached = std::max(reached, to);
    }
    return covered;
}

// A restore patch carries what its rebuild did not keep, a copy instruction
// for each range it did, and its windows' framing.
std::uint64_t RestorePatchBound(std::uint64_t original, std::uint64_t kept, std::size_t ranges) {
    return original - std::min(kept, original) + 32 * static_cast<std::uint64_t>(ranges) + original / (8u << 20) * 64 + 4096;
}

struct Bounds {
    std::uint64_t rebuilt = 0;    // the new archive
    std::uint64_t restore = 0;    // its restore patch
    std::uint64_t workspace = 0;  // what the art phase prepares
};

Bounds DeltaBounds(const CString& archive, const CString& patch, const PatchManifest::Archive* expected) {
    Bounds b;
    const std::uint64_t size = Length(archive);
    b.rebuilt = expected ? expected->result.size : OutputLength(patch);
    KeptRanges kept;
    if (KeptByDeltaPatch(patch, kept))
        b.restore = RestorePatchBound(size, Covered(kept.InOrderAdded(), size), kept.InOrderAdded().size());
    else
        b.restore = RestorePatchBound(size, 0, 0);
    return b;
}

Bounds ArtBounds(const CString& archive, const PatchManifest::Archive* expected) {
    Bounds b;
    PackFileOperation::ArchiveReader art;
    const std::uint64_t size = Length(archive);
    b.rebuilt = expected ? expected->result.size : size;
    if (!art.Open(archive) || art.ReadDirectory() != PackFileOperation::DirectoryStatus::ok) {
        b.restore = RestorePatchBound(size, 0, 0);
        return b;
    }
    // The patch set's files, and the ids they replace.
    std::vector<FolderItem> items;
    ListFolder(kArtPatches, items);
    std::vector<std::uint32_t> named;
    std::uint64_t largestPair = 0;
    for (const FolderItem& item : items) {
        if (item.isFolder || !PackFileOperation::IsPlainName(item.name)) continue;
        const CString path = CString(kArtPatches) + L"\\" + item.name;
        const bool delta = GameFileOperation::GetFileExtension(item.name) == L"compress";
        const CString base = delta ? GameFileOperation::GetFileBaseName(item.name) : item.name;
        const std::uint32_t id = GameFileOperation::ParseEntryId(base);
        named.push_back(id);
        if (!delta) {
            const std::uint64_t length = Length(path);
            b.workspace += length;
            if (!expected) b.rebuilt += PackFileOperation::BlockLength(length);
            continue;
        }
        // The entry's content before (its header says) and after the patch.
        const std::uint64_t after = OutputLength(path);
        std::uint64_t before = 0;
        for (const std::size_t i : art.LastRecordOfEachId()) {
            const auto& r = art.Records()[i];
            std::uint8_t header[16];
            if (r.id == id && r.size >= 16 && art.ReadAt(r.offset, header, 16) == 16)
                before = header[8] | header[9] << 8 | header[10] << 16 | static_cast<std::uint64_t>(header[11]) << 24;
        }
        const std::uint64_t packed = 16 + CompressBound(after);
        b.workspace += packed;
        largestPair = std::max(largestPair, before + after);
        if (!expected) b.rebuilt += PackFileOperation::BlockLength(packed);
    }
    // The original content and the decoded one of the entry being patched.
    b.workspace += largestPair;
    // What the rebuild keeps: every entry the patch set leaves alone.
    std::sort(named.begin(), named.end());
    std::vector<KeptRange> kept;
    for (const std::size_t i : art.LastRecordOfEachId()) {
        const auto& r = art.Records()[i];
        if (!std::binary_search(named.begin(), named.end(), r.id)) kept.push_back({r.offset, 0, r.size});
    }
    b.restore = RestorePatchBound(size, Covered(kept, size), kept.size());
    return b;
}

}  // namespace

SpaceNeed ComputeSpaceNeed(const CString& gameFolder, bool restore) {
    const auto game = [&gameFolder](const CString& name) { return gameFolder + L"\\" + name; };
    RestoreData restoreData(gameFolder);
    PatchManifest data;
    if (restoreData.IsOurs() && ReadManifest(restoreData.Path(RestoreData::ManifestName()), data) != ManifestStatus::ok)
        data = PatchManifest();
    // The originals the restore data gives back, of the archives it applies to.
    std::uint64_t originals = 0;
    for (const PatchManifest::Archive& entry : data.archives)
        if (Length(game(FromUtf8(entry.name))) == entry.original.size) originals += entry.result.size;

    SpaceNeed need;
    if (restore) {
        need.game = WithMargin(originals);
        return need;
    }
    PatchManifest manifest;
    const bool withManifest = ReadManifest(kManifestPath, manifest) == ManifestStatus::ok;
    // Several builds: each archive by the build it has the size of.
    std::vector<GameBuild> builds;
    if (withManifest && ReadBuilds(manifest, builds) != ManifestStatus::ok) builds.clear();
    std::uint64_t install = 0;
    for (const wchar_t* name : kRewrittenArchives) {
        const std::uint64_t size = Length(game(name));
        const PatchManifest::Archive* expected = withManifest ? ExpectedBySize(manifest, builds, name, size) : nullptr;
        if (expected && size == expected->result.size && size != expected->original.size) continue;  // patched
        Bounds b;
        if (CString(name) == L"art.rcf") {
            b = ArtBounds(game(name), expected);
        } else {
            for (const DeltaArchive& row : kDeltaArchives)
                if (CString(row.fileName) == name) b = DeltaBounds(game(name), FromUtf8(row.patch), expected);
        }
        install += b.rebuilt + b.restore;
        need.workspace = std::max(need.workspace, b.workspace);
    }
    need.game = WithMargin(std::max(install, originals));
    if (need.workspace) need.workspace = WithMargin(need.workspace);
    return need;
}

CString LikelyWorkspaceParent() {
    const CString current = GetCurrentFolder();
    return MayCreateFilesIn(current) ? current : GetTempFolder();
}
