// Pictures scaled for another DPI, and the main window's layout on its
// picture (Windows only: GDI bitmaps and the program's resources).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/dialog.h"
#include "res/resource.h"
#include "skin/picture.h"
#include "skin/picture_skin.h"
#include "skin/window_region.h"

namespace {

CBitmapHandle MakePicture(int width, int height, const std::vector<std::uint32_t>& pixels) {
    std::uint32_t* bits = nullptr;
    CBitmapHandle bitmap = CreatePictureSection(width, height, bits);
    std::copy(pixels.begin(), pixels.end(), bits);
    return bitmap;
}

std::vector<std::uint32_t> Pixels(HBITMAP picture) {
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(ReadPicturePixels(picture, pixels));
    return pixels;
}

constexpr std::uint32_t G = 0x00FF00, A = 0x102030, B = 0xA0B0C0;

}  // namespace

TEST(Picture, ExactScalingCopiesThePixelUnderEachCentre) {
    // 3 x 2, pure green included.
    CBitmapHandle picture = MakePicture(3, 2, {G, A, B, B, G, A});
    const struct {
        int dpi;
        SIZE size;
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {96, {3, 2}, {G, A, B, B, G, A}},
        // 4.5 x 3 rounds to 5 x 3; source columns 0 0 1 2 2, rows 0 1 1.
        {144, {5, 3}, {G, G, A, B, B, B, B, G, A, A, B, B, G, A, A}},
        {192, {6, 4}, {G, G, A, A, B, B, G, G, A, A, B, B, B, B, G, G, A, A, B, B, G, G, A, A}},
        // Smaller: 1.5 x 1 rounds to 2 x 1; columns 0 and 2 of row 1.
        {48, {2, 1}, {B, A}},
    };
    for (const auto& c : cases) {
        CBitmapHandle scaled = ScalePicture(picture.Get(), c.dpi, ScaleFilter::exact);
        ASSERT_TRUE(scaled) << c.dpi;
        const SIZE size = PictureSize(scaled.Get());
        EXPECT_EQ(size.cx, c.size.cx) << c.dpi;
        EXPECT_EQ(size.cy, c.size.cy) << c.dpi;
        EXPECT_EQ(Pixels(scaled.Get()), c.pixels) << c.dpi;
    }
}

TEST(Picture, SmoothScalingAndWhatCannotBeScaled) {
    CBitmapHandle picture = MakePicture(4, 4, std::vector<std::uint32_t>(16, A));
    CBitmapHandle smooth = ScalePicture(picture.Get(), 120, ScaleFilter::smooth);
    ASSERT_TRUE(smooth);
    EXPECT_EQ(PictureSize(smooth.Get()).cx, 5);
    EXPECT_EQ(Pixels(smooth.Get()), std::vector<std::uint32_t>(25, A)) << "one colour stays that colour";

    EXPECT_FALSE(ScalePicture(nullptr, 144, ScaleFilter::exact));
    EXPECT_FALSE(ScalePicture(picture.Get(), 0, ScaleFilter::exact));
    EXPECT_FALSE(ScalePicture(picture.Get(), 10, ScaleFilter::exact)) << "4 x 10 / 96 rounds to nothing";
}

// The main window's template: each control where it stands for the picture's
// font cell, at 96 DPI the pixels the picture's tabs were drawn for, and the
// outline cut from the scaled picture is the scaled outline.
TEST(Picture, TheMainWindowOnItsPicture) {
    DialogTemplateLayout layout;
    ASSERT_TRUE(LoadDialogTemplate(IDD_SETUP_DIALOG, layout));
    ASSERT_EQ(layout.items.size(), 5u);
    const struct {
        int dpi;
        std::vector<PixelRect> rects;  // picture, Start, Exit, ReadMe, About
    } cases[] = {
        {96, {{0, 0, 390, 281}, {264, 21, 364, 51}, {286, 75, 386, 105}, {286, 129, 386, 159}, {272, 186, 372, 216}}},
        {144, {{0, 0, 585, 422}, {396, 32, 546, 77}, {429, 113, 579, 158}, {429, 194, 579, 239}, {408, 279, 558, 324}}},
    };
    for (const auto& c : cases)
        for (std::size_t i = 0; i < layout.items.size(); ++i)
            EXPECT_EQ(DesignRect(layout.items[i], c.dpi), c.rects[i]) << c.dpi << " control " << i;

    CBitmapHandle picture = LoadPicture(IDB_BACKGROUND);
    ASSERT_TRUE(picture);
    CBitmapHandle scaled = ScalePicture(picture.Get(), 144, ScaleFilter::exact);
    ASSERT_TRUE(scaled);
    CMemoryDC screen(nullptr);
    CRegionHandle small(CreatePictureRegion(screen.Get(), picture.Get(), 390, 281));
    CRegionHandle large(CreatePictureRegion(screen.Get(), scaled.Get(), 585, 422));
    ASSERT_TRUE(small && large);
    int mismatches = 0;
    for (int y = 0; y < 422; ++y)
        for (int x = 0; x < 585; ++x)
            mismatches += (::PtInRegion(large.Get(), x, y) != FALSE) !=
                          (::PtInRegion(small.Get(), (2 * x + 1) * 390 / 1170, std::min((2 * y + 1) * 281 / 844, 280)) != FALSE);
    EXPECT_EQ(mismatches, 0);
}
