#pragma once
// CStateDlg: the modal progress dialog of an installation run (Windows only).
//
// When first shown it starts the installation worker; the worker and the
// progress monitor write its controls from their own threads through the
// RunView interface. WM_RUN_FINISHED ends it: it waits for the worker, closes
// and posts the quit message that ends the application, unless the player
// declined the run at its question (restore the original? replace the
// earlier release?): then only the dialog closes, and the main window is
// back. The user can neither cancel nor close it.
#include <memory>

#include "framework/dialog.h"
#include "framework/thread.h"
#include "install/run_view.h"
#include "res/resource.h"

// Posted by the worker when the run is over.
constexpr UINT WM_RUN_FINISHED = WM_APP + 0x709;

class CStateDlg : public CDialog, public RunView {
public:
    enum { IDD = IDD_STATE_DIALOG };

    CStateDlg(CString gamePath, CWnd* pParent = nullptr);
    ~CStateDlg() override;

    INT_PTR DoModal() override { return CDialog::DoModal(); }

    // RunView, called by the worker and the monitor threads.
    CString GameFolder() const override { return m_strGamePath; }
    // An installation; a game that holds this release already is offered
    // its original back.
    RunRequest Request() const override {
        RunRequest request;
        request.offerRestore = true;
        return request;
    }
    // The worker's result once the dialog has ended (InstallThreadProc).
    unsigned RunResult() const { return m_runResult; }
    void SetStatus(const CString& text) override;
    int ShowMessage(const CString& text, const CString& caption, unsigned flags) override;
    void SetElapsed(const CString& text) override;
    void SetCurrentPercent(const CString& text) override;
    void SetCurrentBar(unsigned position) override;
    void SetOverallPercent(const CString& text) override;
    void SetOverallBar(unsigned position) override;
    void RunFinished() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}      // Enter does nothing
    void OnCancel() override {}  // nor do Esc and the close command
    void OnShowWindow(BOOL bShow, UINT nStatus);
    LRESULT OnRunFinished(WPARAM wParam, LPARAM lParam);

    std::unique_ptr<CWinThread> m_pWorkThread;
    HWND m_hStatus = nullptr;
    HWND m_hElapsed = nullptr;
    CProgressCtrl m_progressCurrent;
    CProgressCtrl m_progressOverall;
    HWND m_hCurrentPercent = nullptr;
    HWND m_hOverallPercent = nullptr;
    CString m_strGamePath;
    unsigned m_runResult = 0;

    DECLARE_MESSAGE_MAP()
};
