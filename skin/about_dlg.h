#pragma once
// The About box: the credits beside a picture.
//
// The picture keeps its size in pixels (scaled with the rest of the box at a
// DPI other than 96), while the box and its controls are in dialog units,
// which follow the font the system finds. Where the font's cell is small,
// the picture would cover what lies below it (the OK button) and beside it;
// those controls then move away by what the picture overhangs its place in
// the template, and the box grows by as much.
#include "framework/dialog.h"
#include "framework/gdi.h"
#include "res/resource.h"

class CAboutDlg : public CDialog {
public:
    enum { IDD = IDD_ABOUTBOX };
    CAboutDlg() : CDialog(IDD) {}

protected:
    BOOL OnInitDialog() override;
    void OnDestroy();

    CBitmapHandle m_scaledPicture;      // shown at a DPI other than 96
    HWND m_pictureControl = nullptr;
    HANDLE m_controlImage = nullptr;    // the control's own image meanwhile

    DECLARE_MESSAGE_MAP()
};
