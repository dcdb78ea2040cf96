#include "install/install_thread.h"

#include <array>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "archive/archive_names.h"
#include "archive/directory.h"
#include "archive/game_file_operation.h"
#include "archive/patch_libraries.h"
#include "archive/workspace.h"
#include "framework/ansi.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/thread.h"
#include "install/archive_state.h"
#include "install/delta_archives.h"
#include "install/failure_messages.h"
#include "install/preflight.h"
#include "install/progress_monitor.h"
#include "install/run_record.h"
#include "install/run_view.h"
#include "patchset/manifest.h"
#include "text/messages.h"

namespace {

using PackFileOperation::GameFileOperation;
using PackFileOperation::Workspace;

constexpr unsigned kRunComplete = 1;
constexpr unsigned kRunFailed = 0xFFFFFFFFu;

const wchar_t* const kArt = L"art.rcf";
const wchar_t* const kArtReady = L"art.rcf.ready";  // the rebuilt "art.rcf", complete and flushed
const wchar_t* const kArtScratch = L"art.rcf.new";  // the engine's file while it assembles

CString Output(const wchar_t* archive) { return CString(archive) + L".new"; }

/*
 * The commit protocol
 * ===================
 *
 * The originals are never changed until every new archive is complete and
 * on the disk; then one durable record marks the point of no return, and the
 * new archives replace the originals by atomic renames. Files and names of
 * the game folder G, in the order they reach the disk ("flushed": fsync of
 * the file, or of G for names; on Windows FlushFileBuffers and MoveFileEx
 * with MOVEFILE_WRITE_THROUGH):
 *
 *   0. lock G (held until the run ends; the system drops it with the process)
 *   1. R = "setup.record" says "working"         written to R.new, flushed,
 *                                                 renamed over R, G flushed
 *   2. A.new = decode(A, patch), flushed          A = 00audio, 01audio, movies
 *   3. art.rcf.new assembled, flushed, renamed to art.rcf.ready, G flushed
 *   4. G flushed (every output's name is durable)
 *   5. R says "commit" with the pairs A.new > A  as in 1   <- point of no return
 *   6. rename A.new over A, G flushed; each pair in turn
 *   7. delete R, G flushed
 *
 * The scratch names (A.new, art.rcf.new, art.rcf.ready) must be free before
 * step 1, so while R exists every file of those names is this program's.
 * R.new is the record's own: a file of that name is a record cut short, and
 * every run deletes it first. The names of the eight archives are never absent at any point:
 * a rename over an existing file is atomic.
 *
 * What a power cut or a kill leaves, and what the next run does (it first
 * passes the same game folder check, which needs all eight archives):
 *
 *   no R                  originals, perhaps scratch files of a run that
 *                         never got to step 1: those are not ours, the run
 *                         names them and stops. Otherwise a fresh run.
 *   R "working"           originals (untouched before step 6), partial or
 *                         complete outputs: they are deleted, G flushed,
 *                         R deleted, G flushed; then a fresh run.
 *   R "commit"            every output complete on the disk (steps 2-4 came
 *                         first); each archive is its original with its
 *                         A.new beside it, or already replaced. The renames
 *                         still to do are done, then step 7; the run is
 *                         complete. An A.new that is gone was renamed: its
 *                         rename was flushed before R could go.
 *
 * A failure before step 5 deletes the outputs and R: the game folder is as it
 * was. A failure after it (a rename refused because the game was started)
 * leaves R "commit", and the next run finishes the commit.
 */
class InstallRun {
public:
    explicit InstallRun(RunView& view) : m_view(view), m_folder(view.GameFolder()), m_record(m_folder) {}
    unsigned Execute();

private:
    enum class Stage { start, working, committing, done };

    void RunPhases();
    void PlanProgress();
    void CheckPaths() const;
    void CheckPatchSet();
    void LockGameFolder();
    void CheckScratchNamesFree() const;
    void CheckArchivesFree() const;
    void PatchDeltaArchive(const DeltaArchive& row);
    void RunArtPhase(bool alreadyPatched);
    void RunAuxiliaryPhase();
    void Commit();
    void FinishCommit(const std::vector<RunRecord::Move>& moves);
    void DiscardOutputs() noexcept;
    void RollBack() noexcept;
    unsigned Finish(const CString* failure);

    CString Game(const CString& fileName) const { return m_folder + L"\\" + fileName; }
    static std::vector<RunRecord::Move> AllMoves();
    static std::vector<CString> ScratchNames();
    static std::string Ansi(const CString& path);
    static CString Fixed(const char* ascii) { return FromUtf8(ascii); }
    [[noreturn]] static void FailArchive(const wchar_t* fileName) { throw RunFailure{ArchiveFailedMessage(fileName)}; }
    // A failed decode: the output could not be written, the patch is
    // damaged, or it does not fit the archive (another game version).
    [[noreturn]] static void FailDecode(const DeltaArchive& row, int result) {
        throw RunFailure{DecodeFailureMessage(row.fileName, Fixed(row.patch), result)};
    }
    static void FlushFile(const CString& path);

