#include "install/install_thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "archive/archive_names.h"
#include "archive/directory.h"
#include "archive/game_file_operation.h"
#include "archive/kept_ranges.h"
#include "archive/patch_libraries.h"
#include "archive/workspace.h"
#include "framework/ansi.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/thread.h"
#include "install/archive_state.h"
#include "install/background_work.h"
#include "install/delta_archives.h"
#include "install/failure_messages.h"
#include "install/preflight.h"
#include "install/progress_monitor.h"
#include "install/restore_data.h"
#include "install/run_log.h"
#include "install/run_record.h"
#include "install/run_view.h"
#include "patchset/decode_check.h"
#include "patchset/layout_digest.h"
#include "patchset/manifest.h"
#include "patchset/restore_patch.h"
#include "text/messages.h"

namespace {

using PackFileOperation::GameFileOperation;
using PackFileOperation::KeptRanges;
using PackFileOperation::Workspace;

const wchar_t* const kArt = L"art.rcf";
const wchar_t* const kArtReady = L"art.rcf.ready";  // the rebuilt "art.rcf", complete and flushed
const wchar_t* const kArtScratch = L"art.rcf.new";  // the engine's file while it assembles

CString Output(const CString& archive) { return archive + L".new"; }

// The slots of the overall read-out (ProgressCounters::phaseWork), in the
// order a run can meet them.
constexpr std::size_t kCheckPhase = 0;
constexpr std::size_t kRestorePhase = 1;  // + the archive's place in kRewrittenArchives
constexpr std::size_t kDeltaPhase = 5;    // + the row of kDeltaArchives
constexpr std::size_t kArtPhase = 8;
constexpr std::size_t kAuxiliaryPhase = 9;  // + the auxiliary archive
constexpr std::size_t kRestoreDataPhase = kAuxiliaryPhase + AuxiliaryArchiveCount;
static_assert(kDeltaPhase == kRestorePhase + std::size(kRewrittenArchives) && kArtPhase == kDeltaPhase + std::size(kDeltaArchives) &&
                  kRestoreDataPhase < kRunPhases,
              "the read-out has a slot for every phase");

/*
 * The commit protocol
 * ===================
 *
 * The originals are never changed until every new file is complete and on
 * the disk; then one durable record marks the point of no return, and the
 * new files replace the old by atomic renames. Files and names of the game
 * folder G and of its restore data folder S ("setup-restore", see
 * restore_data.h), in the order they reach the disk ("flushed": fsync of the
 * file, or of the folder for names; on Windows FlushFileBuffers and
 * MoveFileEx with MOVEFILE_WRITE_THROUGH):
 *
 *   0. lock G (held until the run ends; the system drops it with the process)
 *   1. R = "setup.record" says "working"         written to R.new, flushed,
 *                                                 renamed over R, G flushed
 *   2. S and its marker, when S is not there      marker flushed, S, G flushed
 *   3. A.new = decode(A, patch), flushed          A = 00audio, 01audio, movies
 *   4. art.rcf.new assembled, flushed, renamed to art.rcf.ready, G flushed
 *   5. for each archive replaced: S\A.patch.new, the way back from the new
 *      file to A (still the original), made, flushed and verified by
 *      decoding; then S\manifest.txt.new, flushed; S flushed
 *   6. G flushed (every output's name is durable)
 *   7. R says "commit": the pairs (outputs > archives, then S's new files >
 *      S's files, the manifest last) and the deletions   <- point of no return
 *   8. each pair renamed, durably; each deletion made; S flushed; S removed
 *      when nothing is left in it
 *   9. delete R, G flushed
 *
 * A restore is the same run with S's patches as its patch set: step 2 and 5
 * are left out, each archive A is decoded from S\A.patch into A.new ("art.rcf"
 * too) and its digest checked against S's manifest, and the commit deletes
 * what the restore used of S (all of S when nothing is left). An update runs
 * a restore of the archives the earlier release changed to its end, then an
 * installation: two commits, the state between them the original game.
 *
 * The scratch names (A.new, art.rcf.new, art.rcf.ready, S\*.new) must be free
 * before step 1, so while R exists every file of those names is this
 * program's. R.new is the record's own: a file of that name is a record cut
 * short, and every run deletes it first. The names of the eight archives are
 * never absent at any point: a rename over an existing file is atomic.
 *
 * What a power cut or a kill leaves, and what the next run does (it first
 * passes the same game folder check, which needs all eight archives):
 *
 *   no R                  originals and S as they were, perhaps scratch files
 *                         of a run that never got to step 1: those are not
 *                         ours, the run names them and stops. Otherwise a
 *                         fresh run.
 *   R "working"           originals and S's files (untouched before step 8),
 *                         partial or complete outputs, perhaps a new S: the
 *                         outputs are deleted, S flushed and removed when
 *                         only its marker is left, G flushed, R deleted, G
 *                         flushed; then a fresh run.
 *   R "commit"            every output complete on the disk (steps 3-6 came
 *                         first); each file is its old self with its new one
 *                         beside it, or already replaced. The renames and
 *                         deletions still to do are done, then step 9; the
 *                         run is complete. A new file that is gone was
 *                         renamed: its rename was flushed before R could go.
 *                         R's commit line names the run: "commit" an
 *                         installation, "commit restore" a restore, "commit
 *                         restore, then install" an update's restore, whose
 *                         installation then follows (from the original).
 *
 * A failure before step 7 deletes the outputs and R: the game folder is as it
 * was. A failure after it (a rename refused because the game was started)
 * leaves R "commit", and the next run finishes the commit. So the game is
 * never left patched without restore data that gives its original back, nor
 * with restore data for a state it is not in.
 */
class InstallRun {
public:
    explicit InstallRun(RunView& view)
        : m_view(view), m_folder(view.GameFolder()), m_request(view.Request()), m_record(m_folder), m_restore(m_folder) {}
    unsigned Execute();

private:
    enum class Stage { start, working, committing, done };

