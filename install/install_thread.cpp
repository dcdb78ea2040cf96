#include "install/install_thread.h"

#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "archive/archive_names.h"
#include "archive/game_file_operation.h"
#include "archive/patch_libraries.h"
#include "archive/workspace.h"
#include "framework/cfile.h"
#include "framework/folder.h"
#include "framework/fs.h"
#include "install/archive_state.h"
#include "install/archive_watch.h"
#include "install/commit_protocol.h"
#include "install/failure_messages.h"
#include "install/held_files.h"
#include "install/preflight.h"
#include "install/restore_data.h"
#include "install/restore_data_maker.h"
#include "install/restore_run.h"
#include "install/run_archives.h"
#include "install/run_failure.h"
#include "install/run_files.h"
#include "install/run_log.h"
#include "install/run_progress.h"
#include "install/run_view.h"
#include "patchset/decode_check.h"
#include "patchset/manifest.h"
#include "text/messages.h"
#include "xdelta/xdelta.h"

namespace {

using PackFileOperation::GameFileOperation;
using PackFileOperation::Workspace;

// One run: what was asked, the phases in order, the finish. The commit and
// the recovery of an interrupted run are commit_protocol.h's, the restore
// restore_run.h's, the restore data restore_data_maker.h's, the read-outs'
// plan run_progress.h's.
class InstallRun {
public:
    explicit InstallRun(RunView& view)
        : m_view(view),
          m_folder(view.GameFolder()),
          m_anchor(m_folder),
          m_request(view.Request()),
          m_restore(m_folder),
          m_commit(m_folder, m_restore),
          m_progress(view, m_folder, m_request),
          m_restoreRun(view, m_folder, m_restore, m_commit),
          m_restoreData(view, m_folder, m_restore),
          m_held([this](const CString& file) { return AskToRetry(file); }) {
        m_commit.SetHeldFiles(m_held);
        m_commit.BeforeCommit([this] {
            if (const std::optional<CString> changed = m_watch.Changed(false))
                throw RunFailure{CString::Formatted(msg::kArchiveChanged, *changed)};
        });
    }
    unsigned Execute();

private:
    void RunPhases();
    bool Ask(const CString& question);
    bool AskToRetry(const CString& file);
    void WatchArchives(const GameCheck* game);
    void Install(GameCheck& game);
    void PatchDeltaArchive(const DeltaArchive& row, const CString& patchPath, const GameBuild* build);
    void RunArtPhase(bool alreadyPatched, const BuildPatchFiles& files);
    void RunAuxiliaryPhase();
    void RollBack() noexcept;
    unsigned Finish(const CString* failure, bool declined = false);
    void Status(const CString& text) { ShowStatus(m_view, text); }
    std::vector<CString> AllArchives() const {
        return std::vector<CString>(std::begin(kRewrittenArchives), std::end(kRewrittenArchives));
    }

    CString Game(const CString& fileName) const { return m_folder + L"\\" + fileName; }
    [[noreturn]] static void FailArchive(const CString& fileName) { throw RunFailure{ArchiveFailedMessage(fileName)}; }
    // A failed decode: the output could not be written, the patch is
    // damaged, or it does not fit the archive (another game version).
    [[noreturn]] static void FailDecode(const DeltaArchive& row, const CString& patch, int result) {
        throw RunFailure{DecodeFailureMessage(row.fileName, patch, result)};
    }

