/*
 * Tells patched archives from original ones by comparing the game files with what the patch set
 * makes. IsGamePatched asks DeltaArchiveState about each delta archive first and ArtArchiveState
 * last, stopping at the first that is not patched. For "art.rcf" the code replays the naming rules
 * of the workspace in memory, picks the one source that wins each entry id, and compares only
 * those entries with their sources. Patch paths are relative, so the current folder must be the
 * one holding "patch". File errors and failed allocations in the art check end as `neither`.
 */
#include "install/patch_state.h"

#include <algorithm>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "archive/directory.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "framework/ansi.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/delta_archives.h"
#include "install/patch_target.h"

namespace {

using PackFileOperation::GameFileOperation;

const wchar_t* const kArtPatches = L"patch\\art";

#ifdef _WIN32
// The decoder's output goes to the null device, so a trial decode leaves no file behind and only
// its return code counts.
const char* const kNowhere = "NUL";
#else
const char* const kNowhere = "/dev/null";
#endif

// What the patch set puts under one workspace name.
struct Source {
    // `entry` is the zero value, so a Source that names[...] has just created counts as an archive
    // entry with an empty patchName.
    enum Kind { entry, plain, delta } kind;
    CString patchName;
};

// Little-endian: bytes 10 27 00 00 give 10000. Each byte is widened before its shift, because a
// top byte of 80 or more shifted by 24 would not fit a signed int.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// False on a short read, so a record that points past the archive's end counts as not holding its
// data.
bool ReadRange(CFile& file, std::uint64_t offset, std::uint32_t size, std::vector<std::uint8_t>& out) {
    out.resize(size);
    file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    return file.Read(out.data(), size) == size;
}

// The entry's stored bytes hold what `source` makes.
bool HoldsPatched(const PatchLibraries& libraries, const std::vector<std::uint8_t>& stored, const Source& source) {
    const CString patchPath = CString(kArtPatches) + L"\\" + source.patchName;
    if (source.kind == Source::plain) {
        std::vector<std::uint8_t> wanted;
        std::uint32_t length = 0;
        // The lengths are compared before the bytes, since std::equal walks the length of `stored`
        // and would run past a shorter `wanted`.
        return PackFileOperation::ReadWholeFile(patchPath, CFile::modeRead | CFile::shareDenyWrite, wanted, length) &&
               length == stored.size() && std::equal(stored.begin(), stored.end(), wanted.begin());
    }
    // A compressed entry: 16-byte header with the unpacked length at byte 8.
    if (stored.size() < 16) return false;
    const std::uint32_t unpackedLength = U32(stored.data() + 8);
    // Bounds the length the header claims before that much memory is allocated. With 116 stored
    // bytes, 100 are packed data and the limit is 100 * 1032 + 64 = 103264; a larger claim is
    // refused.
    if (unpackedLength > (std::uint64_t{stored.size()} - 16) * 1032 + 64) return false;
    std::vector<std::uint8_t> content(unpackedLength);
    // Goes in as the buffer's capacity and comes back as the bytes written. The entry fails unless
    // both are equal.
    unsigned long produced = unpackedLength;
    if (libraries.uncompress(content.data(), &produced, stored.data() + 16, static_cast<unsigned long>(stored.size() - 16)) != 0 ||
        produced != unpackedLength)
        return false;
    return IsPatchTarget(patchPath, content.data(), content.size());
}

}  // namespace

ArchiveState DeltaArchiveState(const PatchLibraries& libraries, const CString& patchPath, const CString& archivePath,
                               bool decodeToTell) {
    // The checksum comparison comes first because it needs no decoding. The decode below runs only
    // for a file that is not patched, and only when the caller wants `original` told apart.
    if (IsPatchTarget(patchPath, archivePath)) return ArchiveState::patched;
    if (!decodeToTell) return ArchiveState::neither;
    std::string source, patch;
    if (!WideToAnsi(archivePath, source) || !WideToAnsi(patchPath, patch)) return ArchiveState::neither;
    return libraries.decode(source.c_str(), patch.c_str(), kNowhere) == 0 ? ArchiveState::original : ArchiveState::neither;
}

