#pragma once
// CWnd: a C++ object attached to a window by subclassing it (Windows only).
//
// While attached, every message of the window goes through the object's
// message map first; what the map does not handle, and what a handler passes
// on with Default(), goes to the window's original procedure. An exception
// that a handler lets out is caught here, at the edge of the window
// procedure, and reported in a message box; the window carries on.
#include "framework/cstring.h"
#include "framework/msgmap.h"

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;  // detaches from a window that is still there

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Attaches this object to an existing window (for example a control of
    // a dialog). False when the window is missing or already attached.
    bool SubclassWindow(HWND hwnd);
    bool SubclassDlgItem(int id, CWnd* parent);
    // Gives the window back its own procedure; returns the handle.
    HWND UnsubclassWindow();

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

    // A message box owned by this window. Without a caption the
    // application's name is used.
    int MessageBox(const wchar_t* text, const wchar_t* caption = nullptr, UINT type = MB_OK);

    HWND m_hWnd = nullptr;

protected:
    // Default processing of the message being handled, by the window's
    // original procedure; 0 outside a handler.
    LRESULT Default();

    // Handlers whose default is the window's own processing.
    void OnPaint() { Default(); }
    LRESULT OnNcHitTest(POINT) { return Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnDestroy() { Default(); }

    // Routes one message through the message map; unhandled commands of a
    // top-level window go on to the application's map.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    friend class CDialog;
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static CWnd* FromHandle(HWND hwnd);

    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const CurrentMessage* m_current = nullptr;
    WNDPROC m_superProc = nullptr;
};

// Reports an exception that reached a window procedure: a CFileException
// names the file and the cause; anything else gets a general message.
void ReportWindowProcException(HWND owner);
