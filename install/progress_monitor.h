#pragma once
// The progress monitor: every 200 ms it shows the elapsed time, the running
// phase's percentage and an overall percentage.
//
// Elapsed time: hours taken modulo 60. Current: (count * 100) / total in
// unsigned 32-bit arithmetic; a total of 0 shows "未知" and leaves the bar.
// Overall: each poll at which the count changed adds the count itself to an
// accumulator, shown divided by 5768. Neither percentage is capped.
#include <cstdint>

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

    std::uint32_t Overall() const { return m_overall; }

private:
    std::uint32_t m_start;
    std::uint32_t m_lastSeen = 0;
    std::uint32_t m_overall = 0;
};

// The monitor thread: the parameter is the RunView. Ends with 2 within one
// poll after progress.bDone is set.
unsigned ProgressThreadProc(void* parameter);
