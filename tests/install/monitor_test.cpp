// The monitor's computation, on a recording view.
#include <gtest/gtest.h>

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
        {7, 0, L"未知", -1},                // no division by 0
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

TEST(Monitor, OverallAddsTheCountAtEachChangeDividedBy5768) {
    std::uint32_t cell = 0;
    RecordingView view;
    view.progress.pCurrent = &cell;
    view.progress.nTotal = 100;
    ProgressMonitor monitor(0);

    monitor.Update(view, 0);
    EXPECT_EQ(view.overall, L"00%");
    cell = 5768;
    monitor.Update(view, 200);
    EXPECT_EQ(view.overall, L"01%");
    monitor.Update(view, 400);  // unchanged count adds nothing
    EXPECT_EQ(monitor.Overall(), 5768u);
    cell = 5768 * 2;
    monitor.Update(view, 600);  // the new count itself, not the difference
    EXPECT_EQ(monitor.Overall(), 5768u * 3);
    EXPECT_EQ(view.overall, L"03%");
    cell = 5768u * 200;
    monitor.Update(view, 800);
    EXPECT_EQ(view.overall, L"203%") << "not capped at 100";
    EXPECT_EQ(view.overallBars.back(), 203u);
    EXPECT_EQ(view.elapsed, L"00:00:00");
}

TEST(Monitor, ThreadEndsAfterDoneWithinOnePoll) {
    std::uint32_t cell = 3;
    RecordingView view;
    view.progress.pCurrent = &cell;
    view.progress.nTotal = 6;
    CWinThread thread(ProgressThreadProc, &view);
    SleepMilliseconds(450);
    view.progress.bDone = true;
    EXPECT_EQ(thread.Wait(), 2u);
    const std::size_t updates = view.Updates();
    EXPECT_GE(updates, 2u);
    EXPECT_LE(updates, 4u);
    EXPECT_EQ(view.current, L"50%");
}
