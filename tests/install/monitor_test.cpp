// The monitor's computation, on a recording view.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "install/progress_monitor.h"
#include "tests/install/recording_view.h"
#include "tests/support/scratch.h"

TEST(Monitor, ElapsedTextTakesHoursModulo60) {
    struct Case {
        std::uint32_t ms;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00:00"},
        {999, L"00:00:00"},
        {61000, L"00:01:01"},
        {3599999, L"00:59:59"},
        {59u * 3600000u + 59 * 60000 + 59000, L"59:59:59"},
        {60u * 3600000u, L"00:00:00"},
        {61u * 3600000u + 1000, L"01:00:01"},
        {0xFFFFFFFFu, L"53:02:47"},  // 1193 h 2 min 47 s
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressMonitor::ElapsedText(c.ms), c.text) << c.ms;
}

TEST(Monitor, CurrentPercentIn32BitArithmetic) {
    std::uint32_t cell = 0;
    RecordingView view;
    view.progress.pCurrent = &cell;
    ProgressMonitor monitor(1000);

    struct Case {
        std::uint32_t count, total;
        const wchar_t* text;
        int bar;  // -1: the bar is not moved
    } cases[] = {
        {0, 0xFFFFFFFFu, L"00%", 0},        // before the first total
        {5, 0xFFFFFFFFu, L"00%", 0},
        {3, 10, L"30%", 30},
        {15, 10, L"150%", 150},             // above 100: shown as computed
        {50000000, 100, L"7050327%", 7050327},  // 5e9 wraps to 705032704 before the division
        {7, 0, L"00%", -1},                 // no total yet: the start, and no division by 0
    };
    for (const auto& c : cases) {
        cell = c.count;
        view.progress.nTotal = c.total;
        view.Clear();
        monitor.Update(view, 1000);
        EXPECT_EQ(view.current, c.text) << c.count << "/" << c.total;
        if (c.bar < 0) {
            EXPECT_TRUE(view.currentBars.empty());
        } else {
            ASSERT_EQ(view.currentBars.size(), 1u);
            EXPECT_EQ(view.currentBars[0], static_cast<unsigned>(c.bar));
        }
    }
}

namespace {

// A run as the worker and the engine drive the counters, step by step.
struct MonitoredRun {
    RecordingView view;
    ProgressMonitor monitor{0};
    std::uint32_t decoder = 0, art = 0;  // the two cells a run counts in
    std::uint32_t now = 0;

    explicit MonitoredRun(std::array<std::uint64_t, kRunPhases> work) {
        view.progress.phaseWork = work;
        view.progress.pCurrent = &decoder;
    }
    // One poll of the monitor; the overall text it shows.
    std::string Poll() {
        monitor.Update(view, now += 200);
        return ToUtf8(view.overall);
    }
    void Phase(std::uint32_t phase, std::uint32_t total) {
        view.progress.nPhase = phase;
        view.progress.nTotal = total;
    }
};

}  // namespace

TEST(Monitor, OverallIsTheShareOfTheRunsWorkDone) {
    // Three delta archives of 100 bytes each, an art archive whose phase goes
    // through 700, auxiliary archives that cost nothing.
    MonitoredRun run({100, 100, 100, 700, 0, 0, 0, 0});
    const struct {
        const char* step;
        std::function<void(MonitoredRun&)> act;
        const char* overall;
    } steps[] = {
        {"before the first window", [](MonitoredRun& r) { r.Phase(0, 10); }, "00%"},
        {"half the first archive", [](MonitoredRun& r) { r.decoder = 5; }, "05%"},
        {"the first archive decoded", [](MonitoredRun& r) { r.decoder = 10; }, "10%"},
        // The decoder still counts 10 from the first archive: not a share of the second.
        {"the second archive begins", [](MonitoredRun& r) { r.Phase(1, 20); }, "10%"},
        {"its decode starts counting", [](MonitoredRun& r) { r.decoder = 0; }, "10%"},
        {"half of it", [](MonitoredRun& r) { r.decoder = 10; }, "15%"},
        {"the third archive, one poll late", [](MonitoredRun& r) { r.Phase(2, 4); r.decoder = 1; }, "20%"},
        {"a quarter of it", [](MonitoredRun& r) { r.decoder = 2; }, "25%"},
        // A cell of its own counts at once, also when the phase is first seen.
        {"art, first seen counting on its own cell",
         [](MonitoredRun& r) {
             r.Phase(3, 1000);
             r.view.progress.pCurrent = &r.art;
             r.art = 200;
         },
         "44%"},
        {"half the art work", [](MonitoredRun& r) { r.art = 500; }, "65%"},
        {"a count past its total", [](MonitoredRun& r) { r.art = 1700; }, "99%"},
        {"auxiliary archives: the art count stays", [](MonitoredRun& r) { r.Phase(4, 7); }, "99%"},
        {"the last of them", [](MonitoredRun& r) { r.Phase(7, 0); }, "99%"},
        {"the run's work is complete", [](MonitoredRun& r) { r.view.progress.nPhase = kRunPhases; }, "100%"},
    };
    for (const auto& s : steps) {
        s.act(run);
        EXPECT_EQ(run.Poll(), s.overall) << s.step;
        EXPECT_EQ(run.view.overallBars.back(), run.monitor.Overall()) << s.step;
    }
}

TEST(Monitor, OverallNeverGoesBack) {
    MonitoredRun run({100, 100, 0, 0, 0, 0, 0, 0});
    run.Phase(0, 10);
    run.Poll();
    run.decoder = 8;
    EXPECT_EQ(run.Poll(), "40%");
    // The next decode has begun counting while the phase is not yet moved on
    // (the counters are read one at a time): 1 of 10 would read as 5 %.
    run.decoder = 1;
    EXPECT_EQ(run.Poll(), "40%");
    run.Phase(1, 10);
    run.decoder = 2;
    EXPECT_EQ(run.Poll(), "50%");
}

TEST(Monitor, OverallWithoutWorkOrWithHugeWork) {
    MonitoredRun none({});
    none.Phase(0, 0);
    EXPECT_EQ(none.Poll(), "00%");
    none.view.progress.nPhase = kRunPhases;
    EXPECT_EQ(none.Poll(), "100%");

    const std::uint64_t huge = std::uint64_t{1} << 60;
    MonitoredRun big({huge, huge, huge, huge, 0, 0, 0, 0});
    big.Phase(3, 0xFFFFFFFEu);
    big.view.progress.pCurrent = &big.art;
    big.Poll();
    big.art = 0x7FFFFFFFu;
    EXPECT_EQ(big.Poll(), "87%");
}

TEST(Monitor, ThreadEndsAfterDoneWithinOnePoll) {
    std::uint32_t cell = 3;
    RecordingView view;
    view.progress.pCurrent = &cell;
    view.progress.nTotal = 6;
    CWinThread thread(ProgressThreadProc, &view);
    SleepMilliseconds(450);
    view.progress.nPhase = kRunPhases;
    view.progress.bDone = true;
    EXPECT_EQ(thread.Wait(), 2u);
    const std::size_t updates = view.Updates();
    EXPECT_GE(updates, 3u);
    EXPECT_LE(updates, 5u);
    EXPECT_EQ(view.current, L"50%");
    EXPECT_EQ(view.overall, L"100%") << "one last update shows the end of the run";
}
