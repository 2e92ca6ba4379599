#pragma once
// Pictures of the host's user interface without a display, for people to look at and for tests:
// a rollup window with its pages (every control of a page drawn where its template places it,
// with its label, value and enabled state: disabled controls are greyed, hidden ones left out)
// a window's painted surface, and a viewport recording seen through the viewport's view (faces flat-shaded with a depth
// buffer, lines, markers and text). Text is set with the base library's FreeType faces.
//
// Thread rules: the user-interface thread (the windows are read).

#include "base/io/FilePath.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/HostWindows.h"

#include <cstdint>
#include <vector>

namespace Velmix::Host {

class IRollupWindow;

/// An 8-bit RGB picture, rows from the top.
struct UiPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    UiPicture() = default;
    UiPicture(int w, int h, DWORD background);
    /// 0x00bbggrr of a pixel.
    DWORD at(int x, int y) const;
    void set(int x, int y, DWORD colour);
};

/// The rollup window's pages one under the other: title bars (open pages with "-", rolled-up
/// ones with "+") and the open pages' controls.
UiPicture DrawRollupWindow(IRollupWindow& rollup);
/// One dialog and its controls.
UiPicture DrawDialog(HWND dialog);
/// What a window of the layer painted last (HostWindowSurface), with its texts set centred in
/// their rectangles; a window that never painted is drawn black at its client size.
UiPicture DrawHostWindow(HWND window);
/// The recording through the window's view (its size).
UiPicture DrawViewport(const GraphicsWindow& gw, const ViewportRecording& recording);
/// Writes a PNG; false with the reason.
bool SavePicture(const UiPicture& picture, const FilePath& path, MSTR& error);

} // namespace Velmix::Host
