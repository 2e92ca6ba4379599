/*
 * Publishes the renderer's operations to the host's scripting and carries them out. The descriptor
 * gives the host the ids, names and parameters; Invoke takes an id, reads the arguments by
 * position, calls the matching method and packs its result. Operations that render change the
 * renderer's settings, run one frame through the host and then reset those settings, so the order
 * of the steps matters. The active render and the frame buffer are reached through MaxEnvironment,
 * which may be absent. The interactive session and the standalone start at the end serve these
 * methods and the rest of the plug-in.
 */
#include "hostplugin/maxApi/VelmixFp.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/geometry/ColorSpaces.h"
#include "base/io/FileSystem.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TextInputStream.h"
#include "base/system/ChildProcess.h"
#include "base/system/Registry.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/IWxVfb.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/materials/Bitmap.h"
#include "host/materials/BitmapScriptValue.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/ui/Viewports.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/InteractiveSession.h"
#include "hostplugin/maxApi/StringTable.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/settings/DrSlaveList.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/PendingRenderRequests.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmix {

namespace {

using namespace Host;
namespace S = Setting;
namespace R = RendererSetting;

// Asks the host anew on each call, because the user can assign another renderer in between. The
// cast gives null when the current renderer is of another class, so callers test one pointer for
// both a missing host and a foreign renderer.
VelmixMax* currentVelmix() {
    Interface* host = GetCOREInterface11();
    return host ? dynamic_cast<VelmixMax*>(host->GetCurrentRenderer(true)) : nullptr;
}

bool renderRunning() {
    MaxEnvironment* environment = MaxEnvironment::get();
    return environment && environment->activeRender();
}

/// The current renderer when it is a VelmixMax and no render runs; else null with the reason
/// (FpResult::NOT_VELMIX or RENDER_RUNNING) in refusal.
VelmixMax* idleVelmix(int& refusal) {
    VelmixMax* renderer = currentVelmix();
    if (!renderer) {
        refusal = FpResult::NOT_VELMIX;
        return nullptr;
    }
    if (renderRunning()) {
        refusal = FpResult::RENDER_RUNNING;
        return nullptr;
    }
    return renderer;
}

/// One frame through the host's render call at the current time; whether it completed.
bool hostRender() {
    // The call blocks until the frame is finished, which lets callers change settings before it
    // and reset them right after it. A missing host counts as a failed render.
    Interface* host = GetCOREInterface11();
    return host && host->RenderOneFrame(host->GetTime(), nullptr, nullptr) != 0;
}

/// The frame-buffer element of a channel (0 beauty, 1 alpha, n >= 2 render element n - 2);
/// empty when out of range.
Optional<int> channelElement(IFrameBuffer* frameBuffer, int channel) {
    if (!frameBuffer || channel < 0) {
        return {};
    }
    // Beauty and alpha have negative element numbers, so render elements can count from 0. With 3
    // elements, channel 4 gives element 2 and passes, while channel 5 gives element 3 and is
    // refused.
    const int element = channel == 0 ? -1 : channel == 1 ? -2 : channel - 2;
    if (element >= frameBuffer->getElementCount()) {
        return {};
    }
    return element;
}

// The bitmap holds four 32-bit floats per pixel: 1920 x 1080 takes 33,177,600 bytes. The result
// may be null and belongs to the caller, who releases it with DeleteThis rather than delete.
Host::Bitmap* newFloatBitmap(Pixel size) {
    BitmapInfo info;
    info.SetWidth(size.x);
    info.SetHeight(size.y);
    info.SetType(BMM_FLOAT_RGBA_32);
    info.SetAspect(1.f);
    info.SetFlags(MAP_HAS_ALPHA);
    return TheManager->Create(&info);
}

String parameterText(const FPValue& value) { return fromHost(value.s); }

/// The standalone renderers started by this process: kept so that they are not ended with their
/// handles; finished ones are dropped at the next start.
std::vector<AutoPtr<ChildProcess>>& startedStandalones() {
    // Allocated with new and not deleted: no destructor runs for the list when the process exits,
    // so the handles of renderers still working are not destroyed then.
    static auto* list = new std::vector<AutoPtr<ChildProcess>>();
    return *list;
}

// The order of the parameters here is the order in which Invoke reads them: exportScene lists
// filename, then renderImmediately, and Invoke takes them as at(0) and at(1). A parameter added,
// moved or retyped here needs the same change there.
FPInterfaceDesc buildDescriptor() {
    FPInterfaceDesc desc(VELMIX_FP_ID, u"VelmixFp", stringResource(IDS_FP_INTERFACE));
    auto add = [&desc](FunctionID id, const MCHAR* name, int description, int result, std::vector<FPParamDef> params) {
        desc.AppendFunction(FPFunctionDef{id, name, result, std::move(params), stringResource(description)});
    };
    auto param = [](const MCHAR* name, int description, int type) {
        return FPParamDef{name, type, stringResource(description)};
    };
    const FPParamDef exrFilename = param(u"exrFilename", IDS_FP_EXR_FILENAME, TYPE_STRING);
    add(VelmixFp::SHOW_VFB, u"showVfb", IDS_FP_SHOW_VFB, TYPE_INT, {param(u"show", IDS_FP_SHOW, TYPE_BOOL)});
    add(VelmixFp::RESUME_RENDER, u"resumeRender", IDS_FP_RESUME_RENDER, TYPE_INT, {});
    add(VelmixFp::LOAD_AND_RESUME, u"loadAndResume", IDS_FP_LOAD_AND_RESUME, TYPE_INT, {exrFilename});
    add(VelmixFp::DUMP_VFB, u"dumpVfb", IDS_FP_DUMP_VFB, TYPE_INT, {exrFilename});
    add(VelmixFp::PARSE_VIEWEXP_INTERNAL, u"parseViewexp_INTERNAL", IDS_FP_PARSE_VIEWEXP, TYPE_INT,
        {param(u"viewExp", IDS_FP_VIEW_EXP, TYPE_REFTARG), param(u"outCamera", IDS_FP_OUT_CAMERA, TYPE_REFTARG)});
    add(VelmixFp::SET_DISPLAYED_CHANNEL, u"setDisplayedChannel", IDS_FP_SET_DISPLAYED_CHANNEL, TYPE_INT,
        {param(u"channel", IDS_FP_CHANNEL_TO_DISPLAY, TYPE_INT)});
    add(VelmixFp::GET_VFB_CONTENT, u"getVfbContent", IDS_FP_GET_VFB_CONTENT, TYPE_VALUE,
        {param(u"channel", IDS_FP_VFB_CHANNEL, TYPE_INT), param(u"toneMapping", IDS_FP_USE_TONE_MAPPING, TYPE_BOOL),
         param(u"renderStamp", IDS_FP_USE_RENDER_STAMP, TYPE_BOOL)});
    add(VelmixFp::RESET_SETTINGS, u"resetSettings", IDS_FP_RESET_SETTINGS, TYPE_INT, {});
    add(VelmixFp::RENDER_ELEMENTS, u"renderElements", IDS_FP_RENDER_ELEMENTS, TYPE_INT,
        {param(u"useAntialiasing", IDS_FP_USE_ANTIALIASING, TYPE_BOOL)});
    add(VelmixFp::EXPORT_SCENE, u"exportScene", IDS_FP_EXPORT_SCENE, TYPE_INT,
        {param(u"filename", IDS_FP_EXPORT_FILENAME, TYPE_STRING),
         param(u"renderImmediately", IDS_FP_RENDER_IMMEDIATELY, TYPE_BOOL)});
    add(VelmixFp::GET_VELMIX_VERSION, u"getVelmixVersion", IDS_FP_GET_VERSION, TYPE_STRING, {});
    add(VelmixFp::GET_STATISTIC, u"getStatistic", IDS_FP_GET_STATISTIC, TYPE_DOUBLE,
        {param(u"statisticId", IDS_FP_STATISTIC_ID, TYPE_INT)});
    add(VelmixFp::GET_BLACKBODY_COLOR, u"getBlackbodyColor", IDS_FP_GET_BLACKBODY_COLOR, TYPE_COLOR_BV,
        {param(u"temperature", IDS_FP_KELVIN_TEMPERATURE, TYPE_FLOAT)});
    add(VelmixFp::LOAD_DR_IP_FILE, u"loadDrIpFile", IDS_FP_LOAD_DR_IP_FILE, TYPE_INT,
        {param(u"filename", IDS_FP_FILENAME_TO_READ, TYPE_STRING)});
    add(VelmixFp::START_INTERACTIVE, u"startInteractive", IDS_FP_START_INTERACTIVE, TYPE_INT, {});
    add(VelmixFp::START_INTERACTIVE_DOCKED, u"startInteractiveDocked", IDS_FP_START_INTERACTIVE, TYPE_INT, {});
    add(VelmixFp::STOP_RENDER, u"stopRender", IDS_FP_STOP_RENDER, TYPE_INT, {});
    return desc;
}

} // namespace

