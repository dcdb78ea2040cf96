/*
 * Lays a dialog out on its picture: Apply loads the bitmap, scales it for the DPI, places the
 * template's controls by the fixed design cell and then sizes the window to the picture. When it
 * hands a scaled bitmap to the picture control it keeps the handle it replaced, which Release puts
 * back.
 */
#include "skin/picture_skin.h"

#include <vector>

#include "framework/dialog.h"
#include "skin/picture.h"

namespace {

void Place(HWND window, const PixelRect& r) {
    ::SetWindowPos(window, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// A control of 40 x 16 units becomes 40 * 8 / 4 = 80 by 16 * 15 / 8 = 30 pixels, and 160 x 60 at
// 192 DPI.
PixelRect DesignRect(const DialogTemplateItem& item, int dpi) {
    return ScaleRect(DialogUnitsToPixels(item, kDesignCellWidth, kDesignCellHeight), dpi, kDesignDpi);
}

void CPictureSkin::Apply(HWND dialog, UINT templateId, UINT pictureId, int dpi) {
    m_picture = LoadPicture(pictureId);
    DialogTemplateLayout layout;
    if (!m_picture || !LoadDialogTemplate(templateId, layout)) return;
    const std::vector<HWND> controls = ControlsInTemplateOrder(dialog, layout);
    if (controls.empty()) return;

    if (dpi != kDesignDpi) {
        m_scaled = ScalePicture(m_picture.Get(), dpi, ScaleFilter::exact);
        // The controls are placed with this dpi too, so they stay in step with the unscaled
        // picture.
        if (!m_scaled) dpi = kDesignDpi;  // too large to make: shown as at 96 DPI
    }
    const SIZE picture = PictureSize(Picture());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!IsPictureControl(controls[i])) {
            Place(controls[i], DesignRect(layout.items[i], dpi));
            continue;
        }
        if (m_scaled && !m_pictureControl) {
            m_pictureControl = controls[i];
            m_controlImage = reinterpret_cast<HANDLE>(::SendMessageW(
                controls[i], STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_scaled.Get())));
        }
        Place(controls[i], PixelRect{0, 0, picture.cx, picture.cy});
    }

    // The window is the picture; a frame, if it had one, would come on top.
    RECT window{}, client{};
    ::GetWindowRect(dialog, &window);
    ::GetClientRect(dialog, &client);
    const int frameWidth = (window.right - window.left) - client.right;
    const int frameHeight = (window.bottom - window.top) - client.bottom;
    ::SetWindowPos(dialog, nullptr, 0, 0, picture.cx + frameWidth, picture.cy + frameHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPictureSkin::Release() {
    if (m_pictureControl && ::IsWindow(m_pictureControl))
        ::SendMessageW(m_pictureControl, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_controlImage));
    // With both cleared, a second call does nothing.
    m_pictureControl = nullptr;
    m_controlImage = nullptr;
}
