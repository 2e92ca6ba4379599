#include "core/core/Core.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "core/api/HostRenderInfo.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/Scene.h"
#include "core/api/Settings.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/core/RenderElementFactory.h"
#include "core/core/CoreLog.h"
#include "core/core/RenderSession.h"
#include "core/ui/DistributedRender.h"
#include "core/ui/ErrorWindow.h"
#include "core/ui/WxVfb.h"

namespace Velmix {

namespace {

std::atomic<int> g_activeScenes{0};

[[noreturn]] void notAvailable(const char* what) {
    throw Exception(String(what) + u" is not available yet in this build of the core");
}

} // namespace

Core::Core(const String& name)
    : m_scheduler("_VELMIX_" + name + u"_Core_Scheduler_WorkerThread", Scheduler::PRIORITY_NORMAL) {
    m_vfb = AutoPtr<WxVfb>(new WxVfb(*this));
    m_distributedRender = AutoPtr<DistributedRender>(new DistributedRender(*this));
}

Core::~Core() {
    // An open session goes first: it uses the scheduler and the statistics.
    if (m_session) {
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
    if (!scene) {
        return;
    }
    delete scene;
    const int active = g_activeScenes.fetch_sub(1) - 1;
    DEBUG_PRINT("Scene deleted. Active scenes: " + toString(active));
}

IFrameBuffer* Core::createFrameBuffer() {
    return new FrameBuffer(&m_stats, m_distributedRender->isLocalServerConnected());
}

void Core::destroyFrameBuffer(IFrameBuffer* frameBuffer) {
    delete frameBuffer;
}

SharedPtr<IRenderElement> Core::createRenderElement(const RenderElementData& data) {
    return RenderElementFactory::create(data);
}

void Core::beginSession(IScene* scene, Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                        Abstract::Logger* logger, const HostRenderInfo& info) {
    logger->log(LogMessage(LogMessage::INFO, u"====RENDER STARTED===="));
    logger->log(LogMessage(LogMessage::INFO, String("Core build timestamp: ") + __DATE__ + " " + __TIME__));
    m_stats.setRenderInfo(info);
    // A session still open would be replaced without being ended; hosts end every session first,
    // so end it here rather than lose it.
    if (m_session) {
        CoreLog::detach(m_session->logger());
        delete m_session;
        m_session = nullptr;
    }
    m_session = new RenderSession(dynamic_cast<Scene*>(scene), settings, frameBuffer, logger, info, &m_stats,
                                  &m_scheduler);
    // Messages of the core log (errors of the ray-tracing device) reach the session's logger.
    CoreLog::attach(logger);
}

void Core::renderFrame() {
    notAvailable("ICore::renderFrame");
}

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

bool Core::isStopRequested() const {
    return m_session && m_session->state() != RenderSession::RUNNING;
}

void Core::resetStop() {
    if (m_session) {
        m_session->resetStop();
    }
}

void Core::endSession() {
    if (!m_session) {
        return;
    }
    if (Scene* scene = m_session->scene()) {
        scene->resetAutomaticIds();
    }
    CoreLog::detach(m_session->logger());
    RenderSession* session = m_session;
    m_session = nullptr;
    // Freed even when the summary fails (a settings value of the wrong type).
    struct Free {
        RenderSession* session;
        ~Free() { delete session; }
    } free{session};
    m_stats.logSummary(*session);
}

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
    notAvailable("ICore::setupMaterialPreview");
}

void Core::showErrorWindow(const LogMessage& message) {
    ErrorWindow::report(message);
}

void Core::setErrorFilter(ErrorFilter filter) {
    ErrorWindow::setFilter(filter);
}

ErrorFilter Core::getErrorFilter() const {
    return ErrorWindow::getFilter();
}

void Core::clearIgnoredMessages() {
    ErrorWindow::clearIgnored();
}

} // namespace Velmix
