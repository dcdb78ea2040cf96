#pragma once
// The run's progress as the player sees it: the slots of the overall
// read-out, the plan that weighs them before the first archive is touched,
// the monitor thread that shows them, and the status line.
#include <cstddef>
#include <iterator>
#include <memory>

#include "archive/archive_names.h"
#include "archive/progress_counters.h"
#include "framework/cstring.h"
#include "framework/thread.h"
#include "install/run_archives.h"
#include "install/run_view.h"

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

// The status line, and in the run log the phase it begins.
void ShowStatus(RunView& view, const CString& text);

class RunProgress {
public:
    RunProgress(RunView& view, CString gameFolder, RunRequest request)
        : m_view(view), m_folder(std::move(gameFolder)), m_request(request) {}

    // Weighs every phase of the run the read-out expects: a restore, or an
    // installation (with `restoring` false).
    void Plan(bool restoring);
    // Whether the plan is a restore's.
    bool PlannedAsRestore() const { return m_plannedAsRestore; }
    // Starts the monitor thread, the read-outs standing still until a phase
    // points them at its count.
    void StartMonitor();
    // The run turned into a restore the plan did not foresee.
    void Replan(bool restoring);
    // The run's work is over: the monitor's last update, then it ends.
    void StopMonitor();

private:
    RunView& m_view;
    const CString m_folder;
    const RunRequest m_request;
    std::unique_ptr<CWinThread> m_monitor;
    std::uint32_t m_stillCell = 0;  // the count of phases without one of their own
    bool m_plannedAsRestore = false;
};
