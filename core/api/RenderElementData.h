#pragma once
// The request from which ICore::createRenderElement makes a render element: the type name, the
// instance name and the parameters of every element class. Hosts fill it; the frame buffer fills
// it for its side elements.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/geometry/Float4.h"

#include <cstdint>
#include <limits>

namespace Velmix {

namespace Abstract {
class Map;
}

struct RenderElementData : public Polymorphic {
    /// Indices into the Components switches.
    enum ComponentSwitch : int {
        DIRECT_DIFFUSE = 0,
        DIRECT_TRANSLUCENCY = 1,
        DIRECT_REFLECT = 2,
        DIRECT_REFRACT = 3,
        INDIRECT_DIFFUSE = 4,
        INDIRECT_TRANSLUCENCY = 5,
        INDIRECT_REFLECT = 6,
        INDIRECT_REFRACT = 7,
        EMISSION = 8,
        VOLUMETRIC_DIRECT = 9,
        VOLUMETRIC_INDIRECT = 10,
        COMPONENT_SWITCH_COUNT = 11,
    };

    /// The catalogue row, compared without regard to case.
    String typeName;
    String instanceName;
    /// Gives the element FLAG_ANTIALIASED.
    bool antialiased = true;
    /// ZDepth: the distances that map to 1 and to 0, clamping, and the distance of misses.
    float depthMin = 0.f;
    float depthMax = 100.f;
    bool depthClamp = true;
    bool useMissDepth = false;
    float missDepth = 0.f;
    /// MapCoords: the mapping channel.
    std::int32_t mapChannel = 0;
    /// Texmap: the map, the instance values listed, whether they are included (true) or
    /// excluded, and the colour of misses (with missUsesColor) and of instances not evaluated.
    SharedPtr<Abstract::Map> map;
    Array<std::uint64_t> nodeIds;
    bool includeList = false;
    bool missUsesColor = false;
    Float4 otherColor{0.f, 0.f, 0.f, 0.f};
    /// Id: 0 primitive, 1 geometry group, 2 instance, 3 material, 4 instance value.
    std::int32_t idMode = 0;
    /// Components: see ComponentSwitch.
    bool components[COMPONENT_SWITCH_COUNT] = {};
    /// RawComponent: 0 to 3; SourceColor: 0 to 4 (indices into the component names).
    std::uint8_t rawComponent = 0;
    std::uint8_t sourceComponent = 0;
    /// Normals: shading normals (true) or geometric normals.
    bool shadingNormals = true;
    /// VirtualBeauty: its own denoise blend amount.
    float virtualBlend = 1.f;
    /// SamplingFocus: divide by the passes + 1, and the factor.
    bool perPass = true;
    float focusScale = 1.f;
    /// Velocity: image coordinates instead of world space; value = offset + scale x motion.
    bool velocityScreenSpace = false;
    float velocityScale = 1.f;
    float velocityOffset = 0.f;
    /// SqrBeauty: the per-sample clamp of the squared beauty.
    float sampleClamp = std::numeric_limits<float>::infinity();

    RenderElementData() = default;
    explicit RenderElementData(const String& type, const String& instance = String())
        : typeName(type), instanceName(instance) {}
};

} // namespace Velmix
