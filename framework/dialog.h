#pragma once
// CDialog: a modal dialog on a template of the program's resources, and
// CProgressCtrl, a progress bar attached to a control of a dialog
// (Windows only).
#include "framework/dialog_template.h"
#include "framework/wnd.h"

class CDialog : public CWnd {
public:
    // parent may be null: the dialog is then owned by the application's main
    // window (when that exists and is not this dialog) or by nobody.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Runs the dialog modally; returns the value given to EndDialog, or -1
    // when the dialog could not be created. While it runs, its owner is
    // disabled. A dialog that neither moves itself in OnInitDialog nor asks
    // for a position by style opens centred over its owner, or in the work
    // area of its monitor when it has none.
    virtual INT_PTR DoModal();

    // WM_INITDIALOG, while the window is still hidden. TRUE lets the system
    // put the focus on the first tab stop.
    virtual BOOL OnInitDialog();
    virtual void OnOK();      // Enter and the IDOK button: ends with IDOK
    virtual void OnCancel();  // Esc, close and the IDCANCEL button: ends with IDCANCEL

    void EndDialog(int result);

    // Centres the window over its owner, or in the work area when it has
    // none, keeping it inside the work area.
    void CenterWindow();

protected:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void CenterAfterInit(const RECT& rectBefore, DWORD styleBefore);
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);  // returns the previous position
    int GetPos() const;
};

// The layout of dialog template `templateId` in the program's resources.
// False when there is no such template or it cannot be read.
bool LoadDialogTemplate(UINT templateId, DialogTemplateLayout& layout);

// The dialog's controls in the order of `layout`, the template it was made
// from (the order they were created in, which is their order among the
// dialog's children); empty when they do not match it.
std::vector<HWND> ControlsInTemplateOrder(HWND dialog, const DialogTemplateLayout& layout);
