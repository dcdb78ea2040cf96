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
//
// The patch files of different entries are merged side by side, on up to
// kMergeWorkers threads (zlib at level 9 is most of the time); those of one
// entry in their order, on one thread. A failure is the first one in the
// patch set's order, as if they had been merged one after the other.
#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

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
constexpr unsigned kMergeWorkers = 8;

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

// The workspace names a patch file's merge uses, as one key: the entry's
// name and its unpacked content's (NAME.old), in any case of ASCII letters
// (the file system may take them for the same). Patch files whose names
// could meet go in their order, on one thread.
std::wstring EntryKey(const CString& base) {
    std::wstring key = base.GetString();
    for (wchar_t& c : key)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    while (key.size() > 4 && key.compare(key.size() - 4, 4, L".OLD") == 0) key.resize(key.size() - 4);
    return key;
}

}  // namespace

struct GameFileOperation::MergeWork {
    MergeWork(CFile& file, std::mutex& lock) : archive(file), archiveLock(lock) {}
    CFile& archive;
    std::mutex& archiveLock;
    std::vector<std::uint8_t> input, output;
    bool decoderCouldNotWrite = false;
    bool workspaceUnconvertible = false;
};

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
    for (const ArtPatch& p : patches)
        if (!IsPlainName(p.name)) return false;
    // The patch files of one entry, in the patch set's order; the entries in
    // the order of their first patch file.
    std::vector<std::vector<std::size_t>> entries;
    {
        std::map<std::wstring, std::size_t> at;
        for (std::size_t i = 0; i < patches.size(); ++i) {
            const bool delta = GetFileExtension(patches[i].name) == L"compress";
            const auto found = at.emplace(EntryKey(delta ? GetFileBaseName(patches[i].name) : patches[i].name), entries.size());
            if (found.second) entries.emplace_back();
            entries[found.first->second].push_back(i);
        }
    }

    // Each failure at its patch file's index. Entries are taken in order, and
    // one is skipped only when all its files come after a failure: so the
    // first failure of all is known at the end.
    constexpr std::size_t kNone = ~std::size_t{0};
    std::mutex archiveLock, failureLock;
    std::atomic<std::size_t> next{0};
    std::size_t failedAt = kNone;
    MergeWork failure(archive, archiveLock);
    std::exception_ptr thrown;
    const auto work = [&]() noexcept {
        MergeWork mine(archive, archiveLock);
        for (std::size_t e; (e = next.fetch_add(1)) < entries.size();) {
            {
                std::lock_guard<std::mutex> hold(failureLock);
                if (entries[e].front() > failedAt) return;
            }
            for (std::size_t i : entries[e]) {
                const ArtPatch& p = patches[i];
                mine.decoderCouldNotWrite = mine.workspaceUnconvertible = false;
                std::exception_ptr error;
                bool ok = false;
                try {
                    ok = GetFileExtension(p.name) == L"compress" ? MergeDeltaPatch(p, stored, mine) : MergePlainFile(p);
                } catch (...) {
                    error = std::current_exception();
                }
                if (ok) {
                    Advance(10);
                    continue;
                }
                std::lock_guard<std::mutex> hold(failureLock);
                if (i < failedAt) {
                    failedAt = i;
                    failure.decoderCouldNotWrite = mine.decoderCouldNotWrite;
                    failure.workspaceUnconvertible = mine.workspaceUnconvertible;
                    thrown = error;
                }
                break;
            }
        }
    };
    std::vector<std::thread> workers;
    const std::size_t wanted = std::min<std::size_t>({kMergeWorkers, std::max(1u, std::thread::hardware_concurrency()), entries.size()});
    try {
        while (workers.size() + 1 < wanted) workers.emplace_back(work);
    } catch (const std::system_error&) {  // fewer threads, then
    }
    work();
    for (std::thread& t : workers) t.join();
    if (thrown) std::rethrow_exception(thrown);
    m_decoderCouldNotWrite = failure.decoderCouldNotWrite;
    m_workspaceUnconvertible = failure.workspaceUnconvertible;
    return failedAt == kNone;
}

