#include "standalone/parsers/GeometryFileStage.h"

#include <algorithm>
#include <typeinfo>

namespace Velmix {

IPrimitive* GeometryFileStage::addPrimitive(const Abstract::PrimitiveData& data) {
    if (typeid(data) != typeid(TriangleData)) {
        return m_target.addPrimitive(data);
    }
    m_triangles.push_back(static_cast<const TriangleData&>(data));
    return nullptr;
}

int GeometryFileStage::channelCount() const {
    if (m_tag > 0) {
        return m_tag;
    }
    return m_mapIndices.isEmpty() ? 0 : 1;
}

void addStagedTriangles(IGeometryGroup& group, const std::vector<const GeometryFileStage*>& stages) {
    int channels = 0;
    for (const GeometryFileStage* stage : stages) {
        channels = std::max(channels, stage->channelCount());
    }
    Stack<std::int32_t>& table = group.getMapIndices();
    int zero = -1;
    const auto zeroCoordinate = [&] {
        if (zero < 0) {
            zero = group.getMapCoords().size();
            group.getMapCoords().push(Pos(0.f, 0.f, 0.f));
        }
        return zero;
    };
    for (const GeometryFileStage* stage : stages) {
        const int own = stage->channelCount();
        const Stack<std::int32_t>& entries = stage->m_mapIndices;
        for (TriangleData triangle : stage->m_triangles) {
            for (int k = 0; k < 3; ++k) {
                const std::int32_t start = triangle.mapIndexStart[k];
                if (start < 0 || channels == 0) {
                    continue;
                }
                triangle.mapIndexStart[k] = table.size();
                for (int c = 0; c < channels; ++c) {
                    // The readers checked their runs: a run lies inside the file's table.
                    table.push(c < own && start + c < entries.size() ? entries[start + c] : zeroCoordinate());
                }
            }
            group.addPrimitive(triangle);
        }
    }
    if (channels > 0) {
        group.setTag(channels);
    }
}

} // namespace Velmix