ArchiveState ArtArchiveState(const PatchLibraries& libraries, const CString& gameFolder) {
    try {
        CFile archive;
        if (!archive.Open(gameFolder + L"\\art.rcf", CFile::modeRead | CFile::shareDenyWrite)) return ArchiveState::neither;
        std::vector<GameFileOperation::FileHeader> records;
        if (PackFileOperation::ReadDirectory(archive, records) != PackFileOperation::DirectoryStatus::ok)
            return ArchiveState::neither;

        // The workspace names the art phase would write, and what each holds.
        std::map<std::wstring, Source> names;
        std::unordered_map<std::uint32_t, std::size_t> recordOf;  // the later record of an id wins
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Every entry starts as its own source under its id in eight hex digits: id 0x1A2B
            // becomes "00001A2B". Patch files then replace these or add names.
            names[CString::Formatted(L"%08X", records[i].id).str()] = {Source::entry, CString()};
            recordOf[records[i].id] = i;
        }
        std::vector<FolderItem> patches;
        ListFolder(kArtPatches, patches);  // none: nothing to change
        for (const FolderItem& item : patches) {
            if (item.isFolder || !PackFileOperation::IsPlainName(item.name)) continue;
            if (GameFileOperation::GetFileExtension(item.name) == L"compress") {
                const CString base = GameFileOperation::GetFileBaseName(item.name);
                // A delta is filed under its name without the extension, so it replaces the entry
                // or plain file of that same name.
                if (!base.IsEmpty()) names[base.str()] = {Source::delta, item.name};
            } else {
                Source& s = names[item.name.str()];
                // A delta keeps the name whichever of the two files is listed first, so the result
                // does not depend on the folder's order.
                if (s.kind != Source::delta) s = {Source::plain, item.name};
            }
        }
        // The assembly takes the workspace in listing order: for each id the
        // last name listed gives the entry its data.
        std::vector<CString> order;
        for (const auto& n : names) order.push_back(CString(n.first));
        std::sort(order.begin(), order.end(), FolderOrderLess);
        std::unordered_map<std::uint32_t, const Source*> winner;
        // Different names can parse to the same id, and the later assignment overwrites the
        // earlier. The pointers stay valid because std::map does not move its elements and `names`
        // gains none that matter after this.
        for (const CString& name : order) winner[GameFileOperation::ParseEntryId(name)] = &names[name.str()];

        std::size_t changed = 0, holding = 0;
        std::vector<std::uint8_t> stored;
        for (const auto& w : winner) {
            const auto r = recordOf.find(w.first);
            // An id still fed by its own entry is unchanged, and an id without a record has
            // nothing in the archive to compare. Neither is counted.
            if (w.second->kind == Source::entry || r == recordOf.end()) continue;
            ++changed;
            const auto& record = records[r->second];
            if (ReadRange(archive, record.offset, record.size, stored) && HoldsPatched(libraries, stored, *w.second)) ++holding;
        }
        // With no changed entries this is 0 == 0, hence patched. With 3 changed, 3 holding is
        // patched, 0 is original, and 1 or 2 is neither.
        if (holding == changed) return ArchiveState::patched;
        return holding == 0 ? ArchiveState::original : ArchiveState::neither;
    } catch (const CFileException&) {
        return ArchiveState::neither;
    } catch (const std::bad_alloc&) {
        return ArchiveState::neither;
    }
}

bool IsGamePatched(const PatchLibraries& libraries, const CString& gameFolder) {
    // Passes false for decodeToTell: `original` and `neither` both mean not patched here, so the
    // cost of a decode would buy nothing.
    for (const DeltaArchive& d : kDeltaArchives)
        if (DeltaArchiveState(libraries, FromUtf8(d.patch), gameFolder + L"\\" + d.fileName, false) != ArchiveState::patched)
            return false;
    return ArtArchiveState(libraries, gameFolder) == ArchiveState::patched;
}
