/*
 * Turns a list of markers into vertex data or, on older devices, into legacy window calls. The
 * constructor picks the path once per item, Realize copies the markers into the buffer while the
 * dirty flag is set, and Display draws them. Record reads the buffer, so it reports the markers as
 * of the last rebuild, and code that changes the list has to set m_dirty for the change to arrive.
 */
#include "hostutils/Proxy/CustomMarkerRenderItem.h"

#include "base/common/Exception.h"
#include "host/ui/GraphicsWindow.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;

std::uint32_t pack(const Color& c) {
    // Clamping first keeps a channel from spilling into its neighbour's byte. Red goes lowest and
    // alpha is full: (1, 0.5, 0) packs to 0xff0080ff.
    auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16) | 0xff000000u;
}

} // namespace

CustomMarkerRenderItem::CustomMarkerRenderItem()
    : m_corners{Point2(-1.f, 1.f), Point2(1.f, 1.f), Point2(-1.f, -1.f), Point2(1.f, -1.f)} {
    IDisplayManager* manager = GetIDisplayManager();
    if (!manager) {
        VELMIX_STOP();
    }
    m_fallback = manager->GetDeviceFeatureLevel() < 50;
}

void CustomMarkerRenderItem::Realize(DrawContext&) {
    if (!m_dirty || m_fallback) {
        return;
    }
    // The corners do not change, so their buffer is built once. Its place matters: corners at
    // index 0, markers at index 1, where Record looks for them.
    if (m_buffers.empty()) {
        std::vector<Vertex> quad;
        for (const Point2& c : m_corners) {
            quad.push_back(Vertex{{c.x, c.y, 0.f}, 0u});
        }
        m_buffers.push_back(std::move(quad));
        m_buffers.emplace_back();
    }
    std::vector<Vertex>& vertices = m_buffers[1];
    vertices.resize(m_markers.size());
    for (std::size_t i = 0; i < m_markers.size(); ++i) {
        const Point3& p = m_markers[i].position;
        vertices[i] = Vertex{{p.x, p.y, p.z}, pack(m_markers[i].colour)};
    }
    m_dirty = false;
}

void CustomMarkerRenderItem::Display(DrawContext& context) {
    if (m_markers.empty()) {
        return;
    }
    if (!m_fallback) {
        ICustomRenderItem::Display(context);
        return;
    }
    GraphicsWindow* gw = context.GetLegacyWindow();
    if (!gw) {
        return;
    }
    // The empty list was turned away above, so front() is valid here.
    const Color& c = m_markers.front().colour;
    gw->setColor(LINE_COLOR, c.r, c.g, c.b);
    gw->startMarkers();
    for (const Mark& mark : m_markers) {
        gw->marker(&mark.position, MarkerType(FALLBACK_MARKER));
    }
    gw->endMarkers();
}

void CustomMarkerRenderItem::Record(std::vector<ViewportPrimitive>& out) {
    if (m_buffers.size() < 2) {
        return;
    }
    const std::vector<Vertex>& vertices = m_buffers[1];
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        ViewportPrimitive p;
        p.kind = ViewportPrimitive::MARKER;
        p.points.push_back(Point3(vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]));
        p.colours.push_back(WireColorToPoint3(vertices[i].colour));
        // A vertex has no room for the marker kind, so it comes from the list by the same index.
        // The list may have shrunk since the buffer was built, and then the kind is 0.
        p.marker = i < m_markers.size() ? m_markers[i].type : 0;
        out.push_back(std::move(p));
    }
}

} // namespace Velmix
