/*
 * Turns the key-coloured pixels of a bitmap into holes in a window's outline. The three-argument
 * call measures the window, has CreatePictureRegion scan the picture and hands the region over;
 * the two-argument one only loads the bitmap first.
 */
#include "skin/window_region.h"

#include "framework/app.h"
#include "framework/gdi.h"
#include "res/resource.h"

HRGN CreatePictureRegion(HDC dc, HBITMAP picture, int width, int height) {
    CMemoryDC memory(dc);
    memory.Select(picture);
    HRGN region = ::CreateRectRgn(0, 0, width, height);
    if (!region) return nullptr;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (::GetPixel(memory.Get(), x, y) != kKeyColour) continue;
            // The pixel lies inside the region, so exclusive-or removes it.
            CRegionHandle dot(::CreateRectRgn(x, y, x + 1, y + 1));
            ::CombineRgn(region, region, dot.Get(), RGN_XOR);
        }
    }
    return region;
}

void BuildWindowRegion(CWnd* window, HDC dc, HBITMAP picture) {
    HWND hwnd = window->GetSafeHwnd();
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    CRegionHandle region(CreatePictureRegion(dc, picture, rect.right - rect.left, rect.bottom - rect.top));
    // From here on the region belongs to the window.
    if (region && ::SetWindowRgn(hwnd, region.Get(), TRUE)) region.Detach();
}

void BuildWindowRegion(CWnd* window, HDC dc) {
    // The handle keeps the bitmap alive until the region is built; the region holds only
    // coordinates and does not need it afterwards.
    CBitmapHandle picture(::LoadBitmapW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDB_BACKGROUND)));
    BuildWindowRegion(window, dc, picture.Get());
}
