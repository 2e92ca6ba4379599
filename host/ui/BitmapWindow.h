#pragma once
// The host's crop/place window for a displayed bitmap (Bitmap::Display with a CropCallback): the
// picture, zoomed to a useful size, with a crop or placement rectangle that the user drags over
// the whole picture and a Crop/Place choice; each finished drag and each change of the choice is
// written back through the callback. The window exists only while a toolkit runs (a display and
// the toolkit's application); without one, and for displays without a callback, Display only
// records what was asked.
//
// Thread rules: the user-interface thread.

#include "host/materials/Bitmap.h"

namespace Velmix::Host {

/// A crop rectangle as the crop parameters hold it: its upper left corner (u from the left edge,
/// v from the top edge), width and height, all fractions of the picture.
struct CropRect {
    float u = 0.f;
    float v = 0.f;
    float w = 1.f;
    float h = 1.f;
};

/// The rectangle dragged between two pixel positions (x right, y down from the top row; either
/// corner first), kept inside a picture of width x height pixels. A picture without pixels gives
/// the whole picture.
CropRect CropOfDrag(int x0, int y0, int x1, int y1, int width, int height);

/// The pixels a crop rectangle covers in a picture of width x height: left, top, width, height.
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};
PixelRect PixelsOfCrop(const CropRect& crop, int width, int height);

class BitmapWindow;

/// Opens the window of bitmap (null when no toolkit runs). The window is the bitmap's: it goes
/// with UnDisplay or the bitmap's deletion; closing it tells the crop callback (OnClose).
BitmapWindow* OpenBitmapWindow(Bitmap* bitmap, const MCHAR* title, CropCallback* crop);
void CloseBitmapWindow(BitmapWindow* window);

// The user's actions on an open window, for tests and scripts acting as the user.
/// A drag with the left button from the pixel (x0, y0) of the picture to (x1, y1) (both
/// included); false without a window.
bool BitmapWindowDrag(BitmapWindow* window, int x0, int y0, int x1, int y1);
/// Picks "Crop" (0) or "Place" (1); false without a window or a crop callback.
bool BitmapWindowChoose(BitmapWindow* window, int mode);
/// The rectangle the window shows now, in picture pixels.
PixelRect BitmapWindowRect(BitmapWindow* window);
/// The window's drawing area (a toolkit window) and how many screen pixels a picture pixel takes.
void* BitmapWindowCanvas(BitmapWindow* window);
int BitmapWindowZoom(BitmapWindow* window);

} // namespace Velmix::Host
