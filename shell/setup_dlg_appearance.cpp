// The main window's appearance: icon, outline, painting, dragging.
#include "framework/gdi.h"
#include "shell/setup_dlg.h"
#include "skin/picture.h"
#include "skin/window_region.h"

BOOL CSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // The window is exactly its picture, whatever font the system found for
    // the template; the outline is cut from the picture as shown.
    m_skin.Apply(m_hWnd, IDD, IDB_BACKGROUND, ScreenDpi());
    CWindowDC dc(m_hWnd);
    BuildWindowRegion(this, dc.Get(), m_skin.Picture());
    return TRUE;  // the focus goes to the first tab stop, Start
}

void CSetupDlg::OnDestroy() {
    m_skin.Release();
    Default();
}

void CSetupDlg::OnPaint() {
    if (!::IsIconic(m_hWnd)) {
        CDialog::OnPaint();  // the picture control and the buttons paint themselves
        return;
    }
    CPaintDC dc(m_hWnd);
    ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0);
    const int cxIcon = ::GetSystemMetrics(SM_CXICON);
    const int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect{};
    ::GetClientRect(m_hWnd, &rect);
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    ::DrawIcon(dc.Get(), x, y, m_hIcon);
}

HCURSOR CSetupDlg::OnQueryDragIcon() { return m_hIcon; }

// A press on the window's own surface acts like one on a caption, so the
// window can be dragged by its picture. The buttons answer their own hit
// tests and stay clickable.
LRESULT CSetupDlg::OnNcHitTest(POINT point) {
    const LRESULT hit = CDialog::OnNcHitTest(point);
    return hit == HTCLIENT ? HTCAPTION : hit;
}