    // An archive the installation replaces, and what its restore data is
    // made of. Filled in by the run and by jobs beside it.
    struct Replaced {
        CString archive;  // "00audio.rcf"
        CString output;   // its new file: "00audio.rcf.new", "art.rcf.ready"
        KeptRanges kept;  // what the rebuild kept of the original
        FileDigest original, installed, patch;
        bool done = false;      // rebuilt: its output complete and flushed
        bool verified = false;  // its restore patch verified against the output
    };

    void RunPhases();
    std::optional<RunRecord::Run> RecoverInterruptedRun();
    void PlanProgress(bool restoring);
    void StartMonitor();
    void ReplanProgress(bool restoring);
    void CheckPaths() const;
    void CheckPatchSet();
    void LockGameFolder();
    void CheckScratchNamesFree() const;
    void CheckArchivesFree() const;
    void BeginWork();
    void Install(GameCheck& game);
    void Restore(GameCheck* checked, const std::vector<CString>& archives, RunRecord::Run run);
    void PatchDeltaArchive(const DeltaArchive& row);
    void RunArtPhase(bool alreadyPatched);
    void RunAuxiliaryPhase();
    Replaced& Replacing(const CString& archive);
    void MakeRestorePatchOf(Replaced& r, std::uint64_t rebuiltSize) const;
    static void ThrowUnlessMatches(DecodeCheck check, const CString& rebuilt);
    void VerifyRestorePatchOf(const Replaced& r) const;
    void VerifyArtRestorePatch(Replaced& r, const CString& rebuilt, SourceAccess access) const;
    void MakeRestoreData(GameCheck& game, RestoreData::Status before);
    void Commit();
    void FinishCommit(const RunRecord::Commit& commit);
    void DiscardOutputs() noexcept;
    void RollBack() noexcept;
    unsigned Finish(const CString* failure, bool declined = false);
    bool Ask(const wchar_t* question);
    // The status line, and in the run log the phase it begins.
    void Status(const CString& text) {
        m_view.SetStatus(text);
        if (m_view.log) m_view.log->Phase(text);
    }

    CString Game(const CString& fileName) const { return m_folder + L"\\" + fileName; }
    static RunRecord::Commit AllowedCommit();
    static std::vector<CString> ScratchNames();
    static std::string Ansi(const CString& path);
    static CString Fixed(const char* ascii) { return FromUtf8(ascii); }
    [[noreturn]] static void FailArchive(const CString& fileName) { throw RunFailure{ArchiveFailedMessage(fileName)}; }
    // A failed decode: the output could not be written, the patch is
    // damaged, or it does not fit the archive (another game version).
    [[noreturn]] static void FailDecode(const DeltaArchive& row, int result) {
        throw RunFailure{DecodeFailureMessage(row.fileName, Fixed(row.patch), result)};
    }
    static void FlushFile(const CString& path);
    static std::uint64_t FileLength(const CString& path);

    // Thrown inside the run to end it with a message.
    struct RunFailure {
        CString message;
    };
    // Thrown when the player answered a question with Cancel.
    struct Declined {};

