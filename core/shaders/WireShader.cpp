#include "core/api/WireShader.h"

#include "core/cameras/Camera.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Triangle.h"
#include "core/scene/geometry/TriangleMath.h"
#include "core/scene/ShadeContext.h"
#include "core/scene/ShadingMath.h"
#include "core/structs/FrameContext.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

namespace Velmix {

namespace {

/// Squared distance from p to the line through a in the direction e.
float lineDistance2(const Pos& p, const Pos& a, const Dir& e) {
    return cross(e, p - a).lengthSquared() / e.lengthSquared();
}

} // namespace

WireShader::Result WireShader::eval(const IShadeContext& context) const {
    const auto* ctx = dynamic_cast<const ShadeContext*>(&context);
    if (ctx == nullptr || ctx->primitive == nullptr || ctx->group == nullptr || ctx->instance == nullptr) {
        return NEITHER;
    }
    Pos corners[3];
    const std::uint32_t* mapStart = nullptr;
    const std::type_info& type = typeid(*ctx->primitive);
    if (type == typeid(Triangle)) {
        const auto& triangle = static_cast<const Triangle&>(*ctx->primitive);
        for (int k = 0; k < 3; ++k) {
            corners[k] = ctx->group->vertices[triangle.vertexIndices[k]];
        }
        mapStart = triangle.mapStart;
    } else if (type == typeid(AnimatedTriangle)) {
        const auto& triangle = static_cast<const AnimatedTriangle&>(*ctx->primitive);
        triangle.cornersAt(*ctx->group, ctx->time, corners);
        mapStart = triangle.mapStart;
    } else {
        return NEITHER;
    }
    // Both kinds of triangle hold object-space corners; the shading position is in world space.
    const AffineTm toWorld = ctx->instance->objectToWorld(ctx->time);
    for (Pos& c : corners) {
        c = toWorld * c;
    }
    const Pos p(ctx->position.asFloat4() & xyzMask());

    float rv = vertexWidth;
    float re = edgeWidth;
    if (!worldSpace) {
        const Abstract::Camera* camera = ctx->session != nullptr ? ctx->session->camera() : nullptr;
        const Dir normal = ShadingMath::xyzDir(ctx->shadingNormal.asFloat4());
        const float pixel = camera != nullptr ? camera->pixelFootprint(ctx->time, p, &normal, 1.f) : 0.f;
        rv *= pixel;
        re *= pixel;
    }
    const Pos& a = corners[0];
    const Pos& b = corners[1];
    const Pos& c = corners[2];
    if (verticesOn) {
        const float nearest =
            std::min({(p - a).lengthSquared(), (p - b).lengthSquared(), (p - c).lengthSquared()});
        if (nearest < rv * rv) {
            return VERTEX;
        }
    }
    if (!edgesOn) {
        return NEITHER;
    }
    // Flag k belongs to the edge opposite corner k.
    const float distances[3] = {lineDistance2(p, b, b - c), lineDistance2(p, a, c - a),
                                lineDistance2(p, a, b - a)};
    float m = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        if (distances[k] < m && (allEdges || Detail::edgeFlag(mapStart[k]))) {
            m = distances[k];
        }
    }
    return re * re > m ? EDGE : NEITHER;
}

} // namespace Velmix
