#include "core/ui/VfbWindow/DrawPane.h"

#include "base/common/Utils.h"
#include "core/api/VfbCallbacks.h"
#include "core/common/SteadyClock.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/ui/VfbWindow/CompareView.h"
#include "core/ui/VfbWindow/PixelProbe.h"
#include "core/ui/VfbWindow/Regions.h"
#include "core/ui/VfbWindow/VfbFrame.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/rawbmp.h>

namespace Velmix {

namespace {

// x >> s for s >= 0 (towards minus infinity), x << -s otherwise.
std::int64_t shiftDown(std::int64_t x, int s) {
    return s >= 0 ? (x >> s) : x * (std::int64_t(1) << (-s));
}

int upOf(int zoom) {
    return 1 << std::max(0, zoom);
}

int downOf(int zoom) {
    return 1 << std::max(0, -zoom);
}

// The display flags of a paint: parallel rows, colour mapping, render stamp, denoiser blend.
constexpr int PAINT_FLAGS = 39;
// The probe's mapped value: colour mapping and denoiser blend.
constexpr int PROBE_MAPPED_FLAGS = 34;

} // namespace

PaneGeometry PaneGeometry::compute(const Pixel& frameSize, int zoom, const Pixel& clientSize, const Pixel& scrolled) {
    PaneGeometry g;
    const std::int64_t up = upOf(zoom);
    const std::int64_t down = downOf(zoom);
    const std::int64_t w = std::max(frameSize.x, 0);
    const std::int64_t h = std::max(frameSize.y, 0);
    const std::int64_t spareX = std::int64_t(clientSize.x) - w * up / down;
    const std::int64_t spareY = std::int64_t(clientSize.y) - h * up / down;
    const std::int64_t ox = std::max(std::min<std::int64_t>(spareX, 0), std::int64_t(scrolled.x)) +
                            (std::max<std::int64_t>(spareX, 0) >> 1);
    const std::int64_t oy = std::max(std::min<std::int64_t>(spareY, 0), std::int64_t(scrolled.y)) +
                            (std::max<std::int64_t>(spareY, 0) >> 1);
    g.origin = Pixel(int(ox), int(oy));
    const std::int64_t x0 = std::max<std::int64_t>(0, shiftDown(-ox, zoom));
    const std::int64_t y0 = std::max<std::int64_t>(0, shiftDown(-oy, zoom));
    const std::int64_t left = std::max<std::int64_t>(ox, 0);
    const std::int64_t top = std::max<std::int64_t>(oy, 0);
    const std::int64_t n = std::min((w - x0) / down, (std::int64_t(clientSize.x) - left) / up + 2);
    const std::int64_t m = std::min((h - y0) / down, (std::int64_t(clientSize.y) - top) / up + 2);
    g.firstColumn = int(x0);
    g.firstRow = int(y0);
    g.columns = int(std::max<std::int64_t>(n, 0));
    g.rows = int(std::max<std::int64_t>(m, 0));
    g.request = PixelRect(int(x0), int(h - y0 - g.rows * down), int(x0 + g.columns * down), int(h - y0));
    return g;
}

DrawPane::DrawPane(wxWindow* parent, VfbFrame* frame)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, wxPanelNameStr),
      m_frame(frame), m_compareView(frame->getCompareView()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(5, 5);
    SetMinSize(wxSize(50, 50));

    m_onViewableChanged = makeFunction<void(Viewable*, Pixel)>([this](Viewable*, Pixel) { Refresh(true); });
    m_onChannelChanged = makeFunction<void(int)>([this](int) { Refresh(true); });
    m_onSplitMoved = makeFunction<void()>([this] { Refresh(true); });
    addObserver(m_compareView->viewableChanged, WeakPtr<Function<void(Viewable*, Pixel)>>(m_onViewableChanged));
    addObserver(m_compareView->channelChanged, WeakPtr<Function<void(int)>>(m_onChannelChanged));
    addObserver(m_compareView->splitMoved, WeakPtr<Function<void()>>(m_onSplitMoved));
    m_onNewFrame = makeFunction<void(Pixel, bool)>([this](Pixel, bool interactive) {
        FrameBuffer* frameBuffer = m_frame->getFrameBuffer();
        Viewable* live = m_compareView->getLive();
        // A new frame buffer object gets a new live viewable: the old one may be gone.
        if (!live || live->getSourceFrameBuffer() != frameBuffer || !m_compareView->getLeft() ||
            !m_compareView->getRight()) {
            m_compareView->setLive(frameBuffer);
        } else if (!interactive) {
            m_compareView->clear();
        }
    });
    addObserver(frame->newFrameListeners, WeakPtr<Function<void(Pixel, bool)>>(m_onNewFrame));

    Bind(wxEVT_PAINT, &DrawPane::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, &DrawPane::onLeftButton, this);
    Bind(wxEVT_LEFT_UP, &DrawPane::onLeftButton, this);
    Bind(wxEVT_RIGHT_DOWN, &DrawPane::onRightButton, this);
    Bind(wxEVT_RIGHT_UP, &DrawPane::onRightButton, this);
    Bind(wxEVT_MOTION, &DrawPane::onMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { closeProbe(); });
    Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent&) { m_panRemainder = Pixel(0, 0); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        const wxSize client = GetClientSize();
        const Pixel size(client.x, client.y);
        // The sizes a new window goes through until it is first drawn are its own layout's, not
        // a user's resize: the first paint takes the size the user first sees.
        if (m_lastReportedSize != UNSHOWN_SIZE && size != m_lastReportedSize) {
            if (Abstract::VfbCallbacks* callbacks = m_frame->getCallbacks()) {
                callbacks->onViewResized(size);
            }
        }
        if (m_lastReportedSize != UNSHOWN_SIZE) {
            m_lastReportedSize = size;
        }
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        SetCursor(wxCursor(wxCURSOR_ARROW));
        if (const SharedPtr<MultiRegion> regions = m_frame->getRegions()) {
            regions->onMouse(clientToImageF(m_lastMousePos), m_zoom, MultiRegion::RELEASE);
        }
        m_compareView->endDrag();
        if (HasCapture()) {
            ReleaseMouse();
        }
        event.Skip();
    });
}