bool GameFileOperation::MergePlainFile(const ArtPatch& p) const {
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

// The stored bytes of the workspace name `name` into the work's input: its
// workspace file when the patch set made one (which is then deleted), else
// the entry as the archive stores it.
bool GameFileOperation::ReadEntry(const CString& name, const StoredEntries& stored, MergeWork& work, std::uint32_t& length) const {
    const CString path = WorkspaceFile(name);
    if (FileExists(path)) {
        if (!ReadWholeFile(path, kOpenExisting, work.input, length)) return false;
        CFile::Remove(path);
        return true;
    }
    const StoredEntry* entry = stored.Find(name);
    if (!entry || !Grow(work.input, entry->size)) return false;
    length = entry->size;
    std::lock_guard<std::mutex> hold(work.archiveLock);
    work.archive.Seek(entry->offset, CFile::begin);
    return work.archive.Read(work.input.data(), length) == length;
}

bool GameFileOperation::MergeDeltaPatch(const ArtPatch& p, const StoredEntries& stored, MergeWork& work) const {
    const CString base = GetFileBaseName(p.name);
    const CString entryPath = WorkspaceFile(base);
    const CString oldPath = entryPath + L".old";
    const CString& patchPath = p.path;

    // The stored entry: 16-byte header (uncompressed length at byte 8), then zlib.
    std::uint32_t storedLength = 0;
    if (base.IsEmpty() || !ReadEntry(base, stored, work, storedLength)) return false;
    if (storedLength < kCompressedHeader) return false;
    std::uint8_t header[kCompressedHeader];
    std::copy(work.input.begin(), work.input.begin() + kCompressedHeader, header);

    // deflate cannot expand data by more than about 1032:1, so a larger
    // claimed length is damage, not a reason to allocate gigabytes.
    const std::uint32_t oldLength = GetU32(header + 8);
    if (oldLength > (std::uint64_t{storedLength} - kCompressedHeader) * 1032 + 64) return false;
    if (!Grow(work.output, oldLength)) return false;
    unsigned long unpacked = oldLength;
    if (m_libraries.uncompress(work.output.data(), &unpacked, work.input.data() + kCompressedHeader, storedLength - kCompressedHeader) != kZOk)
        return false;
    {
        NewFile old(oldPath);
        if (!old.Create()) return false;
        old.file().Write(work.output.data(), static_cast<std::uint32_t>(unpacked));
        old.file().Close();
        old.Keep();
    }

    std::string ansiOld, ansiPatch, ansiEntry;
    const bool workspaceConverts = WideToAnsi(oldPath, ansiOld) && WideToAnsi(entryPath, ansiEntry);
    if (!workspaceConverts || !WideToAnsi(patchPath, ansiPatch)) {
        // An entry's name is short: what does not convert is the workspace's own path.
        work.workspaceUnconvertible = !workspaceConverts && stored.Find(base) != nullptr;
        DeleteFileQuietly(oldPath);
        return false;
    }
    const int decoded = m_libraries.decode(ansiOld.c_str(), ansiPatch.c_str(), ansiEntry.c_str());
    CFile::Remove(oldPath);
    if (decoded != 0) {
        // Its output could not be written: told as such, not as a patch that does not fit.
        work.decoderCouldNotWrite = decoded == kDecodeTargetNotWritten;
        return false;
    }

    // The decoder's output becomes the packed entry in the same file.
    std::uint32_t newLength = 0;
    if (!ReadWholeFile(entryPath, kOpenExisting, work.input, newLength)) return false;
    CFile::Remove(entryPath);  // the packed entry is a file made new

    const unsigned long bound = m_libraries.compressBound(newLength);
    if (!Grow(work.output, bound)) return false;
    unsigned long packed = bound;
    if (m_libraries.compress2(work.output.data(), &packed, work.input.data(), newLength, kCompressionLevel) != kZOk) return false;
    if (packed > 0xFFFFFFFFu - kCompressedHeader) return false;

    PutU32(header + 8, newLength);
    NewFile entry(entryPath);
    if (!entry.Create()) return false;
    entry.file().Write(header, kCompressedHeader);
    entry.file().Write(work.output.data(), static_cast<std::uint32_t>(packed));
    entry.file().Close();
    entry.Keep();
    return true;
}

}  // namespace PackFileOperation
