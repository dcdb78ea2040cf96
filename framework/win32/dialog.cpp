// Modal dialogs and progress bars.
#include "framework/dialog.h"

#include <commctrl.h>

#include "framework/app.h"

namespace {

// Dialog templates may hold common controls (the progress bar); their
// window classes are registered once, before the first dialog is created.
void RegisterCommonControls() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
        return ::InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)registered;
}

}  // namespace

// The dialog manager also sends IDCANCEL for Esc and the close box, so OnCancel handles those as
// well as the button.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal() {
    RegisterCommonControls();
    HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        // Without a usable parent the main window becomes the owner. The test against `this`
        // covers a dialog that is itself the main window and cannot own itself.
        if (main && main != this && main->GetSafeHwnd() && ::IsWindow(main->GetSafeHwnd())) owner = main->GetSafeHwnd();
    }
    // A parent that is a child window is replaced by its top-level window, the one to be disabled
    // while the dialog runs.
    if (owner) owner = ::GetAncestor(owner, GA_ROOT);
    // `this` travels as the lParam of WM_INITDIALOG, where DialogProc picks it up. The call
    // returns only when the dialog has ended, so the object outlives its window.
    return ::DialogBoxParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), owner, &CDialog::DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
// This only marks the dialog as ended; DoModal returns `result` after the current message has been
// handled.
void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

// Everything but WM_INITDIALOG reaches the object through the subclassed
// window procedure; the system's dialog procedure then sees FALSE here and
// does its default processing.
INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    auto* self = reinterpret_cast<CDialog*>(lParam);
    if (!self->SubclassWindow(hwnd)) return TRUE;

    // Position and style are noted before OnInitDialog runs, so that CenterAfterInit can tell what
    // it changed.
    RECT before{};
    ::GetWindowRect(hwnd, &before);
    const DWORD styleBefore = static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE));
    BOOL result = TRUE;
    // An exception must not unwind through the system code that called this procedure. It is
    // reported here, `result` stays TRUE and the dialog is still centred.
    try {
        result = self->OnInitDialog();
    } catch (...) {
        ReportWindowProcException(hwnd);
    }
    self->CenterAfterInit(before, styleBefore);
    // TRUE lets the system set the first focus; an OnInitDialog that sets the focus itself returns
    // FALSE to keep it.
    return result;
}

// A dialog is centred when it is still hidden, was not moved by
// OnInitDialog, does not position itself by style, and its owner (if any)
// is disabled, as it is for a modal dialog.
void CDialog::CenterAfterInit(const RECT& rectBefore, DWORD styleBefore) {
    if (styleBefore & WS_VISIBLE) return;
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
    if (style & (WS_VISIBLE | WS_CHILD)) return;
    if (style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)) return;
    RECT now{};
    ::GetWindowRect(m_hWnd, &now);
    // Only the top left corner is compared: a dialog that OnInitDialog resized in place is still
    // centred, with its new size.
    if (now.left != rectBefore.left || now.top != rectBefore.top) return;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && ::IsWindowEnabled(owner)) return;
    CenterWindow();
}

void CDialog::CenterWindow() {
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT area = monitor.rcWork;

    RECT centre = area;
    // A hidden or minimised owner gives no useful rectangle, so the dialog is then centred in the
    // monitor's work area.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &centre);

    RECT rect{};
    ::GetWindowRect(m_hWnd, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // With an owner from 100 to 900 and a dialog 300 wide, x is 500 - 150 = 350.
    int x = (centre.left + centre.right) / 2 - width / 2;
    int y = (centre.top + centre.bottom) / 2 - height / 2;
    // The right edge is corrected before the left, and the bottom before the top, so a dialog too
    // large for the area keeps its top left corner in view: in an area from 0 to 1000, a width of
    // 1200 gives x = -200, then 0.
    if (x + width > area.right) x = area.right - width;
    if (x < area.left) x = area.left;
    if (y + height > area.bottom) y = area.bottom - height;
    if (y < area.top) y = area.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CProgressCtrl::SetRange(int lower, int upper) {
    ::SendMessageW(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    PBRANGE range{};
    ::SendMessageW(m_hWnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    lower = range.iLow;
    upper = range.iHigh;
}

int CProgressCtrl::SetPos(int pos) {
    // PBM_SETPOS answers with the position before the change, and that is what the caller gets.
    return static_cast<int>(::SendMessageW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0));
}

int CProgressCtrl::GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }

std::vector<HWND> ControlsInTemplateOrder(HWND dialog, const DialogTemplateLayout& layout) {
    std::vector<HWND> controls;
    // The dialog manager creates the controls in template order, each below the one before, so
    // walking the Z order from the top gives that order back.
    for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) controls.push_back(c);
    if (controls.size() != layout.items.size()) return {};
    // Ids are compared in their low 16 bits, so that -1 and 0xFFFF, two forms of the same static
    // control id, match. One mismatch empties the whole result, because the later pairs could not
    // be relied on either.
    for (std::size_t i = 0; i < controls.size(); ++i)
        if ((::GetDlgCtrlID(controls[i]) & 0xFFFF) != (layout.items[i].id & 0xFFFF)) return {};
    return controls;
}

bool LoadDialogTemplate(UINT templateId, DialogTemplateLayout& layout) {
    HMODULE module = AfxGetInstanceHandle();
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(5));  // RT_DIALOG
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return false;
    // The resource's memory belongs to the module and is not freed here; its size goes along as
    // the bound for the parser.
    return ParseDialogTemplate(static_cast<const std::uint8_t*>(data), ::SizeofResource(module, found), layout);
}