VelmixFpImp::VelmixFpImp() = default;

FPInterfaceDesc* VelmixFpImp::GetDesc() {
    // Built at the first call and kept for the life of the process, so the pointer handed to the
    // host stays valid. The string resources are therefore read only once.
    static FPInterfaceDesc desc = buildDescriptor();
    return &desc;
}

// The reference points into params, so it is good only as long as the host's argument list. For a
// call with two arguments, indexes 0 and 1 pass and 2 throws; Invoke turns the exception into
// FPS_FAIL.
const Host::FPValue& fpArgument(const Host::FPParams* params, std::size_t index) {
    if (!params || index >= params->size()) {
        throw Exception("Argument index out of bounds, passed into a MaxSDK::Array::operator[]");
    }
    return (*params)[index];
}

VelmixFp& velmixFp() {
    static VelmixFpImp instance;
    return instance;
}

FPStatus VelmixFpImp::Invoke(FunctionID fid, FPValue& result, FPParams* params) {
    // Arguments are evaluated before the method they are passed to starts: exportScene called with
    // one argument throws at at(1), before a file is moved or a setting changed.
    auto at = [params](std::size_t i) -> const FPValue& { return fpArgument(params, i); };
    try {
        switch (fid) {
        case SHOW_VFB:
            result = FPValue::Int(showVfb(at(0).i != 0));
            break;
        case RESUME_RENDER:
            result = FPValue::Int(resumeRender());
            break;
        case LOAD_AND_RESUME:
            result = FPValue::Int(loadAndResume(parameterText(at(0))));
            break;
        case DUMP_VFB:
            result = FPValue::Int(dumpVfb(parameterText(at(0))));
            break;
        case SET_DISPLAYED_CHANNEL:
            result = FPValue::Int(setDisplayedChannel(at(0).i));
            break;
        case GET_VFB_CONTENT: {
            // A null bitmap, from a bad channel, a missing frame buffer or a failed allocation,
            // becomes the undefined value, so a script can tell it from a picture without catching
            // an error.
            Host::Bitmap* bitmap = getVfbContent(at(0).i, at(1).i != 0, at(2).i != 0);
            result = bitmap ? FPValue::Script(std::make_shared<BitmapScriptValue>(bitmap)) : FPValue::Undefined();
            break;
        }
        case RESET_SETTINGS:
            result = FPValue::Int(resetSettings());
            break;
        case RENDER_ELEMENTS:
            result = FPValue::Int(renderElements(at(0).i != 0));
            break;
        case EXPORT_SCENE:
            result = FPValue::Int(exportScene(parameterText(at(0)), at(1).i != 0));
            break;
        case GET_VELMIX_VERSION:
            result = FPValue::String(toHost(getVelmixVersion()));
            break;
        case GET_STATISTIC:
            result = FPValue::Double(getStatistic(at(0).i));
            break;
        case GET_BLACKBODY_COLOR: {
            const std::array<float, 3> c = getBlackbodyColor(at(0).f);
            result = FPValue::Point(Point3(c[0], c[1], c[2]));
            result.type = TYPE_POINT3_BV;
            break;
        }
        case LOAD_DR_IP_FILE:
            result = FPValue::Int(loadDrIpFile(parameterText(at(0))));
            break;
        case START_INTERACTIVE:
            result = FPValue::Int(startInteractive());
            break;
        case START_INTERACTIVE_DOCKED:
            result = FPValue::Int(startInteractiveDocked());
            break;
        case STOP_RENDER:
            result = FPValue::Int(stopRender());
            break;
        default:
            return FPS_NO_SUCH_FUNCTION;
        }
    } catch (const Exception& e) {
        // The message travels to the script in place of the function's result, under the status
        // FPS_FAIL. Exceptions of classes not derived from Exception pass through to the host.
        result = FPValue::String(toHost(e.getMessage()));
        return FPS_FAIL;
    }
    return FPS_OK;
}

