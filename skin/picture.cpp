/*
 * Loads bitmaps from the program's resources, measures them, reads their pixels and makes copies
 * scaled for the screen's DPI. ScalePicture works out the target size and passes it to one of two
 * scalers, which both fill a section from CreatePictureSection: one copies pixels by index from
 * the array ReadPicturePixels fills, the other lets GDI blend them. Nothing is kept between calls.
 */
#include "skin/picture.h"

#include <cstdint>
#include <vector>

#include "framework/app.h"
#include "framework/dialog_template.h"

namespace {

BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so row y starts at y * width; 32-bit
    // rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Target pixel i of `scaled` shows source pixel SourceIndex(i): the one under
// the target pixel's centre.
int SourceIndex(int i, int source, int scaled) {
    // From 2 source pixels to 3, i = 0, 1, 2 gives 2/6, 6/6 and 10/6, so pixels 0, 1 and 1.
    // Doubling keeps the half-pixel centre in integers, and long long keeps the product from
    // overflowing.
    const long long index = (2LL * i + 1) * source / (2LL * scaled);
    return static_cast<int>(index < source ? index : source - 1);
}

CBitmapHandle ScaleExact(HBITMAP picture, SIZE from, SIZE to) {
    std::vector<std::uint32_t> pixels;
    if (!ReadPicturePixels(picture, pixels)) return {};
    std::uint32_t* bits = nullptr;
    CBitmapHandle scaled = CreatePictureSection(to.cx, to.cy, bits);
    if (!scaled || !bits) return {};
    std::vector<int> column(static_cast<std::size_t>(to.cx));
    for (int x = 0; x < to.cx; ++x) column[static_cast<std::size_t>(x)] = SourceIndex(x, from.cx, to.cx);
    for (int y = 0; y < to.cy; ++y) {
        const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(SourceIndex(y, from.cy, to.cy)) * static_cast<std::size_t>(from.cx);
        std::uint32_t* out = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(to.cx);
        for (int x = 0; x < to.cx; ++x) out[x] = row[column[static_cast<std::size_t>(x)]];
    }
    ::GdiFlush();
    return scaled;
}

CBitmapHandle ScaleSmooth(HBITMAP picture, SIZE from, SIZE to) {
    std::uint32_t* bits = nullptr;
    CBitmapHandle scaled = CreatePictureSection(to.cx, to.cy, bits);
    if (!scaled) return {};
    CMemoryDC source(nullptr), target(nullptr);
    if (!source.Select(picture) || !target.Select(scaled.Get())) return {};
    ::SetStretchBltMode(target.Get(), HALFTONE);
    ::SetBrushOrgEx(target.Get(), 0, 0, nullptr);
    // The blending comes from HALFTONE mode, which requires the brush origin to be set again after
    // it is chosen.
    if (!::StretchBlt(target.Get(), 0, 0, to.cx, to.cy, source.Get(), 0, 0, from.cx, from.cy, SRCCOPY)) return {};
    ::GdiFlush();
    return scaled;
}

}  // namespace

int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

CBitmapHandle LoadPicture(UINT id) {
    // Size 0 x 0 without LR_DEFAULTSIZE keeps the stored size.
    return CBitmapHandle(static_cast<HBITMAP>(
        ::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
}

SIZE PictureSize(HBITMAP picture) {
    BITMAP bm{};
    if (!picture || ::GetObjectW(picture, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
}

bool IsPictureControl(HWND control) {
    wchar_t name[16] = L"";
    ::GetClassNameW(control, name, 16);
    const auto style = static_cast<DWORD>(::GetWindowLongW(control, GWL_STYLE));
    // The static type is a number in the low bits, not a flag: SS_BITMAP shares bits with other
    // types, so the whole field is compared.
    return ::lstrcmpiW(name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_BITMAP;
}

CBitmapHandle CreatePictureSection(int width, int height, std::uint32_t*& bits) {
    const BITMAPINFO info = TopDown32(width, height);
    void* raw = nullptr;
    CBitmapHandle section(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0));
    // The memory belongs to the section: `bits` is valid only while the returned handle lives, and
    // null when creation failed.
    bits = static_cast<std::uint32_t*>(raw);
    return section;
}

bool ReadPicturePixels(HBITMAP picture, std::vector<std::uint32_t>& pixels) {
    const SIZE size = PictureSize(picture);
    if (size.cx <= 0 || size.cy <= 0) return false;
    BITMAPINFO info = TopDown32(size.cx, size.cy);
    pixels.assign(static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy), 0);
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, picture, 0, static_cast<UINT>(size.cy), pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // GetDIBits returns the number of rows it copied, so a partial read counts as a failure.
    return rows == size.cy;
}

CBitmapHandle ScalePicture(HBITMAP picture, int dpi, ScaleFilter filter) {
    const SIZE from = PictureSize(picture);
    if (from.cx <= 0 || from.cy <= 0 || dpi <= 0) return {};
    const SIZE to{ScaleRounded(from.cx, dpi, kDesignDpi), ScaleRounded(from.cy, dpi, kDesignDpi)};
    if (to.cx <= 0 || to.cy <= 0) return {};
    return filter == ScaleFilter::exact ? ScaleExact(picture, from, to) : ScaleSmooth(picture, from, to);
}
