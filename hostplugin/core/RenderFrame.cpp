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
#include "host/ui/HostWindows.h"
#include "host/ui/Viewports.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/DrRenderLink.h"
#include "hostplugin/core/FrameBufferAutosave.h"
#include "hostplugin/core/InteractiveSession.h"
#include "hostplugin/core/MaterialPreview.h"
#include "hostplugin/core/MaxEnvironment.h"
#include "hostplugin/core/PendingRenderRequests.h"
#include "hostplugin/core/ReferenceManager.h"
#include "hostplugin/core/RenderOutputs.h"
#include "hostplugin/core/RenderParams.h"
#include "hostplugin/core/RenderRecord.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>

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

LogAttachment disableRenderSelectedButton() {
    LogAttachment attachment;
    attachment.label = "Disable 'Render selected'";
    attachment.action = makeFunction<void()>([] {
        Host::Interface* host = Host::GetCOREInterface11();
        auto* renderer = host ? dynamic_cast<VelmixMax*>(host->GetRenderer(0, true)) : nullptr;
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

bool runFrame(RenderParams& params, MaxSettings& rendererSettings, Host::Bitmap* bitmap, VelmixMax* renderer) {
    MaxEnvironment& environment = *MaxEnvironment::get();
    Host::Interface* host = Host::GetCOREInterface();
    const bool materialEditor = params.inMtlEdit != 0;
    const float startAspect = outputAspect();
    FrameTimings& timings = frameTimings();

    // The settings of this render: the renderer's own; the environment's for material previews.
    MaxSettings& settings = materialEditor ? environment.settings() : rendererSettings;
    if (materialEditor) {
        Host::Interface* host11 = Host::GetCOREInterface11();
        auto* production = host11 ? dynamic_cast<VelmixMax*>(host11->GetRenderer(0, true)) : nullptr;
        copyPreviewSettingsFrom(settings, production ? production->settings() : rendererSettings);
    }
    settings.set(Setting::IMAGE_WIDTH, PropertyValue(bitmap ? bitmap->Width() : 0));
    settings.set(Setting::IMAGE_HEIGHT, PropertyValue(bitmap ? bitmap->Height() : 0));

    RenderRecord record;
    record.core = materialEditor ? environment.materialCore() : environment.mainCore();
    record.frameBuffer = materialEditor ? environment.materialFrameBuffer() : environment.mainFrameBuffer();
    record.scene = environment.mainCore()->createScene();
    record.settings = &settings;
    if (host) {
        record.sessionInfo.sceneFile = Host::fromHost(host->GetCurFilePath());
        record.sessionInfo.outputFile = Host::fromHost(host->GetRendFileBI().Filename());
    }
    record.sessionInfo.frameName = toString(params.time / Host::GetTicksPerFrame());
    if (!rendererSettings.get(Setting::SYSTEM_SCENE_REPORT_FILE).getString().isEmpty()) {
        record.sessionInfo.hostXml = makeHostReport();
    }

    struct ActiveRender {
        MaxEnvironment& environment;
        bool set;
        ~ActiveRender() {
            if (set) {
                environment.setActiveRender(nullptr);
            }
        }
    } active{environment, !materialEditor};
    if (!materialEditor) {
        environment.setActiveRender(&record);
        renderer->refreshDialogRollouts();
    }

    DrRenderLink drLink;
    drLink.start(record, params, record.core->getDistributedRender());
    Clock::time_point step = Clock::now();
    setupCamera(params, *record.scene, settings);
    timings.cameraTime = millisecondsSince(step);
    record.sessionInfo.cameraName = getViewName(params);

    // The end of the call: the scene goes, the environment's active render is cleared.
    const auto releaseScene = [&] {
        record.core->destroyScene(record.scene);
        record.scene = nullptr;
        if (!materialEditor) {
            environment.setActiveRender(nullptr);
            active.set = false;
            renderer->refreshDialogRollouts();
        }
    };

    ElementCollection elements(record, params, settings);
    if (elements.bakesNothing()) {
        // Every element was reported; a bake that can write nothing is not rendered.
        logError(48, "Texture baking of " + Host::fromHost(params.bakeNode->GetName()) +
                         ": none of its bake elements can be baked and saved; nothing is rendered.",
                 LogAttachment(), 0);
        drLink.finish();
        releaseScene();
        return false;
    }
    FrameBufferAutosave autosave(settings, params, environment.workingDirectory(), record.core->getStats());

    NullLogger nullLogger;
    Abstract::MaxLoggerBase& logger =
        materialEditor ? static_cast<Abstract::MaxLoggerBase&>(nullLogger) : *environment.logger();
    logger.newLine();
    record.core->beginSession(record.scene, &settings, record.frameBuffer, &logger, record.sessionInfo);

    auto tracker = std::make_unique<ReferenceManager>(params.time, params.sceneRoot, settings.getBlock(), &settings,
                                                      materialEditor, record.core, renderer);
    ReferenceManager& references = *tracker;
    references.stopRenderNow = [&record, &params] {
        record.core->cancelRender();
        while (params.renderThread.isRunning()) {
            Utils::yield();
        }
    };
    InteractiveStatus& status = interactiveStatus();
    std::exception_ptr failure;
    bool completed = false;
    bool unrenderableCamera = false;
    {
        const TranslationContext context{record.core, record.scene, &settings};
        SceneParser parser(context, params, &references);
        const bool interactive = settings.get(RendererSetting::IS_INTERACTIVE).getBool();
        const bool immediateRedraw = settings.get(RendererSetting::VFB_IMMEDIATE_REDRAW).getBool();
        bool firstPass = true;
        float shutterInUse = std::numeric_limits<float>::quiet_NaN();
        Abstract::FbWindow* window = nullptr;
        try {
            do {
                IStats& stats = *record.core->getStats();
                const IFrameBuffer::ExrStats previous = stats.getExrStats();
                stats.reset();
                settings.clearSceneOverrides();
                bool began = true;
                references.beginRenderPass();
                references.track(params.sceneRoot, began);
                if (interactive && !materialEditor) {
                    readInteractiveView(params, settings, shutterInUse);
                }
                for (Host::ReferenceTarget* target : settings.collectReferencedMapsAndMtls()) {
                    references.track(target, began);
                }
                step = Clock::now();
                setupCamera(params, *record.scene, settings);
                timings.cameraTime = millisecondsSince(step);
                record.sessionInfo.cameraName = getViewName(params);
                if (reportUnrenderableCamera(params, record.scene->getCamera(), record.sessionInfo.sceneFile)) {
                    unrenderableCamera = true;
                    record.core->cancelRender();
                    break;
                }
                if (materialEditor && settings.get(RendererSetting::MTL_EDITOR_CUSTOM).getBool()) {
                    renderMaterialPreview(context, params, record.scene);
                }
                logger.setStage(IStats::STAGE_SCENE_PARSING);
                logger.refreshProgress();

                // Previews of the precomputation only over a frame buffer cleared whole.
                const bool resumed = !interactive && settings.get(RendererSetting::IS_RESUMED).getBool();
                const bool clearWhole =
                    !interactive && !resumed && settings.get(RendererSetting::VFB_CLEAR_BETWEEN_RENDERS).getBool();
                settings.set(Setting::SYSTEM_SHOW_PREVISUALIZATIONS,
                             PropertyValue(clearWhole && settings.get(RendererSetting::RENDER_SELECTED_MODE).getInt() == 0));
                // The core reads the frame's settings once and shapes the frame buffer from them.
                record.frame = record.core->setupFrame(&settings, record.frameBuffer, record.renderElements, &logger);
                const PixelRect region = record.frame.region;

                bool clearWindow = false;
                if (interactive) {
                    record.frameBuffer->clearRegion(region, true);
                    clearWindow = settings.get(RendererSetting::INTERACTIVE_CLEAR_VFB).getBool();
                } else if (resumed) {
                    const String file = settings.get(RendererSetting::RESUME_FILENAME).getString();
                    if (!file.isEmpty()) {
                        record.frameBuffer->clearRegion(region, true);
                        const Optional<IFrameBuffer::ExrStats> loaded = record.frameBuffer->loadExr(FilePath(file));
                        if (!loaded) {
                            logError(7, "Cannot read EXR, or the file does not correspond to the current VFB",
                                     LogAttachment(), 0);
                            record.core->cancelRender();
                        } else {
                            if (loaded->missingElements) {
                                if (settings.get(Setting::DENOISE_FILTER_TYPE).getInt() != 0) {
                                    logWarning(46, "The EXR file is missing some render elements, denoising might not "
                                                   "work properly.",
                                               LogAttachment(), 0);
                                } else if (settings.get(Setting::ADAPTIVITY_ENABLE).getBool()) {
                                    logWarning(46, "The EXR file is missing some render elements, adaptivity might not "
                                                   "work properly.",
                                               LogAttachment(), 0);
                                }
                            }
                            stats.addExrStats(*loaded);
                        }
                    } else {
                        stats.addExrStats(previous);
                    }
                } else if (clearWhole) {
                    record.frameBuffer->clearRegion(
                        PixelRect(0, 0, record.frame.resolution.x, record.frame.resolution.y), false);
                } else {
                    record.frameBuffer->clearRegion(region, true);
                }

                if (!materialEditor) {
                    environment.selectFbWindow(settings);
                    window = environment.fbWindow();
                    window->onRenderStart(params, settings, bitmap, record.frame);
                    environment.applyRenderStamp(settings);
                }

                step = Clock::now();
                references.translating = true;
                if (firstPass) {
                    parser.translateAll();
                    if (!materialEditor && !references.missingAssets.empty()) {
                        String text = "Required asset file(s) could not be located:\n";
                        for (const String& file : references.missingAssets) {
                            text += file + "\n";
                        }
                        logError(37, text, LogAttachment(), 0);
                    }
                    firstPass = false;
                } else {
                    parser.translateChanges();
                }
                references.translating = false;
                if (interactive) {
                    status.update(parser.lastUpdate());
                }
                timings.sceneTime = millisecondsSince(step);
                references.clearChanges();

                const ExcludedNodes selected = renderSelectedNodes(settings, parser);
                record.scene->setGlobalExcludeList(selected,
                                                   settings.get(RendererSetting::VFB_CLEAR_BETWEEN_RENDERS).getBool());
                if (selected.included && selected.nodes.size() == 0) {
                    logMessage(LogMessage::WARNING, 18,
                               "Using 'Render selected' with empty selection.\nNothing will be rendered.",
                               disableRenderSelectedButton(), 1);
                }

                DEBUG_PRINT("RenderThread invoked");
                if (params.interactive) {
                    logMessage(LogMessage::STATUS, LogMessage::NO_CODE, "VelmixMax invoke", LogAttachment(), 0);
                }
                timings.frameToFrameTime = millisecondsSince(timings.renderStart);
                if (interactive && settings.get(RendererSetting::INTERACTIVE_DEBUG).getBool()) {
                    logWarning(-9, "IR: " + formatNodeStats(timings), LogAttachment(), 0);
                }

                // A render the user cancelled while the scene was translated renders nothing.
                if (!record.core->isCancelled()) {
                    ICore* core = record.core;
                    params.renderThread.invoke(makeFunction<void()>([core, &failure] {
                                                   try {
                                                       core->renderFrame();
                                                   } catch (...) {
                                                       failure = std::current_exception();
                                                   }
                                               }),
                                               false);
                }
                timings.renderStart = Clock::now();

                if (materialEditor) {
                    // The host's messages keep running while the sample renders.
                    while (params.renderThread.isRunning()) {
                        Utils::sleep(10);
                        const Clock::time_point start = Clock::now();
                        while (Host::PendingHostMessages() > 0 && millisecondsSince(start) < 20) {
                            Host::ProcessHostMessages(1);
                        }
                    }
                    params.renderThread.waitForThis();
                } else {
                    const bool lockHost = settings.get(RendererSetting::LOCK_MAX).getBool();
                    const int budget =
                        interactive ? settings.get(RendererSetting::INTERACTIVE_MAX_MESSAGES_TIME).getInt() : 0;
                    int interval = params.interactive ? 30 : settings.get(Setting::SYSTEM_VFB_UPDATE_INTERVAL).getInt();
                    Clock::time_point lastRefresh = Clock::now();
                    // A pending change restarts the run when the run may be interrupted.
                    auto restartForChanges = [&] {
                        if (!references.interactive()) {
                            return false;
                        }
                        references.checkHostState();
                        if (!references.hasChanges() || !references.mayInterrupt()) {
                            return false;
                        }
                        record.core->cancelRender();
                        while (params.renderThread.isRunning()) {
                            Utils::yield();
                        }
                        return true;
                    };
                    bool restart = false;
                    while (params.renderThread.isRunning()) {
                        if (interval > 0 && millisecondsSince(lastRefresh) >= interval &&
                            (!clearWindow || stats.getCounter(IStats::PASSES) != 0)) {
                            environment.applyRenderStamp(settings);
                            window->refresh(immediateRedraw);
                            if (params.interactive && interval < 500) {
                                interval = std::min(int(float(interval) * 1.05f), 500);
                            }
                            lastRefresh = Clock::now();
                            if (params.interactive && std::fabs(outputAspect() - startAspect) >= 0.0001f) {
                                environment.cancelRender();
                                PendingRenderRequests& requests = PendingRenderRequests::instance();
                                if (settings.get(RendererSetting::INTERACTIVE_DOCKED_VFB).getBool()) {
                                    requests.dockedInteractivePending = true;
                                } else {
                                    requests.windowInteractivePending = true;
                                }
                                requests.schedule();
                            }
                        }
                        if (restartForChanges()) {
                            restart = true;
                            break;
                        }
                        autosave.tick(environment.mainFrameBuffer());
                        drLink.tick();
                        Utils::sleep(10);
                        keepHostAlive(environment, lockHost, budget, logger);
                        if (references.abortRequested) {
                            environment.cancelRender();
                            record.core->cancelRender();
                            while (params.renderThread.isRunning()) {
                                Utils::yield();
                            }
                            break;
                        }
                    }
                    if (params.interactive) {
                        environment.applyRenderStamp(settings);
                        if (!clearWindow || stats.getCounter(IStats::PASSES) != 0) {
                            window->refresh(immediateRedraw);
                        }
                        status.waiting = !restart;
                        if (!restart && bitmap && status.bitmap == bitmap) {
                            vfbToMax(record.frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, bitmap, record.frame.region, 6);
                        }
                        while (!restart && !record.core->isStopRequested() && !references.abortRequested &&
                               !PendingRenderRequests::instance().endsInteractiveSession()) {
                            if (restartForChanges()) {
                                break;
                            }
                            Utils::sleep(10);
                            keepHostAlive(environment, lockHost, budget, logger);
                        }
                        status.waiting = false;
                        record.core->resetStop();
                    }
                }
                logMessage(LogMessage::STATUS, LogMessage::NO_CODE, "RenderHandler:: render thread stopped",
                           LogAttachment(), 0);
                references.lastRenderEnd = steadyMilliseconds();
                DEBUG_PRINT("RenderThread finished");
            } while (interactive && !PendingRenderRequests::instance().endsInteractiveSession() && !failure);
        } catch (...) {
            failure = std::current_exception();
            params.renderThread.waitForThis();
        }

        drLink.finish();
        if (!materialEditor) {
            environment.applyRenderStamp(settings);
            completed = !record.core->isCancelled() && !failure;
            if (window) {
                window->onRenderEnd();
            }
        } else if (bitmap) {
            vfbToMax(record.frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, bitmap, record.frame.region, 10);
        }
        record.core->endSession();
    }
    const bool saved = elements.saveOutputs(completed);
    if (completed) {
        autosave.saveFinal(record.frameBuffer);
    }
    releaseScene();
    const bool aborted = references.abortRequested;
    references.stopRenderNow = nullptr;
    references.release();
    tracker.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return !aborted && !unrenderableCamera && saved;
}

} // namespace Velmix