DrawPane::~DrawPane() {
    if (HasCapture()) {
        ReleaseMouse();
    }
    if (m_probe) {
        m_probe->Destroy();
        m_probe = nullptr;
    }
}

Pixel DrawPane::clientToImage(const Pixel& client) const {
    return Pixel(int(shiftDown(std::int64_t(client.x) - m_origin.x, m_zoom)),
                 int(shiftDown(std::int64_t(client.y) - m_origin.y, m_zoom)));
}

Vector2 DrawPane::clientToImageF(const Pixel& client) const {
    const float scale = std::ldexp(1.f, -m_zoom);
    return Vector2(float(client.x - m_origin.x) * scale, float(client.y - m_origin.y) * scale);
}

void DrawPane::setZoom(int zoom) {
    m_zoom = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    updateVirtualSize();
    Refresh(true);
}

Pixel DrawPane::getZoomedImageSize() const {
    const FrameBuffer* fb = m_frame->getFrameBuffer();
    if (!fb) {
        return Pixel(0, 0);
    }
    const Pixel size = fb->getSize();
    return Pixel(int(std::int64_t(size.x) * upOf(m_zoom) / downOf(m_zoom)),
                 int(std::int64_t(size.y) * upOf(m_zoom) / downOf(m_zoom)));
}

void DrawPane::updateVirtualSize() {
    const FrameBuffer* fb = m_frame->getFrameBuffer();
    const Pixel size = fb ? fb->getSize() : Pixel(0, 0);
    const int up = upOf(m_zoom);
    const int down = downOf(m_zoom);
    SetVirtualSize(up * (size.x / down), up * (size.y / down));
    m_frame->updateTitle();
}

