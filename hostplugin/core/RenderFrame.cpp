#include "hostplugin/core/RenderFrame.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/thread/ThreadUtils.h"
#include "core/api/CameraData.h"
#include "core/api/ExcludedNodes.h"
#include "core/api/FrameShape.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IScene.h"
#include "core/api/IStats.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/AssetTracking.h"
#include "host/ui/HostWindows.h"
#include "host/ui/Viewports.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/DrRenderLink.h"
#include "hostplugin/core/FrameBufferAutosave.h"
#include "hostplugin/core/InteractiveSession.h"
#include "hostplugin/core/MaterialPreview.h"
#include "hostplugin/core/RenderOutputs.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/ReferenceManager.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/PendingRenderRequests.h"
#include "hostplugin/velmixApi/ProductRenderer.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostplugin/velmixApi/RenderRecord.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

namespace Velmix {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsSince(Clock::time_point start) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

/// Reports a camera the core cannot render (a non-finite or degenerate value, which only a damaged
/// scene or a damaged parameter holds) as the user's scene's fault, naming the scene file, the
/// view and the value, and answers true; false when the camera can be rendered.
bool reportUnrenderableCamera(const RenderParams& params, const CameraData& camera, const String& sceneFile) {
    const char16_t* reason = camera.invalidReason();
    if (!reason) {
        return false;
    }
    const String text = "Cannot render " + (sceneFile.isEmpty() ? String("the scene") : "the scene file '" + sceneFile + "'") +
                        ": the camera " + getViewName(params) + " has a value that cannot be rendered (" + reason +
                        "). The scene or its render settings may be damaged.";
    if (params.viewNode) {
        logObjectError(params.viewNode, 47, text, "Select camera");
    } else {
        logError(47, text, LogAttachment(), 0);
    }
    return true;
}

/// The logger of material-editor renders: their messages are dropped.
class NullLogger : public Abstract::MaxLoggerBase {
public:
    void setStage(int) override {}
    void log(const LogMessage&) override {}
    void setProgress(float) override {}
    void refreshProgress() override {}
    void newLine() override {}
};

/// Process-wide throttles of the poll and wait loops.
struct Throttles {
    Clock::time_point lastAbortCheck = Clock::now();
    Clock::time_point lastLoggerRefresh = Clock::now();
    int loggerInterval = 500;
};

Throttles& throttles() {
    static Throttles values = [] {
        Throttles t;
        Host::Interface* host = Host::GetCOREInterface();
        t.loggerInterval = host && host->IsNetRenderMode() ? 10000 : 500;
        return t;
    }();
    return values;
}

float outputAspect() {
    Host::Interface* host = Host::GetCOREInterface();
    return host && host->GetRendHeight() > 0 ? float(host->GetRendWidth()) / float(host->GetRendHeight()) : 1.f;
}

/// Lets the host run its messages (or only asks for its abort button with lockMax) and refreshes
/// the logger's text when due.
void keepHostAlive(MaxEnvironment& environment, bool lockHost, int messageBudget, Abstract::MaxLoggerBase& logger) {
    Throttles& t = throttles();
    if (lockHost) {
        MaxEnvironment::checkHostAbort(environment);
    } else {
        if (messageBudget > 0) {
            const Clock::time_point start = Clock::now();
            while (Host::PendingHostMessages() > 0 && millisecondsSince(start) < messageBudget) {
                Host::ProcessHostMessages(1);
            }
        } else if (Host::Interface* host = Host::GetCOREInterface10()) {
            host->ProcessEvents();
        }
        if (millisecondsSince(t.lastAbortCheck) >= 333) {
            t.lastAbortCheck = Clock::now();
            MaxEnvironment::checkHostAbort(environment);
        }
    }
    if (millisecondsSince(t.lastLoggerRefresh) >= t.loggerInterval) {
        t.lastLoggerRefresh = Clock::now();
        logger.refreshProgress();
    }
}

/// The render-selected nodes by mode: the selection, the object-id nodes or the settings' list.
ExcludedNodes renderSelectedNodes(MaxSettings& settings, const SceneParser& parser) {
    ExcludedNodes nodes;
    switch (settings.get(RendererSetting::RENDER_SELECTED_MODE).getInt()) {
    case 1: {
        const Stack<Host::INode*> selected = getSelectedNodes();
        nodes.nodes.reallocate(selected.size(), false);
        for (int i = 0; i < selected.size(); ++i) {
            nodes.nodes[i] = selected[i];
        }
        nodes.included = true;
        break;
    }
    case 2: {
        nodes.nodes.reallocate(int(parser.objectIdNodes().size()), false);
        int i = 0;
        for (Host::INode* node : parser.objectIdNodes()) {
            nodes.nodes[i++] = node;
        }
        nodes.included = true;
        break;
    }
    case 3:
        loadNodeListFromParamBlock(settings.getBlock(), Host::ParamID(RendererSetting::RENDER_SELECTED_LIST),
                                   Host::ParamID(RendererSetting::RENDER_SELECTED_INCLUDE_MODE), nodes);
        break;
    default:
        break;
    }
    return nodes;
}

} // namespace

