/*
 * Carries a host's render from scene creation to the final summary. A host opens a session,
 * renders frames in it and ends it; setupFrame may prepare a frame beforehand, and its settings
 * record is then handed to renderFrame instead of being read again. One session is open at a time,
 * held through an owning raw pointer that most control calls test first, doing nothing when it is
 * null. Stop and cancel requests change the session's state, which the frame steps check between
 * stages. The session's logger is also published through an atomic pointer, from which the
 * distributed renderer fetches it.
 */
#include "core/core/Core.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/thread/ThreadUtils.h"
#include "core/MaterialPreviewScene.h"
#include "core/api/FrameShape.h"
#include "core/api/HostRenderInfo.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/Settings.h"
#include "core/common/CoreLog.h"
#include "core/common/CoreWindows.h"
#include "core/common/SteadyClock.h"
#include "core/components/adaptivity/Adaptivity.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameSize.h"
#include "core/components/renderElements/RenderElementFactory.h"
#include "core/core/ComponentsFactory.h"
#include "core/core/FrameRendering.h"
#include "core/core/RenderSession.h"
#include "core/core/SceneReport.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/distributedRender/DistributedRender.h"
#include "core/misc/io/ObjExporter.h"
#include "core/renderers/Renderer.h"
#include "core/renderers/RendererFactory.h"
#include "core/scene/Scene.h"
#include "core/scene/materials/Material.h"
#include "core/shading/ShadingCore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Velmix {