void DrawPane::scrollBy(const Pixel& delta) {
    int ux = 5;
    int uy = 5;
    GetScrollPixelsPerUnit(&ux, &uy);
    ux = std::max(ux, 1);
    uy = std::max(uy, 1);
    const int sx = delta.x + m_panRemainder.x;
    const int sy = delta.y + m_panRemainder.y;
    m_panRemainder = Pixel(sx % ux, sy % uy);
    const wxPoint start = GetViewStart();
    Scroll(start.x + sx / ux, start.y + sy / uy);
}

bool DrawPane::isInsideImage(const Pixel& client) const {
    const FrameBuffer* fb = m_frame->getFrameBuffer();
    if (!fb) {
        return false;
    }
    const Pixel size = fb->getSize();
    const Pixel p = clientToImage(client);
    return p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y;
}

int DrawPane::fitZoom(const Pixel& frameSize, const Pixel& screenSize, Pixel* fittedSize) {
    int zoom = 0;
    Pixel s = frameSize;
    while (s.x > screenSize.x - 460 || s.y > screenSize.y - 170) {
        if (zoom == MIN_ZOOM) {
            break;
        }
        --zoom;
        s = Pixel(s.x >> 1, s.y >> 1);
    }
    if (fittedSize) {
        *fittedSize = s;
    }
    return zoom;
}

bool DrawPane::bind(const Pixel& screenSize, bool keepZoom, Pixel* fittedSize) {
    bool fitted = false;
    const FrameBuffer* fb = m_frame->getFrameBuffer();
    const Pixel frameSize = fb ? fb->getSize() : Pixel(0, 0);
    if (keepZoom) {
        m_zoom = 0;
    } else if (frameSize != m_fittedSize) {
        m_zoom = fitZoom(frameSize, screenSize, fittedSize);
        m_fittedSize = frameSize;
        fitted = true;
    }
    updateVirtualSize();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    registerWithRegions();
    return fitted;
}

void DrawPane::registerWithRegions() {
    const SharedPtr<MultiRegion> regions = m_frame->getRegions();
    if (!regions) {
        return;
    }
    m_onRegionsChanged = makeFunction<void()>([this] { Refresh(true); });
    addObserver(regions->regionsChanged, WeakPtr<Function<void()>>(m_onRegionsChanged));
    m_onRegionCursor = makeFunction<void(Vector2, int)>([this, regions](Vector2 p, int zoom) {
        SetCursor(wxCursor(wxStockCursor(regions->getCursor(p, zoom))));
    });
    addObserver(regions->cursorChanged, WeakPtr<Function<void(Vector2, int)>>(m_onRegionCursor));
}

void DrawPane::zoomAt(const Pixel& client, bool zoomIn) {
    if (Abstract::VfbCallbacks* callbacks = m_frame->getCallbacks(); callbacks && callbacks->isInteractive()) {
        return;
    }
    if ((zoomIn && m_zoom >= MAX_ZOOM) || (!zoomIn && m_zoom <= MIN_ZOOM)) {
        return;
    }
    const Pixel d(client.x - m_origin.x, client.y - m_origin.y);
    const Pixel p(int(shiftDown(d.x, m_zoom)), int(shiftDown(d.y, m_zoom)));
    Freeze();
    m_zoom += zoomIn ? 1 : -1;
    m_panRemainder = Pixel(0, 0);
    const Pixel q(p.x - int(shiftDown(d.x, m_zoom)), p.y - int(shiftDown(d.y, m_zoom)));
    const Pixel shift(int(std::int64_t(q.x) * upOf(m_zoom) / downOf(m_zoom)),
                      int(std::int64_t(q.y) * upOf(m_zoom) / downOf(m_zoom)));
    if (zoomIn) {
        updateVirtualSize();
        scrollBy(shift);
    } else {
        scrollBy(shift);
        updateVirtualSize();
    }
    Thaw();
    Refresh(true);
}

