#pragma once
// The outline of the main window, cut from its picture.
#include <windows.h>

class CWnd;

// The colour that is cut out: pure green. Only an exact match counts.
inline constexpr COLORREF kKeyColour = RGB(0, 255, 0);

// A region (0, 0, width, height) without every pixel that reads as the key
// colour from `picture` (selected into a memory context compatible with
// `dc`). Pixels beyond the picture read as no colour and stay. Each key
// pixel is taken out as its own 1 x 1 square. The caller owns the region;
// nullptr when no region could be made.
HRGN CreatePictureRegion(HDC dc, HBITMAP picture, int width, int height);

// Gives the window the outline of `picture` (drawn from the window's
// top-left outer corner), measured over the window's outer rectangle. The
// window owns the region afterwards. Without a picture the window stays a
// plain rectangle.
void BuildWindowRegion(CWnd* window, HDC dc, HBITMAP picture);
// The same with bitmap IDB_BACKGROUND as stored.
void BuildWindowRegion(CWnd* window, HDC dc);
