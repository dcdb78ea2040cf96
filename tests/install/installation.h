#pragma once
// A scratch folder laid out like a patch distribution (the current folder,
// holding the demo's "patch"), with a copy of the demo game in "game"; runs
// go through the worker with a recording view.
#include <gtest/gtest.h>

#include "framework/thread.h"
#include "install/install_thread.h"
#include "tests/install/recording_view.h"
#include "tests/support/demo.h"

// A test on the generated demo; skipped where DEMO_DIR is not set.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (DemoFolder().IsEmpty()) GTEST_SKIP() << "DEMO_DIR is not set (the demo fixture generates it)";
    }
};

struct Installation {
    ScratchFolder dir;
    CString demo = DemoFolder();
    CString game = dir.Path() + L"\\game";

    Installation() {
        CopyTree(demo + L"\\game", game);
        CopyTree(demo + L"\\dist\\patch", dir.Path() + L"\\patch");
    }
    unsigned Run(RecordingView& view) {
        CWinThread worker(InstallThreadProc, &view);
        return worker.Wait();
    }
    CString Game(const wchar_t* name) const { return game + L"\\" + name; }
    CString Expected() const { return demo + L"\\expected"; }
};

inline void ExpectSameTree(const CString& a, const CString& b, const char* what) {
    std::string diff;
    EXPECT_TRUE(SameTree(a, b, diff)) << what << ": " << diff;
}
