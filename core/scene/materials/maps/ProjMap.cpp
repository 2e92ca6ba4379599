#include "core/scene/materials/maps/ProjMap.h"

#include "core/scene/Scene.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/Tracing.h"
#include "core/structs/FrameContext.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"

#include <cmath>
#include <limits>

namespace Velmix {

namespace {

/// Sets a context's ray direction and environment flag for one evaluation and restores them.
class RayOverride {
public:
    RayOverride(ShadeContext& ctx, const Dir& direction)
        : m_ctx(ctx), m_direction(ctx.rayDirection), m_flags(ctx.flags) {
        ctx.rayDirection = direction;
        ctx.flags |= ShadeContext::FLAG_ENVIRONMENT;
    }
    ~RayOverride() {
        m_ctx.rayDirection = m_direction;
        m_ctx.flags = m_flags;
    }
    RayOverride(const RayOverride&) = delete;
    RayOverride& operator=(const RayOverride&) = delete;

private:
    ShadeContext& m_ctx;
    Dir m_direction;
    std::uint32_t m_flags;
};

/// Sets a context's image coordinates (and no pixel) for one evaluation and restores them.
class ImageOverride {
public:
    ImageOverride(ShadeContext& ctx, const Vector2& coords)
        : m_ctx(ctx), m_coords(ctx.imageCoords), m_pixelIndex(ctx.pixelIndex) {
        ctx.imageCoords = coords;
        ctx.pixelIndex = -1;
    }
    ~ImageOverride() {
        m_ctx.imageCoords = m_coords;
        m_ctx.pixelIndex = m_pixelIndex;
    }
    ImageOverride(const ImageOverride&) = delete;
    ImageOverride& operator=(const ImageOverride&) = delete;

private:
    ShadeContext& m_ctx;
    Vector2 m_coords;
    std::int32_t m_pixelIndex;
};

} // namespace

ProjMap::Result ProjMap::evalSource(Op op, const IShadeContext& ctx, void* cache, float& alpha) const {
    Result r;
    switch (op) {
    case Op::COLOR: r.color = m_source->evalColor(ctx, cache, alpha); break;
    case Op::MONO: r.mono = m_source->evalMono(ctx, cache, alpha); break;
    case Op::BUMP: r.bump = m_source->evalBump(ctx, cache); break;
    }
    return r;
}

ProjMap::Result ProjMap::offscreen(Op op, const IShadeContext& ctx, void* cache, float& alpha) const {
    Result r;
    if (op == Op::BUMP) {
        return r;
    }
    switch (m_role) {
    case ROLE_ENVIRONMENT: {
        // What lies behind the catcher where the camera image ends: the radiance of a ray that
        // leaves the scene along the context's ray, as the shading core sees it.
        const auto* core = dynamic_cast<const ShadeContext*>(&ctx);
        if (core == nullptr || core->session == nullptr || core->session->shadingCore() == nullptr) {
            return r;
        }
        ShadeContext background;
        background.parent = const_cast<ShadeContext*>(core);
        background.depth = core->depth + 1;
        background.copySampleFields(*core);
        background.position = core->position;
        background.rayOrigin = Pos(core->position.asFloat4() & xyzMask());
        background.rayDirection = core->rayDirection;
        background.rayType = core->rayType;
        background.rayStart = 0.f;
        background.rayEnd = std::numeric_limits<float>::infinity();
        background.imageCoords = core->imageCoords;
        background.pixelIndex = core->pixelIndex;
        Float4 wide;
        core->session->tracing().environmentRadiance(background, wide);
        r.color = linWideRGB2linRGBMatrix * Rgb(wide & xyzMask());
        r.mono = r.color.average();
        return r;
    }
    case ROLE_BLACK: return r;
    case ROLE_OVERRIDE: {
        const ColorOrMap& o = m_offscreenOverride;
        if (!o.hasMap()) {
            r.color = o.getColor();
            r.mono = o.getAverage();
            return r;
        }
        float a = 1.f;
        if (op == Op::COLOR) {
            r.color = o.getMap()->evalColor(ctx, cache, a) * a + o.getColor() * (1.f - a);
        } else {
            const float v = o.getMap()->evalMono(ctx, cache, a);
            r.mono = (1.f - a) * o.getAverage() + a * v;
        }
        alpha = a;
        return r;
    }
    default: VELMIX_STOP();
    }
}

ProjMap::Result ProjMap::eval(Op op, const IShadeContext& ctx, void* cache, float& alpha) const {
    alpha = 1.f;
    const auto* core = dynamic_cast<const ShadeContext*>(&ctx);
    if (!core) {
        // A host's context: no camera projection.
        return evalSource(op, ctx, cache, alpha);
    }
    if (m_projectionMode == ENVIRONMENT) {
        const Dir d = normalize(ctx.getPosition() - ctx.getCameraPosition());
        auto& mutableCtx = const_cast<ShadeContext&>(*core);
        const RayOverride environment(mutableCtx, Dir(d.asFloat4() & xyzMask()));
        return evalSource(op, ctx, cache, alpha);
    }
    // The shading point in the image (the stored position is the point getPosition reports).
    const Vector2 image = ctx.cameraQuery();
    const Pixel size = ctx.getImageSize();
    const float u = image.x / float(size.x);
    const float v = image.y / float(size.y);
    if (std::min(u, v) >= 0.f && std::max(u, v) <= 1.f) {
        // The source is a screen-space map: it reads the point's image position from the context.
        auto& mutableCtx = const_cast<ShadeContext&>(*core);
        const ImageOverride projected(mutableCtx, Vector2(u, v));
        return evalSource(op, ctx, cache, alpha);
    }
    return offscreen(op, ctx, cache, alpha);
}

Rgb ProjMap::evalColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    return eval(Op::COLOR, ctx, cache, alpha).color;
}

float ProjMap::evalMono(const IShadeContext& ctx, void* cache, float& alpha) const {
    return eval(Op::MONO, ctx, cache, alpha).mono;
}

Dir ProjMap::evalBump(const IShadeContext& ctx, void* cache) const {
    float alpha = 1.f;
    return eval(Op::BUMP, ctx, cache, alpha).bump;
}

} // namespace Velmix
