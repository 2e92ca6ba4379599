#include "core/scene/lights/EnviroLookup.h"

#include "base/geometry/ColorSpaces.h"
#include "core/scene/ShadeContext.h"

#include <cmath>
#include <memory>
#include <optional>

namespace Velmix {

EnviroLookup::EnviroLookup(FrameContext& session, const ColorOrMap& environment)
    : m_session(&session), m_environment(environment) {}

Rgb EnviroLookup::finiteOrBlack(const Rgb& colour) {
    const bool finite = std::isfinite(colour.r()) && std::isfinite(colour.g()) && std::isfinite(colour.b());
    return finite ? Rgb(colour.r(), colour.g(), colour.b(), 0.f) : Rgb(0.f, 0.f, 0.f, 0.f);
}

Rgb EnviroLookup::radiance(float time, const Pos& origin, const Dir& travel) const {
    const Rgb base = m_environment.getWideColor();
    if (!m_environment.hasMap()) {
        return finiteOrBlack(base);
    }
    // The map sees a context made fresh but for the ray, the time and the session. Making one
    // clears kilobytes, so each thread keeps one for its lookups (maps read it through a const
    // reference); a lookup that a map's own evaluation starts gets a context of its own. The
    // context lives on the heap: a library that a host loads has little room for thread data.
    thread_local std::unique_ptr<ShadeContext> kept;
    thread_local bool inUse = false;
    if (!kept) {
        kept = std::make_unique<ShadeContext>();
    }
    ShadeContext* ctx = kept.get();
    std::optional<ShadeContext> nested;
    if (inUse) {
        ctx = &nested.emplace();
    }
    ctx->session = m_session;
    ctx->rayOrigin = origin;
    ctx->rayDirection = -travel;
    ctx->time = time;
    ctx->flags = ShadeContext::FLAG_ENVIRONMENT;
    // The kept context is busy while the map evaluates; a nested lookup leaves it busy.
    struct InUse {
        bool& flag;
        const bool was;
        explicit InUse(bool& f) : flag(f), was(f) { flag = true; }
        ~InUse() { flag = was; }
    } guard(inUse);
    float alpha = 1.f;
    const Rgb mapped = m_environment.getMap()->evalColor(*ctx, nullptr, alpha);
    const Rgb wide = max(linRGB2linWideRGBMatrix * mapped, Rgb(0.f, 0.f, 0.f, 0.f));
    return finiteOrBlack(wide * alpha + base * (1.f - alpha));
}

} // namespace Velmix
