#pragma once
// The image view of the frame-buffer window: a scrolled window that paints the frame (or a
// left/right comparison, CompareView) at a power-of-two zoom 2^zoom, zoom -5 to 5, overlays the
// divider, the captions and the render regions, and turns the mouse into panning (middle button),
// zooming (wheel, at the pointer), region editing and divider dragging (left button) and the
// pixel probe (right button).
//
// Only the visible part of the frame is mapped to 8 bits, one sample per down x down block in a
// reduced view; a magnified view repeats each sample up x up times. Any frame size and any client
// size (zero included) paints without overflow: the geometry is worked out in 64-bit integers.
//
// Coordinates: client pixels, image pixels (y downwards) and buffer pixels (row 0 the bottom).
//
// Thread rules: the user-interface thread; render workers write the frame buffer meanwhile.

#include "base/common/Function.h"
#include "base/common/SharedPtr.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/Vector.h"
#include "core/api/PixelRect.h"

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

namespace Velmix {

class CompareView;
class PixelProbe;
class VfbFrame;
class Viewable;

/// Where the frame lies in the client area and which samples a paint asks for.
struct PaneGeometry {
    /// Client position of image pixel (0, 0).
    Pixel origin;
    /// First image column and row asked for, and how many samples across and down.
    int firstColumn = 0;
    int firstRow = 0;
    int columns = 0;
    int rows = 0;
    /// The buffer rectangle asked for (row 0 the bottom).
    PixelRect request;

    /// For a frame of frameSize shown at zoom in a client area, scrolled so that the scrolled
    /// position of (0, 0) is scrolled.
    static PaneGeometry compute(const Pixel& frameSize, int zoom, const Pixel& clientSize, const Pixel& scrolled);
};

/// What the probe shows of one pixel.
struct ProbeValue {
    Pixel image;
    Float4 raw;
    Float4 mapped;
    float alpha = 0.f;
};

class DrawPane : public wxScrolledWindow {
public:
    static constexpr int MIN_ZOOM = -5;
    static constexpr int MAX_ZOOM = 5;
    static constexpr int BACKGROUND = 37;

    DrawPane(wxWindow* parent, VfbFrame* frame);
    ~DrawPane() override;

    /// After the frame bound a frame buffer: a new automatic zoom when the frame size changed
    /// (not when keepZoom, which resets the zoom to 0); true with the fitted size when it did.
    bool bind(const Pixel& screenSize, bool keepZoom, Pixel* fittedSize);
    /// The zoom that shows a frame on a screen with room for the window's toolbar and sidebar
    /// (halving down to -5), and the frame's size at it.
    static int fitZoom(const Pixel& frameSize, const Pixel& screenSize, Pixel* fittedSize);
    /// One zoom step about a client point.
    void zoomAt(const Pixel& client, bool zoomIn);
    void onMouseWheel(wxMouseEvent& event);
    Pixel getZoomedImageSize() const;
    void updateVirtualSize();
    void scrollBy(const Pixel& delta);
    bool isInsideImage(const Pixel& client) const;
    ProbeValue probePixel(const Pixel& client) const;
    void closeProbe();

    int getZoom() const { return m_zoom; }
    void setZoom(int zoom);
    Pixel getOrigin() const { return m_origin; }
    PixelProbe* getProbe() const { return m_probe; }
    /// The image position of a client point (integer shifts).
    Pixel clientToImage(const Pixel& client) const;
    Vector2 clientToImageF(const Pixel& client) const;

    void onPaint(wxPaintEvent& event);
    void onLeftButton(wxMouseEvent& event);
    void onRightButton(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);

private:
    /// Paints the client area into the draw buffer and onto the DC.
    void paint(wxDC& dc);
    void registerWithRegions();

    VfbFrame* m_frame;
    SharedPtr<CompareView> m_compareView;
    wxBitmap m_drawBuffer;
    PixelProbe* m_probe = nullptr;
    Pixel m_fittedSize{-1, -1};
    Pixel m_lastMousePos;
    /// The size last reported to the host; UNSHOWN_SIZE until the pane is first drawn.
    static constexpr Pixel UNSHOWN_SIZE{-1, -1};
    Pixel m_lastReportedSize = UNSHOWN_SIZE;
    Vector2 m_lastPressPos;
    Pixel m_origin;
    int m_zoom = 0;
    Pixel m_panRemainder;

    SharedPtr<Function<void()>> m_onRegionsChanged;
    SharedPtr<Function<void(Vector2, int)>> m_onRegionCursor;
    SharedPtr<Function<void(Viewable*, Pixel)>> m_onViewableChanged;
    SharedPtr<Function<void(int)>> m_onChannelChanged;
    SharedPtr<Function<void()>> m_onSplitMoved;
    SharedPtr<Function<void(Pixel, bool)>> m_onNewFrame;
};

} // namespace Velmix
