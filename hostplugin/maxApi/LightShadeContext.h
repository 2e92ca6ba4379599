#pragma once
// The host shading point a host light is evaluated with (MaxLight): a surface context that also
// carries the shadow transmission from the point to the light. The product's shadow generator,
// built into the utilities plug-in from this same declaration, recognises it by its class id,
// traces its shadow rays through the core context and writes the transmission.
//
// Thread rules: as MaxShadeContext: one context per evaluation, on the evaluating thread's stack.

#include "hostplugin/maxApi/MaxShadeContext.h"

namespace Velmix {

class LightShadeContext : public MaxShadeContext {
public:
    LightShadeContext(const IShadeContext& core, MapCacheRecord* cache, RenderParams& params)
        : MaxShadeContext(core, cache, params) {}

    Host::Class_ID ClassID() override { return HostClassIds::LIGHT_SHADE_CONTEXT; }

    /// The context as a light's, or null when it is any other.
    static LightShadeContext* from(Host::ShadeContext& context) {
        return context.ClassID() == HostClassIds::LIGHT_SHADE_CONTEXT ? static_cast<LightShadeContext*>(&context)
                                                                       : nullptr;
    }

    /// Shadow transmission from the point to the light (r, g, b and a fourth lane); (1, 1, 1, 1)
    /// until a shadow generator writes it.
    float transmission[4] = {1.f, 1.f, 1.f, 1.f};
};

} // namespace Velmix