void DrawPane::onMouseWheel(wxMouseEvent& event) {
    const int rotation = event.GetWheelRotation();
    event.m_wheelRotation = 0;
    if (rotation == 0) {
        return;
    }
    wxWindow* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    wxPoint at = event.GetPosition();
    if (source && source != this) {
        at = ScreenToClient(source->ClientToScreen(at));
    }
    zoomAt(Pixel(at.x, at.y), rotation > 0);
    event.StopPropagation();
}

void DrawPane::onPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this, wxBUFFER_CLIENT_AREA);
    const wxSize client = GetClientSize();
    if (client.x < 1 || client.y < 1) {
        return;
    }
    if (m_lastReportedSize == UNSHOWN_SIZE) {
        m_lastReportedSize = Pixel(client.x, client.y);
    }
    paint(dc);
}

void DrawPane::paint(wxDC& dc) {
    const std::int64_t start = steadyMilliseconds();
    const wxSize client = GetClientSize();
    if (!m_drawBuffer.IsOk() || m_drawBuffer.GetSize() != client) {
        DEBUG_PRINT(u"Resizing drawbuffer in VFB");
        m_drawBuffer = wxBitmap(client.x, client.y, 24);
    }
    FrameBuffer* fb = m_frame->getFrameBuffer();
    const Pixel frameSize = fb ? fb->getSize() : Pixel(0, 0);
    int sx = 0;
    int sy = 0;
    CalcScrolledPosition(0, 0, &sx, &sy);
    const PaneGeometry g = PaneGeometry::compute(frameSize, m_zoom, Pixel(client.x, client.y), Pixel(sx, sy));
    m_origin = g.origin;
    RgbBitmap samples;
    if (fb && g.columns > 0 && g.rows > 0) {
        samples = m_compareView->getDisplayBitmap(Pixel(downOf(m_zoom), downOf(m_zoom)), g.request,
                                                  m_frame->getDisplayedChannel(), PAINT_FLAGS);
    }
    const int columns = std::min(g.columns, samples.getWidth());
    const int rows = std::min(g.rows, samples.getHeight());

    // The sample column of every client column (-1: background), then the same for rows.
    const auto sampleIndex = [this](int clientPos, int origin, int first, int count) {
        const std::int64_t d = std::int64_t(clientPos) - origin;
        if (d < 0) {
            return -1;
        }
        const std::int64_t s = m_zoom >= 0 ? (d >> m_zoom) - first : d - (std::int64_t(first) >> -m_zoom);
        return s >= 0 && s < count ? int(s) : -1;
    };
    std::vector<int> columnOf(std::size_t(client.x));
    for (int cx = 0; cx < client.x; ++cx) {
        columnOf[std::size_t(cx)] = sampleIndex(cx, g.origin.x, g.firstColumn, columns);
    }
    wxNativePixelData data(m_drawBuffer);
    if (data) {
        wxNativePixelData::Iterator rowStart(data);
        for (int cy = 0; cy < client.y; ++cy) {
            const int sr = sampleIndex(cy, g.origin.y, g.firstRow, rows);
            wxNativePixelData::Iterator p = rowStart;
            for (int cx = 0; cx < client.x; ++cx, ++p) {
                const int sc = columnOf[std::size_t(cx)];
                if (sr < 0 || sc < 0) {
                    p.Red() = p.Green() = p.Blue() = BACKGROUND;
                } else {
                    // Sample rows count from the bottom of the rectangle.
                    const RgbBytes& c = samples(sc, rows - 1 - sr);
                    p.Red() = c.r;
                    p.Green() = c.g;
                    p.Blue() = c.b;
                }
            }
            rowStart.OffsetY(data, 1);
        }
    }
    dc.DrawBitmap(m_drawBuffer, 0, 0, false);
    m_compareView->drawOverlay(dc, m_origin, downOf(m_zoom), upOf(m_zoom));
    if (!m_compareView->showsSnapshot()) {
        if (const SharedPtr<MultiRegion> regions = m_frame->getRegions()) {
            for (const SharedPtr<Abstract::ImportanceRegion>& region : regions->regions()) {
                region->draw(dc, m_origin, m_zoom);
            }
        }
    }
    m_frame->setRefreshTime(int(steadyMilliseconds() - start));
}

