#pragma once
// One render of a host: the host's scene, settings, frame buffer and logger, and the per-render
// machinery the core builds from them (scene tracer, shading core, direct lighting, camera,
// samplers, image prefilter, colour mapping, render elements). ICore::beginSession makes it,
// every frame first brings it up to date (onFrame) and ICore::endSession destroys it. Engines,
// solvers, lights and shading contexts see it as their FrameContext.
//
// Ownership: the scene, settings, frame buffer and logger belong to the host, which keeps them
// alive until the session ends; the scheduler and statistics belong to the core; everything else
// belongs to the session.
//
// Thread rules: construction, onFrame and destruction run on host threads one after another.
// Between them the render's workers read the session without locks (FrameContext).

#include "base/common/AutoPtr.h"
#include "base/common/SharedPtr.h"
#include "core/structs/FrameContext.h"

#include <mutex>

namespace Velmix {

namespace Abstract {
class ImportanceModifier;
}

class RenderSession : public FrameContext {
public:
    /// State running; empty tracer, bounds and components; the host's objects stored and the
    /// render information copied.
    RenderSession(Scene* scene, Abstract::Settings* settings, IFrameBuffer* frameBuffer, Abstract::Logger* logger,
                  const HostRenderInfo& info, Stats* statistics, Scheduler* scheduler);
    ~RenderSession();

    /// The per-frame set-up: readSettings, then prepareFrame.
    void onFrame();
    /// Reads the frame's settings record from the host's settings (FrameSettings::read: types
    /// checked, values outside their ranges reported to the session's logger and clamped).
    /// Nothing of the frame reads the host's settings afterwards.
    void readSettings();
    /// Makes a record read for the frame (FrameSettings::readAndWriteBack, at ICore::setupFrame
    /// or at the frame's start) the frame's record.
    void useFrameSettings(FrameSettings record);
    /// A frame's settings record was read in this session.
    bool hasFrame() const { return m_hasFrame; }
    /// Colour mapping, samplers, scene preparation, camera and the rest, rebuilt from the record
    /// readSettings read, the scene and the frame buffer. Passes exceptions on; what was replaced
    /// before a failing step stays replaced.
    void prepareFrame();
    /// A session that renders a distributed frame's node part: its samples must differ from the
    /// master's and the other nodes', so readSettings replaces a fixed random seed by a fresh
    /// one (as seed 0 asks), and its engines take no sample at a pixel's centre (the master's
    /// first pass takes the frame's one; see FrameContext::isNodePart).
    void setDistinctSamples(bool distinct) { m_nodePart = distinct; }

    /// Replaces the shading core by one made from the current settings, the session's tracer and
    /// its direct-lighting register (every frame does this after the scene preparation).
    void createShadingCore();

    /// The importance regions of the frame-buffer window, or empty; every frame registers them
    /// with its engine's importance map.
    SharedPtr<Abstract::ImportanceModifier> regionModifier() const;
    /// Replaces the regions (an empty pointer removes them); from the user-interface thread while
    /// a frame may run, taking effect at the next frame.
    void setRegionModifier(const SharedPtr<Abstract::ImportanceModifier>& modifier);

    /// Replaces the colour mapping of the frame.
    void setColorMapping(const ColorMapping& mapping) { m_colorMapping = mapping; }
    /// Replaces the camera of the frame (the session owns it); the next frame makes its own.
    void setCamera(Abstract::Camera* camera);

private:
    AutoPtr<SceneTracer> m_ownedTracer;
    AutoPtr<DirectLightingCore> m_ownedDirectLighting;
    AutoPtr<Abstract::Camera> m_ownedCamera;
    AutoPtr<Abstract::RandomSampler> m_ownedRandomSampler;
    AutoPtr<Abstract::PixelSampler> m_ownedPixelSampler;
    AutoPtr<Abstract::ImagePreFilter> m_ownedImagePreFilter;
    mutable std::mutex m_regionModifierMutex;
    SharedPtr<Abstract::ImportanceModifier> m_regionModifier;
    bool m_hasFrame = false;
    /// Last, so that it goes before the lights and the tracer it reads.
    AutoPtr<ShadingCore> m_ownedShadingCore;
};

} // namespace Velmix