    RunView& m_view;
    const CString m_folder;
    // The game folder by its handle: every item in it (setup-restore and its
    // files too) is reached from there, never through a link.
    FolderAnchor m_anchor;
    const RunRequest m_request;
    RestoreData m_restore;
    CommitProtocol m_commit;
    RunProgress m_progress;
    RestoreRun m_restoreRun;
    Workspace m_workspace;
    std::unique_ptr<PatchLibraries> m_libraries;
    std::unique_ptr<std::uint32_t> m_artCount;
    std::unique_ptr<GameFileOperation> m_engine;
    RestoreDataMaker m_restoreData;  // its jobs end before the engine goes
    PatchManifest m_manifest;        // the patch set's, when it has a readable one
    HeldFiles m_held;                // files of the game another program holds
    ArchiveWatch m_watch;            // the archives as the run found them
    CString m_completion = msg::kComplete;
};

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
        // Every path the decoder will get must convert exactly, before anything is touched.
        if (!CheckDecoderPaths(m_folder, failure)) throw RunFailure{failure};
        m_commit.Lock();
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
    if (failed && m_commit.Committing()) {  // past the point of no return: the next run finishes
        failure = CString::Formatted(msg::kCommitUnfinished, m_commit.Replacing());
    } else if (failed) {
        // Another program's doing, not a damaged patch or the installer's.
        if (const std::optional<CString> changed = m_watch.Changed(true)) failure = CString::Formatted(msg::kArchiveChanged, *changed);
    }
    if (failed) RollBack();
    return Finish(failed ? &failure : nullptr);
}

void InstallRun::RunPhases() {
    // Workspaces of interrupted runs go first (see Workspace).
    if (!m_workspace.Acquire()) throw RunFailure{msg::kNoWorkspace};
    bool restoring = m_request.kind == RunRequest::restore;
    const std::optional<RunRecord::Run> finished =
        m_commit.RecoverInterruptedRun(*m_libraries, [this] { Status(CString(msg::kProcessing) + kArt); });
    WatchArchives(nullptr);
    if (finished) {
        if (m_view.log) m_view.log->Line(msg::kLogCommitFinished);
        // That run is complete now, but for an update's installation: it
        // follows, unless a restore was asked for this time.
        if (*finished != RunRecord::Run::update || restoring) {
            if (*finished != RunRecord::Run::install) m_completion = msg::kRestoreComplete;
            m_progress.StartMonitor();
            return;
        }
        m_commit.StartOver();
    }
    m_progress.Plan(restoring);
    m_progress.StartMonitor();
    CString failure;
    if (!restoring && !CheckPatchSetFiles([this] { Status(msg::kCheckingPatchSet); }, failure)) throw RunFailure{failure};

    m_view.progress.nPhase.store(kCheckPhase);
    Status(msg::kCheckingGame);
    // A restore asked for goes by the restore data's manifest alone.
    if (restoring) {
        m_completion = m_restoreRun.Run(*m_libraries, nullptr, AllArchives(), RunRecord::Run::restore);
        return;
    }
    GameCheck game = CheckGameFolder(m_folder, *m_libraries, m_workspace.Path(), true);
    if (m_view.log) LogGameCheck(*m_view.log, m_folder, game);
    if (!game.refusal.IsEmpty()) throw RunFailure{game.refusal};
    WatchArchives(&game);
    const auto withBuild = [&game](const CString& text) { return WithBuild(text, game.files); };
    std::vector<CString> earlier;
    bool installed = true;
    for (const ArchiveCheck& c : game.archives) {
        if (c.state == ArchiveState::earlier) earlier.push_back(c.archive);
        installed = installed && c.state == ArchiveState::patched;
    }

    // A game that holds this release's result already is complete, unless
    // the player would rather have the original back.
    if (installed) {
        m_completion = withBuild(msg::kComplete);
        if (!m_request.offerRestore) return;
        if (!Ask(withBuild(msg::kAskRestore))) throw Declined{};
        if (!m_progress.PlannedAsRestore()) m_progress.Replan(true);
        m_completion = withBuild(m_restoreRun.Run(*m_libraries, &game, AllArchives(), RunRecord::Run::restore));
        return;
    }
    if (!earlier.empty()) {
        // Both commits must succeed: an archive this release cannot install
        // stops the run before the first.
        for (const ArchiveCheck& c : game.archives)
            if (c.state == ArchiveState::neither) FailArchive(c.archive);
        if (!Ask(withBuild(msg::kAskUpdate))) throw Declined{};
        m_restoreRun.Run(*m_libraries, &game, earlier, RunRecord::Run::update);  // a cut in its commit is finished, then installed
        // What the restore gave back is this release's original: checked
        // against the restore data's digest, which the check matched to it.
        for (ArchiveCheck& c : game.archives)
            if (c.state == ArchiveState::earlier) {
                c.trialFile.reset();  // taken, or decoded instead: the workspace is the engine's now
                const PatchManifest::Archive* entry = m_restore.Find(c.archive);
                c.state = ArchiveState::original;
                c.hashed = entry != nullptr;
                if (entry) c.digest = entry->result;
            }
        m_commit.StartOver();
        WatchArchives(&game);
    }
    m_completion = withBuild(msg::kComplete);
    Install(game);
}

