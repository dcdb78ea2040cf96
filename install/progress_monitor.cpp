#include "install/progress_monitor.h"

#include "framework/thread.h"
#include "text/messages.h"
#include "install/run_view.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kPollMilliseconds = 200;
// The end of the run is noticed within this, so that a short run does not
// wait most of a poll for its last read-out.
constexpr std::uint32_t kDoneCheckMilliseconds = 10;

// Acquired: the cell's first value was written before it was published.
std::uint32_t ReadCell(const ProgressCounters& counters) {
    const std::uint32_t* cell = counters.pCurrent.load(std::memory_order_acquire);
    return cell ? LoadCount(cell) : 0;
}
}  // namespace

CString ProgressMonitor::ElapsedText(std::uint32_t e) {
    return CString::Formatted(L"%02d:%02d:%02d", (e / 3600000u) % 60u, (e / 60000u) % 60u, (e / 1000u) % 60u);
}

bool ProgressMonitor::CurrentPercent(std::uint32_t count, std::uint32_t total, std::uint32_t& percent) {
    if (total == 0) return false;
    percent = static_cast<std::uint32_t>(count * 100u) / total;  // wraps like the 32-bit original
    return true;
}

void ProgressMonitor::Update(RunView& view, std::uint32_t now) {
    const ProgressCounters& counters = view.progress;
    view.SetElapsed(ElapsedText(now - m_start));

    const std::uint32_t total = counters.nTotal.load(std::memory_order_relaxed);
    std::uint32_t percent = 0;
    if (CurrentPercent(ReadCell(counters), total, percent)) {
        view.SetCurrentPercent(CString::Formatted(L"%02d%%", percent));
        if (CurrentPercent(ReadCell(counters), total, percent)) view.SetCurrentBar(percent);
    } else {
        view.SetCurrentPercent(msg::kNothingCounted);
    }

    m_overall = std::max(m_overall, OverallPercent(counters));
    view.SetOverallPercent(CString::Formatted(L"%02d%%", m_overall));
    view.SetOverallBar(m_overall);
}

std::uint32_t ProgressMonitor::OverallPercent(const ProgressCounters& counters) {
    const std::uint32_t phase = counters.nPhase.load(std::memory_order_acquire);
    if (phase >= kRunPhases) return 100;

    // Sums that saturate instead of wrapping.
    const auto add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    std::uint64_t all = 0, done = 0;
    for (std::size_t i = 0; i < kRunPhases; ++i) {
        all = add(all, counters.phaseWork[i]);
        if (i < phase) done = add(done, counters.phaseWork[i]);
    }

    const std::uint32_t* cell = counters.pCurrent.load(std::memory_order_relaxed);
    const std::uint32_t count = cell ? LoadCount(cell) : 0;
    if (phase != m_phase) {
        // A phase that counts in a cell of its own counts from 0; one that
        // counts in the cell of the phase before (the decoder's counter, the
        // art count during the auxiliary phase) is taken once the count moves.
        m_phaseMoved = cell != m_phaseCell;
        m_phase = phase;
        m_phaseCell = cell;
        m_phaseFirstCount = count;
    } else if (cell != m_phaseCell || count != m_phaseFirstCount) {
        m_phaseMoved = true;
    }
    const std::uint32_t total = counters.nTotal.load(std::memory_order_relaxed);
    if (m_phaseMoved && total != 0) {
        // work * count / total without overflow: count <= total < 2^32.
        const std::uint64_t work = counters.phaseWork[phase], counted = std::min(count, total);
        done = add(done, work / total * counted + work % total * counted / total);
    }
    if (all == 0) return 0;
    while (all > UINT64_MAX / 100) {
        all >>= 1;
        done >>= 1;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(done * 100 / all, 99));
}

unsigned ProgressThreadProc(void* parameter) {
    RunView& view = *static_cast<RunView*>(parameter);
    ProgressMonitor monitor(GetMilliseconds());
    for (;;) {
        monitor.Update(view, GetMilliseconds());
        for (std::uint32_t slept = 0; slept < kPollMilliseconds && !view.progress.bDone.load(); slept += kDoneCheckMilliseconds)
            SleepMilliseconds(kDoneCheckMilliseconds);
        if (view.progress.bDone.load()) {
            monitor.Update(view, GetMilliseconds());
            return 2;
        }
    }
}
