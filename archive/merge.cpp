// The art phase: unpack every entry of "art.rcf" into the workspace, merge
// "patch\art" into it, and assemble the archive anew.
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

}  // namespace

int GameFileOperation::MergeArtArchive(const CString& gameFolder) {
    CreateFolder(m_workspace);
    if (!EmptyWorkspace(m_workspace)) return 0;

    std::uint32_t entryCount = 0;
    CFile archive;
    if (!archive.Open(gameFolder + L"\\art.rcf", kOpenExisting)) return -1;
    std::vector<FileHeader> records;
    if (ReadDirectory(archive, records) != DirectoryStatus::ok) return -1;
    entryCount = static_cast<std::uint32_t>(records.size());

    const std::uint64_t total = 2ULL * entryCount + 10ULL * CountFiles(kPatchFolder);
    m_total.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu)), std::memory_order_relaxed);

    for (const FileHeader& r : records) {
        NewFile entry(WorkspaceFile(CString::Formatted(L"%08X", r.id)));
        if (!entry.Create()) return 0;
        if (!CopyRange(archive, r.offset, r.size, entry.file())) return 0;
        entry.file().Close();
        entry.Keep();
        Advance(1);
    }
    archive.Close();
    records = {};

    if (!MergePatchSet()) return 0;
    return AssembleArchive(entryCount, gameFolder) == 1 ? 1 : 0;
}

bool GameFileOperation::MergePatchSet() {
    std::vector<FolderItem> items;
    if (!ListFolder(kPatchFolder, items)) return true;  // no patch set: the archive is re-laid as it is
    for (const FolderItem& item : items) {
        if (item.isFolder) continue;
        if (!IsPlainName(item.name)) return false;
        const bool ok = GetFileExtension(item.name) == L"compress" ? MergeDeltaPatch(item.name) : MergePlainFile(item.name);
        if (!ok) return false;
        Advance(10);
    }
    return true;
}

bool GameFileOperation::MergePlainFile(const CString& patchName) {
    CFile patch;
    if (!patch.Open(CString(kPatchFolder) + L"\\" + patchName, kReadPatch)) return false;
    NewFile copy(WorkspaceFile(patchName));
    if (!copy.Create()) return false;
    if (!CopyRange(patch, 0, patch.GetLength(), copy.file())) return false;
    copy.file().Close();
    copy.Keep();
    return true;
}

bool GameFileOperation::MergeDeltaPatch(const CString& patchName) {
    const CString base = GetFileBaseName(patchName);
    const CString entryPath = WorkspaceFile(base);
    const CString oldPath = entryPath + L".old";
    const CString patchPath = CString(kPatchFolder) + L"\\" + patchName;

    // The stored entry: 16-byte header (uncompressed length at byte 8), then zlib.
    std::uint32_t storedLength = 0;
    if (base.IsEmpty() || !ReadWholeFile(entryPath, kOpenExisting, m_input, storedLength)) return false;
    if (storedLength < kCompressedHeader) return false;
    std::uint8_t header[kCompressedHeader];
    std::copy(m_input.begin(), m_input.begin() + kCompressedHeader, header);
    CFile::Remove(entryPath);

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
    if (!WideToAnsi(oldPath, ansiOld) || !WideToAnsi(patchPath, ansiPatch) || !WideToAnsi(entryPath, ansiEntry)) {
        DeleteFileQuietly(oldPath);
        return false;
    }
    const int decoded = m_libraries.decode(ansiOld.c_str(), ansiPatch.c_str(), ansiEntry.c_str());
    CFile::Remove(oldPath);
    if (decoded != 0) return false;

    std::uint32_t newLength = 0;
    if (!ReadWholeFile(entryPath, kOpenExisting, m_input, newLength)) return false;
    CFile::Remove(entryPath);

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
