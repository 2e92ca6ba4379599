/*
 * Connects the Velmix renderer to the 3ds Max renderer interface. The host opens a job, renders
 * its frames and closes it. Open checks the setup and fills m_params, Render refreshes view and
 * shutter for each frame before handing over to runFrame, and Close ends the job. All three first
 * look for an active render, because a job that meets one is answered by a short path instead of
 * being set up. PendingRenderRequests counts open jobs, and m_openCounted records whether this
 * renderer's job is in that count. Settings live in m_settings, whose parameter block is the
 * renderer's single reference and is what Save, Load and Clone carry.
 */
#include "hostplugin/maxApi/VelmixMax.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/thread/ThreadUtils.h"
#include "core/api/ConfFile.h"
#include "core/api/ConfParser.h"
#include "core/api/ICore.h"
#include "core/api/IDistributedRender.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SceneExport.h"
#include "core/api/SettingEnums.h"
#include "core/api/SettingIds.h"
#include "core/api/TextureFiles.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/app/TabDialogs.h"
#include "host/materials/Bitmap.h"
#include "host/materials/BitmapPager.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Notifications.h"
#include "host/ui/Dialogs.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/InteractiveSession.h"
#include "hostplugin/core/RenderFrame.h"
#include "hostplugin/core/RenderOutputs.h"
#include "hostplugin/maxApi/VelmixPb.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/ui/RenderSettingsDialog.h"
#include "hostplugin/ui/SceneFilters.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/PendingRenderRequests.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace Velmix {