void readAreaToRender(int areaMode, Host::ViewExp13& view, Host::RendParams& rendParams,
                      Host::FrameRendParams& frameParams) {
    float rect[4] = {0.f, 0.f, 1.f, 1.f};
    if (areaMode == 2 || areaMode == 6) {
        rendParams.rendType = Host::RENDTYPE_REGION;
        view.GetRegionRect(rect);
    } else if (areaMode == 4 || areaMode == 5) {
        rendParams.rendType = Host::RENDTYPE_BLOWUP;
        view.GetBlowupRect(rect);
    } else {
        rendParams.rendType = Host::RENDTYPE_NORMAL;
        return;
    }
    const auto bound = [](float fraction, int size, int highest) {
        // Clamped before the conversion: a fraction far outside the view (or NaN) stays in range.
        const float value = float(size) * fraction + 0.5f;
        if (!(value > 0.f) || highest <= 0) {
            return 0;
        }
        return value >= float(highest) ? highest : int(value);
    };
    const int width = rendParams.width, height = rendParams.height;
    frameParams.regymin = bound(rect[0], height, height - 1);
    frameParams.regxmin = bound(rect[1], width, width - 1);
    frameParams.regymax = bound(rect[2], height, height);
    frameParams.regxmax = bound(rect[3], width, width);
}

namespace {

/// An interactive run renders what the active viewport shows now: its view (a free view, or the
/// camera it looks through, at the host's time) and the host's render-hidden switch. A change of
/// the shutter in use since the previous run tells the change tracker that the settings changed.
void readInteractiveView(RenderParams& params, MaxSettings& settings, float& shutterInUse) {
    Host::Interface* host = Host::GetCOREInterface();
    Host::ViewExp* active = getActiveViewExp();
    if (!host || !active) {
        return;
    }
    if (auto* view13 = dynamic_cast<Host::ViewExp13*>(active)) {
        Host::Interface* host7 = Host::GetCOREInterface7();
        readAreaToRender(host7 ? host7->GetRenderType() : 0, *view13, params.rendParams, params.frameParams);
    }
    Host::ViewParams view;
    Host::INode* viewNode = nullptr;
    makeViewParams(view, active, viewNode);
    params.viewNode = viewNode;
    setupViewAndShutter(params, host->GetTime(), params.frameParams, view, settings);
    params.renderHidden = host->GetRendHidden() != 0;
    const float shutter = params.shutterDuration > 0.f ? 1.f / params.shutterDuration : 0.f;
    if (params.interactive && std::isfinite(shutterInUse) && std::fabs(shutter - shutterInUse) >= 0.0001f) {
        if (Host::IParamBlock2* block = settings.getBlock()) {
            const Host::Interval interval(Host::TimeValue(0x80000000), Host::TimeValue(0x80000000));
            block->NotifyDependents(interval, 0, REFMSG_VELMIX_SETTINGS, 0xfffffff0, 1);
        }
    }
    shutterInUse = shutter;
}

/// Opens the host's asset-tracking window, where the missing files can be found again.
LogAttachment openAssetTrackingButton() {
    LogAttachment attachment;
    attachment.label = "Open Asset Tracking";
    attachment.action = makeFunction<void()>([] {
        if (auto* tracking = static_cast<Host::IAssetTracking*>(Host::GetCOREInterface(Host::IAssetTracking::ID))) {
            tracking->SetDialogVisibility(true);
        }
    });
    return attachment;
}

LogAttachment disableRenderSelectedButton() {
    LogAttachment attachment;
    attachment.label = "Disable 'Render selected'";
    attachment.action = makeFunction<void()>([] {
        Host::Interface* host = Host::GetCOREInterface11();
        auto* renderer = host ? dynamic_cast<ProductRenderer*>(host->GetRenderer(0, true)) : nullptr;
        if (const PropertyDescriptor* descriptor = PropertyDescriptor::get(RendererSetting::RENDER_SELECTED_MODE);
            renderer && descriptor) {
            renderer->settings().set(RendererSetting::RENDER_SELECTED_MODE, descriptor->defaultValue);
        }
    });
    return attachment;
}

} // namespace

