// The window framework: modal dialogs, message maps, owners and centring,
// progress bars, the application object. Windows only, and it needs a
// display: tests/scripts/gui-tests.sh runs it under Wine in Xvfb.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "framework/app.h"
#include "framework/cfile.h"
#include "framework/dialog.h"
#include "tests/gui/dialog_test_ids.h"

namespace {

// Lies in the range from WM_APP up, which Windows leaves to applications, so no system message has
// its number.
constexpr UINT WM_TEST_DONE = WM_APP + 0x709;

// Hands back the InitInstance and ExitInstance results a test sets, and counts ID_HELP commands,
// so a test can tell whether a command got as far as the application.
class TestApp : public CWinAppEx {
public:
    int helpCount = 0;
    BOOL initResult = TRUE;
    int exitResult = 0;
    BOOL InitInstance() override { return initResult; }
    int ExitInstance() override { return exitResult; }
    void OnTestHelp() { ++helpCount; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestApp, CWinAppEx)
    ON_COMMAND(ID_HELP, &TestApp::OnTestHelp)
END_MESSAGE_MAP()

// A dialog whose steps the test writes: onInit runs in OnInitDialog, onShow
// when it is first shown, onButton on a click of IDC_TEST_BUTTON;
// WM_TEST_DONE ends it with wParam.
class ScriptedDlg : public CDialog {
public:
    explicit ScriptedDlg(CWnd* parent = nullptr) : CDialog(IDD_TEST, parent) {}

    // An empty function is skipped, so a test sets only the steps it needs.
    std::function<void(ScriptedDlg&)> onInit, onShow, onButton;
    bool refuseCancel = false;
    int initCount = 0, buttonCount = 0, shownCount = 0;
    LPARAM doneLParam = 0;
    // Filled in by OnDone while the window still exists; once DoModal has returned there is no
    // window left to ask for its place or owner.
    RECT rectAtDone{};
    HWND ownerAtDone = nullptr;
    CProgressCtrl progress;