namespace {

// Written by Save and searched for by Load. Changing the value would make Load skip the renderer
// data in scenes that are already saved.
constexpr std::uint16_t RENDERER_CHUNK = 5000;

String onOff(bool on) { return on ? "on" : "off"; }

/// The process's start-up line, written once by the first renderer.
void writeStartUpLine() {
    static std::atomic<bool> written{false};
    Host::Interface* host = Host::GetCOREInterface();
    // The host test comes first, so a call made before the host interface exists does not use up
    // the flag and a later renderer can still write the line. The atomic exchange lets exactly one
    // caller through, even when two renderers are created at the same time.
    if (!host || written.exchange(true)) {
        return;
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    const bool gamma = Host::gammaMgr.IsEnabled();
    const String display = gamma ? toString(Host::gammaMgr.GetDisplayGamma()) : String("1");
    String line = "VELMIX: Velmix is up and running. Velmix version: " + ICore::getLibVersion() +
                  ", netrender mode: " + onOff(host->IsNetRenderMode()) +
                  ", slave mode: " + onOff(environment && environment->isDrSlave()) +
                  ", quiet mode: " + onOff(host->GetQuietMode(1));
#if defined(VELMIX_LEGACY_CPU)
    line += ", LEGACY_CPU ";
#endif
    line += ", Max gamma (display/input/output): " + display + "/" + display + "/" + display;
    // The text goes in as an argument to a fixed "%s" format, so a percent sign within it is not
    // read as a format directive.
    host->Log()->LogEntry(Host::SYSLOG_INFO, 0, u"Velmix Renderer Log", u"%s", Host::toHost(line).c_str());
}

} // namespace

// Settings are filled in layers: parameter block first, then defaults for whatever the block does
// not hold, then the configuration file on top. Clone runs this constructor too, so a copy starts
// out with a complete set before its block is replaced.
VelmixMax::VelmixMax() {
    writeStartUpLine();
    DEBUG_PRINT("Creating new VelmixMax: " + toString(reinterpret_cast<std::uintptr_t>(this)));
    // Creates the parameter block and attaches it through SetReference. It has to come before
    // getBlock below, which would otherwise find no block.
    velmixClassDesc().MakeAutoParamBlocks(this);
    const FilePath folder(m_settings.get(Setting::SYSTEM_WORKING_DIRECTORY).getString());
    m_settings.set(RendererSetting::VFB_AUTOSAVE_FILENAME, PropertyValue((folder / "autosave.exr").nativeStr()));
    Host::IParamBlock2* block = m_settings.getBlock();
    for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
        const PropertyDescriptor* descriptor = PropertyDescriptor::getNth(i);
        // A negative index means the block has no parameter with this id, so the setting gets its
        // descriptor's default here. Settings the block does hold keep the block's value. Without
        // a block, every descriptor's default is written.
        if (!block || block->IDtoIndex(Host::ParamID(descriptor->id)) < 0) {
            m_settings.set(descriptor->id, descriptor->defaultValue);
        }
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    const FilePath workingDirectory = environment ? environment->workingDirectory() : folder;
    // The file is read after the defaults because the loop above would overwrite its values. A
    // parse error is shown to the user and construction goes on with what has been set so far.
    try {
        ConfFile::parseFile(workingDirectory / ConfFile::defaultFileName(), &m_settings, true, nullptr);
    } catch (const Exception& e) {
        showConfErrorMessage(e.getMessage());
    }
    m_settings.setOwner(this);
}

VelmixMax::~VelmixMax() {
    // No deferred change may reach this renderer any more.
    VelmixAccessor::instance().forget(this);
    // The kept dialog was constructed with a pointer to this renderer and may outlive it, so it
    // has to drop that pointer now.
    if (m_paramDialog) {
        m_paramDialog->forgetRenderer();
    }
}

Host::Class_ID VelmixMax::ClassID() { return Contract::RENDERER_CLASS_ID; }

void VelmixMax::GetClassName(Host::MSTR& name) { name = velmixClassDesc().ClassName(); }

Host::RefTargetHandle VelmixMax::GetReference(int i) { return i == 0 ? m_settings.getBlock() : nullptr; }

void VelmixMax::SetReference(int i, Host::RefTargetHandle target) {
    if (i == 0) {
        // The class is checked because static_cast does not check it. A null target or one of
        // another kind clears the block, which is also how the host detaches the reference.
        m_settings.setBlock(target && target->SuperClassID() == Host::PARAMETER_BLOCK2_CLASS_ID
                                ? static_cast<Host::IParamBlock2*>(target)
                                : nullptr);
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a render does not distort
// the result. An int holds about 24 days of milliseconds.
int millisecondsSince(Clock::time_point start) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

/// The texture-file modification check is off during a production job's calls and back to what
/// it was at every return; the logger's progress callback is cleared at every return.
class JobCallScope {
public:
    // The previous state is read in the initializer list, before the body switches the check off,
    // so the destructor has the right value to put back. An interactive job leaves the check as it
    // is, and the destructor then writes back the value found at the start.
    explicit JobCallScope(bool interactive)
        : m_wasEnabled(TextureFiles::isModificationCheckEnabled()), m_start(Clock::now()) {
        if (!interactive) {
            TextureFiles::setModificationCheckEnabled(false);
        }
    }
    ~JobCallScope() {
        TextureFiles::setModificationCheckEnabled(m_wasEnabled);
        setLoggerProgress(nullptr);
    }
    JobCallScope(const JobCallScope&) = delete;
    JobCallScope& operator=(const JobCallScope&) = delete;

    // A null pointer clears the callback. Clearing matters because the host passes the callback
    // for one call, and the logger must not report to it afterwards. Without an environment or
    // logger nothing happens.
    static void setLoggerProgress(Host::RendProgressCallback* progress) {
        if (MaxEnvironment* environment = MaxEnvironment::get(); environment && environment->logger()) {
            environment->logger()->setProgressCallback(progress);
        }
    }
    int elapsed() const { return millisecondsSince(m_start); }

private:
    bool m_wasEnabled;
    Clock::time_point m_start;
};

/// Sets one property of the production renderer back to its default (the buttons of the
/// thread, engine, sample-intensity and tint warnings).
void resetSettingToDefault(int id) {
    Host::Interface* host = Host::GetCOREInterface();
    // The renderer is looked up when the button is pressed, not when the warning is logged, since
    // the one that logged it may be gone by then. The cast gives null if the production renderer
    // is now a different plugin, and the press then has no effect.
    auto* renderer = host ? dynamic_cast<VelmixMax*>(host->GetProductionRenderer(true)) : nullptr;
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(id);
    if (renderer && descriptor) {
        renderer->settings().set(id, descriptor->defaultValue);
    }
}

LogAttachment resetButton(const String& caption, int id) {
    LogAttachment attachment;
    attachment.label = caption;
    attachment.action = makeFunction<void()>([id] { resetSettingToDefault(id); });
    return attachment;
}

/// In distributed-rendering slave mode: whether the node server is still connected (also when it
/// passed on the master's end of the job: see slaveJobEnded).
bool slaveConnected(MaxEnvironment* environment) {
    // Outside slave mode there is no server to lose, so callers go ahead.
    if (!environment || !environment->isDrSlave()) {
        return true;
    }
    IDistributedRender* distributed = environment->mainCore() ? environment->mainCore()->getDistributedRender() : nullptr;
    const int answer = distributed ? distributed->pollLocalServer() : IDistributedRender::DR_NOT_CONNECTED;
    // An ended job counts as connected so that Render gets past this test and reaches
    // slaveJobEnded, where it returns 1. Treating it as a lost connection would make Render return
    // 0, a failure, for a frame the master already has.
    return answer == IDistributedRender::DR_CONNECTED || answer == IDistributedRender::DR_END_RECEIVED;
}

/// In distributed-rendering slave mode: whether the master ended the job (it has the frame).
bool slaveJobEnded(MaxEnvironment* environment) {
    IDistributedRender* distributed =
        environment && environment->isDrSlave() && environment->mainCore() ? environment->mainCore()->getDistributedRender()
                                                                           : nullptr;
    return distributed && distributed->pollLocalServer() == IDistributedRender::DR_END_RECEIVED;
}

} // namespace

// Turns the thread setting into a real count: zero means all processors, and a negative value
// leaves that many free. With 16 processors, 32 gives 16, 0 gives 16, -2 gives 14, and -20 gives
// 1, because max() stops 16 - 20 = -4 from getting through.
int effectiveThreadCount(int setting, int processors) {
    int threads = setting > processors ? processors : setting;
    if (threads == 0) {
        threads = processors;
    } else if (threads < 0) {
        threads = std::max(1, processors + threads);
    }
    return threads;
}

LogAttachment disablePagingButton() {
    LogAttachment attachment;
    attachment.label = "Disable paging";
    // The pager is fetched when the button is pressed, so the action holds no pointer from the
    // time the warning was logged.
    attachment.action = makeFunction<void()>([] {
        auto* pager = static_cast<Host::IBitmapPager*>(Host::GetCOREInterface(Host::IBitmapPager::ID));
        if (pager) {
            pager->SetPaging(0);
        }
        Host::Interface* host = Host::GetCOREInterface();
        Host::MessageBox(host ? host->GetMAXHWnd() : nullptr,
                         u"Bitmap paging disabled. You now have to save the scene and restart 3ds Max.",
                         u"Velmix Renderer", Host::MB_OK);
    });
    return attachment;
}

// Returns true only if something was reported. A null root or a scene with no missing files gives
// false and logs nothing. All files go into one message, one per line below the heading.
bool reportMissingXRefFiles(Host::INode* root) {
    Host::Tab<Host::MSTR> missing;
    if (!root || !root->GetMissingXRefFiles(missing)) {
        return false;
    }
    String text = "There are missing XRef files:";
    for (int i = 0; i < missing.Count(); ++i) {
        text += "\n" + Host::fromHost(missing[i]);
    }
    logError(37, text, LogAttachment(), 0);
    return true;
}

// Reports doubtful settings without changing them or stopping the job; only a pressed button in a
// message changes something. Open skips it for material editor previews.
void checkRenderSetup(MaxSettings& settings, const Host::RendParams& params) {
    Host::Interface* host = Host::GetCOREInterface();
    auto* pager = static_cast<Host::IBitmapPager*>(Host::GetCOREInterface(Host::IBitmapPager::ID));
    if (pager && pager->GetPaging()) {
        logError(14,
                 "You have 3ds Max bitmap paging enabled. This is known to drastically reduce performance of textures "
                 "while rendering.",
                 disablePagingButton(), 1);
    }
    const float gamma = Host::gammaMgr.IsEnabled() ? Host::gammaMgr.GetDisplayGamma() : 1.f;
    // Disabled gamma counts as 1, which differs from 2.2 by 1.2 and is reported. The tolerance
    // absorbs float rounding in the value the host returns.
    if (std::abs(gamma - 2.2f) >= 1e-4f) {
        logError(15, "3ds max is configured to use incorrect gamma (" + toString(gamma) + "). Value of 2.2 is required for correct output.",
                 LogAttachment(), 1);
    }
    // A network render job counts as distributed even when the renderer's own distributed setting
    // is off.
    const bool distributed = settings.get(RendererSetting::DR_ENABLE).getBool() || (host && host->IsNetRenderMode());
    const int selectedMode = settings.get(RendererSetting::RENDER_SELECTED_MODE).getInt();
    if (distributed && params.rendType == Host::RENDTYPE_SELECT) {
        logError(16, "Using 'Area to render: Selected' is not compatible with distributed/command-line rendering.", LogAttachment(), 0);
    }
    if (distributed && selectedMode == 1) {
        logError(16, "Using 'Render selected: Viewport selection' is not compatible with distributed/command-line rendering.",
                 LogAttachment(), 0);
    }
    if (distributed && selectedMode != 0 && !settings.get(RendererSetting::VFB_CLEAR_BETWEEN_RENDERS).getBool()) {
        logError(16,
                 "Using network rendering with 'Render selected' and 'Clear VFB inbetween renders' off is not supported. The "
                 "image may come out darker.",
                 LogAttachment(), 0);
    }
    if (params.rendType == Host::RENDTYPE_SELECT && host && host->GetSelNodeCount() == 0) {
        logWarning(18, "Using 'Area to render: Selected' with no selected objects in the viewport.\nAn empty scene will be rendered.",
                   LogAttachment(), 0);
    }
    const int processors = Utils::getLogicalProcessorCount();
    const int threads = effectiveThreadCount(settings.get(Setting::SYSTEM_NUM_THREADS).getInt(), processors);
    // Up to two idle processors are accepted. On 16 processors, 14 threads pass and 13 bring the
    // warning, so a setting of -2 stays quiet.
    if (threads < processors - 2) {
        logWarning(20,
                   "The system has " + toString(processors) + " cores, but Velmix is configured to use only " + toString(threads) +
                       " - rendering will not run at optimal speed.",
                   resetButton("Use all threads", Setting::SYSTEM_NUM_THREADS), 1);
    }
    if (settings.get(Setting::SHADING_RENDER_ENGINE).getInt() == int(RenderEngineType::VCM)) {
        logWarning(21,
                   "Render engine: Bidir/VCM is not yet production ready - it does not support interactive rendering as well as "
                   "many other features and can produce incorrect results.",
                   resetButton("Switch to defaults", Setting::SHADING_RENDER_ENGINE), 1);
    }
    const float intensity = settings.get(Setting::SHADING_MAX_SAMPLE_INTENSITY).getFloat();
    // NaN needs its own test because it compares false with both 0 and 100 and would slip through.
    if ((intensity == 0.f || std::isnan(intensity) || intensity > 100.f) && !Utils::isDevelopmentEnviro()) {
        logWarning(25,
                   "Disabling 'max sample intensity' or setting it to high values can cause fireflies to appear in the image "
                   "that will never go away.",
                   resetButton("Reset to defaults", Setting::SHADING_MAX_SAMPLE_INTENSITY), 1);
    }
    const Float4 tint = settings.get(Setting::COLOR_MAP_TINT).getVector();
    if (tint[0] == 0.f && tint[1] == 0.f && tint[2] == 0.f) {
        logWarning(27,
                   "'Color tint' in Tone Mapping controls is set to black, this will cause the image to always come out "
                   "completely black",
                   resetButton("Reset to defaults", Setting::COLOR_MAP_TINT), 1);
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    if (environment && environment->isDrSlave() && host) {
        reportMissingXRefFiles(host->GetRootNode());
    }
}

void noticeGeometryPlugins() {
    // The flag is static, so the notices go out once per process and not once per job. Should a
    // notice throw, call_once leaves the flag unset and the next Open tries the whole list again.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const HostClassIds::RenderStartNoticeSource& source : HostClassIds::RENDER_START_NOTICES) {
            // An interface published under that id without the notice operation is not called.
            auto* notice = dynamic_cast<Host::IRenderStartNotice*>(
                Host::GetInterface(Host::GEOMOBJECT_CLASS_ID, source.classId, source.interfaceId));
            if (notice) {
                notice->FirstRenderOpening();
            }
        }
    });
}

