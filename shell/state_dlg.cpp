#include "shell/state_dlg.h"

#include <commctrl.h>

#include "install/install_thread.h"

BEGIN_MESSAGE_MAP(CStateDlg, CDialog)
    ON_WM_SHOWWINDOW()
    ON_MESSAGE(WM_RUN_FINISHED, &CStateDlg::OnRunFinished)
END_MESSAGE_MAP()

CStateDlg::CStateDlg(CString gamePath, CWnd* pParent) : CDialog(IDD, pParent), m_strGamePath(std::move(gamePath)) {}

CStateDlg::~CStateDlg() = default;  // the worker has ended: OnRunFinished waited for it

BOOL CStateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_progressCurrent.SubclassDlgItem(IDC_PROGRESS_CURRENT, this);
    m_progressOverall.SubclassDlgItem(IDC_PROGRESS_OVERALL, this);
    m_hElapsed = GetDlgItem(IDC_ELAPSED);
    m_hStatus = GetDlgItem(IDC_STATUS);
    m_hCurrentPercent = GetDlgItem(IDC_CURRENT_PERCENT);
    m_hOverallPercent = GetDlgItem(IDC_OVERALL_PERCENT);
    return TRUE;
}

// Every show or hide notification comes here; only the first starts a run,
// since a second worker would work on the same archives at the same time.
void CStateDlg::OnShowWindow(BOOL, UINT) {
    Default();
    if (m_pWorkThread) return;
    m_pWorkThread.reset(AfxBeginThread(InstallThreadProc, static_cast<RunView*>(this)));
}

// The worker posts this after its last window call. Its thread object stays
// until this dialog is destroyed, so the wait is valid also when the thread
// has already ended.
LRESULT CStateDlg::OnRunFinished(WPARAM, LPARAM) {
    if (m_pWorkThread) m_runResult = m_pWorkThread->Wait();
    CDialog::OnCancel();
    if (m_runResult != kRunDeclined) ::PostQuitMessage(0);
    return 0;
}

void CStateDlg::SetStatus(const CString& text) { ::SetWindowTextW(m_hStatus, text); }

int CStateDlg::ShowMessage(const CString& text, const CString& caption, unsigned flags) {
    return ::MessageBoxW(m_hWnd, text, caption, flags);
}

void CStateDlg::SetElapsed(const CString& text) { ::SetWindowTextW(m_hElapsed, text); }
void CStateDlg::SetCurrentPercent(const CString& text) { ::SetWindowTextW(m_hCurrentPercent, text); }
void CStateDlg::SetOverallPercent(const CString& text) { ::SetWindowTextW(m_hOverallPercent, text); }

void CStateDlg::SetCurrentBar(unsigned position) {
    ::SendMessageW(m_progressCurrent.GetSafeHwnd(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void CStateDlg::SetOverallBar(unsigned position) {
    ::SendMessageW(m_progressOverall.GetSafeHwnd(), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void CStateDlg::RunFinished() { ::PostMessageW(m_hWnd, WM_RUN_FINISHED, 0, 0); }
