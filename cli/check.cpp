#include "cli/check.h"

#include "archive/game_file_operation.h"
#include "archive/patch_libraries.h"
#include "framework/folder.h"
#include "framework/fs.h"
#include "install/archive_state.h"
#include "install/preflight.h"
#include "install/run_log.h"
#include "text/messages.h"

namespace {
void PrintLine(std::FILE* out, const CString& text) { std::fprintf(out, "%s\n", ToUtf8(text).c_str()); }

const wchar_t* StateText(ArchiveState state) {
    switch (state) {
    case ArchiveState::original: return msg::kStateOriginal;
    case ArchiveState::patched: return msg::kStatePatched;
    case ArchiveState::earlier: return msg::kStateEarlier;
    case ArchiveState::neither: break;
    }
    return msg::kStateNeither;
}
}  // namespace

int RunCheck(const CString& gameFolder, std::FILE* out, RunLog* log) {
    PatchLibraries libraries;
    LoadPatchLibraries(libraries);
    if (!libraries.IsValid()) {
        const CString shown = CString(msg::kLibraryFailure) + (log ? log->Pointer() : CString());
        if (log) log->EndRun(msg::kLogFailed, shown);
        std::fprintf(out, "[%s] %s\n", ToUtf8(msg::kErrorCaption).c_str(), ToUtf8(shown).c_str());
        FreePatchLibraries(libraries);
        return 1;
    }
    // What an installation refuses before it looks at the game: the same
    // checks, the same words.
    CString refusal;
    if (CheckPatchSet(refusal) && CheckPatchesReadable(libraries, refusal) && CheckPatchSetFiles([] {}, refusal)) refusal = CString();
    // The game folder by its handle; a trial restore (a patch set without a
    // manifest) goes to a private folder of its own, made new and removed.
    FolderAnchor gameAnchor(gameFolder);
    CString scratch;
    const bool made = MakePrivateFolder(scratch);
    FolderAnchor scratchAnchor;
    if (made) scratchAnchor.Open(scratch);
    GameCheck game = CheckGameFolder(gameFolder, libraries, made ? scratch : CString());
    for (ArchiveCheck& c : game.archives) c.trialFile.reset();  // no restore follows to take a trial
    if (made) {
        PackFileOperation::GameFileOperation::RemoveWorkspace(scratch);  // what the trial left, by handle
        scratchAnchor.Close();
        RemoveFolder(scratch);
    }
    FreePatchLibraries(libraries);
    for (const ArchiveCheck& c : game.archives)
        if (!c.trial.IsEmpty()) DeleteFileQuietly(c.trial);
    // An installation that has work to do refuses restore data it cannot read.
    if (refusal.IsEmpty() && game.restore == RestoreData::Status::unsupported && !game.All(ArchiveState::patched))
        refusal = msg::kRestoreDataNewer;
    if (log) LogGameCheck(*log, gameFolder, game);

    switch (game.manifest) {
    case ManifestStatus::ok: PrintLine(out, msg::kCheckByManifest); break;
    case ManifestStatus::missing: PrintLine(out, msg::kCheckNoManifest); break;
    case ManifestStatus::damaged: PrintLine(out, msg::kCheckManifestDamaged); break;
    case ManifestStatus::unsupported: PrintLine(out, msg::kCheckManifestNewer); break;
    }
    if (!game.refusal.IsEmpty()) PrintLine(out, game.refusal);
    else if (game.files.Build()) PrintLine(out, CString::Formatted(msg::kBuildIdentified, FromUtf8(game.files.Build()->name)));
    for (const ArchiveCheck& c : game.archives)
        std::fprintf(out, "%s: %s%s%s\n", ToUtf8(c.archive).c_str(), ToUtf8(StateText(c.state)).c_str(), c.detail.IsEmpty() ? "" : "（",
                     c.detail.IsEmpty() ? "" : (ToUtf8(c.detail) + "）").c_str());
    switch (game.restore) {
    case RestoreData::Status::ok: PrintLine(out, msg::kCheckRestorable); break;
    case RestoreData::Status::damaged: PrintLine(out, msg::kCheckRestoreDamaged); break;
    case RestoreData::Status::unsupported: PrintLine(out, msg::kCheckRestoreNewer); break;
    default: break;
    }
    const bool installable = !game.Any(ArchiveState::neither) && game.refusal.IsEmpty() && refusal.IsEmpty();
    CString verdict = !installable ? msg::kCheckNotInstallable : game.Any(ArchiveState::earlier) ? msg::kCheckUpdatable : msg::kCheckInstallable;
    // A refusal of the patch set says why in the installation's own words.
    if (!refusal.IsEmpty()) verdict = refusal;
    PrintLine(out, verdict);
    if (log) log->EndRun(installable ? msg::kLogCompleted : msg::kLogFailed, verdict);
    std::fflush(out);
    return installable ? 0 : 1;
}