void applyStringOptions(MaxSettings& settings) {
    const String options = settings.get(RendererSetting::STRING_OPTIONS).getString();
    // Lines are parsed one at a time, so a bad one is reported and those after it still apply.
    // Open calls this before setupFromOpen, which then works with the overridden settings.
    for (const String& line : options.split("\n")) {
        if (!ConfParser().parseLine(line, &settings)) {
            logError(2, "Invalid string option: " + line, LogAttachment(), 0);
        }
    }
}

// Returns 1 if the job may go on and 0 if it is refused. Each path that calls renderOpened also
// sets m_openCounted, and Close relies on that pairing to count the job off exactly once.
int VelmixMax::Open(Host::INode* scene, Host::INode* viewNode, Host::ViewParams* view, Host::RendParams& params,
                    Host::HWND, void* defaultLights, int defaultLightCount, Host::RendProgressCallback* progress) {
    const bool interactive = m_settings.get(RendererSetting::IS_INTERACTIVE).getBool();
    JobCallScope scope(interactive);
    MaxEnvironment* environment = MaxEnvironment::get();
    PendingRenderRequests& requests = PendingRenderRequests::instance();
    if (environment && environment->activeRender()) {
        if (params.inMtlEdit) {
            if (!m_settings.get(RendererSetting::INTERACTIVE_ENABLE_MTL_EDITOR).getBool()) {
                // This mark sends Render to its grey fill and Close to its short path while the
                // other render is active. The refused preview is still counted, so Close has to
                // count it off.
                m_params.inMtlEdit = 1;
                requests.renderOpened();
                m_openCounted = true;
                return 0;
            }
        } else if (interactive) {
            // An interactive start during an active render becomes a request for a production
            // render, and the running one is cancelled. This path does not count the job.
            requests.requestProductionRender();
            environment->cancelRender();
            return 0;
        } else {
            // Accepted without any setup: while the other render stays active, Render returns 1 at
            // once for this job, provided m_params.inMtlEdit is clear, and Close only counts it
            // off.
            requests.renderOpened();
            m_openCounted = true;
            m_params.rendParams = params;
            return 1;
        }
    }
    DEBUG_PRINT("VelmixMax::Open");
    const bool materialEditor = params.inMtlEdit != 0;
    if (!materialEditor) {
        JobCallScope::setLoggerProgress(progress);
    }
    m_settings.clearSceneOverrides();
    // Leaves before renderOpened, so a slave that lost its server adds nothing to the count.
    if (!slaveConnected(environment)) {
        return 0;
    }
    if (!materialEditor) {
        checkRenderSetup(m_settings, params);
    }
    noticeGeometryPlugins();
    applyStringOptions(m_settings);
    if (!materialEditor) {
        // Sent before setupFromOpen, so changes a handler makes to params still reach the job.
        Host::BroadcastNotification(Host::NOTIFY_PRE_RENDER, &params);
    }
    m_params.setupFromOpen(this, scene, viewNode, params, defaultLightCount, static_cast<Host::DefaultLight*>(defaultLights),
                           m_settings);
    const Host::FrameRendParams frame;
    // No frame is known yet, so time 0 and default frame parameters stand in. Render repeats the
    // call with the real ones.
    setupViewAndShutter(m_params, 0, frame, view ? *view : m_params.viewParams, m_settings);
    DEBUG_PRINT("Renderer::Open took: " + toString(scope.elapsed()) + "ms.");
    requests.renderOpened();
    m_openCounted = true;
    return 1;
}

