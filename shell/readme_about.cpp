// The ReadMe and About commands of the main window.
#include <windows.h>
#include <shellapi.h>

#include "res/resource.h"
#include "shell/setup_dlg.h"
#include "skin/about_dlg.h"
#include "text/messages.h"

namespace {

// Opens a text file in the user's viewer. A new Wine prefix has the class of
// text files (Notepad) but does not map ".txt" to it, so the file's own
// association may be missing: then the class is asked for by name.
bool OpenTextFile(const CString& path) {
    const auto opened = reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL));
    if (opened > 32) return true;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = path.GetString();
    info.lpClass = L"txtfile";
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != FALSE;
}

}  // namespace

void CSetupDlg::OnBnClickedReadMe() {
    const CString path = m_readMe.Path();
    if (path.IsEmpty() || !ReleaseResourceToFile(L"Text", path)) {
        MessageBox(msg::kReadMeNotWritten, msg::kErrorCaption, MB_OK);
        return;
    }
    // The file stays until the program ends, so the viewer may take its time.
    // Without a viewer the player is told where it is: a notice, not an error.
    if (!OpenTextFile(path))
        MessageBox(CString::Formatted(msg::kReadMeNoViewer, path.GetString()), msg::kInfoCaption,
                   MB_OK | MB_ICONINFORMATION);
}

void CSetupDlg::OnBnClickedAbout() {
    CAboutDlg dlg;
    dlg.DoModal();
}