    // Thrown inside the run to end it with a message.
    struct RunFailure {
        CString message;
    };

    RunView& m_view;
    const CString m_folder;
    CFolderLock m_lock;
    RunRecord m_record;
    Workspace m_workspace;
    std::unique_ptr<PatchLibraries> m_libraries;
    std::unique_ptr<CWinThread> m_monitor;
    std::unique_ptr<std::uint32_t> m_artCount;
    std::unique_ptr<GameFileOperation> m_engine;
    Stage m_stage = Stage::start;
    std::vector<RunRecord::Move> m_outputs;  // complete and flushed, in commit order
    CString m_replacing;                     // the archive being replaced in the commit
};

std::string InstallRun::Ansi(const CString& path) {
    std::string ansi;
    if (!WideToAnsi(path, ansi)) throw RunFailure{msg::kUnconvertiblePath};
    return ansi;
}

std::vector<RunRecord::Move> InstallRun::AllMoves() {
    std::vector<RunRecord::Move> moves;
    for (const DeltaArchive& row : kDeltaArchives) moves.push_back({Output(row.fileName), row.fileName});
    moves.push_back({kArtReady, kArt});
    return moves;
}

std::vector<CString> InstallRun::ScratchNames() {
    std::vector<CString> names;
    for (const RunRecord::Move& m : AllMoves()) names.push_back(m.from);
    names.push_back(kArtScratch);
    return names;
}

unsigned InstallRun::Execute() {
    m_libraries = std::make_unique<PatchLibraries>();
    LoadPatchLibraries(*m_libraries);
    if (!m_libraries->IsValid()) {
        m_view.ShowMessage(msg::kLibraryFailure, msg::kErrorCaption, kMbOk | kMbIconWarning);
        m_view.RunFinished();
        FreePatchLibraries(*m_libraries);
        return kRunFailed;
    }

    CString failure;
    bool failed = true;
    try {
        CheckPaths();
        LockGameFolder();
        if (!CheckBeforeRun(m_folder, *m_libraries, failure)) throw RunFailure{failure};
        PlanProgress();
        m_view.progress.pCurrent.store(m_libraries->GetCurrWindowsNum());
        m_monitor.reset(AfxBeginThread(ProgressThreadProc, &m_view));
        RunPhases();
        failed = false;
    } catch (const RunFailure& f) {
        failure = f.message;
    } catch (const CFileException& e) {
        failure = FileErrorMessage(e);
    } catch (const std::bad_alloc&) {
        failure = msg::kOutOfMemory;
    } catch (const std::exception&) {  // for example a thread that could not be started
        failure = msg::kUnexpected;
    }
    if (failed && m_stage == Stage::committing)  // past the point of no return: the next run finishes
        failure = CString::Formatted(msg::kCommitUnfinished, m_replacing);
    if (failed) RollBack();
    return Finish(failed ? &failure : nullptr);
}

// Every path the decoder will get must convert exactly, before anything is touched.
void InstallRun::CheckPaths() const {
    for (const DeltaArchive& row : kDeltaArchives) {
        Ansi(Game(row.fileName));
        Ansi(Game(Output(row.fileName)));
    }
}

// One run at a time on a game folder; a second one stops before it reads
// or writes anything there.
void InstallRun::LockGameFolder() {
    long error = 0;
    switch (m_lock.Lock(m_folder, &error)) {
    case CFolderLock::Result::locked: return;
    case CFolderLock::Result::heldByAnother: throw RunFailure{msg::kAnotherRun};
    case CFolderLock::Result::failed: throw RunFailure{CString::Formatted(msg::kFileError, m_folder)};
    }
}

void InstallRun::RunPhases() {
    // Workspaces of interrupted runs go first (see Workspace).
    if (!m_workspace.Acquire()) throw RunFailure{msg::kNoWorkspace};
    // The record's own temporary name: only ever a record cut short.
    DeleteFileQuietly(m_record.TempPath());
    switch (m_record.Load(AllMoves())) {
    case RunRecord::State::none: break;
    case RunRecord::State::unreadable: throw RunFailure{CString::Formatted(msg::kNameTaken, m_record.Path())};
    case RunRecord::State::working:  // interrupted before its commit: undo it
        DiscardOutputs();
        if (!FlushFolder(m_folder)) throw CFileException(CFileException::genericException, 0, m_folder);
        m_record.Remove();
        break;
    case RunRecord::State::committing:  // interrupted in its commit: finish it
        m_view.SetStatus(CString(msg::kProcessing) + kArt);
        m_stage = Stage::committing;
        FinishCommit(m_record.Moves());
        return;
    }

    CheckPatchSet();

    // An archive already patched (by an earlier run; the others perhaps
    // restored by hand) is left as it is; a game patched whole is complete.
    ManifestStatus manifestStatus = ManifestStatus::missing;
    const std::vector<ArchiveCheck> states = CheckGameFolder(m_folder, *m_libraries, manifestStatus);
    const auto isPatched = [&](const wchar_t* name) {
        for (const ArchiveCheck& c : states)
            if (c.archive == name) return c.state == ArchiveState::patched;
        return false;
    };
    bool all = isPatched(kArt);
    for (const DeltaArchive& row : kDeltaArchives) all = all && isPatched(row.fileName);
    if (all) return;

    CheckScratchNamesFree();
    CheckArchivesFree();
    m_record.BeginWork();
    m_stage = Stage::working;
    for (std::size_t i = 0; i < std::size(kDeltaArchives); ++i) {
        const DeltaArchive& row = kDeltaArchives[i];
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(i));
        if (isPatched(row.fileName))
            m_view.SetStatus(CString(msg::kProcessing) + row.fileName);
        else
            PatchDeltaArchive(row);
    }
    RunArtPhase(isPatched(kArt));
    RunAuxiliaryPhase();
    Commit();
}

