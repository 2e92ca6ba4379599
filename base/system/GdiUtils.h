#pragma once
// Drawing helpers for the windows of the hosts: fonts, bitmaps decoded from embedded resources and
// stretched bitmap drawing, on the toolkit's objects (wxFont, wxBitmap, wxDC). Fonts and bitmaps are
// toolkit objects that need the graphical part of the toolkit: without it (no display) they come
// back null. Failures are null results; nothing throws.
//
// startup() and shutdown() bring up and release the image decoders loadBitmapFromResource uses;
// the library start-up and shut-down call them.
//
// Thread rules: createFont, drawBitmap and loadBitmapFromResource on the user-interface thread;
// startup and shutdown while no other thread decodes images.

#include "base/common/AutoPtr.h"
#include "base/geometry/RgbBytes.h"
#include "base/platform/gui/NativeHandles.h"

#include <cstdint>

#include <wx/gdicmn.h>

class wxBitmap;
class wxFont;
class wxImage;

namespace Velmix {

class String;

namespace GdiUtils {

namespace Detail {
/// Deletes the fonts and bitmaps the helpers hand out.
struct Deleter {
    void operator()(wxFont* font) const noexcept;
    void operator()(wxBitmap* bitmap) const noexcept;
};

/// The decoded picture of loadBitmapFromResource before it becomes a bitmap; needs no display.
/// An invalid image where loadBitmapFromResource gives null.
wxImage loadImageFromResource(std::uint32_t id, NativeModule module, const RgbBytes& background);
} // namespace Detail

/// A font of the given pixel height (the character height without internal leading; 0 gives the
/// default height, a negative height counts as its magnitude) and weight (100 ... 900; 0 is
/// normal 400; clamped to 1 ... 1000), drawn antialiased. face is the face name; an empty one gives
/// the default face of the fixed-pitch family. Faces missing on the system resolve through
/// fontconfig ("Arial" to Liberation Sans). Null without the graphical toolkit.
AutoPtr<wxFont, Detail::Deleter> createFont(int height, int weight, const String& face);

/// Draws the whole bitmap stretched into rect with the best scaling the context has; nothing for a
/// null context or bitmap or an empty rectangle.
void drawBitmap(NativeDc dc, const wxBitmap* bitmap, wxRect rect);

/// Decodes the module's raw-data resource id & 0xFFFF (PNG, JPEG, BMP, GIF, TIFF or ICO) and lays
/// it over the opaque background (transparent pixels take the background colour). Null when the
/// resource is missing or empty, cannot be decoded, or the graphical toolkit is not running.
AutoPtr<wxBitmap, Detail::Deleter> loadBitmapFromResource(std::uint32_t id, NativeModule module,
                                                          const RgbBytes& background);

/// Registers the image decoders; repeated calls add only what is missing.
void startup();
/// Removes the decoders startup registered.
void shutdown();

} // namespace GdiUtils

} // namespace Velmix