    // Posted messages wait until the modal loop fetches them, in the order posted. A WM_TEST_DONE
    // posted last therefore ends the dialog only after the messages before it were handled.
    void Post(UINT message, WPARAM w = 0, LPARAM l = 0) { ::PostMessageW(m_hWnd, message, w, l); }
    // Builds the WM_COMMAND a control sends to its parent: the id in the low word, the
    // notification code in the high word, the control's handle in lParam.
    void PostCommand(int id, int code = BN_CLICKED) {
        Post(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(id)));
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        ++initCount;
        // The bar is attached before onInit runs, because a test may read it there.
        progress.SubclassDlgItem(IDC_TEST_PROGRESS, this);
        if (onInit) onInit(*this);
        return TRUE;
    }
    void OnCancel() override {
        // Without the base call the dialog stays open; the Cancel button, WM_CLOSE and Esc all
        // have to come through here for a refusal to hold.
        if (!refuseCancel) CDialog::OnCancel();
    }
    void OnBnClickedButton() {
        ++buttonCount;
        if (onButton) onButton(*this);
    }
    void OnShowWindow(BOOL show, UINT status) {
        CDialog::OnShowWindow(show, status);
        // The order of the conditions matters: hiding the window is not counted, and onShow runs
        // on the first showing only.
        if (show && ++shownCount == 1 && onShow) onShow(*this);
    }
    LRESULT OnDone(WPARAM w, LPARAM l) {
        doneLParam = l;
        ::GetWindowRect(m_hWnd, &rectAtDone);
        ownerAtDone = ::GetWindow(m_hWnd, GW_OWNER);
        EndDialog(static_cast<int>(w));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ScriptedDlg, CDialog)
    ON_BN_CLICKED(IDC_TEST_BUTTON, &ScriptedDlg::OnBnClickedButton)
    ON_MESSAGE(WM_TEST_DONE, &ScriptedDlg::OnDone)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

RECT WorkArea() {
    // The work area is the primary screen without the taskbar.
    RECT area;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// Where a window of this size is centred over `over`, kept in the work area.
POINT CentredOver(const RECT& over, const RECT& window) {
    const RECT area = WorkArea();
    const LONG w = window.right - window.left, h = window.bottom - window.top;
    // The halves are taken separately because the rounding differs: over 0 to 300, a window 101
    // wide starts at 150 - 50 = 100, while (300 - 101) / 2 would give 99.
    POINT p{(over.left + over.right) / 2 - w / 2, (over.top + over.bottom) / 2 - h / 2};
    // The lower bound is applied last, so a window too wide for the area starts at its left edge:
    // 1000 in an area of 0 to 800 gives min -200, then max 0.
    p.x = std::max(area.left, std::min(p.x, area.right - w));
    p.y = std::max(area.top, std::min(p.y, area.bottom - h));
    return p;
}

}  // namespace

// The focus notification carries the button's id too, so a buttonCount of 1 shows that the map
// compares the code as well. The values 7 and 99 follow wParam and lParam through to the handler.
TEST(Dialog, MessageMapBindsClicksAndPrivateMessagesToHandlers) {
    ScriptedDlg dlg;
    dlg.onShow = [](ScriptedDlg& d) {
        d.PostCommand(IDC_TEST_BUTTON);
        d.PostCommand(IDC_TEST_BUTTON, BN_SETFOCUS);  // another notification: not a click
        d.Post(WM_TEST_DONE, 7, 99);
    };
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.initCount, 1);
    EXPECT_EQ(dlg.buttonCount, 1);
    EXPECT_EQ(dlg.doneLParam, 99);
    EXPECT_EQ(dlg.shownCount, 1) << "WM_SHOWWINDOW reached its handler once";
    EXPECT_EQ(dlg.m_hWnd, nullptr) << "the object lets go of the destroyed window";
}

// The keys are posted to the OK button, not to the dialog, so they have an effect only if the
// modal loop turns Esc and Enter into commands.
TEST(Dialog, OkCancelEnterAndEscEndTheDialogUnlessRefused) {
    const struct {
        const char* what;
        std::function<void(ScriptedDlg&)> act;
        bool refuseCancel;
        INT_PTR result;
    } cases[] = {
        {"OK button", [](ScriptedDlg& d) { d.PostCommand(IDOK); }, false, IDOK},
        {"Cancel button", [](ScriptedDlg& d) { d.PostCommand(IDCANCEL); }, false, IDCANCEL},
        {"close", [](ScriptedDlg& d) { d.Post(WM_CLOSE); }, false, IDCANCEL},
        {"Esc", [](ScriptedDlg& d) { ::PostMessageW(d.GetDlgItem(IDOK), WM_KEYDOWN, VK_ESCAPE, 1); }, false, IDCANCEL},
        {"Enter on OK", [](ScriptedDlg& d) { ::PostMessageW(d.GetDlgItem(IDOK), WM_KEYDOWN, VK_RETURN, 1); }, false, IDOK},
        {"refused Cancel, close and Esc",
         [](ScriptedDlg& d) {
             d.PostCommand(IDCANCEL);
             d.Post(WM_CLOSE);
             ::PostMessageW(d.GetDlgItem(IDOK), WM_KEYDOWN, VK_ESCAPE, 1);
             // Handled after the three refused messages. Had one of them ended the dialog, DoModal
             // would have returned IDCANCEL instead of 5.
             d.Post(WM_TEST_DONE, 5);
         },
         true, 5},
    };
    for (const auto& c : cases) {
        ScriptedDlg dlg;
        dlg.refuseCancel = c.refuseCancel;
        dlg.onInit = [&](ScriptedDlg& d) {
            ::SetFocus(d.GetDlgItem(IDOK));
            c.act(d);
        };
        EXPECT_EQ(dlg.DoModal(), c.result) << c.what;
    }
}

TEST(Dialog, UnownedDialogOpensCentredInTheWorkArea) {
    ScriptedDlg dlg;
    dlg.onInit = [](ScriptedDlg& d) { d.Post(WM_TEST_DONE, 1); };
    ASSERT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(dlg.ownerAtDone, nullptr);
    const POINT expected = CentredOver(WorkArea(), dlg.rectAtDone);
    EXPECT_EQ(dlg.rectAtDone.left, expected.x);
    EXPECT_EQ(dlg.rectAtDone.top, expected.y);
}

// The window is moved in OnInitDialog, so any centring done after that must notice the move and
// leave (10, 20) alone.
TEST(Dialog, DialogThatPlacesItselfIsLeftWhereItIs) {
    ScriptedDlg dlg;
    dlg.onInit = [](ScriptedDlg& d) {
        ::SetWindowPos(d.m_hWnd, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        d.Post(WM_TEST_DONE, 1);
    };
    ASSERT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(dlg.rectAtDone.left, 10);
    EXPECT_EQ(dlg.rectAtDone.top, 20);
}

// The progress dialog's case: no parent, so the application's main window
// owns it, is disabled while it runs, and has it centred over itself.
TEST(Dialog, WithoutParentTheMainWindowOwnsItAndIsBlocked) {
    TestApp app;
    ScriptedDlg main, child;
    app.m_pMainWnd = &main;
    // Starts as TRUE so that the check below fails if the child's onInit never runs.
    BOOL mainEnabledDuringChild = TRUE;
    RECT mainRect{};
    main.onInit = [](ScriptedDlg& d) {
        ::SetWindowPos(d.m_hWnd, nullptr, 50, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // off centre
    };
    main.onShow = [](ScriptedDlg& d) { d.PostCommand(IDC_TEST_BUTTON); };
    main.onButton = [&](ScriptedDlg& d) {
        ::GetWindowRect(d.m_hWnd, &mainRect);
        child.onInit = [&](ScriptedDlg& c) {
            // Read in the child's OnInitDialog, so the main window must be disabled before the
            // child is initialised, not just once it is shown.
            mainEnabledDuringChild = ::IsWindowEnabled(main.m_hWnd);
            c.Post(WM_TEST_DONE, 2);
        };
        // Runs a second modal loop inside the main dialog's click handler. The code after it waits
        // until the child has ended, which is when the main window must be enabled again.
        EXPECT_EQ(child.DoModal(), 2);
        EXPECT_TRUE(::IsWindowEnabled(d.m_hWnd)) << "enabled again afterwards";
        d.Post(WM_TEST_DONE, 1);
    };
    ASSERT_EQ(main.DoModal(), 1);
    EXPECT_EQ(main.ownerAtDone, nullptr) << "the main window is not its own owner";
    EXPECT_FALSE(mainEnabledDuringChild);
    // The main window is gone by now, so its handle cannot be compared here; the position over
    // mainRect, taken while it was open, shows which window the child was centred on.
    ASSERT_NE(child.ownerAtDone, nullptr);
    const POINT expected = CentredOver(mainRect, child.rectAtDone);
    EXPECT_EQ(child.rectAtDone.left, expected.x);
    EXPECT_EQ(child.rectAtDone.top, expected.y);
}

TEST(Dialog, CommandsTheDialogDoesNotHandleGoToTheApplication) {
    TestApp app;
    ScriptedDlg dlg;
    dlg.onInit = [](ScriptedDlg& d) {
        // ScriptedDlg's map has no entry for ID_HELP but TestApp's has, so the command can be
        // counted only if the dialog passes it on.
        d.Post(WM_COMMAND, MAKEWPARAM(ID_HELP, 0));
        d.Post(WM_TEST_DONE, 1);
    };
    ASSERT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(app.helpCount, 1);
}

// A worker thread sets a bar and a text while the dialog's modal loop runs,
// and ends the dialog by a sent message: the loop must keep serving it.
TEST(ProgressCtrl, AttachedBarKeepsItsRangeAndServesAnotherThread) {
    ScriptedDlg dlg;
    // Values no bar would report here, so a call that writes nothing is noticed.
    int lower = -1, upper = -1, posSeen = -1;
    wchar_t textSeen[32] = L"";
    std::thread worker;
    dlg.onInit = [&](ScriptedDlg& d) {
        d.progress.GetRange(lower, upper);
        // Each call on a window of the dialog's thread waits until that thread serves it, so the
        // worker would hang if the modal loop stopped fetching messages. The captured references
        // stay valid because the thread is joined before the test returns.
        worker = std::thread([&d, &posSeen, &textSeen] {
            d.progress.SetPos(40);
            posSeen = d.progress.GetPos();
            ::SetWindowTextW(d.GetDlgItem(IDC_TEST_TEXT), L"工作中");
            ::GetWindowTextW(d.GetDlgItem(IDC_TEST_TEXT), textSeen, 32);
            ::SendMessageW(d.m_hWnd, WM_TEST_DONE, 3, 0);
        });
    };
    EXPECT_EQ(dlg.DoModal(), 3);
    // Must come before the checks, which read what the worker wrote, and before worker is
    // destroyed, since destroying a joinable thread ends the program.
    worker.join();
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    EXPECT_EQ(posSeen, 40);
    EXPECT_STREQ(textSeen, L"工作中");
    EXPECT_EQ(dlg.progress.m_hWnd, nullptr);
}

namespace {
// Closes the error box that a handler's exception brings up, and keeps its text.
wchar_t g_boxText[512];
// Global because a timer callback has no parameter for the caller's own data.
HWND g_dialog;
void CALLBACK CloseErrorBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND h, LPARAM found) -> BOOL {
        wchar_t cls[16];
        ::GetClassNameW(h, cls, 16);
        // Dialogs and message boxes share the class #32770, so the test's own dialog has to be
        // ruled out by its handle.
        if (h != g_dialog && ::IsWindowVisible(h) && ::lstrcmpW(cls, L"#32770") == 0) {
            *reinterpret_cast<HWND*>(found) = h;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&box));
    // The box is not up yet: the timer keeps running and looks again at its next tick.
    if (!box) return;
    ::KillTimer(nullptr, timer);
    ::GetDlgItemTextW(box, 0xFFFF, g_boxText, 512);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ::PostMessageW(g_dialog, WM_TEST_DONE, 4, 0);
}
}  // namespace

TEST(Dialog, AFileErrorInAHandlerIsReportedAndTheDialogCarriesOn) {
    ScriptedDlg dlg;
    dlg.onInit = [](ScriptedDlg& d) {
        g_dialog = d.m_hWnd;
        d.PostCommand(IDC_TEST_BUTTON);
    };
    // The timer must be set before the throw, because the error box then holds up this thread in
    // its own message loop, which still delivers timer ticks. The result 4 comes from
    // CloseErrorBox and shows that the dialog still handles messages after the exception.
    dlg.onButton = [](ScriptedDlg&) {
        ::SetTimer(nullptr, 0, 50, &CloseErrorBox);
        throw CFileException(CFileException::accessDenied, ERROR_ACCESS_DENIED, L"C:\\游戏\\ReadMe.txt");
    };
    EXPECT_EQ(dlg.DoModal(), 4);
    const std::wstring text = g_boxText;
    EXPECT_NE(text.find(L"C:\\游戏\\ReadMe.txt"), std::wstring::npos);
    EXPECT_NE(text.find(L"拒绝访问"), std::wstring::npos);
}

// With InitInstance returning FALSE no message loop may start, or the test would wait forever; the
// exit code still comes from ExitInstance.
TEST(Application, EntryRunsInitInstanceAndEndsWithExitInstance) {
    TestApp app;
    app.initResult = FALSE;
    app.exitResult = 3;
    EXPECT_EQ(RunApplication(::GetModuleHandleW(nullptr)), 3);
    EXPECT_EQ(app.GetAppName(), L"window_tests");
}
