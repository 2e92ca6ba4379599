#pragma once
// A marker render item with a fallback for older graphics devices: on a device of feature level
// 50 or more its markers are drawn from a vertex buffer (one 16-byte vertex per marker, position
// and colour, beside a buffer of the four corners of the marker quad), rebuilt when the item is
// dirty; below that the buffers are skipped and the markers are drawn through the legacy window
// of the draw context, in the first marker's colour. Used by the proxy's and the scatter's point
// clouds.
//
// Thread rules: the user-interface thread.

#include "host/ui/RenderItems.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Velmix {

class CustomMarkerRenderItem : public Host::MarkerRenderItem {
public:
    /// The marker kind of the legacy drawing.
    static constexpr int FALLBACK_MARKER = 13;
    struct Vertex {
        float position[3];
        std::uint32_t colour;
    };
    static_assert(sizeof(Vertex) == 16);

    /// Asks the display manager for the device's capabilities (the manager must exist).
    CustomMarkerRenderItem();
    bool fallback() const { return m_fallback; }
    /// The vertex buffers: the four corners, then the markers (none before the first realize
    /// and never in fallback).
    const std::vector<std::vector<Vertex>>& vertexBuffers() const { return m_buffers; }
    const std::array<Host::Point2, 4>& corners() const { return m_corners; }

    /// Builds the marker buffer while dirty, unless in fallback.
    void Realize(Host::DrawContext& context) override;
    /// Nothing without markers; in fallback through the legacy window, else from the buffer.
    void Display(Host::DrawContext& context) override;
    /// The markers as the buffer holds them.
    void Record(std::vector<Host::ViewportPrimitive>& out) override;

protected:
    bool m_dirty = true;

private:
    std::array<Host::Point2, 4> m_corners;
    std::vector<std::vector<Vertex>> m_buffers;
    bool m_fallback = false;
};

} // namespace Velmix