// Returns 1 when the frame is done or not needed and 0 when it failed, was cancelled or was
// refused.
int VelmixMax::Render(Host::TimeValue t, Host::Bitmap* bitmap, Host::FrameRendParams& frameParams, Host::HWND,
                      Host::RendProgressCallback* progress, Host::ViewParams* view) {
    const bool interactive = m_settings.get(RendererSetting::IS_INTERACTIVE).getBool();
    JobCallScope scope(interactive);
    MaxEnvironment* environment = MaxEnvironment::get();
    if (environment && environment->activeRender()) {
        if (!m_params.inMtlEdit) {
            return 1;
        }
        // A preview that is not allowed beside the active render gets a flat grey image. If the
        // setting allows it, control falls through and the preview renders normally.
        if (!m_settings.get(RendererSetting::INTERACTIVE_ENABLE_MTL_EDITOR).getBool()) {
            if (bitmap) {
                bitmap->Fill(Host::BMM_Color_fl{0.5f, 0.5f, 0.5f, 1.f});
            }
            return 0;
        }
    }
    // Asks the host whether the user has already cancelled, before any costly work starts.
    if (progress && progress->Progress(0, 1) != Host::RENDPROG_CONTINUE) {
        return 0;
    }
    if (m_params.bakeNode && bitmap && m_settings.get(RendererSetting::VFB_TYPE).getInt() != 1) {
        bitmap->UnDisplay();
    }
    DEBUG_PRINT("VelmixMax::Render");
    const bool materialEditor = m_params.rendParams.inMtlEdit != 0;
    if (!materialEditor) {
        JobCallScope::setLoggerProgress(progress);
    }
    if (!slaveConnected(environment)) {
        return 0;
    }
    if (slaveJobEnded(environment)) {
        // The master finished the frame before this slave started: nothing of it is wanted.
        return 1;
    }
    // Network-render mode lowers the process's priority (the host's own Windows call; nothing
    // here: the command-line host already runs as an ordinary process).
    m_params.devWidth = bitmap ? bitmap->Width() : 0;
    m_params.devHeight = bitmap ? bitmap->Height() : 0;
    int result = 0;
    try {
        setupViewAndShutter(m_params, t, frameParams, view ? *view : m_params.viewParams, m_settings);
        if (!materialEditor) {
            // The cast matters because the notification carries an untyped pointer: handlers read
            // it as a RenderGlobalContext, so it must point to that base part of m_params.
            Host::BroadcastNotification(Host::NOTIFY_PRE_RENDERFRAME, static_cast<Host::RenderGlobalContext*>(&m_params));
        }
        result = runFrame(m_params, m_settings, bitmap, this) ? 1 : 0;
        // A frame that exported its scene has no image for the host to write.
        const Optional<FilePath> exported =
            sceneExportFile(m_settings.get(Setting::SYSTEM_SCENE_EXPORT_PATH).getString());
        if (result && exported && !materialEditor) {
            frameParams.exportedScene = Host::toHost(exported->genericStr());
        }
        // Handlers hear of the end of a frame only if it succeeded. A failed or throwing frame has
        // sent the pre-frame notification alone.
        if (result && !materialEditor) {
            Host::BroadcastNotification(Host::NOTIFY_POST_RENDERFRAME, static_cast<Host::RenderGlobalContext*>(&m_params));
        }
    } catch (const Exception& e) {
        // Exceptions stop here and do not pass into the host. The result is reset because the
        // throw may come after runFrame succeeded, for instance from a notification handler, when
        // it already holds 1.
        result = 0;
        logError(3, "Internal error. Please report it at " + problemReportPage() + ":\n" + e.getMessage(), websiteButton(), 0);
    } catch (const std::exception& e) {
        result = 0;
        logError(3, "Internal error. Please report it at " + problemReportPage() + ":\n" + String::fromUtf8(e.what()),
                 websiteButton(), 0);
    } catch (...) {
        result = 0;
        logError(3, "Unknown Internal error. Please report it at " + problemReportPage() + ".", websiteButton(), 0);
    }
    JobCallScope::setLoggerProgress(nullptr);
    DEBUG_PRINT("Renderer::Render took: " + toString(scope.elapsed()) + "ms.");
    return result;
}