// A patch set that carries a manifest names each of its files with size and
// SHA-256: a damaged or incomplete download is told as such before anything
// is touched, instead of as another game version halfway through. A patch
// set without one (older, hand-made) is checked by decoding, as before.
void InstallRun::CheckPatchSet() {
    PatchManifest manifest;
    const ManifestStatus status = ReadManifest(kManifestPath, manifest);
    if (status == ManifestStatus::missing || status == ManifestStatus::unsupported) return;
    if (status == ManifestStatus::damaged) throw RunFailure{CString::Formatted(msg::kPatchDamaged, kManifestPath)};
    m_view.SetStatus(msg::kCheckingPatchSet);
    for (const PatchManifest::File& file : manifest.files) {
        CString path = L"patch\\" + FromUtf8(file.path);
        for (int i = 0; i < path.GetLength(); ++i)
            if (path.GetString()[i] == L'/') path = path.Left(i) + L"\\" + path.Mid(i + 1);
        if (!FileExists(path)) throw RunFailure{CString::Formatted(msg::kPatchSetIncomplete, path)};
        FileDigest digest;
        if (!DigestFile(path, digest) || digest != file.digest)
            throw RunFailure{CString::Formatted(msg::kPatchDamaged, path)};
    }
}

// A file of a scratch name that no record of ours covers is the player's.
void InstallRun::CheckScratchNamesFree() const {
    for (const CString& name : ScratchNames())
        if (FileExists(Game(name)) || FolderExists(Game(name)))
            throw RunFailure{CString::Formatted(msg::kNameTaken, Game(name))};
}

