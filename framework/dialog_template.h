#pragma once
// The layout stored in an extended dialog template (DIALOGEX): the dialog's
// and each control's rectangle in dialog units, and the controls' ids.
//
// Dialog units follow the dialog font's character cell: the system turns
// them into pixels with the cell of whatever font it finds for the
// template's typeface. A window whose look is fixed in pixels (a picture)
// lays itself out from these units with the cell it was drawn for.
//
// The reader only reads: every field is checked against the end of the data,
// and data it cannot read gives false.
#include <cstddef>
#include <cstdint>
#include <vector>

struct DialogTemplateItem {
    std::int32_t id;  // -1 for controls the code does not address
    std::int16_t x, y, cx, cy;
};

struct DialogTemplateLayout {
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::vector<DialogTemplateItem> items;  // in template order, the order the controls are created in
};

// Parses an extended dialog template of `size` bytes (the resource's bytes,
// which start on a 4-byte boundary). False when it is not an extended
// template or ends early.
bool ParseDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplateLayout& layout);

// A rectangle in pixels; right and bottom are exclusive.
struct PixelRect {
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PixelRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// value * numerator / denominator, rounded to the nearest integer, halves
// away from zero (as the system's MulDiv); denominator > 0.
int ScaleRounded(int value, int numerator, int denominator);

// A control's rectangle in pixels as the system maps dialog units for a
// font whose character cell is cellWidth x cellHeight pixels: horizontal
// units are a quarter of the cell's width, vertical ones an eighth of its
// height, each edge rounded on its own.
PixelRect DialogUnitsToPixels(const DialogTemplateItem& item, int cellWidth, int cellHeight);

// Every edge scaled by numerator / denominator (for another DPI), so that
// rectangles that touch keep touching.
PixelRect ScaleRect(const PixelRect& rect, int numerator, int denominator);
