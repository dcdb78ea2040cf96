// The application object and the program's start.
#include "framework/app.h"

#include <vector>

namespace {
// The latest constructed application object. It has to exist before RunApplication is called,
// which otherwise returns -1.
CWinAppEx* g_app = nullptr;

CString ExecutableBaseName(HINSTANCE instance) {
    std::vector<wchar_t> buf(MAX_PATH);
    DWORD n = 0;
    for (;;) {
        n = ::GetModuleFileNameW(instance, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return CString();
        // A truncated path fills the buffer and returns its full size, so only a smaller count
        // proves that the path is whole; otherwise the buffer doubles and the call is repeated.
        if (n < buf.size()) break;
        buf.resize(buf.size() * 2);
    }
    CString path(buf.data(), n);
    CString name = path.Mid(path.ReverseFind(L'\\') + 1);
    const int dot = name.ReverseFind(L'.');
    // "reader.exe" becomes "reader"; a name whose only dot comes first, as in ".exe", is kept
    // whole instead of becoming empty.
    return dot > 0 ? name.Left(dot) : name;
}
}  // namespace

CWinAppEx::CWinAppEx(BOOL) { g_app = this; }

CWinAppEx::~CWinAppEx() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinAppEx::InitInstance() { return TRUE; }

int CWinAppEx::Run() {
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return ExitInstance();
}

int CWinAppEx::ExitInstance() { return 0; }

CWinAppEx* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() {
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : ::GetModuleHandleW(nullptr);
}

int RunApplication(HINSTANCE instance) {
    CWinAppEx* app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = instance;
    app->m_appName = ExecutableBaseName(instance);
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
