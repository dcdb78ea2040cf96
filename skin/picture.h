#pragma once
// Pictures of the program's resources, and their size on the screen.
//
// The program does not declare itself DPI-aware: Windows then shows it at
// 96 DPI and stretches the whole window for a larger setting, while Wine
// hands it the real setting and enlarges only the fonts. The windows that
// are pictures scale those themselves by ScreenDpi() / 96, so the picture
// and everything measured in dialog units keep their proportions; at
// 96 DPI nothing is scaled.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/gdi.h"

constexpr int kDesignDpi = 96;

// The screen's logical DPI (96 when it cannot be read).
int ScreenDpi();

// Bitmap `id` of the program's resources as a device-independent section,
// pixels exactly as stored; empty when there is none.
CBitmapHandle LoadPicture(UINT id);

// The size of a bitmap; 0 x 0 for none.
SIZE PictureSize(HBITMAP picture);

// A new top-down 32-bit section of width x height pixels, each 0x00RRGGBB;
// `bits` receives them. Empty when it cannot be made.
CBitmapHandle CreatePictureSection(int width, int height, std::uint32_t*& bits);

// The picture's pixels, top row first, each 0x00RRGGBB; false when they
// cannot be read.
bool ReadPicturePixels(HBITMAP picture, std::vector<std::uint32_t>& pixels);

// A static control that shows a bitmap.
bool IsPictureControl(HWND control);

// How a picture is enlarged or reduced.
enum class ScaleFilter {
    // Every pixel is a copy of one pixel of the picture (the nearest one), so
    // that a cut-out colour stays exactly that colour.
    exact,
    // Colours are blended, for pictures that have no cut-out colour.
    smooth,
};

// The picture scaled by dpi / 96 as a 32-bit device-independent section of
// ScaleRounded(size, dpi, 96) pixels; empty when it cannot be made.
CBitmapHandle ScalePicture(HBITMAP picture, int dpi, ScaleFilter filter);
