#include "shell/setup_app.h"

#include "shell/setup_dlg.h"

BEGIN_MESSAGE_MAP(CSetupApp, CWinAppEx)
    ON_COMMAND(ID_HELP, &CWinAppEx::OnHelp)
END_MESSAGE_MAP()

CSetupApp::CSetupApp() : CWinAppEx(TRUE) {}

CSetupApp::~CSetupApp() = default;

BOOL CSetupApp::InitInstance() {
    CWinAppEx::InitInstance();
    // Only names where settings would live; none are read or written.
    SetRegistryKey(L"应用程序向导生成的本地应用程序");

    CSetupDlg dlg;
    // Recorded before the window exists: dialogs opened later without a
    // parent (progress, About) are owned by this one.
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