int VelmixFpImp::showVfb(bool show) {
    MaxEnvironment* environment = MaxEnvironment::get();
    return environment && environment->showFbWindow(show) ? 0 : 1;
}

int VelmixFpImp::resumeRender() { return loadAndResume(String()); }

int VelmixFpImp::loadAndResume(const String& exrFilename) {
    int refusal = FpResult::OK;
    VelmixMax* renderer = idleVelmix(refusal);
    if (!renderer) {
        return refusal;
    }
    MaxSettings& settings = renderer->settings();
    // Read before it is overwritten, because the user's choice must survive this render. The two
    // resume settings have no saved copy: they carry values for this call only and are cleared
    // afterwards.
    const PropertyValue lock = settings.get(R::LOCK_SAMPLING_PATTERN);
    settings.set(R::IS_RESUMED, PropertyValue(true));
    settings.set(R::RESUME_FILENAME, PropertyValue(exrFilename));
    settings.set(R::LOCK_SAMPLING_PATTERN, PropertyValue(false));
    // All three settings must be in place before this call, since the render works from them, and
    // they are reset whether it reports success or not.
    const bool rendered = hostRender();
    settings.set(R::LOCK_SAMPLING_PATTERN, lock);
    settings.set(R::RESUME_FILENAME, PropertyValue(String()));
    settings.set(R::IS_RESUMED, PropertyValue(false));
    return rendered ? FpResult::OK : FpResult::RENDER_FAILED;
}

