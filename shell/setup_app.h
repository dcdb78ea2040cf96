#pragma once
// The application: shows the main dialog modally and ends with it.
#include "framework/app.h"

class CSetupApp : public CWinAppEx {
public:
    CSetupApp();
    ~CSetupApp() override;

    // Shows CSetupDlg modally; always FALSE, so the program ends when the
    // dialog does.
    BOOL InitInstance() override;
};

// The folder this program was started for by its own elevated start, when
// its command line is exactly that (shell/relaunch.h says what is taken).
bool ReadRelaunchFolder(CString& folder);