    RunView& m_view;
    const CString m_folder;
    const RunRequest m_request;
    CFolderLock m_lock;
    RunRecord m_record;
    RestoreData m_restore;
    Workspace m_workspace;
    std::unique_ptr<PatchLibraries> m_libraries;
    std::unique_ptr<CWinThread> m_monitor;
    std::uint32_t m_stillCell = 0;  // the count of phases without one of their own
    std::unique_ptr<std::uint32_t> m_artCount;
    std::uint32_t m_restoreDataCount = 0;
    // Windows of the restore patch being applied: a counter the monitor
    // reads through a plain pointer, as the library's (see its exports).
    std::atomic<std::uint32_t> m_restoreWindows{0};
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a plain 32-bit cell");
    std::unique_ptr<GameFileOperation> m_engine;
    Stage m_stage = Stage::start;
    std::vector<std::unique_ptr<Replaced>> m_replaced;  // by the installation, in the order of the run
    BackgroundWork m_background;    // hashing and restore patches beside the rebuilds
    BackgroundWork m_layoutDigest;  // the new art.rcf's digest beside its writing
    RunRecord::Commit m_commit;        // the outputs complete and flushed, in commit order
    CString m_replacing;               // the file being replaced in the commit
    const wchar_t* m_completion = msg::kComplete;
    bool m_plannedAsRestore = false;  // the read-out's plan is a restore's
};

std::string InstallRun::Ansi(const CString& path) {
    std::string ansi;
    if (!WideToAnsi(path, ansi)) throw RunFailure{msg::kUnconvertiblePath};
    return ansi;
}

RunRecord::Commit InstallRun::AllowedCommit() {
    RunRecord::Commit allowed;
    for (const wchar_t* archive : kRewrittenArchives) allowed.moves.push_back({Output(archive), archive});
    allowed.moves.push_back({kArtReady, kArt});
    const RunRecord::Commit restore = RestoreData::AllowedCommit();
    allowed.moves.insert(allowed.moves.end(), restore.moves.begin(), restore.moves.end());
    allowed.deletes = restore.deletes;
    return allowed;
}

std::vector<CString> InstallRun::ScratchNames() {
    std::vector<CString> names;
    for (const RunRecord::Move& m : AllowedCommit().moves) names.push_back(m.from);
    return names;
}

unsigned InstallRun::Execute() {
    m_libraries = std::make_unique<PatchLibraries>();
    LoadPatchLibraries(*m_libraries);
    if (!m_libraries->IsValid()) {
        const CString shown = CString(msg::kLibraryFailure) + (m_view.log ? m_view.log->Pointer() : CString());
        if (m_view.log) m_view.log->EndRun(msg::kLogFailed, shown);
        m_view.ShowMessage(shown, msg::kErrorCaption, kMbOk | kMbIconWarning);
        m_view.RunFinished();
        FreePatchLibraries(*m_libraries);
        return kRunFailed;
    }

    CString failure;
    bool failed = true;
    try {
        CheckPaths();
        LockGameFolder();
        const bool installing = m_request.kind == RunRequest::install;
        if (!CheckBeforeRun(m_folder, *m_libraries, installing, failure)) throw RunFailure{failure};
        RunPhases();
        failed = false;
    } catch (const Declined&) {
        return Finish(nullptr, true);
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
    for (const wchar_t* archive : kRewrittenArchives) {
        Ansi(Game(archive));
        Ansi(Game(Output(archive)));
        Ansi(m_restore.Path(RestoreData::PatchName(archive)));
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

// Undoes a run interrupted before its commit, finishes one interrupted in
// it. Says which run's commit was finished, if one was.
std::optional<RunRecord::Run> InstallRun::RecoverInterruptedRun() {
    // The record's own temporary name: only ever a record cut short.
    DeleteFileQuietly(m_record.TempPath());
    switch (m_record.Load(AllowedCommit())) {
    case RunRecord::State::none: return std::nullopt;
    case RunRecord::State::unreadable: throw RunFailure{CString::Formatted(msg::kNameTaken, m_record.Path())};
    case RunRecord::State::working:  // interrupted before its commit: undo it
        DiscardOutputs();
        m_restore.RemoveIfEmpty();
        if (!FlushFolder(m_folder)) throw CFileException(CFileException::genericException, 0, m_folder);
        m_record.Remove();
        return std::nullopt;
    case RunRecord::State::committing:  // interrupted in its commit: finish it
        Status(CString(msg::kProcessing) + kArt);
        m_stage = Stage::committing;
        FinishCommit(m_record.Committed());
        if (m_view.log) m_view.log->Line(msg::kLogCommitFinished);
        return m_record.Committed().run;
    }
    return std::nullopt;
}

void InstallRun::RunPhases() {
    // Workspaces of interrupted runs go first (see Workspace).
    if (!m_workspace.Acquire()) throw RunFailure{msg::kNoWorkspace};
    bool restoring = m_request.kind == RunRequest::restore;
    if (const std::optional<RunRecord::Run> finished = RecoverInterruptedRun()) {
        // That run is complete now, but for an update's installation: it
        // follows, unless a restore was asked for this time.
        if (*finished != RunRecord::Run::update || restoring) {
            if (*finished != RunRecord::Run::install) m_completion = msg::kRestoreComplete;
            StartMonitor();
            return;
        }
        m_stage = Stage::start;
    }
    PlanProgress(restoring);
    StartMonitor();
    if (!restoring) CheckPatchSet();

    m_view.progress.nPhase.store(kCheckPhase);
    Status(msg::kCheckingGame);
    // A restore asked for goes by the restore data's manifest alone.
    if (restoring)
        return Restore(nullptr, std::vector<CString>(std::begin(kRewrittenArchives), std::end(kRewrittenArchives)),
                       RunRecord::Run::restore);
    GameCheck game = CheckGameFolder(m_folder, *m_libraries, m_workspace.Path());
    if (m_view.log) LogGameCheck(*m_view.log, m_folder, game);
    std::vector<CString> earlier;
    bool installed = true;
    for (const ArchiveCheck& c : game.archives) {
        if (c.state == ArchiveState::earlier) earlier.push_back(c.archive);
        installed = installed && c.state == ArchiveState::patched;
    }

    // A game that holds this release's result already is complete, unless
    // the player would rather have the original back.
    if (!restoring && installed) {
        if (!m_request.offerRestore) return;
        if (!Ask(msg::kAskRestore)) throw Declined{};
        restoring = true;
        if (!m_plannedAsRestore) ReplanProgress(restoring);
    }
    if (restoring)
        return Restore(&game, std::vector<CString>(std::begin(kRewrittenArchives), std::end(kRewrittenArchives)),
                       RunRecord::Run::restore);
    if (!earlier.empty()) {
        // Both commits must succeed: an archive this release cannot install
        // stops the run before the first.
        for (const ArchiveCheck& c : game.archives)
            if (c.state == ArchiveState::neither) FailArchive(c.archive);
        if (!Ask(msg::kAskUpdate)) throw Declined{};
        Restore(&game, earlier, RunRecord::Run::update);  // a cut in its commit is finished, then installed
        // What the restore gave back is this release's original: checked
        // against the restore data's digest, which the check matched to it.
        for (ArchiveCheck& c : game.archives)
            if (c.state == ArchiveState::earlier) {
                const PatchManifest::Archive* entry = m_restore.Find(c.archive);
                c.state = ArchiveState::original;
                c.hashed = entry != nullptr;
                if (entry) c.digest = entry->result;
            }
        m_commit = RunRecord::Commit();
        m_stage = Stage::start;
        m_completion = msg::kComplete;
    }
    Install(game);
}

bool InstallRun::Ask(const wchar_t* question) {
    if (m_view.log) m_view.log->Line(CString::Formatted(msg::kLogMessage, question));
    return m_view.ShowMessage(question, msg::kInfoCaption, kMbOkCancel | kMbIconQuestion) == kIdOk;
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
    Status(msg::kCheckingPatchSet);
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
    for (const wchar_t* archive : kRewrittenArchives) {
        CFile file;
        CFileException why(CFileException::none, 0, Game(archive));
        if (!file.Open(Game(archive), CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
    }
}

void InstallRun::FlushFile(const CString& path) {
    CFile file;
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
    file.Flush();
    file.Close();
}

std::uint64_t InstallRun::FileLength(const CString& path) {
    CFile file;
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    return file.GetLength();
}

void InstallRun::BeginWork() {
    if (FolderExists(m_restore.Folder()) && !m_restore.IsOurs())
        throw RunFailure{CString::Formatted(msg::kNameTaken, m_restore.Folder())};
    CheckScratchNamesFree();
    CheckArchivesFree();
    m_record.BeginWork();
    m_stage = Stage::working;
}

// The installation proper; `game` says what each archive is.
void InstallRun::Install(GameCheck& game) {
    const RestoreData::Status before = m_restore.Load();
    if (before == RestoreData::Status::unsupported) throw RunFailure{msg::kRestoreDataNewer};
    BeginWork();
    m_restore.Create();
    const auto isPatched = [&game](const CString& name) { return game.Find(name)->state == ArchiveState::patched; };
    // Every original this run replaces goes into its restore data's
    // manifest with its digest: the check hashed it already, or a job beside
    // the rebuilds does (the archives are read at the same time: cheap).
    for (const ArchiveCheck& c : game.archives) {
        if (c.state == ArchiveState::patched) continue;
        auto r = std::make_unique<Replaced>();
        r->archive = c.archive;
        r->output = c.archive == kArt ? CString(kArtReady) : Output(c.archive);
        if (c.hashed)
            r->original = c.digest;
        else
            m_background.Add([this, r = r.get()] {
                if (!DigestFile(Game(r->archive), r->original))
                    throw CFileException(CFileException::genericException, 0, Game(r->archive));
            });
        m_replaced.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < std::size(kDeltaArchives); ++i) {
        const DeltaArchive& row = kDeltaArchives[i];
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(kDeltaPhase + i));
        if (isPatched(row.fileName))
            Status(CString(msg::kProcessing) + row.fileName);
        else
            PatchDeltaArchive(row);
    }
    RunArtPhase(isPatched(kArt));
    RunAuxiliaryPhase();
    MakeRestoreData(game, before);
    Commit();
}

void InstallRun::PatchDeltaArchive(const DeltaArchive& row) {
    Status(CString(msg::kProcessing) + row.fileName);
    m_view.progress.pCurrent.store(m_libraries->GetCurrWindowsNum());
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
    m_commit.moves.push_back({Output(row.fileName), row.fileName});

    // What the new archive kept of the original: the patch's copies from it.
    // Its restore patch is made beside the next rebuilds.
    Replaced& r = Replacing(row.fileName);
    if (!KeptByDeltaPatch(Fixed(row.patch), r.kept)) throw RunFailure{msg::kRestoreDataFailed};
    r.done = true;
    m_background.Add([this, &r] {
        MakeRestorePatchOf(r, FileLength(Game(r.output)));
        VerifyRestorePatchOf(r);
        if (!DigestFile(Game(r.output), r.installed)) throw CFileException(CFileException::genericException, 0, Game(r.output));
    });
}

InstallRun::Replaced& InstallRun::Replacing(const CString& archive) {
    for (const std::unique_ptr<Replaced>& r : m_replaced)
        if (r->archive == archive) return *r;
    throw std::logic_error("an archive the run was not planned to replace");
}

// The restore patch of an archive, made from what its rebuild keeps while
// the original is still there (the new file need not be written yet).
void InstallRun::MakeRestorePatchOf(Replaced& r, std::uint64_t rebuiltSize) const {
    r.patch = MakeRestorePatch(Game(r.archive), rebuiltSize, r.kept, Game(RestoreData::PatchName(r.archive) + L".new"));
}

// Decoded against the new file, the restore patch must give the original
// byte for byte.
void InstallRun::ThrowUnlessMatches(DecodeCheck check, const CString& rebuilt) {
    switch (check) {
    case DecodeCheck::matches: return;
    case DecodeCheck::outOfMemory: throw std::bad_alloc();
    case DecodeCheck::unreadable: throw CFileException(CFileException::genericException, 0, rebuilt);
    default: throw RunFailure{msg::kRestoreDataFailed};
    }
}

void InstallRun::VerifyRestorePatchOf(const Replaced& r) const {
    ThrowUnlessMatches(VerifyRestorePatch(Game(r.output), Game(RestoreData::PatchName(r.archive) + L".new"), Game(r.archive)),
                       Game(r.output));
}

// art.rcf's, a gigabyte or more to read twice, on two threads.
void InstallRun::VerifyArtRestorePatch(Replaced& r, const CString& rebuilt, SourceAccess access) const {
    ThrowUnlessMatches(CheckDecodeOnTwoThreads(rebuilt, Game(RestoreData::PatchName(r.archive) + L".new"), Game(r.archive), access),
                       rebuilt);
    r.verified = true;
}

// Every phase's share of the overall read-out, known before the first
// archive is touched: the bytes of the archive it rebuilds, which its time
// follows (a delta archive is decoded and "art.rcf" re-laid at about the same
// bytes per second). Counting each phase's own units instead (windows,
// entries) would give the three delta archives next to nothing of the bar
// while they take a tenth of the run or more.
//
// The plan is made before the game is checked, so that the read-outs move
// while it is: which archives the run will restore and rebuild is foreseen
// from their sizes against the two manifests (the check then hashes or
// decodes). A wrong guess only shifts the read-out's pace.
void InstallRun::PlanProgress(bool restoring) {
    // An archive that cannot be read weighs nothing: it fails in its phase.
    const auto bytes = [this](const CString& name) -> std::uint64_t {
        try {
            return FileLength(Game(name));
        } catch (const CFileException&) {
            return 0;
        }
    };
    PatchManifest release;
    const bool manifest = ReadManifest(kManifestPath, release) == ManifestStatus::ok;
    RestoreData restore(m_folder);
    const bool restoreData = restore.Load() == RestoreData::Status::ok;

    // A game installed whole, where the player will be asked whether to
    // restore it: planned as the restore it likely becomes.
    if (m_request.offerRestore && restoreData) {
        bool installedWhole = true;
        for (const wchar_t* name : kRewrittenArchives) {
            const PatchManifest::Archive* entry = restore.Find(name);
            installedWhole = installedWhole && entry && bytes(name) == entry->original.size;
        }
        restoring = restoring || installedWhole;
    }

    m_plannedAsRestore = restoring;
    std::array<std::uint64_t, kRunPhases>& work = m_view.progress.phaseWork;
    work.fill(0);
    std::uint64_t replaced = 0, checked = 0;
    for (std::size_t i = 0; i < std::size(kRewrittenArchives); ++i) {
        const CString name = kRewrittenArchives[i];
        const std::uint64_t size = bytes(name);
        const PatchManifest::Archive* expected = manifest ? release.FindArchive(ToUtf8(name)) : nullptr;
        const PatchManifest::Archive* entry = restoreData ? restore.Find(name) : nullptr;
        const bool installed = entry && size == entry->original.size;
        const bool original = expected && size == expected->original.size;
        const bool patched = expected && size == expected->result.size && !original;
        checked += size;
        if (restoring) {
            if (installed) work[kRestorePhase + i] = size;
            continue;
        }
        if (installed && !original && !patched) work[kRestorePhase + i] = size;
        if (patched) continue;
        work[i < std::size(kDeltaArchives) ? kDeltaPhase + i : kArtPhase] = size;
        replaced += size;
    }
    // Hashing an archive takes about a third of the time of rebuilding it;
    // the checks by decoding read a small part of it. Making and verifying
    // the restore data reads each replaced archive and its new file once
    // more: about half the time of the rebuild.
    work[kCheckPhase] = manifest ? checked / 3 : checked / 16;
    work[kRestoreDataPhase] = replaced / 2;
}

void InstallRun::StartMonitor() {
    m_view.progress.pCurrent.store(&m_stillCell);
    m_view.progress.nTotal.store(0);
    m_monitor.reset(AfxBeginThread(ProgressThreadProc, &m_view));
}

// A run planned as an installation (its restore data did not foresee the
// restore) that the player turned into a restore: the overall read-out
// follows the restore's plan from here on (the installation's weighs phases
// the restore never runs, and the read-out stood still and then jumped to
// the end). The monitor reads the plan without a lock, so it stops while
// the plan changes; the one started after it times the restore.
void InstallRun::ReplanProgress(bool restoring) {
    m_view.progress.bDone.store(true);
    m_monitor->Wait();
    m_monitor.reset();
    m_view.progress.bDone.store(false);
    PlanProgress(restoring);
    StartMonitor();
}

void InstallRun::RunArtPhase(bool alreadyPatched) {
    m_view.progress.nPhase.store(kArtPhase);
    Status(CString(msg::kProcessing) + kArt);
    m_artCount = std::make_unique<std::uint32_t>(0);
    m_view.progress.pCurrent.store(m_artCount.get());
    m_engine = std::make_unique<GameFileOperation>(*m_libraries, m_view.progress);
    m_engine->UseWorkspace(m_workspace.Path());
    if (alreadyPatched) return;
    m_engine->DeliverRebuiltArchiveAs(kArtReady);  // flushed, then renamed durably
    // The new archive's digest from its planned pieces, on a thread of its
    // own while the engine writes the same pieces: no read of the new file.
    // Its restore patch too: what the rebuild keeps is known from the plan.
    Replaced& r = Replacing(kArt);
    m_engine->OnLayoutPlanned([this, &r](const PackFileOperation::RebuiltLayout& layout) {
        m_layoutDigest.Add([this, &r, &layout] {
            r.installed = DigestOfLayout(layout, Game(kArt));
            r.kept = layout.Kept();
            MakeRestorePatchOf(r, r.installed.size);
        });
    });
    // The restore patch verified while the engine flushes the new archive,
    // after the job above made it; the engine waits for it before it closes
    // the file (a failure is the run's when it waits for the jobs).
    m_engine->OnRebuiltWritten(
        [this, &r](const CString& path) {
            m_layoutDigest.Add([this, &r, path] { VerifyArtRestorePatch(r, path, SourceAccess::stillWritten); });
        },
        [this] { m_layoutDigest.WaitIdle(); });
    const PackFileOperation::StepResult merged = m_engine->MergeArt(m_folder);
    if (!merged.Done()) throw RunFailure{StepFailureMessage(kArt, merged)};
    if (!FileExists(Game(kArtReady))) return;  // none when "art.rcf" had no entries to rebuild
    m_commit.moves.push_back({kArtReady, kArt});
    r.done = true;
}

void InstallRun::RunAuxiliaryPhase() {
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) {
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(kAuxiliaryPhase + i));
        Status(CString(msg::kProcessing) + ArchiveNames[i]);
        m_engine->ProbeArchive(m_folder, ArchiveNames[i]);
    }
}

// The restore data's new manifest: every archive this run replaces, with
// its restore patch (made and verified beside the rebuilds; art.rcf's here,
// the last rebuilt), and the entries of the restore data already there for
// archives this run leaves as they are, when they still describe them.
void InstallRun::MakeRestoreData(GameCheck& game, RestoreData::Status before) {
    m_view.progress.nPhase.store(kRestoreDataPhase);
    Status(msg::kMakingRestoreData);
    m_restoreDataCount = 0;
    m_view.progress.nTotal.store(3);
    m_view.progress.pCurrent.store(&m_restoreDataCount);
    m_layoutDigest.Wait();
    AddCount(&m_restoreDataCount, 1);
    for (const std::unique_ptr<Replaced>& r : m_replaced)
        if (r->archive == kArt && r->done && !r->verified) VerifyArtRestorePatch(*r, Game(r->output), SourceAccess::denyWrite);
    AddCount(&m_restoreDataCount, 1);
    m_background.Wait();
    AddCount(&m_restoreDataCount, 1);

    PatchManifest manifest;
    for (const std::unique_ptr<Replaced>& r : m_replaced) {
        if (!r->done) continue;
        manifest.archives.push_back({ToUtf8(r->archive), r->installed, r->original});
        if (!game.patchSet.empty()) manifest.patchSets[ToUtf8(r->archive)] = game.patchSet;
        manifest.files.push_back({RestoreData::PatchFileOf(r->archive), r->patch});
        m_commit.moves.push_back({RestoreData::PatchName(r->archive) + L".new", RestoreData::PatchName(r->archive)});
    }
    for (const wchar_t* name : kRewrittenArchives) {
        if (std::any_of(m_replaced.begin(), m_replaced.end(), [name](const auto& r) { return r->done && r->archive == name; }))
            continue;
        const PatchManifest::Archive* entry = before == RestoreData::Status::ok ? m_restore.Find(name) : nullptr;
        ArchiveCheck& check = *game.Find(name);
        const bool stillTrue = entry && FileLength(Game(name)) == entry->original.size && DigestOf(Game(name), check) &&
                               check.digest == entry->original;
        if (stillTrue) {
            manifest.archives.push_back(*entry);
            if (!m_restore.Manifest().PatchSetOf(entry->name).empty())
                manifest.patchSets[entry->name] = m_restore.Manifest().PatchSetOf(entry->name);
            for (const PatchManifest::File& f : m_restore.Manifest().files)
                if (f.path == RestoreData::PatchFileOf(name)) manifest.files.push_back(f);
        } else if (FileExists(m_restore.Path(RestoreData::PatchName(name)))) {
            m_commit.deletes.push_back(RestoreData::PatchName(name));
        }
    }

    const CString manifestPath = Game(RestoreData::ManifestName() + L".new");
    WriteManifest(manifestPath, manifest);
    FlushFile(manifestPath);
    m_commit.moves.push_back({RestoreData::ManifestName() + L".new", RestoreData::ManifestName()});
    if (!FlushFolder(m_restore.Folder())) throw CFileException(CFileException::genericException, 0, m_restore.Folder());
}

// Gives back the original of each archive of `archives` that the restore
// data covers, and removes what it used of the restore data. `run`: a
// restore, or the one an update begins with (its record says so).
void InstallRun::Restore(GameCheck* checked, const std::vector<CString>& archives, RunRecord::Run run) {
    const bool whole = archives.size() == std::size(kRewrittenArchives);
    // This release's verdicts are only wanted where the restore data says
    // nothing: taken once, when first asked for.
    GameCheck own;
    const auto game = [&]() -> GameCheck& {
        if (!checked) {
            own = CheckGameFolder(m_folder, *m_libraries, CString());
            if (m_view.log) LogGameCheck(*m_view.log, m_folder, own);
            checked = &own;
        }
        return *checked;
    };
    switch (m_restore.Load()) {
    case RestoreData::Status::ok: break;
    case RestoreData::Status::damaged: throw RunFailure{CString::Formatted(msg::kRestoreDataDamaged, m_restore.DamagedFile())};
    case RestoreData::Status::unsupported: throw RunFailure{msg::kRestoreDataNewer};
    case RestoreData::Status::none:
    case RestoreData::Status::foreign:
        if (!game().All(ArchiveState::original)) throw RunFailure{msg::kNoRestoreData};
        m_completion = msg::kAlreadyOriginal;
        return;
    }
    if (m_view.log && !checked) m_view.log->Line(CString::Formatted(msg::kLogRestoreData, msg::kLogRestoreOk));
    m_commit.run = run;

    // Each archive on its own: restored, original already, or changed since.
    struct Step {
        std::size_t slot;
        CString archive;
        PatchManifest::Archive entry;
    };
    std::vector<Step> steps;
    PatchManifest remaining;
    for (std::size_t i = 0; i < std::size(kRewrittenArchives); ++i) {
        const CString name = kRewrittenArchives[i];
        const PatchManifest::Archive* entry = m_restore.Find(name);
        const bool chosen = std::find(archives.begin(), archives.end(), name) != archives.end();
        if (!entry) {
            // Patched, by this release, without a way back.
            if (whole && game().Find(name)->state == ArchiveState::patched) throw RunFailure{msg::kNoRestoreData};
            continue;
        }
        if (!chosen) {
            remaining.archives.push_back(*entry);
            if (!m_restore.Manifest().PatchSetOf(entry->name).empty())
                remaining.patchSets[entry->name] = m_restore.Manifest().PatchSetOf(entry->name);
            for (const PatchManifest::File& f : m_restore.Manifest().files)
                if (f.path == RestoreData::PatchFileOf(name)) remaining.files.push_back(f);
            continue;
        }
        // The archive as installed is told by its size alone: what the
        // restore gives is checked against the original's digest, and only
        // when that fails is the archive hashed (stale, or damaged data).
        ArchiveCheck check;
        if (checked) check = *checked->Find(name);
        check.archive = name;
        check.how = DecidedBy::restoreData;
        const std::uint64_t size = FileLength(Game(name));
        const auto is = [&](const FileDigest& d) { return size == d.size && DigestOf(Game(name), check) && check.digest == d; };
        const bool bySize = size == entry->original.size && size != entry->result.size;
        if (bySize || is(entry->original)) {
            check.state = ArchiveState::patched;
            steps.push_back({i, name, *entry});
        } else if (is(entry->result)) {
            check.state = ArchiveState::original;
        } else {
            throw RunFailure{CString::Formatted(msg::kRestoreDataStale, name)};
        }
        if (m_view.log && !checked) LogArchive(*m_view.log, m_folder, check);
        m_commit.deletes.push_back(RestoreData::PatchName(name));
    }

    BeginWork();
    for (const Step& step : steps) {
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(kRestorePhase + step.slot));
        Status(CString(msg::kRestoring) + step.archive);
        // Decoded here rather than by the library's export: the output is
        // hashed as it is written, for the check against the manifest.
        const CString patch = m_restore.Path(RestoreData::PatchName(step.archive));
        m_restoreWindows.store(0);
        m_view.progress.pCurrent.store(reinterpret_cast<std::uint32_t*>(&m_restoreWindows));
        m_view.progress.nTotal.store(CountPatchWindows(patch));
        const CString output = Game(Output(step.archive));
        FileDigest restored;
        const int result = ApplyRestorePatch(Game(step.archive), patch, output, &m_restoreWindows, restored);
        if (result != 0) throw RunFailure{RestoreFailureMessage(step.archive, patch, result)};
        if (restored != step.entry.result) {
            // The archive changed since (same size), or the data is damaged.
            FileDigest installed;
            const bool stale = !DigestFile(Game(step.archive), installed) || installed != step.entry.original;
            throw RunFailure{stale ? CString::Formatted(msg::kRestoreDataStale, step.archive)
                                   : CString::Formatted(msg::kRestoreDataDamaged, patch)};
        }
        m_commit.moves.push_back({Output(step.archive), step.archive});
    }

    if (remaining.archives.empty()) {
        m_commit.deletes.push_back(RestoreData::ManifestName());
        m_commit.deletes.push_back(RestoreData::MarkerName());
    } else {
        const CString manifestPath = Game(RestoreData::ManifestName() + L".new");
        WriteManifest(manifestPath, remaining);
        FlushFile(manifestPath);
        m_commit.moves.push_back({RestoreData::ManifestName() + L".new", RestoreData::ManifestName()});
        if (!FlushFolder(m_restore.Folder())) throw CFileException(CFileException::genericException, 0, m_restore.Folder());
    }
    m_completion = msg::kRestoreComplete;
    Commit();
}

void InstallRun::Commit() {
    CheckArchivesFree();  // the game may have been started meanwhile
    if (!FlushFolder(m_folder)) throw CFileException(CFileException::genericException, 0, m_folder);
    m_record.BeginCommit(m_commit);
    m_stage = Stage::committing;
    FinishCommit(m_commit);
}

void InstallRun::FinishCommit(const RunRecord::Commit& commit) {
    for (const RunRecord::Move& m : commit.moves) {
        m_replacing = Game(m.to);
        if (FileExists(Game(m.from))) CFile::Replace(Game(m.from), Game(m.to));
    }
    for (const CString& name : commit.deletes) {
        m_replacing = Game(name);
        if (FileExists(Game(name))) CFile::Remove(Game(name));
    }
    if (!commit.deletes.empty() && FolderExists(m_restore.Folder()) && !FlushFolder(m_restore.Folder()))
        throw CFileException(CFileException::genericException, 0, m_restore.Folder());
    m_restore.RemoveIfEmpty();
    m_record.Remove();
    m_stage = Stage::done;
}

void InstallRun::DiscardOutputs() noexcept {
    for (const CString& name : ScratchNames()) DeleteFileQuietly(Game(name));
    DeleteFileQuietly(m_record.TempPath());
    if (FolderExists(m_restore.Folder())) FlushFolder(m_restore.Folder());
}

// Before the point of no return: the outputs and the record go, and the
// originals, never touched, are the game folder as it was.
void InstallRun::RollBack() noexcept {
    m_background.Cancel();  // no job keeps a file of the run open
    m_layoutDigest.Cancel();
    if (m_stage != Stage::working) return;
    m_engine.reset();  // closes and deletes its own files first
    DiscardOutputs();
    m_restore.RemoveIfEmpty();
    FlushFolder(m_folder);
    m_record.Discard();
    m_stage = Stage::start;
}

// Completion or failure: the monitor's last read-outs (100 % overall on
// completion), the message, the finished notice, the libraries, the engine,
// the workspace, and last the lock. A declined run ends without a message.
unsigned InstallRun::Finish(const CString* failure, bool declined) {
    if (!failure && !declined) m_view.progress.nPhase.store(static_cast<std::uint32_t>(kRunPhases));
    m_view.progress.bDone.store(true);
    if (m_monitor) m_monitor->Wait();
    m_monitor.reset();
    RunLog* log = m_view.log;
    if (failure) {
        const CString shown = *failure + (log ? log->Pointer() : CString());
        if (log) log->EndRun(msg::kLogFailed, shown);
        m_view.ShowMessage(shown, msg::kErrorCaption, kMbOk | kMbIconError);
    } else if (declined) {
        if (log) log->EndRun(msg::kLogDeclined, CString());
    } else {
        if (log) log->EndRun(msg::kLogCompleted, m_completion);
        m_view.ShowMessage(m_completion, msg::kInfoCaption, kMbOk | kMbIconInformation);
    }
    m_artCount.reset();
    m_view.RunFinished();
    FreePatchLibraries(*m_libraries);
    m_libraries.reset();
    m_engine.reset();
    m_workspace.Release();
    m_lock.Unlock();
    return failure ? kRunFailed : declined ? kRunDeclined : kRunComplete;
}

}  // namespace

unsigned InstallThreadProc(void* parameter) {
    InstallRun run(*static_cast<RunView*>(parameter));
    return run.Execute();
}