int VelmixFpImp::dumpVfb(const String& exrFilename) {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!environment || !environment->mainFrameBuffer() || exrFilename.isEmpty()) {
        return 1;
    }
    const IFrameBuffer::ExrStats stats = environment->mainCore()->getStats()->getExrStats();
    return environment->mainFrameBuffer()->saveExr(FilePath(exrFilename), stats, PixelRect()) ? 0 : 1;
}

int VelmixFpImp::parseViewexp_INTERNAL(ViewExp& view, CameraData& camera) {
    parseViewExpCamera(view, camera);
    return 0;
}

int VelmixFpImp::setDisplayedChannel(int channel) {
    MaxEnvironment* environment = MaxEnvironment::get();
    // A missing environment is passed on as a null frame buffer, which channelElement answers with
    // empty; past the check below, environment is therefore known to exist.
    const Optional<int> element = channelElement(environment ? environment->mainFrameBuffer() : nullptr, channel);
    if (!element) {
        return 1;
    }
    if (Abstract::FbWindow* window = environment->fbWindow()) {
        window->setDisplayedChannel(*element);
    }
    return 0;
}

Host::Bitmap* VelmixFpImp::getVfbContent(int channel, bool toneMapping, bool renderStamp) {
    MaxEnvironment* environment = MaxEnvironment::get();
    IFrameBuffer* frameBuffer = environment ? environment->mainFrameBuffer() : nullptr;
    const Optional<int> element = channelElement(frameBuffer, channel);
    if (!element) {
        return nullptr;
    }
    const Pixel size = frameBuffer->getSize();
    Host::Bitmap* bitmap = newFloatBitmap(size);
    if (!bitmap) {
        return nullptr;
    }
    // The flags are bits: 8 is passed each time, toneMapping adds 2 and renderStamp adds 4. Tone
    // mapping alone gives 10, both give 14.
    vfbToMax(frameBuffer, *element, bitmap, PixelRect(0, 0, size.x, size.y),
             8 | (toneMapping ? 2 : 0) | (renderStamp ? 4 : 0));
    return bitmap;
}

int VelmixFpImp::resetSettings() {
    VelmixMax* renderer = currentVelmix();
    if (!renderer) {
        return FpResult::NOT_VELMIX;
    }
    renderer->ResetParams();
    return FpResult::OK;
}

int VelmixFpImp::renderElements(bool useAntialiasing) {
    int refusal = FpResult::OK;
    VelmixMax* renderer = idleVelmix(refusal);
    if (!renderer) {
        return refusal;
    }
    MaxSettings& settings = renderer->settings();
    // The caller's argument replaces the user's antialiasing choice for one render, so the old
    // value is kept here and written back below.
    const PropertyValue antialiasing = settings.get(S::SHADING_ENABLE_AA);
    settings.set(S::SHADING_ENABLE_AA, PropertyValue(useAntialiasing));
    settings.set(S::SHADING_ENABLE, PropertyValue(false));
    const bool rendered = hostRender();
    settings.set(S::SHADING_ENABLE, PropertyValue(true));
    settings.set(S::SHADING_ENABLE_AA, antialiasing);
    return rendered ? FpResult::OK : FpResult::RENDER_FAILED;
}

