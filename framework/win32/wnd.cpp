// Message maps and window subclassing.
#include "framework/wnd.h"

#include <new>

#include "framework/app.h"
#include "framework/cfile.h"
#include "text/messages.h"

namespace {
// The window property that leads from a window to its CWnd.
const wchar_t kObjectProperty[] = L"CWnd.object";
}  // namespace

// ---- CCmdTarget ------------------------------------------------------------

const MessageMap* CCmdTarget::GetThisMessageMap() {
    // The entry with a null thunk ends the table, and the null base ends the chain that
    // FindHandler follows.
    static const MessageEntry entries[] = {{0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the object's own map first and then its bases, and the first match wins, so a derived
// class's entry hides one in a base.
const MessageEntry* CCmdTarget::FindHandler(UINT message, WPARAM wParam) const {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageEntry* e = map->entries; e->thunk; ++e) {
            if (e->message != message) continue;
            // A command must match in both halves of wParam: id 100 with code 0 is 0x00000064.
            if (message == WM_COMMAND && (e->id != LOWORD(wParam) || e->code != HIWORD(wParam))) continue;
            return e;
        }
    }
    return nullptr;
}

bool CCmdTarget::OnCmdMsg(UINT id, UINT code) {
    const WPARAM wParam = MAKEWPARAM(id, code);
    const MessageEntry* e = FindHandler(WM_COMMAND, wParam);
    if (!e) return false;
    // The result says that a handler was found, not what it returned. Handlers reached this way
    // get an lParam of 0.
    e->thunk(*this, wParam, 0);
    return true;
}

// ---- CWnd ------------------------------------------------------------------

CWnd::~CWnd() {
    // The window may be gone or may no longer lead to this object, so both are checked before it
    // is touched.
    if (m_hWnd && ::IsWindow(m_hWnd) && FromHandle(m_hWnd) == this) UnsubclassWindow();
}

CWnd* CWnd::FromHandle(HWND hwnd) { return static_cast<CWnd*>(::GetPropW(hwnd, kObjectProperty)); }

bool CWnd::SubclassWindow(HWND hwnd) {
    // Keeps the pairing one to one: an object has at most one window and a window at most one
    // object.
    if (!hwnd || m_hWnd || FromHandle(hwnd)) return false;
    // The property and m_hWnd are set before the procedure is replaced, since SubclassProc finds
    // the object through the property from its first message on.
    if (!::SetPropW(hwnd, kObjectProperty, this)) return false;
    m_hWnd = hwnd;
    m_superProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
    return true;
}

bool CWnd::SubclassDlgItem(int id, CWnd* parent) {
    return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, id));
}

HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd) return nullptr;
    // The original procedure goes back before the property is removed; otherwise SubclassProc
    // could run and find no object.
    if (m_superProc) ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    ::RemovePropW(hwnd, kObjectProperty);
    m_superProc = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

int CWnd::MessageBox(const wchar_t* text, const wchar_t* caption, UINT type) {
    if (!caption) caption = AfxGetApp() ? AfxGetApp()->GetAppName().GetString() : L"";
    return ::MessageBoxW(m_hWnd, text, caption, type);
}

LRESULT CWnd::Default() {
    // Default works on the message being handled, so outside of one it does nothing and returns 0.
    if (!m_current || !m_superProc) return 0;
    return ::CallWindowProcW(m_superProc, m_hWnd, m_current->message, m_current->wParam, m_current->lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const MessageEntry* e = FindHandler(message, wParam)) return e->thunk(*this, wParam, lParam);
    // A command that a top-level window does not handle is offered to the application object. If
    // that takes it, the original procedure never sees it.
    if (message == WM_COMMAND && !(::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD)) {
        CWinAppEx* app = AfxGetApp();
        if (app && app->OnCmdMsg(LOWORD(wParam), HIWORD(wParam))) return 0;
    }
    return Default();
}

LRESULT CALLBACK CWnd::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* self = FromHandle(hwnd);
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);  // cannot happen while subclassed

    const CurrentMessage current{message, wParam, lParam};
    // Handlers can cause further messages to the same window. Each call keeps the outer message
    // and puts it back afterwards, so a later Default in the outer handler passes on the right
    // one.
    const CurrentMessage* outer = self->m_current;
    self->m_current = &current;
    LRESULT result = 0;
    try {
        result = self->WindowProc(message, wParam, lParam);
    } catch (...) {
        // An exception must not pass through the system code that called this procedure, so it
        // ends here as a message box and a result of 0.
        ReportWindowProcException(hwnd);
    }
    // The object is used again after the handler, so a handler must not delete it.
    self->m_current = outer;

    if (message == WM_NCDESTROY) {
        // The window is gone after this message: the object lets go of it.
        // The original procedure has already run (by Default or by a handler).
        self->UnsubclassWindow();
    }
    return result;
}

void ReportWindowProcException(HWND owner) {
    CString text;
    try {
        // Rethrows the exception being handled in order to sort it by type, so this may only be
        // called from within a catch block; elsewhere the bare throw ends the program.
        throw;
    } catch (const CFileException& e) {
        text = CString::Formatted(msg::kHandlerFileError, e.m_strFileName, e.GetCauseText());
    } catch (const std::bad_alloc&) {
        text = msg::kHandlerOutOfMemory;
    } catch (...) {
        text = msg::kHandlerUnexpected;
    }
    CWinAppEx* app = AfxGetApp();
    ::MessageBoxW(owner, text, app ? app->GetAppName().GetString() : L"", MB_OK | MB_ICONERROR);
}