FrameTimings& frameTimings() {
    static FrameTimings timings;
    return timings;
}

String formatNodeStats(const FrameTimings& timings) {
    return "Node stats: " + toString(timings.nodeCounts[0]) + " " + toString(timings.nodeCounts[1]) + " " +
           toString(timings.nodeCounts[2]) + " " + toString(timings.nodeCounts[3]) + "\nTimes: camera: " +
           toString(timings.cameraTime) + " scene: " + toString(timings.sceneTime) +
           " frame-frame: " + toString(timings.frameToFrameTime) + "\n";
}

namespace {

/// One call of runFrame. Its phases: the set-up (settings, render record, camera, elements,
/// session, change tracker), the pass loop (one pass per run of the core's frame; an interactive
/// session runs passes until it ends, each after the tracked changes), and the end (window,
/// session, outputs, release).
///
/// The members are declared in the order the phases make them, so they go in reverse: the
/// parser before the elements, the elements and the link before the active render is cleared.
class FrameJob {
public:
    FrameJob(RenderParams& params, MaxSettings& rendererSettings, Host::Bitmap* bitmap, ProductRenderer* renderer);
    FrameJob(const FrameJob&) = delete;
    FrameJob& operator=(const FrameJob&) = delete;

    /// See runFrame.
    bool run();

private:
    /// What one pass keeps between its steps.
    struct Pass {
        IStats* stats = nullptr;
        /// The statistics of the previous frame, for a resumed render without a file.
        IFrameBuffer::ExrStats previous;
        /// An interactive pass that starts from a cleared window shows it only once a pass is done.
        bool clearWindow = false;
    };

    /// Clears the environment's active render when the job ends before releaseScene.
    struct ActiveRender {
        MaxEnvironment& environment;
        bool set;
        ~ActiveRender() {
            if (set) {
                environment.setActiveRender(nullptr);
            }
        }
    };

    // Set-up.
    MaxSettings& chooseSettings(MaxSettings& rendererSettings);
    void makeRecord();
    void openActiveRender();
    void translateCamera();
    bool refuseEmptyBake();
    void beginSession();
    void releaseScene();

    // The pass loop.
    void runPasses();
    bool runPass();
    bool beginPass(Pass& pass);
    void setUpFrame(Pass& pass);
    void loadResumedFrame(Pass& pass);
    void openWindow();
    void translateScene();
    void applyRenderSelected();
    void startRenderThread();
    void waitForMaterialPreview();
    bool pollRender(const Pass& pass, bool lockHost, int budget);
    void refreshWindowWhenDue(const Pass& pass, int& interval, Clock::time_point& lastRefresh);
    void waitInSession(const Pass& pass, bool restart, bool lockHost, int budget);
    bool restartForChanges();
    void stopRenderThread();

    // The end.
    void endPasses();
    bool finish();