// An archive that another program (the game) holds open could not be
// replaced at the end: say so now, while nothing has changed.
void InstallRun::CheckArchivesFree() const {
    for (const RunRecord::Move& m : AllMoves()) {
        CFile archive;
        CFileException why(CFileException::none, 0, Game(m.to));
        if (!archive.Open(Game(m.to), CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
    }
}

void InstallRun::FlushFile(const CString& path) {
    CFile file;
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
    file.Flush();
    file.Close();
}

void InstallRun::PatchDeltaArchive(const DeltaArchive& row) {
    m_view.SetStatus(CString(msg::kProcessing) + row.fileName);
    const std::string patch = Ansi(Fixed(row.patch));
    m_view.progress.nTotal.store(m_libraries->GetTotalWindowsNum(patch.c_str()));
    if (!FileExists(Fixed(row.patch))) FailArchive(row.fileName);

    const CString archive = Game(row.fileName);
    const CString output = Game(Output(row.fileName));
    const int result = m_libraries->decode(Ansi(archive).c_str(), patch.c_str(), Ansi(output).c_str());
    if (result != 0 || !FileExists(output)) {
        DeleteFileQuietly(output);
        FailDecode(row, result);
    }
    FlushFile(output);  // the decoder only closes it
    m_outputs.push_back({Output(row.fileName), row.fileName});
}

// Every phase's share of the overall read-out, known before the first
// archive is touched: the bytes of the archive it rebuilds, which its time
// follows (a delta archive is decoded and "art.rcf" re-laid at about the same
// bytes per second). Counting each phase's own units instead (windows,
// entries) would give the three delta archives next to nothing of the bar
// while they take a tenth of the run or more.
void InstallRun::PlanProgress() {
    static_assert(std::size(kDeltaArchives) == kArtPhase && kArtPhase + 1 + AuxiliaryArchiveCount == kRunPhases,
                  "the overall read-out's phases are the run's");
    // An archive that cannot be read weighs nothing: it fails in its phase.
    const auto bytes = [this](const CString& name) -> std::uint64_t {
        try {
            CFile file;
            if (file.Open(Game(name), CFile::modeRead | CFile::shareDenyWrite)) return file.GetLength();
        } catch (const CFileException&) {
        }
        return 0;
    };
    std::array<std::uint64_t, kRunPhases>& work = m_view.progress.phaseWork;
    for (std::size_t i = 0; i < std::size(kDeltaArchives); ++i) work[i] = bytes(kDeltaArchives[i].fileName);
    work[kArtPhase] = bytes(kArt);
    // A probe reads a directory only: next to nothing beside the rebuilds.
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) work[kArtPhase + 1 + i] = 0;
}

void InstallRun::RunArtPhase(bool alreadyPatched) {
    m_view.progress.nPhase.store(kArtPhase);
    m_view.SetStatus(CString(msg::kProcessing) + kArt);
    m_artCount = std::make_unique<std::uint32_t>(0);
    m_view.progress.pCurrent.store(m_artCount.get());
    m_engine = std::make_unique<GameFileOperation>(*m_libraries, m_view.progress);
    m_engine->UseWorkspace(m_workspace.Path());
    if (alreadyPatched) return;
    m_engine->DeliverRebuiltArchiveAs(kArtReady);  // flushed, then renamed durably
    const PackFileOperation::StepResult merged = m_engine->MergeArt(m_folder);
    if (!merged.Done()) throw RunFailure{StepFailureMessage(kArt, merged)};
    if (FileExists(Game(kArtReady)))  // none when "art.rcf" had no entries to rebuild
        m_outputs.push_back({kArtReady, kArt});
}

void InstallRun::RunAuxiliaryPhase() {
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) {
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(kArtPhase + 1 + i));
        m_view.SetStatus(CString(msg::kProcessing) + ArchiveNames[i]);
        m_engine->ProbeArchive(m_folder, ArchiveNames[i]);
    }
}

void InstallRun::Commit() {
    CheckArchivesFree();  // the game may have been started meanwhile
    if (!FlushFolder(m_folder)) throw CFileException(CFileException::genericException, 0, m_folder);
    m_record.BeginCommit(m_outputs);
    m_stage = Stage::committing;
    FinishCommit(m_outputs);
}

void InstallRun::FinishCommit(const std::vector<RunRecord::Move>& moves) {
    for (const RunRecord::Move& m : moves) {
        m_replacing = Game(m.to);
        if (FileExists(Game(m.from))) CFile::Replace(Game(m.from), Game(m.to));
    }
    m_record.Remove();
    m_stage = Stage::done;
}

void InstallRun::DiscardOutputs() noexcept {
    for (const CString& name : ScratchNames()) DeleteFileQuietly(Game(name));
    DeleteFileQuietly(m_record.TempPath());
}

// Before the point of no return: the outputs and the record go, and the
// originals, never touched, are the game folder as it was.
void InstallRun::RollBack() noexcept {
    if (m_stage != Stage::working) return;
    m_engine.reset();  // closes and deletes its own files first
    DiscardOutputs();
    FlushFolder(m_folder);
    m_record.Discard();
    m_stage = Stage::start;
}

// Completion or failure: the monitor's last read-outs (100 % overall on
// completion), the message, the finished notice, the libraries, the engine,
// the workspace, and last the lock.
unsigned InstallRun::Finish(const CString* failure) {
    if (!failure) m_view.progress.nPhase.store(static_cast<std::uint32_t>(kRunPhases));
    m_view.progress.bDone.store(true);
    if (m_monitor) m_monitor->Wait();
    m_monitor.reset();
    if (failure)
        m_view.ShowMessage(*failure, msg::kErrorCaption, kMbOk | kMbIconError);
    else
        m_view.ShowMessage(msg::kComplete, msg::kInfoCaption, kMbOk | kMbIconInformation);
    m_artCount.reset();
    m_view.RunFinished();
    FreePatchLibraries(*m_libraries);
    m_libraries.reset();
    m_engine.reset();
    m_workspace.Release();
    m_lock.Unlock();
    return failure ? kRunFailed : kRunComplete;
}

}  // namespace

unsigned InstallThreadProc(void* parameter) {
    InstallRun run(*static_cast<RunView*>(parameter));
    return run.Execute();
}
