#include "shell/setup_dlg.h"

#include "framework/app.h"
#include "install/state_dlg.h"
#include "shell/game_folder.h"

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
    const CString folder = BrowseForGameFolder();
    if (folder.IsEmpty()) return;

    CString message;
    if (!CheckGameFolder(folder, message) || !CheckFreeSpace(folder, message)) {
        MessageBox(message, L"错误", MB_ICONERROR);
        return;
    }

    // The progress dialog has no parent: the main window becomes its owner
    // and stays disabled while it runs. When the run is over it posts the
    // quit message that ends this dialog too.
    CStateDlg progress(folder, nullptr);
    progress.DoModal();
}
