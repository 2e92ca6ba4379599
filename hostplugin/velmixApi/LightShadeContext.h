#pragma once
// The host shading point a host light is evaluated with (MaxLight): a surface context that also
// carries the shadow transmission from the point to the light (its LightShadow record, which the
// product's shadow generator finds through lightShadowOf and writes).
//
// Thread rules: as MaxShadeContext: one context per evaluation, on the evaluating thread's stack.

#include "hostplugin/velmixApi/MaxShadeContext.h"
#include "hostutils/contract/LightShadow.h"

namespace Velmix {

class LightShadeContext : public MaxShadeContext {
public:
    LightShadeContext(const IShadeContext& core, MapCacheRecord* cache, RenderParams& params)
        : MaxShadeContext(core, cache, params) {
        shadow.core = &core;
    }

    Host::Class_ID ClassID() override { return HostClassIds::LIGHT_SHADE_CONTEXT; }
    std::intptr_t Execute(int command, std::uintptr_t arg1 = 0, std::uintptr_t arg2 = 0,
                          std::uintptr_t arg3 = 0) override {
        if (command == LIGHT_SHADOW_COMMAND) {
            return reinterpret_cast<std::intptr_t>(&shadow);
        }
        return MaxShadeContext::Execute(command, arg1, arg2, arg3);
    }

    LightShadow shadow;
};

} // namespace Velmix
