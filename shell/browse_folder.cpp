// The folder browser of the Start command.
#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "shell/setup_dlg.h"
#include "text/messages.h"

namespace {

constexpr DWORD kLongestPath = 32768;  // the longest path Windows has

// The browser is a shell dialog and wants COM on the calling thread.
class CComApartment {
public:
    CComApartment() : m_ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComApartment() {
        if (m_ok) ::CoUninitialize();
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

private:
    bool m_ok;
};

// An item identifier list from the shell, freed with CoTaskMemFree.
class CItemList {
public:
    explicit CItemList(LPITEMIDLIST list = nullptr) : m_list(list) {}
    ~CItemList() { ::CoTaskMemFree(m_list); }
    CItemList(const CItemList&) = delete;
    CItemList& operator=(const CItemList&) = delete;
    LPITEMIDLIST Get() const { return m_list; }
    LPITEMIDLIST* Out() { return &m_list; }

private:
    LPITEMIDLIST m_list;
};

}  // namespace

CString CSetupDlg::BrowseForGameFolder() {
    CComApartment com;
    CItemList desktop;
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, desktop.Out());
    if (!desktop.Get()) {
        MessageBox(msg::kBrowserFailed, msg::kErrorCaption, MB_ICONERROR);
        return CString();
    }

    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.pidlRoot = desktop.Get();
    info.pszDisplayName = nullptr;
    info.lpszTitle = msg::kBrowseTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_VALIDATE;
    CItemList chosen(::SHBrowseForFolderW(&info));

    // Room for any path the system can give, so that a folder whose path
    // is too long for the run gets the path message, not nothing at all.
    std::vector<wchar_t> path(kLongestPath, L'\0');
    if (!chosen.Get() || !::SHGetPathFromIDListEx(chosen.Get(), path.data(), kLongestPath, GPFIDL_DEFAULT)) return CString();
    return CString(path.data());
}
