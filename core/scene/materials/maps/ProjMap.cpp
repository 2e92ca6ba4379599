#include "core/scene/materials/maps/ProjMap.h"

#include "core/api/Scene.h"
#include "core/core/RenderSession.h"
#include "core/structs/ShadeContext.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"

#include <cmath>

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
        // The radiance of a ray that leaves the scene along the context's ray: the scene's
        // environment evaluated for that direction.
        const auto* core = dynamic_cast<const ShadeContext*>(&ctx);
        Scene* scene = core && core->session ? core->session->scene() : nullptr;
        if (!scene) {
            return r;
        }
        const ColorOrMap env = scene->getEnvironment();
        Rgb wide = env.getWideColor();
        if (env.hasMap()) {
            auto& mutableCtx = const_cast<ShadeContext&>(*core);
            const RayOverride environment(mutableCtx, core->rayDirection);
            float coverage = 1.f;
            const Rgb c = env.getMap()->evalColor(ctx, cache, coverage);
            wide = max(linRGB2linWideRGBMatrix * c, Rgb()) * coverage + wide * (1.f - coverage);
        }
        r.color = linWideRGB2linRGBMatrix * wide;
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
    const Vector2 image = ctx.cameraQuery();
    const Pixel size = ctx.getImageSize();
    const float u = image.x / float(size.x);
    const float v = image.y / float(size.y);
    if (std::min(u, v) >= 0.f && std::max(u, v) <= 1.f) {
        // Inside the image the source is a screen-space map: it finds the point's image position
        // through the context's camera projection itself.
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
