#pragma once
// The archive engine: reads a game archive's directory, prepares in the
// workspace the entries of "art.rcf" that the patch set changes, and writes
// the archive anew in one pass.
//
// Archive layout (all integers unsigned 32-bit little-endian):
//
//   0                 56 bytes, not interpreted, never changed
//   56                entry count N
//   60                directory: N FileHeader records (id, offset, size)
//   60 + 12 N         bytes up to the first data offset, never changed
//   first data offset data region: the entries' stored bytes
//
// The first data offset is the smallest offset of all records. A rebuild
// lays the data region out anew from there: one block per workspace name
// (every entry's id as %08X, and what the patch set adds), in listing
// order, holding the bytes and zero fill up to (size & ~0xFF) + 256 bytes,
// blocks back to back. The directory keeps its order and ids; only offsets
// and sizes change. The archive is never shortened: old bytes behind the
// last new block stay.
//
// A compressed entry's stored bytes: 8 bytes kept, the uncompressed length,
// 4 bytes kept, then a zlib stream.
//
// MergeArt answers with a StepResult (archive/step_result.h): the outcome and,
// for an archive that could not be opened, the cause. The other steps keep
// their plain results, 1 for success and 0 or -1 for failure. Refused reads
// and writes within a step throw CFileException, which the caller (the
// installation worker) handles.
// No failure leaves "art.rcf" changed: it is rebuilt into a new file beside
// it, which replaces it only when complete.
#include <cstdint>
#include <functional>
#include <vector>

#include "archive/file_header.h"
#include "archive/rebuilt_bytes.h"
#include "archive/rebuilt_layout.h"
#include "archive/patch_libraries.h"
#include "archive/progress_counters.h"
#include "archive/step_result.h"
#include "framework/cfile.h"
#include "framework/cmap.h"
#include "framework/cstring.h"

namespace PackFileOperation {

class BlockWriter;
class RecordTable;
class StoredEntries;
struct ListedName;

class GameFileOperation {
public:
    using FileHeader = PackFileOperation::FileHeader;  // archive/file_header.h

    // Keeps the libraries, the total counter and the cell that
    // counters.pCurrent designates now. Touches no file.
    GameFileOperation(const PatchLibraries& libraries, ProgressCounters& counters);
    // Removes the workspace and empties the index; never throws.
    ~GameFileOperation();
    GameFileOperation(const GameFileOperation&) = delete;
    GameFileOperation& operator=(const GameFileOperation&) = delete;

    // The art phase: merge "patch\art", write the archive anew. Done when the
    // archive was rebuilt (or had no entries to rebuild); notOpened (with the
    // cause), directoryDamaged or outOfMemory when "art.rcf" could not be read;
    // notWritten when the decoder could not write an entry's content in the
    // workspace; notMerged when the merge failed otherwise. Only Done changes
    // anything.
    StepResult MergeArt(const CString& gameFolder);
    // The same as 1 (done), -1 ("art.rcf" not read) or 0 (not merged).
    int MergeArtArchive(const CString& gameFolder);

    // Reads the directory of the archive into `records` (resized to the
    // entry count) and indexes it by id (the last record of an id wins).
    // Returns 0, leaving index and records as they were, when the archive
    // cannot be opened or its directory does not fit the file.
    int ReadFileHeaders(std::vector<FileHeader>& records, const CString& archivePath);

    // The record indexed under `id`, or null. Never inserts.
    FileHeader* Lookup(std::uint32_t id) const;

    // Writes every workspace file back into "art.rcf" with a new directory.
    // `entryCount` is the count the merge read; a different count now fails.
    // Result 1 when the archive was replaced, 0 when it is unchanged.
    int AssembleArchive(std::uint32_t entryCount, const CString& gameFolder);

    // Sets the total to the file count of "patch\<archiveName>" and reads
    // the archive's entry count. 1 when it opens and the count is not 0.
    int ProbeArchive(const CString& gameFolder, const CString& archiveName);

    // Deletes the files of the workspace `folder` (the run's own: see
    // Workspace; its marker stays) and the folder when it is then empty.
    // Files that cannot be deleted stay. Returns false when any stayed.
    static bool RemoveWorkspace(const CString& folder);
    // Items of `folder` that are not folders; 0 when it cannot be listed.
    static std::uint32_t CountFiles(const CString& folder);

    // "0001ABCD.compress" gives "0001ABCD" and "compress"; "a.b.compress"
    // gives "a.b"; a name without a dot has no extension. At most 255
    // characters are returned.
    static CString GetFileBaseName(const CString& path);
    static CString GetFileExtension(const CString& path);

    // A workspace file name read as an id: its leading hexadecimal digits
    // after an optional 0x; 0 without digits; 0xFFFFFFFF beyond 32 bits.
    static std::uint32_t ParseEntryId(const CString& name);

