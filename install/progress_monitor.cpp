#include "install/progress_monitor.h"

#include "framework/thread.h"
#include "install/messages.h"
#include "install/run_view.h"

namespace {
constexpr std::uint32_t kPollMilliseconds = 200;
constexpr std::uint32_t kOverallDivisor = 5768;

std::uint32_t ReadCell(const ProgressCounters& counters) {
    const std::uint32_t* cell = counters.pCurrent.load(std::memory_order_relaxed);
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
        view.SetCurrentPercent(msg::kUnknown);
    }

    const std::uint32_t count = ReadCell(counters);
    if (count != m_lastSeen) {
        m_overall += count;
        m_lastSeen = count;
    }
    const std::uint32_t overall = m_overall / kOverallDivisor;
    view.SetOverallPercent(CString::Formatted(L"%02d%%", overall));
    view.SetOverallBar(overall);
}

unsigned ProgressThreadProc(void* parameter) {
    RunView& view = *static_cast<RunView*>(parameter);
    ProgressMonitor monitor(GetMilliseconds());
    for (;;) {
        monitor.Update(view, GetMilliseconds());
        SleepMilliseconds(kPollMilliseconds);
        if (view.progress.bDone.load()) return 2;
    }
}