// The archives as they are now, with the digests the check took.
void InstallRun::WatchArchives(const GameCheck* game) {
    m_watch.Start(m_folder);
    if (game)
        for (const ArchiveCheck& c : game->archives)
            if (c.hashed) m_watch.Hashed(c.archive, c.digest);
}

// A file another program holds, after the quiet tries: the player closes
// the game and tries again, or stops.
bool InstallRun::AskToRetry(const CString& file) {
    const CString question = CString::Formatted(msg::kAskFileHeld, file);
    if (m_view.log) m_view.log->Line(CString::Formatted(msg::kLogMessage, question));
    return m_view.ShowMessage(question, msg::kInfoCaption, kMbRetryCancel | kMbIconWarning) == kIdRetry;
}

bool InstallRun::Ask(const CString& question) {
    if (m_view.log) m_view.log->Line(CString::Formatted(msg::kLogMessage, question));
    return m_view.ShowMessage(question, msg::kInfoCaption, kMbOkCancel | kMbIconQuestion) == kIdOk;
}

// The installation proper; `game` says what each archive is.
void InstallRun::Install(GameCheck& game) {
    const RestoreData::Status before = m_restore.Load();
    if (before == RestoreData::Status::unsupported) throw RunFailure{msg::kRestoreDataNewer};
    if (ReadManifest(kManifestPath, m_manifest) != ManifestStatus::ok) m_manifest = PatchManifest();
    m_commit.BeginWork();
    m_restore.Create();
    const auto isPatched = [&game](const CString& name) { return game.Find(name)->state == ArchiveState::patched; };
    m_restoreData.Plan(game);
    for (std::size_t i = 0; i < std::size(kDeltaArchives); ++i) {
        const DeltaArchive& row = kDeltaArchives[i];
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(kDeltaPhase + i));
        if (isPatched(row.fileName))
            Status(CString(msg::kProcessing) + row.fileName);
        else
            PatchDeltaArchive(row, game.files.DeltaPatch(row.fileName), game.files.Build());
    }
    RunArtPhase(isPatched(kArt), game.files);
    RunAuxiliaryPhase();
    m_restoreData.Write(game, before, m_commit);
    m_commit.Commit();
}

void InstallRun::PatchDeltaArchive(const DeltaArchive& row, const CString& patchPath, const GameBuild* build) {
    Status(CString(msg::kProcessing) + row.fileName);
    m_view.progress.pCurrent.store(m_libraries->GetCurrWindowsNum());
    const std::string patch = AnsiPath(patchPath);
    m_view.progress.nTotal.store(m_libraries->GetTotalWindowsNum(patch.c_str()));
    if (!FileExists(patchPath)) FailArchive(row.fileName);

    // The decoder library writes what the patch's windows say: with a
    // manifest, exactly the result's size, or the patch is damaged and
    // nothing is written. The patch is held, denying writes, until decoded.
    CFile held;
    if (!held.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) FailArchive(row.fileName);
    std::uint64_t stated = 0;
    const PatchManifest::Archive* expected = build ? build->FindArchive(ToUtf8(row.fileName)) : m_manifest.FindArchive(ToUtf8(row.fileName));
    if (!PatchOutputSize(patchPath, stated) || (expected && stated != expected->result.size)) FailDecode(row, patchPath, XDELTA_CORRUPT);

    const CString archive = Game(row.fileName);
    const CString output = Game(Output(row.fileName));
    // The decoder makes its output new; it is given only a name just seen free.
    if (ItemExists(output)) throw RunFailure{CString::Formatted(msg::kNameTaken, output)};
    const int result = m_libraries->decode(AnsiPath(archive).c_str(), patch.c_str(), AnsiPath(output).c_str());
    if (result != 0 || !FileExists(output)) FailDecode(row, patchPath, result);  // the decoder removed what it made
    // The decoder only closes the new file: it is flushed by the restore
    // data's job, beside the next rebuilds and before the commit.
    m_commit.AddMove(Output(row.fileName), row.fileName);
    m_restoreData.DeltaRebuilt(row, patchPath);
}

