#include "base/geometry/MathConstants.h"
#include "core/api/UvMapper.h"

#include "core/api/CameraData.h"
#include "core/api/IShadeContext.h"
#include "core/scene/materials/Material.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/HitRecord.h"

#include "base/common/Exception.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using Math::PI;
constexpr float TWO_PI = 6.28318530717959f;

/// tm applied to the first three lanes of p (as a point).
Pos transformed(const AffineTm& tm, const Float4& p) {
    return tm * Pos(p[0], p[1], p[2]);
}

/// Length of the linear part of one row.
float rowLength(const AffineTm& tm, int row) {
    const Float4& r = tm[row];
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

float rowSum(const AffineTm& tm, int row) {
    const Float4& r = tm[row];
    return r[0] + r[1] + r[2];
}

bool onPortal(const ShadeContext& ctx) {
    const Abstract::Material* material = ctx.getMaterial();
    return material != nullptr && material != DEFERRED_HIT && material->properties.portal;
}

} // namespace

Pos UvMapper::computeUvw(const IShadeContext& ctx) const {
    const auto* core = dynamic_cast<const ShadeContext*>(&ctx);
    if (core == nullptr) {
        // Displacement and other contexts: the mapping channel with all three components.
        return transformed(tm, ctx.getMapCoords(mapChannel));
    }
    if (core->getHitKind() == IShadeContext::HIT_KIND_SURFACE && mode != FORCE_ENVIRO && !onPortal(*core)) {
        switch (mode) {
        case UVW: {
            const Pos r = transformed(tm, core->getMapCoords(mapChannel));
            return Pos(r.x(), r.y(), 0.f);
        }
        case WORLD: return tm * core->getPosition();
        case LOCAL: return tm * (core->getInstanceInverseTm() * core->getPosition());
        default: VELMIX_STOP();
        }
    }
    switch (enviroMode) {
    case SPHERICAL: return tm * enviroSpherical(core->getRay().direction, enviroRotate);
    case SCREEN: return tm * screenProjection(*core);
    default: VELMIX_STOP();
    }
}

Pos UvMapper::screenProjection(const IShadeContext& ctx) const {
    const Pixel size = ctx.getImageSize();
    const float width = float(size.x);
    const float height = float(size.y);
    const CameraData* camera = ctx.getSceneCamera();
    Vector2 start(0.f, 0.f);
    Vector2 end(1.f, 1.f);
    float ys = 0.f;
    float ye = 1.f;
    if (camera != nullptr) {
        start = camera->regionStart;
        end = camera->regionEnd;
        ys = start.y;
        ye = end.y;
        if (camera->type == CameraData::ORTHOGRAPHIC || camera->type == CameraData::PERSPECTIVE) {
            const float k = camera->originalAspectRatio / (width / height);
            const float cy = ((start.y + end.y) * 0.5f - 0.5f) * k + 0.5f;
            const float h = (end.y - start.y) * 0.5f * k;
            ys = cy - h;
            ye = cy + h;
        }
    }
    const Ray ray = ctx.getRay();
    const Vector2 image = ctx.cameraQueryAt(ray.origin + ray.direction);
    float sx = image.x / width;
    float sy = image.y / height;
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        sx = 0.f;
        sy = 0.f;
    }
    return Pos(start.x + (end.x - start.x) * sx, ys + (ye - ys) * sy, 0.f);
}

Dir UvMapper::computeDUvw(const IShadeContext& ctx) const {
    Dir r(0.f, 0.f, 0.f);
    if (ctx.getHitKind() == IShadeContext::HIT_KIND_SURFACE && mode != FORCE_ENVIRO) {
        switch (mode) {
        case UVW: {
            const float f = ctx.getFootprint(1.f);
            const Float4 g = ctx.getMapCoordsGradient(mapChannel);
            r = f * Dir(rowLength(tm, 0) * g[0], rowLength(tm, 1) * g[1], rowLength(tm, 2) * g[2]);
            break;
        }
        case WORLD:
        case LOCAL: {
            const float f = ctx.getFootprint(1.f);
            r = f * Dir(rowSum(tm, 0), rowSum(tm, 1), rowSum(tm, 2));
            break;
        }
        default: VELMIX_STOP();
        }
    } else if (enviroMode != SPHERICAL && enviroMode != SCREEN) {
        VELMIX_STOP();
    }
    return r * (blur * 0.5f);
}

AffineTm UvMapper::compute3zuRevTransform(const Dir& scale, const Dir& offset, float angle, WrapMode wrapU,
                                          WrapMode wrapV, bool realWorldScale) {
    const Dir centre = realWorldScale ? Dir(0.f, 0.f, 0.f) : Dir(0.5f, 0.5f, 0.f);
    AffineTm result = AffineTm::translation(-offset - centre);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const AffineTm rotation(c, -s, 0.f, 0.f, s, c, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f);
    result = rotation * result;
    for (int row = 0; row < 3; ++row) {
        result[row] = result[row] * scale[row];
    }
    for (int row = 0; row < 3; ++row) {
        result.set(row, 3, result(row, 3) + centre[row]);
    }
    if (wrapU == MIRROR) {
        result[0] = result[0] * 2.f;
    }
    if (wrapV == MIRROR) {
        result[1] = result[1] * 2.f;
    }
    return result;
}

Pos UvMapper::enviroSpherical(const Dir& direction, float rotation) {
    const float theta = std::acos(std::clamp(direction.z(), -1.f, 1.f));
    float phi = std::atan2(direction.y(), direction.x());
    if (phi < 0.f) {
        phi += TWO_PI;
    }
    phi += rotation;
    phi += std::trunc(phi * (-1.f / TWO_PI)) * TWO_PI;
    if (phi < 0.f) {
        phi += TWO_PI;
    }
    return Pos(phi / TWO_PI, 1.f - theta / PI, 0.f);
}

} // namespace Velmix
