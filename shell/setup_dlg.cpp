#include "shell/setup_dlg.h"

#include "framework/app.h"
#include "install/preflight.h"
#include "text/messages.h"

BEGIN_MESSAGE_MAP(CSetupDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_NCHITTEST()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDOK, &CSetupDlg::OnBnClickedStart)
    ON_BN_CLICKED(IDC_README, &CSetupDlg::OnBnClickedReadMe)
    ON_BN_CLICKED(IDC_ABOUT, &CSetupDlg::OnBnClickedAbout)
END_MESSAGE_MAP()

CSetupDlg::CSetupDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_hIcon(::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {}

CSetupDlg::~CSetupDlg() = default;

// Enter runs this too: IDOK is the Start button and no button is the default.
void CSetupDlg::OnBnClickedStart() {
    // Without the patch set beside the program there is nothing to install:
    // say so before asking for a folder.
    CString message;
    if (!CheckPatchSet(message)) {
        MessageBox(message, msg::kErrorCaption, MB_ICONERROR);
        return;
    }
    const CString folder = BrowseForGameFolder();
    if (folder.IsEmpty()) return;
    InstallInto(folder, false);
}