void InstallRun::RunArtPhase(bool alreadyPatched, const BuildPatchFiles& files) {
    m_view.progress.nPhase.store(kArtPhase);
    Status(CString(msg::kProcessing) + kArt);
    m_artCount = std::make_unique<std::uint32_t>(0);
    m_view.progress.pCurrent.store(m_artCount.get());
    m_engine = std::make_unique<GameFileOperation>(*m_libraries, m_view.progress);
    m_engine->UseWorkspace(m_workspace.Path());
    if (alreadyPatched) return;
    if (!files.First()) m_engine->UseArtPatches(files.ArtPatches());
    m_engine->DeliverRebuiltArchiveAs(kArtReady);  // flushed, then renamed durably
    m_restoreData.WatchArtRebuild(*m_engine);
    const PackFileOperation::StepResult merged = m_engine->MergeArt(m_folder);
    if (!merged.Done()) throw RunFailure{StepFailureMessage(kArt, merged)};
    if (!FileExists(Game(kArtReady))) return;  // none when "art.rcf" had no entries to rebuild
    m_commit.AddMove(kArtReady, kArt);
    m_restoreData.ArtRebuilt();
}

void InstallRun::RunAuxiliaryPhase() {
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) {
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(kAuxiliaryPhase + i));
        Status(CString(msg::kProcessing) + ArchiveNames[i]);
        m_engine->ProbeArchive(m_folder, ArchiveNames[i]);
    }
}

// Before the point of no return: no job keeps a file of the run open, the
// engine closes and deletes its own files, and the commit protocol undoes
// the rest.
void InstallRun::RollBack() noexcept {
    m_restoreData.Cancel();
    if (!m_commit.Working()) return;
    m_engine.reset();
    m_commit.RollBack();
}

// Completion or failure: the monitor's last read-outs (100 % overall on
// completion), the message, the finished notice, the libraries, the engine,
// the workspace, and last the lock. A declined run ends without a message.
unsigned InstallRun::Finish(const CString* failure, bool declined) {
    if (!failure && !declined) m_view.progress.nPhase.store(static_cast<std::uint32_t>(kRunPhases));
    m_progress.StopMonitor();
    RunLog* log = m_view.log;
    if (failure) {
        const CString shown = *failure + (log ? log->Pointer() : CString());
        if (log) log->EndRun(msg::kLogFailed, shown);
        m_view.ShowMessage(shown, msg::kErrorCaption, kMbOk | kMbIconError);
    } else if (declined) {
        if (log) log->EndRun(msg::kLogDeclined, CString());
    } else {
        if (log) log->EndRun(msg::kLogCompleted, m_completion);
        // The finished state (its first line), before the message says it.
        const int lineEnd = m_completion.Find(L'\n');
        m_view.SetStatus(lineEnd < 0 ? m_completion : m_completion.Left(lineEnd));
        m_view.ShowMessage(m_completion, msg::kInfoCaption, kMbOk | kMbIconInformation);
    }
    m_artCount.reset();
    m_view.RunFinished();
    FreePatchLibraries(*m_libraries);
    m_libraries.reset();
    m_engine.reset();
    m_workspace.Release();
    m_commit.Unlock();
    return failure ? kRunFailed : declined ? kRunDeclined : kRunComplete;
}

}  // namespace

unsigned InstallThreadProc(void* parameter) {
    InstallRun run(*static_cast<RunView*>(parameter));
    return run.Execute();
}