    RenderParams& m_params;
    MaxSettings& m_rendererSettings;
    Host::Bitmap* m_bitmap;
    ProductRenderer* m_renderer;
    MaxEnvironment& m_environment;
    Host::Interface* m_host;
    const bool m_materialEditor;
    const float m_startAspect;
    FrameTimings& m_timings;
    /// The settings of this render: the renderer's own; the environment's for material previews.
    MaxSettings& m_settings;
    RenderRecord m_record;
    ActiveRender m_active;
    DrRenderLink m_drLink;
    std::optional<ElementCollection> m_elements;
    std::optional<FrameBufferAutosave> m_autosave;
    NullLogger m_nullLogger;
    Abstract::MaxLoggerBase* m_logger = nullptr;
    std::unique_ptr<ReferenceManager> m_tracker;
    InteractiveStatus* m_status = nullptr;
    std::exception_ptr m_failure;
    bool m_completed = false;
    bool m_unrenderableCamera = false;

    // The pass loop's.
    TranslationContext m_context;
    std::optional<SceneParser> m_parser;
    bool m_interactive = false;
    bool m_immediateRedraw = false;
    bool m_firstPass = true;
    float m_shutterInUse = std::numeric_limits<float>::quiet_NaN();
    Abstract::FbWindow* m_window = nullptr;
};

FrameJob::FrameJob(RenderParams& params, MaxSettings& rendererSettings, Host::Bitmap* bitmap, ProductRenderer* renderer)
    : m_params(params), m_rendererSettings(rendererSettings), m_bitmap(bitmap), m_renderer(renderer),
      m_environment(*MaxEnvironment::get()), m_host(Host::GetCOREInterface()), m_materialEditor(params.inMtlEdit != 0),
      m_startAspect(outputAspect()), m_timings(frameTimings()), m_settings(chooseSettings(rendererSettings)),
      m_active{m_environment, !m_materialEditor} {}

MaxSettings& FrameJob::chooseSettings(MaxSettings& rendererSettings) {
    MaxSettings& settings = m_materialEditor ? m_environment.settings() : rendererSettings;
    if (m_materialEditor) {
        Host::Interface* host11 = Host::GetCOREInterface11();
        auto* production = host11 ? dynamic_cast<ProductRenderer*>(host11->GetRenderer(0, true)) : nullptr;
        copyPreviewSettingsFrom(settings, production ? production->settings() : rendererSettings);
    }
    settings.set(Setting::IMAGE_WIDTH, PropertyValue(m_bitmap ? m_bitmap->Width() : 0));
    settings.set(Setting::IMAGE_HEIGHT, PropertyValue(m_bitmap ? m_bitmap->Height() : 0));
    return settings;
}

bool FrameJob::run() {
    makeRecord();
    openActiveRender();
    m_drLink.start(m_record, m_params, m_record.core->getDistributedRender());
    translateCamera();
    m_elements.emplace(m_record, m_params, m_settings);
    if (refuseEmptyBake()) {
        return false;
    }
    beginSession();
    runPasses();
    return finish();
}

void FrameJob::makeRecord() {
    m_record.core = m_materialEditor ? m_environment.materialCore() : m_environment.mainCore();
    m_record.frameBuffer = m_materialEditor ? m_environment.materialFrameBuffer() : m_environment.mainFrameBuffer();
    m_record.scene = m_environment.mainCore()->createScene();
    m_record.settings = &m_settings;
    if (m_host) {
        m_record.sessionInfo.sceneFile = Host::fromHost(m_host->GetCurFilePath());
        m_record.sessionInfo.outputFile = Host::fromHost(m_host->GetRendFileBI().Filename());
    }
    m_record.sessionInfo.frameName = toString(m_params.time / Host::GetTicksPerFrame());
    if (!m_rendererSettings.get(Setting::SYSTEM_SCENE_REPORT_FILE).getString().isEmpty()) {
        m_record.sessionInfo.hostXml = makeHostReport();
    }
}

void FrameJob::openActiveRender() {
    if (!m_materialEditor) {
        m_environment.setActiveRender(&m_record);
        m_renderer->refreshDialogRollouts();
    }
}

void FrameJob::translateCamera() {
    const Clock::time_point step = Clock::now();
    setupCamera(m_params, *m_record.scene, m_settings);
    m_timings.cameraTime = millisecondsSince(step);
    m_record.sessionInfo.cameraName = getViewName(m_params);
}

/// Every element was reported; a bake that can write nothing is not rendered.
bool FrameJob::refuseEmptyBake() {
    if (!m_elements->bakesNothing()) {
        return false;
    }
    logError(48, "Texture baking of " + Host::fromHost(m_params.bakeNode->GetName()) +
                     ": none of its bake elements can be baked and saved; nothing is rendered.",
             LogAttachment(), 0);
    m_drLink.finish();
    releaseScene();
    return true;
}

void FrameJob::beginSession() {
    m_autosave.emplace(m_settings, m_params, m_environment.workingDirectory(), m_record.core->getStats());
    m_logger = m_materialEditor ? static_cast<Abstract::MaxLoggerBase*>(&m_nullLogger) : m_environment.logger();
    m_logger->newLine();
    m_record.core->beginSession(m_record.scene, &m_settings, m_record.frameBuffer, m_logger, m_record.sessionInfo);

    m_tracker = std::make_unique<ReferenceManager>(m_params.time, m_params.sceneRoot, m_settings.getBlock(),
                                                   &m_settings, m_materialEditor, m_record.core, m_renderer);
    m_tracker->stopRenderNow = [this] { stopRenderThread(); };
    m_status = &interactiveStatus();
}

/// The end of the job: the scene goes, the environment's active render is cleared.
void FrameJob::releaseScene() {
    m_record.core->destroyScene(m_record.scene);
    m_record.scene = nullptr;
    if (!m_materialEditor) {
        m_environment.setActiveRender(nullptr);
        m_active.set = false;
        m_renderer->refreshDialogRollouts();
    }
}

void FrameJob::runPasses() {
    m_context = TranslationContext{m_record.core, m_record.scene, &m_settings};
    m_parser.emplace(m_context, m_params, m_tracker.get());
    m_interactive = m_settings.get(RendererSetting::IS_INTERACTIVE).getBool();
    m_immediateRedraw = m_settings.get(RendererSetting::VFB_IMMEDIATE_REDRAW).getBool();
    try {
        do {
            if (!runPass()) {
                break;
            }
        } while (m_interactive && !PendingRenderRequests::instance().endsInteractiveSession() && !m_failure);
    } catch (...) {
        m_failure = std::current_exception();
        m_params.renderThread.waitForThis();
    }
    endPasses();
    m_parser.reset();
}

/// One run of the core's frame; false when the camera cannot be rendered and the loop ends.
bool FrameJob::runPass() {
    Pass pass;
    if (!beginPass(pass)) {
        return false;
    }
    setUpFrame(pass);
    if (!m_materialEditor) {
        openWindow();
    }
    translateScene();
    applyRenderSelected();

    DEBUG_PRINT("RenderThread invoked");
    if (m_params.interactive) {
        logMessage(LogMessage::STATUS, LogMessage::NO_CODE, "VelmixMax invoke", LogAttachment(), 0);
    }
    m_timings.frameToFrameTime = millisecondsSince(m_timings.renderStart);
    if (m_interactive && m_settings.get(RendererSetting::INTERACTIVE_DEBUG).getBool()) {
        logWarning(-9, "IR: " + formatNodeStats(m_timings), LogAttachment(), 0);
    }
    startRenderThread();
    m_timings.renderStart = Clock::now();

    if (m_materialEditor) {
        waitForMaterialPreview();
    } else {
        const bool lockHost = m_settings.get(RendererSetting::LOCK_MAX).getBool();
        const int budget =
            m_interactive ? m_settings.get(RendererSetting::INTERACTIVE_MAX_MESSAGES_TIME).getInt() : 0;
        const bool restart = pollRender(pass, lockHost, budget);
        if (m_params.interactive) {
            waitInSession(pass, restart, lockHost, budget);
        }
    }
    logMessage(LogMessage::STATUS, LogMessage::NO_CODE, "RenderHandler:: render thread stopped", LogAttachment(), 0);
    m_tracker->lastRenderEnd = steadyMilliseconds();
    DEBUG_PRINT("RenderThread finished");
    return true;
}

/// Resets the statistics and the tracking, reads the interactive view and translates the camera;
/// false (with the render cancelled) when the camera cannot be rendered.
bool FrameJob::beginPass(Pass& pass) {
    ReferenceManager& references = *m_tracker;
    pass.stats = m_record.core->getStats();
    pass.previous = pass.stats->getExrStats();
    pass.stats->reset();
    m_settings.clearSceneOverrides();
    bool began = true;
    references.beginRenderPass();
    references.track(m_params.sceneRoot, began);
    if (m_interactive && !m_materialEditor) {
        readInteractiveView(m_params, m_settings, m_shutterInUse);
    }
    for (Host::ReferenceTarget* target : m_settings.collectReferencedMapsAndMtls()) {
        references.track(target, began);
    }
    translateCamera();
    if (reportUnrenderableCamera(m_params, m_record.scene->getCamera(), m_record.sessionInfo.sceneFile)) {
        m_unrenderableCamera = true;
        m_record.core->cancelRender();
        return false;
    }
    if (m_materialEditor && m_settings.get(RendererSetting::MTL_EDITOR_CUSTOM).getBool()) {
        renderMaterialPreview(m_context, m_params, m_record.scene);
    }
    m_logger->setStage(IStats::STAGE_SCENE_PARSING);
    m_logger->refreshProgress();
    return true;
}

/// The core's frame and the frame buffer it starts from: cleared (its region, or whole), or
/// loaded from the file of a resumed render.
void FrameJob::setUpFrame(Pass& pass) {
    // Previews of the precomputation only over a frame buffer cleared whole.
    const bool resumed = !m_interactive && m_settings.get(RendererSetting::IS_RESUMED).getBool();
    const bool clearWhole =
        !m_interactive && !resumed && m_settings.get(RendererSetting::VFB_CLEAR_BETWEEN_RENDERS).getBool();
    m_settings.set(Setting::SYSTEM_SHOW_PREVISUALIZATIONS,
                   PropertyValue(clearWhole && m_settings.get(RendererSetting::RENDER_SELECTED_MODE).getInt() == 0));
    // The core reads the frame's settings once and shapes the frame buffer from them.
    m_record.frame = m_record.core->setupFrame(&m_settings, m_record.frameBuffer, m_record.renderElements, m_logger);
    const PixelRect region = m_record.frame.region;

    if (m_interactive) {
        m_record.frameBuffer->clearRegion(region, true);
        pass.clearWindow = m_settings.get(RendererSetting::INTERACTIVE_CLEAR_VFB).getBool();
    } else if (resumed) {
        loadResumedFrame(pass);
    } else if (clearWhole) {
        m_record.frameBuffer->clearRegion(PixelRect(0, 0, m_record.frame.resolution.x, m_record.frame.resolution.y),
                                          false);
    } else {
        m_record.frameBuffer->clearRegion(region, true);
    }
}

/// A resumed render starts from its EXR file (the render is cancelled when the file does not fit
/// the frame buffer); without a file, from the statistics of the previous frame.
void FrameJob::loadResumedFrame(Pass& pass) {
    const String file = m_settings.get(RendererSetting::RESUME_FILENAME).getString();
    if (file.isEmpty()) {
        pass.stats->addExrStats(pass.previous);
        return;
    }
    m_record.frameBuffer->clearRegion(m_record.frame.region, true);
    const Optional<IFrameBuffer::ExrStats> loaded = m_record.frameBuffer->loadExr(FilePath(file));
    if (!loaded) {
        logError(7, "Cannot read EXR, or the file does not correspond to the current VFB", LogAttachment(), 0);
        m_record.core->cancelRender();
        return;
    }
    if (loaded->missingElements) {
        if (m_settings.get(Setting::DENOISE_FILTER_TYPE).getInt() != 0) {
            logWarning(46, "The EXR file is missing some render elements, denoising might not work properly.",
                       LogAttachment(), 0);
        } else if (m_settings.get(Setting::ADAPTIVITY_ENABLE).getBool()) {
            logWarning(46, "The EXR file is missing some render elements, adaptivity might not work properly.",
                       LogAttachment(), 0);
        }
    }
    pass.stats->addExrStats(*loaded);
}

void FrameJob::openWindow() {
    m_environment.selectFbWindow(m_settings);
    m_window = m_environment.fbWindow();
    m_window->onRenderStart(m_params, m_settings, m_bitmap, m_record.frame);
    m_environment.applyRenderStamp(m_settings);
}

/// The first pass translates the whole scene (and reports its missing assets), later ones the
/// tracked changes.
void FrameJob::translateScene() {
    ReferenceManager& references = *m_tracker;
    const Clock::time_point step = Clock::now();
    references.translating = true;
    if (m_firstPass) {
        m_parser->translateAll();
        if (!m_materialEditor && !references.missingAssets.empty()) {
            String text = "Required asset file(s) could not be located:\n";
            for (const String& file : references.missingAssets) {
                text += file + "\n";
            }
            logError(37, text, openAssetTrackingButton(), 0);
        }
        m_firstPass = false;
    } else {
        m_parser->translateChanges();
    }
    references.translating = false;
    if (m_interactive) {
        m_status->update(m_parser->lastUpdate());
    }
    m_timings.sceneTime = millisecondsSince(step);
    references.clearChanges();
}

void FrameJob::applyRenderSelected() {
    const ExcludedNodes selected = renderSelectedNodes(m_settings, *m_parser);
    m_record.scene->setGlobalExcludeList(selected, m_settings.get(RendererSetting::VFB_CLEAR_BETWEEN_RENDERS).getBool());
    if (selected.included && selected.nodes.size() == 0) {
        logMessage(LogMessage::WARNING, 18, "Using 'Render selected' with empty selection.\nNothing will be rendered.",
                   disableRenderSelectedButton(), 1);
    }
}

/// A render the user cancelled while the scene was translated renders nothing.
void FrameJob::startRenderThread() {
    if (m_record.core->isCancelled()) {
        return;
    }
    ICore* core = m_record.core;
    std::exception_ptr& failure = m_failure;
    m_params.renderThread.invoke(makeFunction<void()>([core, &failure] {
                                     try {
                                         core->renderFrame();
                                     } catch (...) {
                                         failure = std::current_exception();
                                     }
                                 }),
                                 false);
}

/// The host's messages keep running while the sample renders.
void FrameJob::waitForMaterialPreview() {
    while (m_params.renderThread.isRunning()) {
        Utils::sleep(10);
        const Clock::time_point start = Clock::now();
        while (Host::PendingHostMessages() > 0 && millisecondsSince(start) < 20) {
            Host::ProcessHostMessages(1);
        }
    }
    m_params.renderThread.waitForThis();
}

/// Polls while the render thread runs: window refreshes, autosave, the distributed link, the
/// host's messages and abort. True when a change restarts the run.
bool FrameJob::pollRender(const Pass& pass, bool lockHost, int budget) {
    int interval = m_params.interactive ? 30 : m_settings.get(Setting::SYSTEM_VFB_UPDATE_INTERVAL).getInt();
    Clock::time_point lastRefresh = Clock::now();
    while (m_params.renderThread.isRunning()) {
        refreshWindowWhenDue(pass, interval, lastRefresh);
        if (restartForChanges()) {
            return true;
        }
        m_autosave->tick(m_environment.mainFrameBuffer());
        m_drLink.tick();
        Utils::sleep(10);
        keepHostAlive(m_environment, lockHost, budget, *m_logger);
        if (m_tracker->abortRequested) {
            m_environment.cancelRender();
            stopRenderThread();
            break;
        }
    }
    return false;
}

/// Interactive refreshes come ever less often (up to every half second); a change of the output's
/// aspect ends the run and asks for a new one.
void FrameJob::refreshWindowWhenDue(const Pass& pass, int& interval, Clock::time_point& lastRefresh) {
    if (interval <= 0 || millisecondsSince(lastRefresh) < interval ||
        (pass.clearWindow && pass.stats->getCounter(IStats::PASSES) == 0)) {
        return;
    }
    m_environment.applyRenderStamp(m_settings);
    m_window->refresh(m_immediateRedraw);
    if (m_params.interactive && interval < 500) {
        interval = std::min(int(float(interval) * 1.05f), 500);
    }
    lastRefresh = Clock::now();
    if (m_params.interactive && std::fabs(outputAspect() - m_startAspect) >= 0.0001f) {
        m_environment.cancelRender();
        PendingRenderRequests& requests = PendingRenderRequests::instance();
        if (m_settings.get(RendererSetting::INTERACTIVE_DOCKED_VFB).getBool()) {
            requests.dockedInteractivePending = true;
        } else {
            requests.windowInteractivePending = true;
        }
        requests.schedule();
    }
}

/// After an interactive run: the last refresh, the beauty into the host's bitmap, then waiting for
/// a change, a stop or the session's end.
void FrameJob::waitInSession(const Pass& pass, bool restart, bool lockHost, int budget) {
    m_environment.applyRenderStamp(m_settings);
    if (!pass.clearWindow || pass.stats->getCounter(IStats::PASSES) != 0) {
        m_window->refresh(m_immediateRedraw);
    }
    m_status->waiting = !restart;
    if (!restart && m_bitmap && m_status->bitmap == m_bitmap) {
        vfbToMax(m_record.frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, m_bitmap, m_record.frame.region, 6);
    }
    while (!restart && !m_record.core->isStopRequested() && !m_tracker->abortRequested &&
           !PendingRenderRequests::instance().endsInteractiveSession()) {
        if (restartForChanges()) {
            break;
        }
        Utils::sleep(10);
        keepHostAlive(m_environment, lockHost, budget, *m_logger);
    }
    m_status->waiting = false;
    m_record.core->resetStop();
}

/// A pending change restarts the run when the run may be interrupted.
bool FrameJob::restartForChanges() {
    ReferenceManager& references = *m_tracker;
    if (!references.interactive()) {
        return false;
    }
    references.checkHostState();
    if (!references.hasChanges() || !references.mayInterrupt()) {
        return false;
    }
    stopRenderThread();
    return true;
}

void FrameJob::stopRenderThread() {
    m_record.core->cancelRender();
    while (m_params.renderThread.isRunning()) {
        Utils::yield();
    }
}

/// The link's end, the window's (or the preview's bitmap) and the session's.
void FrameJob::endPasses() {
    m_drLink.finish();
    if (!m_materialEditor) {
        m_environment.applyRenderStamp(m_settings);
        m_completed = !m_record.core->isCancelled() && !m_failure;
        if (m_window) {
            m_window->onRenderEnd();
        }
    } else if (m_bitmap) {
        vfbToMax(m_record.frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, m_bitmap, m_record.frame.region, 10);
    }
    m_record.core->endSession();
}

/// The outputs, the final autosave and the release; a failure of the render thread or of a pass
/// is rethrown now.
bool FrameJob::finish() {
    // A bake ended before its end (its window closed) saved none of its elements.
    const bool saved = m_elements->saveOutputs(m_completed) && (m_completed || !m_params.bakeNode);
    if (m_completed) {
        m_autosave->saveFinal(m_record.frameBuffer);
    }
    releaseScene();
    const bool aborted = m_tracker->abortRequested;
    m_tracker->stopRenderNow = nullptr;
    m_tracker->release();
    m_tracker.reset();
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    return !aborted && !m_unrenderableCamera && saved;
}

} // namespace

bool runFrame(RenderParams& params, MaxSettings& settings, Host::Bitmap* bitmap, ProductRenderer* renderer) {
    FrameJob job(params, settings, bitmap, renderer);
    return job.run();
}

} // namespace Velmix
