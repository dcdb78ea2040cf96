#pragma once
// The progress monitor: every 200 ms it shows the elapsed time, the running
// phase's percentage and an overall percentage.
//
// Elapsed time: hours taken modulo 60. Current: (count * 100) / total in
// unsigned 32-bit arithmetic, not capped; before a total is known (0) it
// shows "00%", the phase's start, and leaves the bar.
//
// Overall: the share of the whole run's work units that is done, from every
// phase's total, known before the run starts: the phases before the running
// one, and the running phase's share of its units by its count and total
// (for a phase that counts in the same cell as the phase before, only once
// its count has moved since the phase began: the decoder's counter holds the
// previous archive's count until the next decode starts). It never goes
// back, stays at 99 % at most until the run's work is complete, and is
// 100 % exactly then.
#include <cstdint>

#include "archive/progress_counters.h"
#include "framework/cstring.h"

class RunView;

class ProgressMonitor {
public:
    explicit ProgressMonitor(std::uint32_t startMilliseconds) : m_start(startMilliseconds) {}

    // One update: reads the counters through `view.progress` and writes the
    // five read-outs.
    void Update(RunView& view, std::uint32_t nowMilliseconds);

    static CString ElapsedText(std::uint32_t elapsedMilliseconds);
    // False when the total is 0 (no percentage can be computed).
    static bool CurrentPercent(std::uint32_t count, std::uint32_t total, std::uint32_t& percent);

    // The overall percentage last shown.
    std::uint32_t Overall() const { return m_overall; }

private:
    std::uint32_t OverallPercent(const ProgressCounters& counters);

    std::uint32_t m_start;
    // The phase the overall read-out saw last, where its count stood when it
    // was first seen, and whether the count has moved since.
    std::uint32_t m_phase = 0xFFFFFFFFu;
    const std::uint32_t* m_phaseCell = nullptr;
    std::uint32_t m_phaseFirstCount = 0;
    bool m_phaseMoved = false;
    std::uint32_t m_overall = 0;
};

// The monitor thread: the parameter is the RunView. Once progress.bDone is
// set it makes one last update, so that the read-outs show the run's end,
// and ends with 2, within 10 ms of bDone.
unsigned ProgressThreadProc(void* parameter);
