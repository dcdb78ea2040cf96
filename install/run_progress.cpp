#include "install/run_progress.h"

#include <array>

#include "framework/cfile.h"
#include "install/archive_state.h"
#include "install/build_choice.h"
#include "install/progress_monitor.h"
#include "install/restore_data.h"
#include "install/run_files.h"
#include "install/run_log.h"
#include "patchset/manifest.h"

void ShowStatus(RunView& view, const CString& text) {
    view.SetStatus(text);
    if (view.log) view.log->Phase(text);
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
void RunProgress::Plan(bool restoring) {
    // An archive that cannot be read weighs nothing: it fails in its phase.
    const auto bytes = [this](const CString& name) -> std::uint64_t {
        try {
            return FileLength(m_folder + L"\\" + name);
        } catch (const CFileException&) {
            return 0;
        }
    };
    PatchManifest release;
    const bool manifest = ReadManifest(kManifestPath, release) == ManifestStatus::ok;
    std::vector<GameBuild> builds;  // several builds: each archive by the build it has the size of
    if (manifest && ReadBuilds(release, builds) != ManifestStatus::ok) builds.clear();
    // The restore data's manifest alone: the plan only weighs, and the run
    // verifies the restore patches before it uses them (hashing them here
    // too would read them once more).
    const RestoreData folder(m_folder);
    PatchManifest restoreManifest;
    const bool restoreData = folder.IsOurs() &&
                             ReadManifest(folder.Path(RestoreData::ManifestName()), restoreManifest) == ManifestStatus::ok;
    const auto restoreEntry = [&](const CString& name) { return restoreManifest.FindArchive(ToUtf8(name)); };

    // A game installed whole, where the player will be asked whether to
    // restore it: planned as the restore it likely becomes.
    if (m_request.offerRestore && restoreData) {
        bool installedWhole = true;
        for (const wchar_t* name : kRewrittenArchives) {
            const PatchManifest::Archive* entry = restoreEntry(name);
            installedWhole = installedWhole && entry && bytes(name) == entry->original.size;
        }
        restoring = restoring || installedWhole;
    }

    m_plannedAsRestore = restoring;
    std::array<std::uint64_t, kRunPhases>& work = m_view.progress.phaseWork;
    work.fill(0);
    std::uint64_t replaced = 0, hashed = 0, decoded = 0;
    for (std::size_t i = 0; i < std::size(kRewrittenArchives); ++i) {
        const CString name = kRewrittenArchives[i];
        const std::uint64_t size = bytes(name);
        const PatchManifest::Archive* expected = manifest ? ExpectedBySize(release, builds, name, size) : nullptr;
        const PatchManifest::Archive* entry = restoreData ? restoreEntry(name) : nullptr;
        const bool installed = entry && size == entry->original.size;
        const bool original = expected && size == expected->original.size;
        const bool patched = expected && size == expected->result.size && !original;
        // Hashing an archive takes about a third of the time of rebuilding
        // it; the checks by decoding read a small part of it, and an
        // installation takes "art.rcf" of the original's size by its size
        // (archive_state.h) and hashes it beside its work.
        const bool bySize = !restoring && ArtTakenBySize(name, size, expected, entry != nullptr, builds);
        (manifest && !bySize ? hashed : decoded) += size;
        if (restoring) {
            if (installed) work[kRestorePhase + i] = size;
            continue;
        }
        if (installed && !original && !patched) work[kRestorePhase + i] = size;
        if (patched) continue;
        work[i < std::size(kDeltaArchives) ? kDeltaPhase + i : kArtPhase] = size;
        replaced += size;
    }
    // Making and verifying the restore data reads each replaced archive and
    // its new file once more: about half the time of the rebuild.
    work[kCheckPhase] = hashed / 3 + decoded / 16;
    work[kRestoreDataPhase] = replaced / 2;
}

void RunProgress::StartMonitor() {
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
void RunProgress::Replan(bool restoring) {
    StopMonitor();
    m_view.progress.bDone.store(false);
    Plan(restoring);
    StartMonitor();
}

void RunProgress::StopMonitor() {
    m_view.progress.bDone.store(true);
    if (m_monitor) m_monitor->Wait();
    m_monitor.reset();
}
