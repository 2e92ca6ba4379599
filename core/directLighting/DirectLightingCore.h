#pragma once
// The render session's register of everything that emits light in the current frame: the lights
// (which it owns), the environment portals, the host's light and volume shaders, the environment
// light and the sun, the power distribution over the lights and the direct-lighting solver. The
// light setup (createLights) fills it on the render thread before a frame renders; while the
// workers render, the shading code only reads it.
//
// createLights is incremental: lights and portals of geometry groups that did not change are
// kept (the same objects), those of changed or removed groups are rebuilt. The environment light
// is kept while nothing it is built from changed (the environment, the scene box, the portals
// and its settings); the sun, the shader lists, the solver and the power distribution are made
// anew every frame.

#include "base/common/Array.h"
#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/Stack.h"
#include "base/geometry/Rgb.h"
#include "core/api/BBox.h"
#include "core/api/ExcludedList.h"
#include "core/directLighting/DirectLightingSolver.h"
#include "core/structs/LightEntry.h"

#include <cstdint>
#include <vector>

namespace Velmix {

class GeometryGroup;
class LightFactory;
class FrameContext;
class ShadeContext;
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
        /// Host instance values that cast the shader's shadows (include list) or do not.
        ExcludedList shadowCasters;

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

    /// Rebuilds the frame's lights for the session's scene and settings (see the file comment).
    /// Passes on the exceptions of the settings, the light factory and the components factory; a
    /// solver that cannot take the frame's lights is replaced by the hierarchical solver.
    void createLights(FrameContext* session);

    /// Forwards to the solver's precompute.
    void precompute();

    /// The radiance arriving along ctx's ray, which left the scene, with in lane 3 the
    /// light-sampling density of its direction (environment and sun together), multiplied by the
    /// solver's pick probability when applyMis is set and ctx has a parent. Honours the per-ray-
    /// type background overrides of the parent's material and of the scene environment, the
    /// lights' include lists and the sun's visibility per ray type; sets the context's
    /// environment flag only while the environment is evaluated. Throws the STOP exception for
    /// applyMis with a parent that has neither a primitive nor a material.
    Rgb evalEnvironment(ShadeContext& ctx, float portalPdf, bool applyMis) const;

    /// The portal triangles, in the order of portals.
    std::vector<PortalTriangle*> portalTriangles() const;
    ArrayView<const LightEntry> lightList() const {
        return ArrayView<const LightEntry>(lights.data(), std::int64_t(lights.size()));
    }

    /// The owning session; set by the light setup.
    FrameContext* session = nullptr;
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

private:
    /// What the environment light was built from; a difference makes the next frame rebuild it.
    /// What the environment light is built from besides the scene: the bounds, the sampler and
    /// the frame's resolution, sampler, merge tolerance, sample multiplier and portal fraction.
    struct EnvironmentInputs {
        BBox sceneBox;
        int samplerKind = -1;
        int envResolution = 0;
        int enviroSolver = 0;
        float enviroSubdivThreshold = 0.f;
        float samplesMult = 0.f;
        float portalSampleFraction = 0.f;
    };
    EnvironmentInputs currentEnvironmentInputs() const;
    static bool sameInputs(const EnvironmentInputs& a, const EnvironmentInputs& b);
    /// Makes the lights and portals of a changed group; portalsMade is set when it made one.
    void buildGroup(GeometryGroup& group, LightFactory& factory, bool& portalsMade);
    void removeLight(Abstract::Light* light);
    /// A frame that exports its scene builds no primitive lights or portals: the ones a render
    /// of its groups makes, counted for its statistics.
    void countExportedEmitters(std::uint64_t& lightCount, std::uint64_t& portalCount) const;

    EnvironmentInputs m_environmentInputs;
};

} // namespace Velmix
