// The art phase: merge "patch\art" into the workspace and write "art.rcf"
// anew in one pass.
//
// The workspace holds only what the patch set changes. Every other entry
// stays in the archive (StoredEntries) and goes from there straight into the
// rebuilt archive; the result is the archive that unpacking every entry into
// the workspace first would give.
//
// "patch\art" holds plain files, copied over the workspace file of the same
// name, and delta patches NAME.compress for entries stored compressed: the
// entry's zlib content is unpacked, patched by the decoder and packed again
// behind the entry's own 16-byte header.
#include <algorithm>
#include <new>

#include "archive/directory.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "archive/stored_entries.h"
#include "archive/workspace.h"
#include "framework/ansi.h"
#include "framework/fs.h"

namespace PackFileOperation {

namespace {

constexpr int kZOk = 0;
constexpr int kCompressionLevel = 9;
constexpr std::uint32_t kCompressedHeader = 16;
const wchar_t* const kPatchFolder = L"patch\\art";

// Patch files are only read: others may read them too, and a distribution on
// read-only media works.
constexpr unsigned kReadPatch = CFile::modeRead | CFile::shareDenyWrite;
constexpr unsigned kOpenExisting = CFile::modeReadWrite | CFile::shareExclusive;

std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool Grow(std::vector<std::uint8_t>& buffer, std::uint64_t size) {
    if (size > 0xFFFFFFFFu) return false;
    try {
        if (buffer.size() < size) buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Files of an interrupted earlier run must not reach the archive. The
// folder is the run's own (see Workspace): every file in it but the marker
// goes, names holding a separator included.
bool EmptyWorkspace(const CString& folder) {
    std::vector<FolderItem> items;
    if (!ListFolder(folder, items)) return true;
    for (const FolderItem& item : items)
        if (!item.isFolder && item.name != Workspace::kMarker && !DeleteFolderItem(folder, item.name)) return false;
    return true;
}

// A folder in the workspace that stands where an entry's file belongs: the
// entry could never be prepared or replaced there.
bool FolderInTheWay(const CString& folder, const StoredEntries& stored) {
    std::vector<FolderItem> items;
    ListFolder(folder, items);
    for (const FolderItem& item : items)
        if (item.isFolder && stored.Find(item.name)) return true;
    return false;
}

// The folder as the player can find it: a relative one in the current folder.
CString FullPath(const CString& folder) {
    const CString first = folder.Left(1);
    const bool absolute = first == L"\\" || first == L"/" || folder.Mid(1, 1) == L":";
    return absolute ? folder : GetCurrentFolder() + L"\\" + folder;
}

}  // namespace

int GameFileOperation::MergeArtArchive(const CString& gameFolder) {
    const StepResult result = MergeArt(gameFolder);
    switch (result.outcome) {
    case Outcome::done: return 1;
    case Outcome::notMerged:
    case Outcome::workspaceUnconvertible: return 0;
    default: return -1;
    }
}

StepResult GameFileOperation::MergeArt(const CString& gameFolder) {
    const StepResult notMerged{Outcome::notMerged};
    CreateFolder(m_workspace);
    if (!EmptyWorkspace(m_workspace)) return notMerged;

    // Held for the whole phase: the entries are read from it in the last pass.
    CFile archive;
    std::vector<FileHeader> records;
    const StepResult opened = OpenArchive(gameFolder + L"\\art.rcf", archive, records);
    if (!opened.Done()) return opened;
    const auto entryCount = static_cast<std::uint32_t>(records.size());

    std::vector<ArtPatch> patches;
    const bool patchSet = ArtPatches(patches);
    const std::uint64_t total = 2ULL * entryCount + 10ULL * patches.size();
    m_total.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)), std::memory_order_relaxed);

    StoredEntries stored;
    stored.Reserve(records.size());
    for (const FileHeader& r : records) {
        stored.Add(r);
        Advance(1);
    }
    stored.Seal();
    if (FolderInTheWay(WorkspaceFolder(), stored)) return notMerged;

    m_decoderCouldNotWrite = m_workspaceUnconvertible = false;
    if (patchSet && !MergePatchSet(patches, archive, stored)) {
        if (m_workspaceUnconvertible) {
            StepResult failed{Outcome::workspaceUnconvertible};
            failed.error.m_strFileName = FullPath(m_workspace);
            return failed;
        }
        return {m_decoderCouldNotWrite ? Outcome::notWritten : Outcome::notMerged};
    }
    if (entryCount == 0) return {};  // no record can take a block: nothing to rebuild
    return WriteRebuiltArchive(archive, records, stored, gameFolder) ? StepResult{} : notMerged;
}

// No patch set: the archive is re-laid as it is.
bool GameFileOperation::ArtPatches(std::vector<ArtPatch>& patches) const {
    if (m_givenArtPatches) {
        patches = m_artPatches;
        return true;
    }
    std::vector<FolderItem> items;
    if (!ListFolder(kPatchFolder, items)) return false;
    for (const FolderItem& item : items)
        if (!item.isFolder) patches.push_back({item.name, CString(kPatchFolder) + L"\\" + item.name});
    return true;
}

