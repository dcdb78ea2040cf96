#include "skin/about_dlg.h"

#include <algorithm>
#include <vector>

#include "skin/picture.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

RECT RectInParent(HWND control, HWND parent) {
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    DialogTemplateLayout layout;
    if (!LoadDialogTemplate(IDD, layout)) return TRUE;
    const std::vector<HWND> controls = ControlsInTemplateOrder(m_hWnd, layout);
    const auto found = std::find_if(controls.begin(), controls.end(), IsPictureControl);
    if (found == controls.end()) return TRUE;
    m_pictureControl = *found;
    const DialogTemplateItem& place = layout.items[static_cast<std::size_t>(found - controls.begin())];

    const int dpi = ScreenDpi();
    if (dpi != kDesignDpi) {
        const auto own = reinterpret_cast<HBITMAP>(::SendMessageW(m_pictureControl, STM_GETIMAGE, IMAGE_BITMAP, 0));
        m_scaledPicture = ScalePicture(own, dpi, ScaleFilter::smooth);
        if (m_scaledPicture)
            m_controlImage = reinterpret_cast<HANDLE>(::SendMessageW(
                m_pictureControl, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_scaledPicture.Get())));
    }
    const SIZE picture =
        PictureSize(reinterpret_cast<HBITMAP>(::SendMessageW(m_pictureControl, STM_GETIMAGE, IMAGE_BITMAP, 0)));

    // The picture's place in the template, in this font.
    RECT box{place.x, place.y, place.x + place.cx, place.y + place.cy};
    ::MapDialogRect(m_hWnd, &box);
    ::SetWindowPos(m_pictureControl, nullptr, box.left, box.top, picture.cx, picture.cy, SWP_NOZORDER | SWP_NOACTIVATE);

    // Controls beside or below the picture's place move by what the picture
    // overhangs it, but only when the picture would cover one of them: a
    // picture a pixel larger than its place covers nothing and moves nothing.
    const RECT shown{box.left, box.top, box.left + picture.cx, box.top + picture.cy};
    const auto beside = [&](std::size_t i) { return layout.items[i].x >= place.x + place.cx; };
    const auto below = [&](std::size_t i) { return layout.items[i].y >= place.y + place.cy; };
    bool coversBeside = false, coversBelow = false;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == m_pictureControl) continue;
        const RECT r = RectInParent(controls[i], m_hWnd);
        RECT overlap{};
        if (!::IntersectRect(&overlap, &r, &shown)) continue;
        coversBeside = coversBeside || beside(i);
        coversBelow = coversBelow || below(i);
    }
    const int dx = coversBeside ? std::max(0, static_cast<int>(picture.cx - (box.right - box.left))) : 0;
    const int dy = coversBelow ? std::max(0, static_cast<int>(picture.cy - (box.bottom - box.top))) : 0;
    if (dx == 0 && dy == 0) return TRUE;

    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == m_pictureControl) continue;
        const int right = beside(i) ? dx : 0, down = below(i) ? dy : 0;
        if (right == 0 && down == 0) continue;
        const RECT r = RectInParent(controls[i], m_hWnd);
        ::SetWindowPos(controls[i], nullptr, r.left + right, r.top + down, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CAboutDlg::OnDestroy() {
    if (m_controlImage)
        ::SendMessageW(m_pictureControl, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_controlImage));
    m_controlImage = nullptr;
    Default();
}
