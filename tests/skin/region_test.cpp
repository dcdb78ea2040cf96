// The outline cut from a picture (Windows only: GDI regions and bitmaps).
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "framework/gdi.h"
#include "res/resource.h"
#include "skin/picture.h"
#include "skin/window_region.h"

namespace {

constexpr COLORREF G = kKeyColour;

// A 32-bit top-down DIB section of width x height with the given colours,
// row by row.
CBitmapHandle MakePicture(int width, int height, const std::vector<COLORREF>& pixels) {
    std::uint32_t* out = nullptr;
    CBitmapHandle bitmap = CreatePictureSection(width, height, out);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out[i] = static_cast<std::uint32_t>(GetRValue(pixels[i]) << 16 | GetGValue(pixels[i]) << 8 | GetBValue(pixels[i]));
    return bitmap;
}

// Which points of a window of width x height the region holds, as text rows
// ('#' kept, '.' cut), with one ring of points around the window that must
// never be in the region.
std::vector<std::string> Coverage(HRGN region, int width, int height) {
    std::vector<std::string> rows;
    for (int y = -1; y <= height; ++y) {
        std::string row;
        for (int x = -1; x <= width; ++x) {
            const bool in = ::PtInRegion(region, x, y) != FALSE;
            const bool border = x < 0 || y < 0 || x == width || y == height;
            row += border ? (in ? '!' : ' ') : (in ? '#' : '.');
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> RegionOf(HBITMAP picture, int width, int height) {
    CMemoryDC screen(nullptr);
    CRegionHandle region(CreatePictureRegion(screen.Get(), picture, width, height));
    EXPECT_TRUE(region);
    return region ? Coverage(region.Get(), width, height) : std::vector<std::string>{};
}

}  // namespace

TEST(PictureRegion, CutsExactlyThePureGreenPixels) {
    const COLORREF W = RGB(255, 255, 255), B = RGB(0, 0, 0);
    const struct {
        const char* what;
        int pw, ph;                    // picture
        std::vector<COLORREF> pixels;
        int ww, wh;                    // window
        std::vector<std::string> expected;
    } cases[] = {
        {"no key colour: the plain rectangle", 3, 2, {W, B, W, B, W, B}, 3, 2,
         {"     ", " ### ", " ### ", "     "}},
        {"only an exact match is cut", 4, 1, {RGB(0, 254, 0), RGB(1, 255, 0), RGB(0, 255, 1), G}, 4, 1,
         {"      ", " ###. ", "      "}},
        {"corners and a hole", 3, 3, {G, W, G, W, G, W, G, W, G}, 3, 3,
         {"     ", " .#. ", " #.# ", " .#. ", "     "}},
        {"a window larger than the picture keeps what lies beyond", 2, 2, {G, W, W, G}, 4, 3,
         {"      ", " .### ", " #.## ", " #### ", "      "}},
        {"a window smaller than the picture scans only itself", 3, 3, {W, W, W, W, G, W, W, W, G}, 2, 2,
         {"    ", " ## ", " #. ", "    "}},
    };
    for (const auto& c : cases) {
        CBitmapHandle picture = MakePicture(c.pw, c.ph, c.pixels);
        EXPECT_EQ(RegionOf(picture.Get(), c.ww, c.wh), c.expected) << c.what;
    }
}

TEST(PictureRegion, WithoutAPictureTheWindowStaysARectangle) {
    EXPECT_EQ(RegionOf(nullptr, 3, 2), (std::vector<std::string>{"     ", " ### ", " ### ", "     "}));
}

// The main window's picture as the program ships it: the region over the
// whole window is exactly its non-green pixels, inside the bounds the
// buttons and the template rely on.
TEST(PictureRegion, TheMainWindowPictureGivesItsOwnOutline) {
    CBitmapHandle picture(static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_BACKGROUND),
                                                            IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    ASSERT_TRUE(picture);
    DIBSECTION dib{};
    ASSERT_EQ(::GetObjectW(picture.Get(), sizeof dib, &dib), static_cast<int>(sizeof dib));
    ASSERT_EQ(dib.dsBm.bmWidth, 390);
    ASSERT_EQ(dib.dsBm.bmHeight, 281);
    ASSERT_EQ(dib.dsBm.bmBitsPixel, 32);
    const auto* bits = static_cast<const BYTE*>(dib.dsBm.bmBits);  // bottom-up rows of B, G, R, 0

    CMemoryDC screen(nullptr);
    CRegionHandle region(CreatePictureRegion(screen.Get(), picture.Get(), 390, 281));
    ASSERT_TRUE(region);
    int visible = 0, mismatches = 0, outside = 0;
    for (int y = 0; y < 281; ++y) {
        for (int x = 0; x < 390; ++x) {
            const BYTE* p = bits + ((280 - y) * 390 + x) * 4;
            const bool green = p[0] == 0 && p[1] == 255 && p[2] == 0;
            const bool in = ::PtInRegion(region.Get(), x, y) != FALSE;
            mismatches += in == green;
            visible += in;
            if (in && (x < 1 || x > 384 || y < 5 || y > 275)) ++outside;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(outside, 0) << "the visible shape lies within x 1..384, y 5..275";
    EXPECT_GT(visible, 60000);
    EXPECT_LT(visible, 80000);
    // The buttons stand on the shape (each button's middle is visible) and
    // the corners are cut.
    for (POINT p : {POINT{314, 36}, POINT{336, 90}, POINT{336, 144}, POINT{322, 201}})
        EXPECT_TRUE(::PtInRegion(region.Get(), p.x, p.y)) << p.x << "," << p.y;
    for (POINT p : {POINT{0, 0}, POINT{389, 0}, POINT{0, 280}, POINT{389, 280}})
        EXPECT_FALSE(::PtInRegion(region.Get(), p.x, p.y));
}