// Answers 0 for success, 1 for no VelmixMax, an empty name, an old file that cannot be moved or no
// file written, 2 when the standalone renderer is not installed and 5 when it cannot be started;
// RENDER_RUNNING and RENDER_FAILED report the render. The frame is rendered with the export path
// set, and the file on disk is then the proof that the export took place.
int VelmixFpImp::exportScene(const String& filename, bool renderImmediately) {
    VelmixMax* renderer = currentVelmix();
    if (!renderer || filename.isEmpty()) {
        return 1;
    }
    if (renderRunning()) {
        return FpResult::RENDER_RUNNING;
    }
    const FilePath scene(filename);
    // The export must be this call's: an older file is set aside and put back when no new one
    // is written.
    const FilePath previous(filename + ".previous");
    // For the name "shot.scn" the old file waits as "shot.scn.previous" during the render. If it
    // cannot be moved, the call ends before a setting is changed.
    const bool hadPrevious = Io::fileExists(scene);
    if (hadPrevious && !Io::moveFile(scene, previous, Io::REPLACE_EXISTING)) {
        logError(3, "Cannot replace the scene export " + scene.nativeStr() + ".", LogAttachment(), 0);
        return 1;
    }
    MaxSettings& settings = renderer->settings();
    settings.set(S::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(filename));
    const PropertyValue clear = settings.get(R::VFB_CLEAR_BETWEEN_RENDERS);
    settings.set(R::VFB_CLEAR_BETWEEN_RENDERS, PropertyValue(false));
    const bool rendered = hostRender();
    settings.set(S::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(String()));
    settings.set(R::VFB_CLEAR_BETWEEN_RENDERS, clear);
    // Tested before the old file can come back: after the move below, the name would exist in
    // either case and prove nothing.
    const bool written = Io::fileExists(scene);
    if (hadPrevious) {
        if (written) {
            Io::removeFile(previous);
        } else {
            Io::moveFile(previous, scene, Io::REPLACE_EXISTING);
        }
    }
    // Checked after the files are settled, so a failed render also gets the earlier export moved
    // back when no new file was written.
    if (!rendered) {
        return FpResult::RENDER_FAILED;
    }
    if (!written) {
        return 1;
    }
    if (!renderImmediately) {
        return 0;
    }
    const FilePath executable = installedStandalone();
    if (executable.isEmpty()) {
        return 2;
    }
    return runStandalone(filename, executable) ? 0 : 5;
}

String VelmixFpImp::getVelmixVersion() {
    static const String version = [] {
        // Worked out once; the result of the first call, even an empty one, stays for the process.
        // The timestamp is the compile time of this source file, so it does not move when only
        // other files are rebuilt.
        const String library = ICore::getLibVersion();
        return library.isEmpty() ? String() : library + ", build timestamp: " + __DATE__ + " " + __TIME__;
    }();
    return version;
}