void VelmixMax::Close(Host::HWND, Host::RendProgressCallback*) {
    const bool interactive = m_settings.get(RendererSetting::IS_INTERACTIVE).getBool();
    JobCallScope scope(interactive);
    MaxEnvironment* environment = MaxEnvironment::get();
    PendingRenderRequests& requests = PendingRenderRequests::instance();
    if (environment && environment->activeRender()) {
        // Matches the short paths in Open: such a job sent no pre-render notification, so it gets
        // no post-render one and is only counted off. A preview allowed beside the active render
        // was opened in full and goes on to the full close below.
        if (!m_params.inMtlEdit || !m_settings.get(RendererSetting::INTERACTIVE_ENABLE_MTL_EDITOR).getBool()) {
            if (m_openCounted) {
                m_openCounted = false;
                requests.renderClosed();
            }
            return;
        }
    }
    DEBUG_PRINT("VelmixMax::Close");
    if (!m_params.rendParams.inMtlEdit) {
        Host::BroadcastNotification(Host::NOTIFY_POST_RENDER);
    }
    // Material editor previews leave the local values untouched. For other jobs they go back to
    // defaults here, as they also do after Load.
    if (!m_params.inMtlEdit) {
        m_settings.resetLocalValuesToDefaults();
    }
    DEBUG_PRINT("Renderer::Close took: " + toString(scope.elapsed()) + "ms.");
    // Only a job that Open counted is counted off (a refused Open is closed too).
    if (m_openCounted) {
        // Cleared along with the count, so a second Close without a new Open does not count off
        // again.
        m_openCounted = false;
        requests.renderClosed();
    }
}

