#pragma once
// The render session's register of everything that emits light in the current frame: the lights
// (which it owns), the environment portals, the host's light and volume shaders, the environment
// light and the sun, the power distribution over the lights and the direct-lighting solver. The
// light setup fills it on the render thread before a frame renders; while the workers render,
// the shading code only reads it.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/Stack.h"
#include "core/directLighting/DirectLightingSolver.h"
#include "core/structs/LightEntry.h"
#include "core/structs/ExcludedList.h"

#include <cstdint>

namespace Velmix {

class GeometryGroup;
class RenderSession;
struct PortalTriangle;

namespace Abstract {
class EnviroLight;
class Light;
class LightShader;
class VolumeShader;
} // namespace Abstract

class DirectLightingCore : public Noncopyable {
public:
    struct PortalEntry {
        /// Owned; plain memory freed with the library allocator.
        PortalTriangle* triangle = nullptr;
        GeometryGroup* group = nullptr;
    };

    struct LightShaderEntry {
        /// Owned by the scene.
        Abstract::LightShader* shader = nullptr;
        /// Host instance values the shader lights (include list) or does not light.
        ExcludedList links;

        /// Whether the shader lights a point of the instance with that host value.
        bool lights(std::uint64_t instanceValue) const {
            return links.passes(reinterpret_cast<const void*>(std::uintptr_t(instanceValue)));
        }
    };

    struct LightPowerEntry {
        Abstract::Light* light = nullptr;
        /// power / totalPower.
        float share = 0.f;
        /// Sum of the shares up to and including this entry.
        float cumulative = 0.f;
    };

    DirectLightingCore() = default;
    /// Deletes the lights (the environment light and the sun with them), frees the portal
    /// triangles, then deletes the solver.
    virtual ~DirectLightingCore();

    /// Forwards to the solver's precompute.
    void precompute();

    /// The owning session; set by the light setup.
    RenderSession* session = nullptr;
    AutoPtr<Abstract::DirectLightingSolver> solver;
    Stack<PortalEntry> portals;
    Stack<LightShaderEntry> lightShaders;
    /// Every light of the frame; owns the lights.
    Stack<LightEntry> lights;
    Stack<LightPowerEntry> lightPowers;
    /// Sum of the light powers, at least 1e-6.
    float totalPower = 1e-6f;
    /// Per ray type: the scene environment overrides the environment for it (entry 0 unused).
    bool environmentOverride[4] = {false, false, false, false};
    /// Not owned.
    Stack<Abstract::VolumeShader*> volumeShaders;
    /// The sun light of the frame or null; also an entry of lights.
    Abstract::EnviroLight* sunLight = nullptr;
    /// The environment light or null; also an entry of lights.
    Abstract::EnviroLight* environmentLight = nullptr;
};

} // namespace Velmix
