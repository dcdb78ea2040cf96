#include "shell/setup_app.h"

#include <shellapi.h>

#include <vector>

#include "install/preflight.h"
#include "shell/relaunch.h"
#include "shell/setup_dlg.h"

bool ReadRelaunchFolder(CString& folder) {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv) return false;
    std::vector<CString> arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
    ::LocalFree(argv);
    return ParseRelaunchArguments(arguments, folder);
}

namespace {

// The relaunched instance installs as soon as its main window runs: a timer
// of this thread, dispatched by the dialog's own message loop.
struct PendingInstall {
    CSetupDlg* dialog = nullptr;
    CString folder;
} g_pending;

void CALLBACK RunPendingInstall(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    CSetupDlg* dialog = g_pending.dialog;
    g_pending.dialog = nullptr;
    if (dialog) dialog->InstallInto(g_pending.folder, true);
}

}  // namespace

CSetupApp::CSetupApp() : CWinAppEx(TRUE) {}

CSetupApp::~CSetupApp() = default;

BOOL CSetupApp::InitInstance() {
    CWinAppEx::InitInstance();
    // A shortcut, a command line or the elevated start may start the program
    // in another folder: the patch set beside it is the one to install.
    EnterPatchSetFolder();

    CSetupDlg dlg;
    // Recorded before the window exists: dialogs opened later without a
    // parent (progress, About) are owned by this one.
    m_pMainWnd = &dlg;
    CString folder;
    if (ReadRelaunchFolder(folder)) {
        g_pending = {&dlg, folder};
        ::SetTimer(nullptr, 0, 0, &RunPendingInstall);
    }
    dlg.DoModal();
    g_pending = {};
    m_pMainWnd = nullptr;
    return FALSE;
}