void VelmixMax::StopRendering() {
    if (MaxEnvironment* environment = MaxEnvironment::get(); environment && environment->activeRender()) {
        // An interactive session ends once its current run has stopped.
        if (m_settings.get(RendererSetting::IS_INTERACTIVE).getBool()) {
            PendingRenderRequests::instance().stopRequested = true;
        }
        // Comes after stopRequested is set, so the request is already in place when the run ends.
        // With no active render, neither happens.
        environment->stopRender();
    }
}

// Accepts 1 to 6 and answers false for 2 and 4, true for 1, 3, 5 and 6. Other numbers run into
// VELMIX_STOP.
bool VelmixMax::HasRequirement(int requirement) {
    if (requirement < 1 || requirement > 6) {
        VELMIX_STOP();
    }
    return requirement != 2 && requirement != 4;
}

bool VelmixMax::CompatibleWithRenderElement(Host::IRenderElement& element) const {
    return isProductRenderElement(&element);
}

Host::MSTR VelmixMax::GetVendorInformation() const { return Host::toHost("Velmix Renderer " + ICore::getLibVersion()); }

// Ids not handled here go to the base class, which keeps the host's standard interfaces reachable.
Host::BaseInterface* VelmixMax::GetInterface(Host::Interface_ID id) {
    if (id == Host::ITabDialogObject::ID) {
        return &velmixTabDialogObject();
    }
    if (id == Host::IInteractiveRenderStatus::ID) {
        return &interactiveStatus();
    }
    return Host::Renderer::GetInterface(id);
}

