// The ReadMe and About commands of the main window.
#include <windows.h>
#include <shellapi.h>

#include "res/resource.h"
#include "shell/setup_dlg.h"
#include "skin/about_dlg.h"

void CSetupDlg::OnBnClickedReadMe() {
    const CString path = m_readMe.Path();
    if (path.IsEmpty() || !ReleaseResourceToFile(L"Text", path)) {
        MessageBox(L"释放 \"ReadMe.txt\" 出现错误！", L"错误", MB_OK);
        return;
    }
    // Whether a viewer opens is up to the system; the file stays until the
    // program ends.
    ::ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

void CSetupDlg::OnBnClickedAbout() {
    CAboutDlg dlg;
    dlg.DoModal();
}