    static const wchar_t* const kWorkspace;  // "temp", the workspace's usual name

    // The workspace folder the engine stages in; "temp" unless the caller
    // hands it the one it owns (see Workspace). The destructor empties it.
    void UseWorkspace(const CString& folder) { m_workspace = folder; }
    const CString& WorkspaceFolder() const { return m_workspace; }

    // The art patch set's files: a file's name as "patch\art" would hold
    // it, and the path it is read from.
    struct ArtPatch {
        CString name, path;
    };
    // Merges these, in this order, instead of the files of "patch\art"
    // (a build whose patch files are stored apart from the first build's).
    void UseArtPatches(std::vector<ArtPatch> patches) {
        m_artPatches = std::move(patches);
        m_givenArtPatches = true;
    }

    // Lets the rebuilt archive replace the file `fileName` in the game folder
    // instead of "art.rcf", so that the caller can put it in place later,
    // together with its other archives. Empty: "art.rcf".
    void DeliverRebuiltArchiveAs(const CString& fileName) { m_deliverAs = fileName; }

    // Called with the rebuilt archive's layout once it is planned, before it
    // is written (the run hashes its pieces meanwhile, and takes from it what
    // the rebuild keeps of the old archive: RebuiltLayout::Kept). The layout
    // stays valid until the next rebuild or the engine's end.
    void OnLayoutPlanned(std::function<void(const RebuiltLayout&)> call) { m_onLayoutPlanned = std::move(call); }

    // Shown every byte of the rebuilt archive as it is written, in order
    // (archive/rebuilt_bytes.h); nullptr for none. It must outlive the rebuild.
    void OnRebuiltBytes(RebuiltBytes* bytes) { m_rebuiltBytes = bytes; }

    // Called with the rebuilt archive's path once every byte of it is
    // written, while the engine flushes it: what reads it back may start
    // (opened without denying writes: the engine still holds it). `done` is
    // called before the engine closes, renames or deletes the file, on every
    // way out; it must return only when nothing reads the file any more.
    void OnRebuiltWritten(std::function<void(const CString& path)> written, std::function<void()> done) {
        m_onRebuiltWritten = std::move(written);
        m_rebuiltReadersDone = std::move(done);
    }

private:
    using Index = CMap<unsigned long, unsigned long&, FileHeader*, FileHeader*&>;

    // Opens an archive exclusively and reads its directory.
    static StepResult OpenArchive(const CString& path, CFile& archive, std::vector<FileHeader>& records);
    // One worker's share of a merge: the archive (one handle for all, read
    // under its lock), its own buffers, grown to what a file needs and
    // reused, and how its last patch file failed.
    struct MergeWork;
    bool MergePatchSet(const std::vector<ArtPatch>& patches, CFile& archive, const StoredEntries& stored);
    bool MergeDeltaPatch(const ArtPatch& patch, const StoredEntries& stored, MergeWork& work) const;
    bool MergePlainFile(const ArtPatch& patch) const;
    // The art patch files to merge; false when there is no patch set.
    bool ArtPatches(std::vector<ArtPatch>& patches) const;
    bool ReadEntry(const CString& name, const StoredEntries& stored, MergeWork& work, std::uint32_t& length) const;
    bool WriteRebuiltArchive(CFile& archive, std::vector<FileHeader>& records, const StoredEntries& stored,
                             const CString& gameFolder);
    bool PlanBlocks(const std::vector<ListedName>& listed, std::vector<FileHeader>& records, std::uint64_t firstDataOffset,
                    std::vector<std::uint64_t>& lengths) const;
    void Advance(std::uint32_t units) { AddCount(m_current, units); }
    // Every path inside the workspace goes through this.
    CString WorkspaceFile(const CString& name) const { return m_workspace + L"\\" + name; }

    const PatchLibraries& m_libraries;
    std::atomic<std::uint32_t>& m_total;
    std::uint32_t* m_current;       // the cell designated at construction
    std::uint32_t m_unusedCell = 0; // stands in when none was designated
    CString m_deliverAs;
    std::vector<ArtPatch> m_artPatches;
    bool m_givenArtPatches = false;
    CString m_workspace = kWorkspace;
    Index m_index;
    RebuiltLayout m_layout;
    std::function<void(const RebuiltLayout&)> m_onLayoutPlanned;
    std::function<void(const CString&)> m_onRebuiltWritten;
    std::function<void()> m_rebuiltReadersDone;
    RebuiltBytes* m_rebuiltBytes = nullptr;
    bool m_decoderCouldNotWrite = false;  // the last merge's failure: the decoder's output not written
    bool m_workspaceUnconvertible = false;  // the last merge's failure: a workspace path the decoder cannot take
};

}  // namespace PackFileOperation
