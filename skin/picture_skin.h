#pragma once
// The main window as its picture: the window has exactly the picture's size
// and the template's controls stand where the template puts them for the
// font cell the picture was drawn for, whatever font the system finds for
// the template's typeface. At a DPI other than 96 the picture and the
// layout are scaled as a whole.
#include <windows.h>

#include "framework/dialog_template.h"
#include "framework/gdi.h"

// The character cell of the main window's dialog font (11-point 宋体 at
// 96 DPI): 195 x 150 dialog units are then 390 x 281 pixels, the picture.
constexpr int kDesignCellWidth = 8;
constexpr int kDesignCellHeight = 15;

// Where a control of the template stands, in pixels of the window.
PixelRect DesignRect(const DialogTemplateItem& item, int dpi);

class CPictureSkin {
public:
    CPictureSkin() = default;
    CPictureSkin(const CPictureSkin&) = delete;
    CPictureSkin& operator=(const CPictureSkin&) = delete;

    // Lays the dialog (created from template `templateId`, a picture control
    // showing bitmap `pictureId` and other controls) out on the picture,
    // while the dialog is still hidden. When the template or the picture
    // cannot be read, the dialog stays as the system made it.
    void Apply(HWND dialog, UINT templateId, UINT pictureId, int dpi);

    // Gives the picture control back its own image; call before the dialog's
    // window is destroyed.
    void Release();

    // The picture as the window shows it (the outline is cut from it), or
    // null when Apply found none.
    HBITMAP Picture() const { return m_scaled ? m_scaled.Get() : m_picture.Get(); }

private:
    CBitmapHandle m_picture;  // the picture as stored
    CBitmapHandle m_scaled;   // shown instead at another DPI
    HWND m_pictureControl = nullptr;
    HANDLE m_controlImage = nullptr;  // the control's own image while ours is shown
};
