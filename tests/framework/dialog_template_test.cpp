// Reading the layout of an extended dialog template, and mapping dialog
// units to pixels for a given font cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/dialog_template.h"

namespace {

// Writes an extended template the way the resource compiler does.
class TemplateBytes {
public:
    void Word(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Dword(std::uint32_t v) {
        Word(static_cast<std::uint16_t>(v));
        Word(static_cast<std::uint16_t>(v >> 16));
    }
    void Rect(int x, int y, int cx, int cy) {
        for (int v : {x, y, cx, cy}) Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    void String(const std::u16string& s) {
        for (char16_t c : s) Word(c);
        Word(0);
    }
    void Ordinal(std::uint16_t v) {
        Word(0xFFFF);
        Word(v);
    }
    void Align() {
        while (bytes.size() % 4) bytes.push_back(0);
    }
    void Header(std::uint32_t style, std::uint16_t count) {
        Word(1);
        Word(0xFFFF);
        Dword(0);  // help id
        Dword(0);  // extended style
        Dword(style);
        Word(count);
        Rect(0, 0, 195, 150);
    }
    void Control(std::uint32_t id, int x, int y, int cx, int cy) {
        Align();
        Dword(0);
        Dword(0);
        Dword(0x50000000);
        Rect(x, y, cx, cy);
        Dword(id);
    }
    std::vector<std::uint8_t> bytes;
};

// A template like the main window's: a font, a picture (class and text
// ordinals), a button with a string class and text, a control with creation
// data.
std::vector<std::uint8_t> SampleTemplate() {
    TemplateBytes t;
    t.Header(0x80000040 /* WS_POPUP | DS_SETFONT */, 3);
    t.Word(0);  // no menu
    t.Word(0);  // the default class
    t.String(u"");
    t.Word(11);
    t.Word(0);
    t.Word(0x0100);  // not italic, character set 1
    t.String(u"\u5B8B\u4F53");
    t.Control(0xFFFFFFFF, 0, 0, 195, 150);
    t.Ordinal(0x0082);
    t.Ordinal(129);
    t.Word(0);
    t.Control(1, 132, 11, 50, 16);
    t.String(u"Button");
    t.String(u"\u5F00\u59CB");
    t.Word(0);
    t.Control(1003, -4, 99, 50, 16);
    t.Ordinal(0x0080);
    t.String(u"x");
    t.Word(3);
    for (int i = 0; i < 3; ++i) t.bytes.push_back(0xAB);
    return t.bytes;
}

}  // namespace

TEST(DialogTemplate, ReadsTheDialogAndEveryControl) {
    const std::vector<std::uint8_t> bytes = SampleTemplate();
    DialogTemplateLayout layout;
    ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), layout));
    EXPECT_EQ(layout.cx, 195);
    EXPECT_EQ(layout.cy, 150);
    ASSERT_EQ(layout.items.size(), 3u);
    const struct {
        std::int32_t id;
        int x, y, cx, cy;
    } expected[] = {{-1, 0, 0, 195, 150}, {1, 132, 11, 50, 16}, {1003, -4, 99, 50, 16}};
    for (std::size_t i = 0; i < 3; ++i) {
        const DialogTemplateItem& item = layout.items[i];
        EXPECT_EQ(item.id, expected[i].id) << i;
        EXPECT_EQ(item.x, expected[i].x) << i;
        EXPECT_EQ(item.y, expected[i].y) << i;
        EXPECT_EQ(item.cx, expected[i].cx) << i;
        EXPECT_EQ(item.cy, expected[i].cy) << i;
    }
}

TEST(DialogTemplate, RefusesWhatItCannotRead) {
    const std::vector<std::uint8_t> bytes = SampleTemplate();
    DialogTemplateLayout layout;
    layout.cx = 7;
    // Cut anywhere (the creation data's last byte included): refused, and
    // the layout is left as it was.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(ParseDialogTemplate(cut.data(), cut.size(), layout)) << n;
    }
    EXPECT_EQ(layout.cx, 7);
    EXPECT_TRUE(layout.items.empty());

    std::vector<std::uint8_t> classic = bytes;
    classic[0] = 0;  // a classic template starts with its style, not with version 1
    EXPECT_FALSE(ParseDialogTemplate(classic.data(), classic.size(), layout));
    EXPECT_FALSE(ParseDialogTemplate(nullptr, 0, layout));
}

TEST(DialogTemplate, UnitsToPixelsForAFontCell) {
    const struct {
        DialogTemplateItem item;
        int cellWidth, cellHeight;
        PixelRect pixels;
    } cases[] = {
        // The main window's buttons for the 8 x 15 cell they were drawn for.
        {{1, 132, 11, 50, 16}, 8, 15, {264, 21, 364, 51}},
        {{2, 143, 40, 50, 16}, 8, 15, {286, 75, 386, 105}},
        {{1002, 143, 69, 50, 16}, 8, 15, {286, 129, 386, 159}},
        {{1003, 136, 99, 50, 16}, 8, 15, {272, 186, 372, 216}},
        {{-1, 0, 0, 195, 150}, 8, 15, {0, 0, 390, 281}},
        // Another font's cell moves and grows them.
        {{1, 132, 11, 50, 16}, 8, 18, {264, 25, 364, 61}},
        {{1, 132, 11, 50, 16}, 9, 21, {297, 29, 410, 71}},
        // Halves round away from zero, also left of the origin.
        {{0, -3, -1, 1, 1}, 2, 4, {-2, -1, -1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialogUnitsToPixels(c.item, c.cellWidth, c.cellHeight), c.pixels)
            << c.item.id << " in " << c.cellWidth << "x" << c.cellHeight;
}

TEST(DialogTemplate, ScalingKeepsNeighboursTouching) {
    // 144 DPI: one and a half times the 96-DPI layout.
    EXPECT_EQ(ScaleRect({264, 21, 364, 51}, 144, 96), (PixelRect{396, 32, 546, 77}));
    EXPECT_EQ(ScaleRect({0, 0, 390, 281}, 144, 96), (PixelRect{0, 0, 585, 422}));
    const PixelRect upper = ScaleRect({0, 0, 10, 75}, 120, 96), lower = ScaleRect({0, 75, 10, 129}, 120, 96);
    EXPECT_EQ(upper.bottom, lower.top);
    EXPECT_EQ(ScaleRounded(7, 1, 2), 4);
    EXPECT_EQ(ScaleRounded(-7, 1, 2), -4);
    EXPECT_EQ(ScaleRounded(5, 96, 96), 5);
}
