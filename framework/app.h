#pragma once
// CWinAppEx: the application object (Windows only).
//
// Exactly one object of a class derived from it exists, a global. The
// program's entry point calls its InitInstance; when that returns FALSE the
// program ends with ExitInstance's result, otherwise Run's.
#include "framework/wnd.h"

// The framework's help command (an application's message map may handle it).
constexpr UINT ID_HELP = 0xE146;

class CWinAppEx : public CCmdTarget {
public:
    // The flag is kept for the interface; the application stores no state.
    explicit CWinAppEx(BOOL bResourceSmartUpdate = FALSE);
    ~CWinAppEx() override;

    virtual BOOL InitInstance();   // TRUE
    virtual int Run();             // message loop until WM_QUIT, then ExitInstance
    virtual int ExitInstance();    // 0

    // The executable's file name without its extension.
    const CString& GetAppName() const { return m_appName; }

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

private:
    friend int RunApplication(HINSTANCE instance);
    CString m_appName;
};

CWinAppEx* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();  // the module that holds the resources

// The program's entry point calls this; tests may too.
int RunApplication(HINSTANCE instance);