Host::IOResult VelmixMax::Save(Host::ISave* isave) {
    isave->BeginChunk(RENDERER_CHUNK);
    // The base class data is wrapped in a chunk of its own, which is how Load finds it among
    // others.
    const Host::IOResult result = Host::ReferenceMaker::Save(isave);
    isave->EndChunk();
    return result;
}

Host::IOResult VelmixMax::Load(Host::ILoad* iload) {
    DEBUG_PRINT("VelmixMax::Load");
    iload->RegisterPostLoadCallback(new VelmixMaxPostLoad(this));
    Host::IOResult result;
    // Chunks with other ids are closed unread. The break keeps the result of the base Load, which
    // the next OpenChunk would overwrite.
    while ((result = iload->OpenChunk()) == Host::IO_OK) {
        if (iload->CurChunkID() == RENDERER_CHUNK) {
            result = Host::ReferenceMaker::Load(iload);
            iload->CloseChunk();
            break;
        }
        iload->CloseChunk();
    }
    m_settings.resetLocalValuesToDefaults();
    // IO_END only means the chunks ran out without a match, which is no error: the renderer keeps
    // the values it was constructed with. Real read errors are passed on.
    return result == Host::IO_END ? Host::IO_OK : result;
}

Host::ReferenceTarget* VelmixMax::Clone(Host::RemapDir& remap) {
    auto* clone = new VelmixMax();
    BaseClone(this, clone, remap);
    for (int i = 0; i < NumRefs(); ++i) {
        // Replaces the block the clone's constructor made with a copy of this renderer's block.
        // Going through the remap directory keeps references consistent when several objects are
        // cloned together.
        clone->ReplaceReference(i, remap.CloneRef(GetReference(i)), true);
    }
    return clone;
}

const Host::RendParamDlg* VelmixMax::keptParamDialog() const { return m_paramDialog; }

Host::RendParamDlg* VelmixMax::CreateParamDialog(Host::IRendParams* params, Host::BOOL prog) {
    // The settings dialog is created once and handed out again on later calls. A progress dialog
    // is new each time and is not kept, so it does not displace the settings dialog.
    if (!prog && m_paramDialog) {
        return m_paramDialog;
    }
    auto* dialog = new VelmixRendParamDlg(params, prog != 0, this);
    if (!prog) {
        m_paramDialog = dialog;
    }
    return dialog;
}

} // namespace Velmix
