#include "skin/about_dlg.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "framework/text_flow.h"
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

bool IsTextLabel(HWND control) {
    wchar_t name[16] = L"";
    ::GetClassNameW(control, name, 16);
    return ::lstrcmpiW(name, L"Static") == 0 && !IsPictureControl(control);
}

std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, &text[0], static_cast<int>(text.size()))));
    return text;
}

// The credits are names in the labels beside the picture, in template
// order, each label continuing the one before. They are laid out again in
// the font the system found, so that the labels' own wrapping never breaks a
// name across two lines (it breaks between any two Chinese characters).
void FlowCredits(const std::vector<HWND>& controls) {
    std::vector<HWND> labels;
    std::copy_if(controls.begin(), controls.end(), std::back_inserter(labels), IsTextLabel);
    if (labels.empty()) return;
    const HDC dc = ::GetDC(labels.front());
    if (!dc) return;
    const HGDIOBJ font = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(labels.front(), WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const auto width = [dc](const std::wstring& line) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::wstring text;
    std::vector<FlowBox> boxes;
    const HWND dialog = ::GetParent(labels.front());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::wstring own = TextOf(labels[i]);
        if (!own.empty()) text += (text.empty() ? L"" : kNameSeparator) + own;
        // A label's lines end where the next one's begin: the template lets
        // their rectangles share a few units.
        const RECT r = RectInParent(labels[i], dialog);
        LONG bottom = r.bottom;
        if (i + 1 < labels.size()) {
            const RECT next = RectInParent(labels[i + 1], dialog);
            if (next.top > r.top && next.top < bottom && next.left < r.right && next.right > r.left) bottom = next.top;
        }
        const int height = static_cast<int>(bottom - r.top);
        boxes.push_back({static_cast<int>(r.right - r.left), metrics.tmHeight > 0 ? height / metrics.tmHeight : 1});
    }
    const std::vector<std::wstring> flowed = FlowNames(text, boxes, width);
    ::SelectObject(dc, font);
    ::ReleaseDC(labels.front(), dc);
    for (std::size_t i = 0; i < labels.size(); ++i) ::SetWindowTextW(labels[i], flowed[i].c_str());
}

}  // namespace

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    DialogTemplateLayout layout;
    if (!LoadDialogTemplate(IDD, layout)) return TRUE;
    const std::vector<HWND> controls = ControlsInTemplateOrder(m_hWnd, layout);
    FlowCredits(controls);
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