void DrawPane::onLeftButton(wxMouseEvent& event) {
    const Pixel point(event.GetPosition().x, event.GetPosition().y);
    m_lastPressPos = clientToImageF(point);
    const SharedPtr<MultiRegion> regions = m_frame->getRegions();
    const bool liveOnly = !m_compareView->showsSnapshot();
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        if (!HasCapture()) {
            CaptureMouse();
            m_compareView->beginDrag(point, m_origin, downOf(m_zoom), upOf(m_zoom));
            if (liveOnly && regions) {
                regions->onMouse(m_lastPressPos, m_zoom, MultiRegion::PRESS);
            }
        }
    } else if (HasCapture()) {
        ReleaseMouse();
        if (liveOnly && regions) {
            regions->onMouse(m_lastPressPos, m_zoom, MultiRegion::RELEASE);
        }
        SetCursor(wxCursor(wxCURSOR_ARROW));
        m_compareView->endDrag();
    }
    event.Skip();
}

void DrawPane::onRightButton(wxMouseEvent& event) {
    const Pixel point(event.GetPosition().x, event.GetPosition().y);
    if (event.GetEventType() == wxEVT_RIGHT_DOWN) {
        if (!m_probe && isInsideImage(point) && !HasCapture()) {
            const wxPoint screen = ClientToScreen(event.GetPosition());
            m_probe = new PixelProbe(this, Pixel(screen.x, screen.y));
            CaptureMouse();
        }
    } else {
        if (HasCapture()) {
            ReleaseMouse();
        }
        closeProbe();
    }
    event.Skip();
}

void DrawPane::onMotion(wxMouseEvent& event) {
    const Pixel point(event.GetPosition().x, event.GetPosition().y);
    if (event.MiddleIsDown()) {
        scrollBy(Pixel(m_lastMousePos.x - point.x, m_lastMousePos.y - point.y));
    } else if (event.RightIsDown()) {
        if (!isInsideImage(point)) {
            closeProbe();
        }
        if (m_probe) {
            const wxPoint screen = ClientToScreen(event.GetPosition());
            m_probe->update(Pixel(screen.x, screen.y));
        }
    }
    if (m_compareView->getLeft() == m_compareView->getRight()) {
        if (const SharedPtr<MultiRegion> regions = m_frame->getRegions()) {
            regions->onMouse(clientToImageF(point), m_zoom, MultiRegion::MOVE);
        }
    } else {
        SetCursor(wxCursor(wxStockCursor(m_compareView->dragTo(point, m_origin, downOf(m_zoom), upOf(m_zoom)))));
    }
    m_lastMousePos = point;
}

void DrawPane::closeProbe() {
    if (HasCapture()) {
        ReleaseMouse();
    }
    if (m_probe) {
        m_probe->Close(false);
        m_probe = nullptr;
    }
}

ProbeValue DrawPane::probePixel(const Pixel& client) const {
    ProbeValue value;
    value.image = clientToImage(client);
    const FrameBuffer* fb = m_frame->getFrameBuffer();
    if (!fb) {
        return value;
    }
    const Pixel size = fb->getSize();
    const Pixel& p = value.image;
    // Never outside the image: a point off it shows zeros.
    if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) {
        return value;
    }
    const Pixel buffer(p.x, size.y - 1 - p.y);
    Viewable* left = m_compareView->getLeft();
    Viewable* right = m_compareView->getRight();
    Viewable* viewable = nullptr;
    if (left == right) {
        viewable = left ? left : right;
    } else {
        viewable = p.x < m_compareView->getSplit() ? left : right;
    }
    if (!viewable) {
        return value;
    }
    const int channel = m_frame->getDisplayedChannel();
    value.raw = viewable->getPixel(buffer, channel, 0);
    value.mapped = viewable->getPixel(buffer, channel, PROBE_MAPPED_FLAGS);
    value.alpha = viewable->getAlpha(buffer);
    return value;
}

} // namespace Velmix