double VelmixFpImp::getStatistic(int statisticId) {
    MaxEnvironment* environment = MaxEnvironment::get();
    IStats* stats = environment && environment->mainCore() ? environment->mainCore()->getStats() : nullptr;
    if (!stats) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    switch (statisticId) {
    case 0:
        return double(stats->getCounter(IStats::PASSES));
    case 1:
        return double(stats->getCounter(IStats::UNIQUE_PRIMITIVES));
    case 2:
        return double(stats->getCounter(IStats::PRIMITIVES));
    case 3:
        // Rays per unit of total time, times 1000: 6,000,000 rays at a total time of 2000 give
        // 3,000,000. The lower bound of 1 avoids a division by zero at the start of a render.
        return double(stats->getCounter(IStats::RAYS)) * 1000.0 / double(std::max(1, stats->getTotalTime()));
    case 4:
        // The average number of rays per sample: 900 rays for 300 samples give 3. The bound of 1
        // keeps the result finite while no sample is counted.
        return double(stats->getCounter(IStats::RAYS)) /
               double(std::max<std::uint64_t>(1, stats->getCounter(IStats::SAMPLES)));
    case 5:
        return double(stats->getTotalTime());
    case 6:
        return double(stats->getStageTime(IStats::STAGE_RENDERING));
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

std::array<float, 3> VelmixFpImp::getBlackbodyColor(float temperature) {
    // isfinite is needed besides the range, since NaN makes both comparisons false and would pass.
    // Both limits are included: 1000 and 99000 give a colour, 999 gives three NaN values.
    if (!std::isfinite(temperature) || temperature < 1000.f || temperature > 99000.f) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    const Rgb c = blackbodyLinRgbNormalised(temperature, Rgb(1.f, 1.f, 1.f));
    return {c.r(), c.g(), c.b()};
}

namespace {

/// The largest node list read: far more lines than distributed rendering takes nodes.
constexpr std::size_t MAX_NODE_LIST_BYTES = 1 << 20;

} // namespace

int VelmixFpImp::loadDrIpFile(const String& filename) {
    VelmixMax* renderer = currentVelmix();
    if (!renderer) {
        return 2;
    }
    // Only a regular file of a node list's size: a device or a FIFO picked by mistake must neither
    // be read without end nor hold the host.
    const Io::RegularFileContent content = Io::readRegularFile(FilePath(filename), MAX_NODE_LIST_BYTES);
    if (content.status != Io::RegularFileStatus::READ) {
        // Completes the sentence "it ..." of the log line. A missing file reads "it does not
        // exist."; for the statuses of the last branch the supplied reason has to be a verb phrase
        // itself.
        const String reason = content.status == Io::RegularFileStatus::MISSING ? String(u"does not exist")
                              : content.status == Io::RegularFileStatus::UNREADABLE
                                  ? "cannot be read (" + String::fromUtf8(content.reason) + ")"
                                  : String::fromUtf8(content.reason);
        logError(3, "The render node list " + FilePath(filename).nativeStr() + " was not loaded: it " + reason + ".",
                 LogAttachment(), 0);
        return 1;
    }
    try {
        Io::TextInputStream stream(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(
                                       content.bytes.data(), std::int64_t(content.bytes.size()))),
                                   Io::TextEncoding::DETECT);
        parseDrSlaveList(stream.readAll(), renderer->settings());
    } catch (const Exception& e) {
        logError(3, "The render node list " + FilePath(filename).nativeStr() + " was not loaded: " + e.getMessage(),
                 LogAttachment(), 0);
        return 1;
    }
    return 0;
}

int VelmixFpImp::startInteractive() { return startInteractiveSession(false); }

int VelmixFpImp::startInteractiveDocked() { return startInteractiveSession(true); }

int VelmixFpImp::stopRender() {
    MaxEnvironment* environment = MaxEnvironment::get();
    // With nothing to stop the answer is 1, and no stop request is left behind that would hit a
    // later session.
    if (!environment || !environment->activeRender()) {
        return 1;
    }
    // An interactive session renders again after a stop: the stop also ends the session.
    const RenderRecord* record = environment->activeRender();
    if (record->settings && record->settings->get(R::IS_INTERACTIVE).getBool()) {
        // Set before the render is stopped, so the request is already there when the session
        // reacts to the stop.
        PendingRenderRequests::instance().stopRequested = true;
    }
    environment->stopRender();
    return 0;
}

// Operations for the rest of the plug-in ------------------------------------------------------

int startInteractiveSession(bool docked) {
    Interface* host = GetCOREInterface11();
    VelmixMax* renderer = host ? dynamic_cast<VelmixMax*>(host->GetRenderer(0, true)) : nullptr;
    if (!renderer) {
        return InteractiveStart::NOT_VELMIX;
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!environment || environment->activeRender()) {
        return InteractiveStart::RENDER_RUNNING;
    }
    Pixel size;
    if (docked) {
        HWND panel = dockedPanelWindow();
        HostRect client;
        if (!panel || !GetHostClientRect(panel, client)) {
            return InteractiveStart::NO_DOCKED_PANEL;
        }
        size = Pixel(client.right - client.left, client.bottom - client.top);
    } else if (IWxVfb* window = environment->mainCore() ? environment->mainCore()->getVfb() : nullptr) {
        size = window->getClientSize();
    }
    // A window without area (minimised, hidden) renders at the host's output size.
    if (size.x < 1 || size.y < 1) {
        size = Pixel(host->GetRendWidth(), host->GetRendHeight());
    }
    size = WxCustomFbWindow::fitToRenderAspect(size);
    if (size.x < 1 || size.y < 1) {
        return InteractiveStart::NO_VIEW_SIZE;
    }

    MaxSettings& settings = renderer->settings();
    const PropertyValue wasInteractive = settings.get(R::IS_INTERACTIVE);
    const PropertyValue wasDocked = settings.get(R::INTERACTIVE_DOCKED_VFB);
    settings.set(R::IS_INTERACTIVE, PropertyValue(true));
    settings.set(R::INTERACTIVE_DOCKED_VFB, PropertyValue(docked));
    // Host bitmaps are released by DeleteThis, so the pointer carries its own deleter. Ownership
    // stays here on all the return paths below, and the renderer only borrows the bitmap.
    std::unique_ptr<Host::Bitmap, void (*)(Host::Bitmap*)> bitmap(newFloatBitmap(size), [](Host::Bitmap* b) {
        if (b) {
            b->DeleteThis();
        }
    });

    ViewExp* viewExp = host->GetActiveViewExp();
    INode* viewNode = viewExp ? viewExp->GetViewCamera() : nullptr;
    ViewParams view;
    if (viewNode) {
        // A node's matrix leads from the camera to the world, while the view needs the way from
        // world to camera: hence the inverse. Field of view and projection are not filled in here;
        // the node itself goes to Open.
        view.affineTM = Inverse(viewNode->GetNodeTM(host->GetTime()));
    } else if (viewExp) {
        // Without a camera the viewport supplies matrix, projection and field of view. Zoom is
        // read only from a ViewExp13, so another view keeps the default. With no active viewport
        // at all, view goes on as constructed.
        view.affineTM = viewExp->GetAffineTM();
        view.projType = viewExp->IsPerspView() ? PROJ_PERSPECTIVE : PROJ_PARALLEL;
        view.fov = viewExp->GetFOV();
        if (auto* view13 = dynamic_cast<ViewExp13*>(viewExp)) {
            view.zoom = view13->GetZoom();
        }
    }
    RendParams params;
    params.width = size.x;
    params.height = size.y;
    params.firstFrame = host->GetTime();
    params.envMap = host->GetUseEnvironmentMap() ? host->GetEnvironmentMap() : nullptr;
    params.SetRenderElementMgr(host->GetRenderElementMgr(0));

    // A failed Open has no matching Close here, so the two flags are put back by hand; otherwise
    // the next ordinary render would find them still set.
    if (!renderer->Open(host->GetRootNode(), viewNode, &view, params, nullptr, nullptr, 0, nullptr)) {
        settings.set(R::IS_INTERACTIVE, wasInteractive);
        settings.set(R::INTERACTIVE_DOCKED_VFB, wasDocked);
        return InteractiveStart::OPEN_FAILED;
    }
    InteractiveStatus& status = interactiveStatus();
    status.begin();
    // Lent to the status for the time of the render only. It is cleared before the function
    // returns, as the bitmap is released then.
    status.bitmap = bitmap.get();
    FrameRendParams frameParams;
    const int rendered = renderer->Render(host->GetTime(), bitmap.get(), frameParams, nullptr, nullptr, &view);
    status.bitmap = nullptr;
    status.end();
    // Close resets the job's local values (isInteractive among them) whatever the render did.
    renderer->Close(nullptr, nullptr);
    return rendered ? InteractiveStart::STARTED : InteractiveStart::RENDER_FAILED;
}

FilePath installedStandalone() {
    const Optional<String> folder =
        WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, "SOFTWARE/VelmixRenderer", "StandaloneInstallPath");
    if (!folder || folder->isEmpty()) {
        return FilePath();
    }
    const FilePath executable = FilePath(*folder) / "Velmix";
    return Io::fileExists(executable) ? executable : FilePath();
}

bool runStandalone(const String& sceneFile, const FilePath& executable) {
    DEBUG_PRINT("Running standalone: " + executable.nativeStr() + " " + FilePath(sceneFile).nativeStr());
    std::fputs("Running standalone...\n", stdout);
    std::fflush(stdout);
    ChildProcessOptions options;
    options.program = executable;
    options.arguments.push(FilePath(sceneFile).nativeStr());
    options.newSession = true;
    try {
        auto& started = startedStandalones();
        // Finished children are removed before the new one is added, so the list does not grow
        // with each export. If start throws, nothing is added.
        std::erase_if(started, [](AutoPtr<ChildProcess>& child) { return !child->isRunning(); });
        started.push_back(ChildProcess::start(options));
    } catch (const Exception& e) {
        logError(3, "The standalone renderer could not be started: " + e.getMessage(), LogAttachment(), 0);
        return false;
    }
    return true;
}

} // namespace Velmix