bool GameFileOperation::MergePatchSet(const std::vector<ArtPatch>& patches, CFile& archive, const StoredEntries& stored) {
    for (const ArtPatch& p : patches) {
        if (!IsPlainName(p.name)) return false;
        const bool ok = GetFileExtension(p.name) == L"compress" ? MergeDeltaPatch(p, archive, stored) : MergePlainFile(p);
        if (!ok) return false;
        Advance(10);
    }
    return true;
}

bool GameFileOperation::MergePlainFile(const ArtPatch& p) {
    const CString& patchName = p.name;
    CFile patch;
    if (!patch.Open(p.path, kReadPatch)) return false;
    NewFile copy(WorkspaceFile(patchName));
    if (!copy.Create()) return false;
    if (!CopyRange(patch, 0, patch.GetLength(), copy.file())) return false;
    copy.file().Close();
    copy.Keep();
    return true;
}

// The stored bytes of the workspace name `name` into m_input: its workspace
// file when the patch set made one (which is then deleted), else the entry
// as the archive stores it.
bool GameFileOperation::ReadEntry(const CString& name, CFile& archive, const StoredEntries& stored, std::uint32_t& length) {
    const CString path = WorkspaceFile(name);
    if (FileExists(path)) {
        if (!ReadWholeFile(path, kOpenExisting, m_input, length)) return false;
        CFile::Remove(path);
        return true;
    }
    const StoredEntry* entry = stored.Find(name);
    if (!entry || !Grow(m_input, entry->size)) return false;
    archive.Seek(entry->offset, CFile::begin);
    length = entry->size;
    return archive.Read(m_input.data(), length) == length;
}

bool GameFileOperation::MergeDeltaPatch(const ArtPatch& p, CFile& archive, const StoredEntries& stored) {
    const CString base = GetFileBaseName(p.name);
    const CString entryPath = WorkspaceFile(base);
    const CString oldPath = entryPath + L".old";
    const CString& patchPath = p.path;

    // The stored entry: 16-byte header (uncompressed length at byte 8), then zlib.
    std::uint32_t storedLength = 0;
    if (base.IsEmpty() || !ReadEntry(base, archive, stored, storedLength)) return false;
    if (storedLength < kCompressedHeader) return false;
    std::uint8_t header[kCompressedHeader];
    std::copy(m_input.begin(), m_input.begin() + kCompressedHeader, header);

    // deflate cannot expand data by more than about 1032:1, so a larger
    // claimed length is damage, not a reason to allocate gigabytes.
    const std::uint32_t oldLength = GetU32(header + 8);
    if (oldLength > (std::uint64_t{storedLength} - kCompressedHeader) * 1032 + 64) return false;
    if (!Grow(m_output, oldLength)) return false;
    unsigned long unpacked = oldLength;
    if (m_libraries.uncompress(m_output.data(), &unpacked, m_input.data() + kCompressedHeader, storedLength - kCompressedHeader) != kZOk)
        return false;
    {
        NewFile old(oldPath);
        if (!old.Create()) return false;
        old.file().Write(m_output.data(), static_cast<std::uint32_t>(unpacked));
        old.file().Close();
        old.Keep();
    }

    std::string ansiOld, ansiPatch, ansiEntry;
    const bool workspaceConverts = WideToAnsi(oldPath, ansiOld) && WideToAnsi(entryPath, ansiEntry);
    if (!workspaceConverts || !WideToAnsi(patchPath, ansiPatch)) {
        // An entry's name is short: what does not convert is the workspace's own path.
        m_workspaceUnconvertible = !workspaceConverts && stored.Find(base) != nullptr;
        DeleteFileQuietly(oldPath);
        return false;
    }
    const int decoded = m_libraries.decode(ansiOld.c_str(), ansiPatch.c_str(), ansiEntry.c_str());
    CFile::Remove(oldPath);
    if (decoded != 0) {
        // Its output could not be written: told as such, not as a patch that does not fit.
        m_decoderCouldNotWrite = decoded == kDecodeTargetNotWritten;
        return false;
    }

    // The decoder's output becomes the packed entry in the same file.
    std::uint32_t newLength = 0;
    if (!ReadWholeFile(entryPath, kOpenExisting, m_input, newLength)) return false;
    CFile::Remove(entryPath);  // the packed entry is a file made new

    const unsigned long bound = m_libraries.compressBound(newLength);
    if (!Grow(m_output, bound)) return false;
    unsigned long packed = bound;
    if (m_libraries.compress2(m_output.data(), &packed, m_input.data(), newLength, kCompressionLevel) != kZOk) return false;
    if (packed > 0xFFFFFFFFu - kCompressedHeader) return false;

    PutU32(header + 8, newLength);
    NewFile entry(entryPath);
    if (!entry.Create()) return false;
    entry.file().Write(header, kCompressedHeader);
    entry.file().Write(m_output.data(), static_cast<std::uint32_t>(packed));
    entry.file().Close();
    entry.Keep();
    return true;
}

}  // namespace PackFileOperation