namespace {

// One count for the process, shared by all Core objects, and atomic so that scenes may be made and
// destroyed on different threads.
std::atomic<int> g_activeScenes{0};

/// Requests the frame's stop once its time limit has passed since the watch began. The engines
/// look at the limit too, but only where their loops allow (between iterations, passes or light
/// path batches, which can take minutes): the watch ends them within one sample of the limit.
class TimeLimitWatch {
public:
    TimeLimitWatch(RenderSession& session, int limitMs) {
        // Zero or a negative value means no limit. No thread is started then, and the destructor
        // finds nothing to join.
        if (limitMs <= 0) {
            return;
        }
        // Taken before the thread starts, so a slow thread start does not lengthen the limit. The
        // steady clock is unaffected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        m_thread = std::thread([this, &session, deadline] {
            std::unique_lock<std::mutex> lock(m_lock);
            // The wait returns false when the deadline has passed and m_done is still unset, which
            // is the one case that stops the session. The predicate is tested before sleeping, so
            // a watch already ended by its destructor returns at once, and a spurious wake-up goes
            // back to waiting.
            if (!m_ended.wait_until(lock, deadline, [this] { return m_done; })) {
                session.requestStop();
            }
        });
    }
    // Joining here means the thread cannot touch the session or these members after the watch is
    // gone. It also runs when the engine throws, where destroying a thread that is still joinable
    // would terminate the program.
    ~TimeLimitWatch() {
        if (m_thread.joinable()) {
            {
                // The flag is set under the lock so that the change cannot fall between the
                // thread's test of it and its going to sleep. The notification would be lost
                // there, and the join would last until the deadline. The lock is released before
                // notifying so that the woken thread can take it.
                std::lock_guard<std::mutex> lock(m_lock);
                m_done = true;
            }
            m_ended.notify_all();
            m_thread.join();
        }
    }
    // The thread captures this object's address, so the watch must stay where it was made.
    TimeLimitWatch(const TimeLimitWatch&) = delete;
    TimeLimitWatch& operator=(const TimeLimitWatch&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

Core::Core(const String& name)
    : m_scheduler("_VELMIX_" + name + u"_Core_Scheduler_WorkerThread", Scheduler::PRIORITY_NORMAL) {
    m_vfb = CoreWindows::createVfb(*this);
    // The distributed renderer gets a function and not a logger, because the logger changes with
    // each session and is null between them. The acquire load pairs with the release stores made
    // when a session opens or closes.
    m_distributedRender = AutoPtr<DistributedRender>(new DistributedRender(
        m_stats, [this]() -> Abstract::Logger* { return m_sessionLogger.load(std::memory_order_acquire); }));
}

Core::~Core() {
    // An open session goes first: it uses the scheduler and the statistics.
    if (m_session) {
        // The logger is withdrawn from both places that could reach it before the session goes.
        // Unlike endSession, this writes no summary and leaves the scene's automatic ids alone.
        m_sessionLogger.store(nullptr, std::memory_order_release);
        CoreLog::detach(m_session->logger());
        delete m_session;
        m_session = nullptr;
    }
}

IWxVfb* Core::getVfb() {
    return m_vfb.get();
}

IDistributedRender* Core::getDistributedRender() {
    return m_distributedRender.get();
}

int Core::activeSceneCount() {
    return g_activeScenes.load();
}

IScene* Core::createScene() {
    // Counted before it is made, and not given back when making it fails.
    g_activeScenes.fetch_add(1);
    return new Scene();
}

void Core::destroyScene(IScene* scene) {
    // Null returns before the count is touched, so it is not lowered for a scene that was not
    // there.
    if (!scene) {
        return;
    }
    delete scene;
    // fetch_sub returns the count before the subtraction, so one is taken off again: with 3 scenes
    // active it returns 3 and 2 is printed. A separate load could already include another thread's
    // change.
    const int active = g_activeScenes.fetch_sub(1) - 1;
    DEBUG_PRINT("Scene deleted. Active scenes: " + toString(active));
}

// The buffer is told whether the local server is connected at this moment, so the connection
// should be made before the buffer is created.
IFrameBuffer* Core::createFrameBuffer() {
    return new FrameBuffer(&m_stats, m_distributedRender->isLocalServerConnected());
}

void Core::destroyFrameBuffer(IFrameBuffer* frameBuffer) {
    delete frameBuffer;
}

SharedPtr<IRenderElement> Core::createRenderElement(const RenderElementData& data) {
    return RenderElementFactory::create(data);
}

// Reads and checks the settings ahead of the render and sizes the frame buffer from them. The
// record is kept with the settings and buffer it belongs to, and renderFrame takes it over if its
// session uses the same two.
FrameShape Core::setupFrame(Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                            const Array<SharedPtr<IRenderElement>>& elements, Abstract::Logger* logger) {
    if (settings == nullptr || frameBuffer == nullptr) {
        throw Exception(u"ICore::setupFrame needs the settings and a frame buffer of the core");
    }
    auto* target = dynamic_cast<FrameBuffer*>(frameBuffer);
    if (target == nullptr) {
        throw Exception(u"ICore::setupFrame needs a frame buffer made by ICore::createFrameBuffer");
    }
    // Dropped after the argument checks but before anything else can fail. A refused call
    // therefore keeps the earlier record, while a failure in reading, checking or allocating
    // leaves none for renderFrame to pick up.
    m_setUpFrame.reset();
    FrameSettings record = FrameSettings::readAndWriteBack(*settings, logger);
    // Before the frame buffer allocates anything for the frame.
    FrameSize::check(record, int(elements.size()));
    {
        // Nodes of a distributed frame may already send their images.
        std::lock_guard<std::recursive_mutex> guard(m_distributedRender->frameLock());
        target->setup(record, elements);
    }

    // Filled before the record is moved into m_setUpFrame below, since nothing may be read from it
    // afterwards.
    FrameShape shape;
    shape.resolution = record.image.resolution();
    shape.region = record.image.regionRect();
    shape.colorMapping = record.colorMap;
    m_setUpFrame = SetUpFrame{settings, frameBuffer, std::move(record)};
    // With a session open on another pair the record could not be used by its next frame, so it is
    // discarded at once. Without a session it is kept for the one to come.
    if (m_session && !(m_session->settings() == settings && m_session->frameBuffer() == frameBuffer)) {
        m_setUpFrame.reset();
    }
    return shape;
}

// The logger is used immediately and must not be null, although the frame steps tolerate a missing
// one. The scene has to come from createScene, as any other implementation turns into null in the
// cast to Scene.
void Core::beginSession(IScene* scene, Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                        Abstract::Logger* logger, const HostRenderInfo& info) {
    logger->log(LogMessage(LogMessage::INFO, u"====RENDER STARTED===="));
    logger->log(LogMessage(LogMessage::INFO, String("Core build timestamp: ") + __DATE__ + " " + __TIME__));
    m_stats.setRenderInfo(info);
    // A session still open would be replaced without being ended; hosts end every session first,
    // so end it here rather than lose it.
    if (m_session) {
        m_sessionLogger.store(nullptr, std::memory_order_release);
        CoreLog::detach(m_session->logger());
        delete m_session;
        m_session = nullptr;
    }
    m_session = new RenderSession(dynamic_cast<Scene*>(scene), settings, frameBuffer, logger, info, &m_stats,
                                  &m_scheduler);
    // Published once the session exists. If its constructor throws, no logger is left behind for a
    // session that was not opened.
    m_sessionLogger.store(logger, std::memory_order_release);
    // Messages of the core log (errors of the ray-tracing device) reach the session's logger.
    CoreLog::attach(logger);
}

namespace {

// Accepts a null logger, so the frame steps can report progress without testing for one each time.
void status(Abstract::Logger* logger, const String& text) {
    if (logger) {
        logger->log(LogMessage(LogMessage::STATUS, LogMessage::NO_CODE, text, String()));
    }
}

void stage(Abstract::Logger* logger, int value) {
    if (logger) {
        logger->setStage(value);
    }
}

} // namespace

namespace {

// A null reason means the camera is usable. Shared by checkScene and renderFrame, so a host that
// checks in advance gets the same verdict as the frame.
void checkCamera(const CameraData& camera) {
    if (const char16_t* reason = camera.invalidReason()) {
        throw Exception(String(u"The scene's camera cannot be rendered: ") + reason);
    }
}

} // namespace

void Core::checkScene(IScene* scene) {
    if (scene) {
        checkCamera(scene->getCamera());
    }
}

// Wraps the actual steps so that a failing frame is closed in an orderly way and the exception
// still reaches the host. The engine and distributedFinished are declared out here so that the
// handler can see how far the steps got and clean up after them.
void Core::renderFrame() {
    if (!m_session) {
        throw Exception(u"ICore::renderFrame needs an open render session (ICore::beginSession)");
    }
    RenderSession& session = *m_session;
    Abstract::Logger* logger = session.logger();
    m_inRenderFrame.store(true, std::memory_order_relaxed);
    AutoPtr<Abstract::Renderer> engine;
    bool distributedFinished = false;
    try {
        renderFrameSteps(session, engine, distributedFinished);
    } catch (...) {
        // The frame failed: it ends like every frame, and the host learns why from its logger
        // and from the exception passed on.
        String reason(u"an unknown error");
        // Throwing the current exception again inside the handler is how its type is found out: a
        // standard exception supplies its text, read as UTF-8, and anything else keeps the wording
        // above.
        try {
            throw;
        } catch (const std::exception& e) {
            reason = String::fromUtf8(e.what());
        } catch (...) {
        }
        // Cleared before the engine is destroyed below, so the pointer does not outlive its
        // object.
        m_currentEngine = nullptr;
        m_stats.setStage(IStats::STAGE_NONE);
        // The steps raise this flag just before they call finishFrame themselves. If that very
        // call threw, it is not made a second time; if the failure came earlier, the frame is
        // finished here with false, as for a cancelled one.
        if (!distributedFinished) {
            try {
                m_distributedRender->finishFrame(false);
            } catch (...) {
                // The frame's own error is the one to report.
            }
        }
        if (logger) {
            // A logger that throws must not replace the frame's own exception.
            try {
                logger->log(LogMessage(LogMessage::ERROR, LogMessage::NO_CODE, u"Rendering the frame failed: " + reason,
                                       String()));
            } catch (...) {
            }
        }
        m_inRenderFrame.store(false, std::memory_order_relaxed);
        // The engine is destroyed before the host sees the exception. The throw that follows
        // passes on the original one, because the nested handlers have ended by then.
        engine.reset();
        throw;
    }
    m_inRenderFrame.store(false, std::memory_order_relaxed);
}

// Runs one frame in a fixed order: settings, scene preparation, engine, export or precomputation
// and rendering, distributed finish, denoising, saving. A stop or cancel skips the work still
// ahead but not the closing steps, so those run for each frame that does not throw.
void Core::renderFrameSteps(RenderSession& session, AutoPtr<Abstract::Renderer>& engine, bool& distributedFinished) {
    Abstract::Logger* logger = session.logger();
    // A node's samples must not repeat the master's: the same seed would add nothing to the image.
    session.setDistinctSamples(m_distributedRender->isLocalServerConnected());
    // The frame's one read of the host's settings (at setupFrame, or now): values outside their
    // ranges are reported, clamped and written back, and everything below and everything the
    // frame builds takes its values from the record made of what was read.
    if (m_setUpFrame && m_setUpFrame->settings == session.settings() &&
        m_setUpFrame->frameBuffer == session.frameBuffer()) {
        // Moved out and cleared, so a prepared record serves one frame. A second renderFrame
        // without a new setupFrame reads the host's settings afresh.
        FrameSettings record = std::move(m_setUpFrame->record);
        m_setUpFrame.reset();
        session.useFrameSettings(std::move(record));
    } else {
        // A record prepared for other settings or another buffer must not leak into a later frame.
        m_setUpFrame.reset();
        session.useFrameSettings(FrameSettings::readAndWriteBack(*session.settings(), logger));
    }
    const FrameSettings& settings = session.frameSettings();
    Scene& scene = *session.scene();

    m_scheduler.setWorkerThreadsPriority(Scheduler::WorkerThreadPriority(settings.system.threadPriority));
    m_scheduler.setParallelWorkerThreadsCount(
        FrameRendering::threadCount(settings.system.numThreads, Utils::getLogicalProcessorCount()));

    // Two corners, start and end. They are passed on flat as x, y, x, y: a region from (10, 0) to
    // (40, 20) becomes 10, 0, 40, 20. The same corners place the denoised image at the end.
    Pixel region[2];
    settings.image.region(region);
    m_distributedRender->maxDumpPixels = settings.system.drMaxDumpPixels;
    m_distributedRender->region[0] = region[0].x;
    m_distributedRender->region[1] = region[0].y;
    m_distributedRender->region[2] = region[1].x;
    m_distributedRender->region[3] = region[1].y;

    // Every ray the camera makes must be valid: a degenerate camera ends the frame here.
    checkCamera(scene.camera);

    status(logger, FrameRendering::reportChanges(scene).text());
    status(logger, u"VelmixCore::renderFrame before core->onFrame");
    session.prepareFrame();
    status(logger, u"VelmixCore::renderFrame after core->onFrame");

    FrameRendering::countSceneAndLowerFlags(scene, m_stats);
    status(logger, u"VelmixCore::renderFrame before unique materials");
    // A set, so a material shared by several objects is prepared once and counted once. It is
    // ordered by address, so the order of preparation can differ between runs and must not matter.
    const std::set<Abstract::Material*> materials = FrameRendering::collectUniqueMaterials(scene);
    for (Abstract::Material* material : materials) {
        material->prepare(settings);
    }
    status(logger, u"VelmixCore::renderFrame after unique materials");
    m_stats.setSceneCounter(IStats::MATERIALS, materials.size());

    stage(logger, IStats::STAGE_LIGHTS);
    // Stored through the caller's pointer, so the engine survives an exception in the steps below
    // until the handler in renderFrame has finished the frame. m_currentEngine merely refers to
    // it.
    engine = createRenderer(session);
    m_currentEngine = engine.get();

    // A frame with an export path is exported instead of rendered.
    const bool exporting = !settings.system.sceneExportPath.isEmpty();
    // An export replaces precomputation and rendering. The engine has been created by then, and
    // the closing steps still run.
    if (exporting) {
        ObjExporter(session).exportScene(ObjExporter::target(settings.system.sceneExportPath));
    }

    // Direct lighting is precomputed before the GI. The state is not tested between the two, so a
    // stop that arrives meanwhile takes effect at the next check, before rendering.
    if (!exporting && engine->needsPrecomputation() && session.state() == RenderSession::RUNNING) {
        session.directLighting().precompute();
        status(logger, u"VelmixCore:RenderFrame: after directLight");
        session.shadingCore()->precomputeGi();
        status(logger, u"VelmixCore::renderFrame: after GI precompute");
    }

    stage(logger, IStats::STAGE_RENDERING);
    bool denoise = false;
    if (!exporting && session.state() == RenderSession::RUNNING) {
        const bool shading = settings.shading.enable;
        // Adaptivity and denoising share one object, so either of them causes it to be made, and
        // neither applies with shading off. Denoising alone gives the engine the object but leaves
        // the importance map unchanged: with filter type 1 and adaptivity disabled, sampling is
        // not steered by it.
        const bool adaptive = settings.adaptivity.enable && shading;
        denoise = settings.denoise.filterType != 0 && shading;
        if (adaptive || denoise) {
            // Ownership moves from the unique to a shared pointer, because the engine and, when
            // adaptive, its importance map both refer to the object.
            SharedPtr<Abstract::Adaptivity> adaptivity(ComponentsFactory::createAdaptivity(session).release());
            engine->adaptivity = adaptivity;
            if (adaptive) {
                engine->importanceMap.addModifier(adaptivity);
            }
        }
        if (const SharedPtr<Abstract::ImportanceModifier> regions = session.regionModifier()) {
            engine->importanceMap.addModifier(regions);
        }
        // All bits set gives the largest 64-bit value, which overwrites a level left by the
        // previous frame before the engine starts.
        m_stats.setSceneCounter(IStats::NOISE_LEVEL, ~std::uint64_t(0));

        const std::int64_t start = steadyMilliseconds();
        {
            // The limit covers the engine's run alone, not the precomputation before it or the
            // denoising after it. The inner block ends the watch as soon as the engine returns, so
            // it cannot request a stop during the later steps.
            TimeLimitWatch watch(session, settings.progressive.timeLimit);
            engine->run();
        }
        status(logger, "------Entire previous render::run took " + toString(steadyMilliseconds() - start) + "ms");
    }

    // Distributed rendering ends with every frame, also a stopped or cancelled one.
    distributedFinished = true;
    // A stopped frame counts as complete here; a cancelled one passes false.
    m_distributedRender->finishFrame(session.state() != RenderSession::CANCELLED);

    // An image from a stopped render is still denoised, one from a cancelled render is not.
    if (denoise && session.state() != RenderSession::CANCELLED && engine->adaptivity &&
        settings.denoise.filterAfterEnd) {
        denoiseAfterEnd(session, *engine, region);
    }

    stage(logger, IStats::STAGE_SAVING);
    session.shadingCore()->finishGi();

    if (!settings.system.sceneReportFile.isEmpty()) {
        SceneReport::write(m_stats, session, FilePath(settings.system.sceneReportFile));
    }

    m_currentEngine = nullptr;
    m_stats.setStage(IStats::STAGE_NONE);
    status(logger, u"VelmixCore::exiting renderFrame");
}

// Leaves the frame buffer as rendered when there are fewer than two passes or the denoiser returns
// no image. The engine must have its adaptivity object, which the caller has tested.
void Core::denoiseAfterEnd(RenderSession& session, Abstract::Renderer& engine, const Pixel (&region)[2]) {
    Abstract::Logger* logger = session.logger();
    if (m_stats.getCounter(IStats::PASSES) < 2) {
        if (logger) {
            logger->log(LogMessage(LogMessage::WARNING, -10, u"You need to render at least 2 passes to use the denoiser.",
                                   String()));
        }
        return;
    }
    stage(logger, IStats::STAGE_DENOISING);
    const float sensitivity = session.frameSettings().denoise.sensitivity;
    auto* frameBuffer = dynamic_cast<FrameBuffer*>(session.frameBuffer());
    if (frameBuffer == nullptr) {
        return;
    }
    const std::int64_t start = steadyMilliseconds();
    const Optional<Bitmap<Float4, 1>> image = engine.adaptivity->denoise(*frameBuffer, sensitivity);
    DEBUG_PRINT("Denoising: " + toString(steadyMilliseconds() - start) + "ms");
    if (image.hasValue()) {
        frameBuffer->storeDenoised(*image, PixelRect(region[0].x, region[0].y, region[1].x, region[1].y));
    }
}

// The modifier belongs to the open session, so it has to be set after beginSession and is ignored
// otherwise. A frame fetches it just before its engine runs; one set later waits for the next
// frame.
void Core::setRegionModifier(const SharedPtr<Abstract::ImportanceModifier>& modifier) {
    if (m_session) {
        m_session->setRegionModifier(modifier);
    }
}

// Stronger than stopRender: a cancelled frame is not denoised and is reported as incomplete to the
// distributed renderer.
void Core::cancelRender() {
    if (m_session) {
        m_session->cancel();
    }
}

void Core::stopRender() {
    if (m_session) {
        m_session->requestStop();
    }
}

bool Core::isCancelled() const {
    return m_session && m_session->state() == RenderSession::CANCELLED;
}

// True for a cancelled session too, since any state other than RUNNING counts. Ask isCancelled to
// tell the two apart.
bool Core::isStopRequested() const {
    return m_session && m_session->state() != RenderSession::RUNNING;
}

void Core::resetStop() {
    if (m_session) {
        m_session->resetStop();
    }
}

// Harmless without a session, so a host may call it twice. The logger is withdrawn first, but the
// session object still holds it for the summary and must therefore live until that is written.
void Core::endSession() {
    if (!m_session) {
        return;
    }
    if (Scene* scene = m_session->scene()) {
        scene->resetAutomaticIds();
    }
    m_sessionLogger.store(nullptr, std::memory_order_release);
    CoreLog::detach(m_session->logger());
    RenderSession* session = m_session;
    // Cleared before the summary, so that if it throws no later call finds a session that has been
    // freed.
    m_session = nullptr;
    // Freed even when the summary fails (a settings value of the wrong type).
    struct Free {
        RenderSession* session;
        ~Free() { delete session; }
    } free{session};
    // The last frame's values; a session that rendered no frame reads them for the list.
    const FrameSettings& frame =
        session->hasFrame() ? session->frameSettings() : FrameSettings::read(*session->settings(), session->logger());
    // The conditional above mixes a stored record with a newly read one, so frame refers to a
    // temporary copy that lives to the end of the function, whichever branch was taken.
    m_stats.logSummary(*session->logger(), Stats::SummaryFrame{frame.image.regionStart, frame.image.regionEnd,
                                                               frame.shading.primarySolver,
                                                               frame.shading.secondarySolver});
}

// Reads each scene setting and discards the value: the point is to make the host's store notice a
// setting it cannot deliver. The first exception ends the loop, so the settings after it are not
// read in this call.
void Core::checkSettings(Abstract::Settings* settings) {
    try {
        for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
            const PropertyDescriptor* descriptor = PropertyDescriptor::getNth(i);
            if (descriptor->flags & PropertyDescriptor::SCENE_SETTING) {
                settings->get(descriptor->id);
            }
        }
    } catch (const Exception&) {
        // The host's store has reported its own problem; nothing more to say.
    }
}

void Core::setupMaterialPreview(const MaterialPreviewParams& params, IScene* scene, Abstract::Settings* settings) {
    // The cast also yields null for a null scene, so one test covers both a missing scene and a
    // foreign one.
    Scene* own = dynamic_cast<Scene*>(scene);
    if (own == nullptr || settings == nullptr) {
        throw Exception(u"ICore::setupMaterialPreview needs a scene made by ICore::createScene and a settings object");
    }
    MaterialPreviewScene::setup(params, *own, *settings);
}

void Core::showErrorWindow(const LogMessage& message) {
    CoreWindows::reportError(message);
}

// The filter is kept by CoreWindows and not by this object, so setting it through one Core changes
// it for all of them.
void Core::setErrorFilter(ErrorFilter filter) {
    CoreWindows::setErrorFilter(filter);
}

ErrorFilter Core::getErrorFilter() const {
    return CoreWindows::getErrorFilter();
}

void Core::clearIgnoredMessages() {
    CoreWindows::clearIgnoredErrors();
}

} // namespace Velmix
