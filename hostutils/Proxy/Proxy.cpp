/*
 * Makes a mesh stored in a file appear as a scene object. Setting the file name parameter reaches
 * loadFile through the block's set hook; sampleAt then turns a time into one or two samples with a
 * blend weight, and readInterpolated turns those into a mesh. updateCache holds the results for
 * one time, ConvertToType draws on them, and GetRenderMesh lends the cached mesh or reads a new
 * one. A new file or a changed animation setting drops the cache. RenderBegin and RenderEnd have
 * to come in pairs, since the first may switch a parameter that the second restores.
 */
#include "hostutils/Proxy/Proxy.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/io/FileSystem.h"
#include "base/io/SystemVfs.h"
#include "host/app/Interface.h"
#include "host/objects/Node.h"
#include "host/objects/Notifications.h"
#include "host/scene/AssetResolution.h"
#include "host/scene/SaveLoad.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostWindows.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/Viewports.h"
#include "hostutils/MeshBuilders/MeshBuilders.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/Proxy/ProxyMeshSnapshot.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Velmix {

namespace {

using namespace Host;
using C = Proxy;

constexpr int CLASS_INDEX = 10;

// Built on first use, so the parameter block can refer to it whatever the order in which static
// objects are constructed.
TableClassDesc<Proxy>& proxyCd() {
    static TableClassDesc<Proxy> desc(u"Velmix", CLASS_INDEX);
    return desc;
}

MSTR toHostText(const String& s) { return MSTR(s.cStr()); }
String fromHostText(const MCHAR* s) { return s ? String(s) : String(); }

/// Ticks of a time in microseconds (truncated), as the host counts them.
double ticksOfMicroseconds(std::int64_t us) { return std::trunc(double(us) * 0.0048); }

/// The block's set and get hooks: a new file name loads the file; display and animation changes
/// drop the cache; "Keep in memory" follows the display method.
class ProxyAccessorImpl : public PBAccessor {
public:
    void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue t) override;
    void Get(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue t, Interval&) override;
};

} // namespace

// Does the work of the two hooks above. It stands outside the unnamed namespace and reaches into
// the proxy's own members, such as the current file name and the last display method.
class ProxyAccessor {
public:
    static void set(Proxy& proxy, PB2Value& v, ParamID id) {
        IParamBlock2* block = proxy.pblock;
        switch (id) {
        case C::FILENAME:
            // The name comes from the value handed to the hook, not from a read of the block.
            proxy.loadFile(FilePath(String(v.s.c_str())));
            break;
        case C::FILENAME_EDITBOX:
            // The name's box (Enter) opens the typed file.
            if (v.s != MSTR(proxy.m_fileName.cStr())) {
                // Writing FILENAME leads back into this function and its first case, so typed and
                // picked names are loaded the same way. The comparison avoids opening the file
                // again when the text has not changed.
                block->SetValue(C::FILENAME, 0, v.s.c_str());
            }
            break;
        case C::CACHE_IN_RAM:
            block->GetDesc()->InvalidateUI();
            proxy.clearCache();
            break;
        case C::PREVIZ_TYPE:
            // Full mesh needs the mesh in memory, so it turns the option on; for an animated file
            // the other methods turn it off. Either write returns here as CACHE_IN_RAM and drops
            // the cache.
            if (v.i == int(ProxyDisplay::FULL_MESH)) {
                block->SetValue(C::CACHE_IN_RAM, 0, 1);
            } else if (proxy.isAnimated()) {
                block->SetValue(C::CACHE_IN_RAM, 0, 0);
            }
            block->GetDesc()->InvalidateUI();
            // Between the two box methods the cache stays.
            if (proxy.m_lastDisplayMethod > 1 || unsigned(v.i) > 1u) {
                proxy.clearCache();
            }
            proxy.m_lastDisplayMethod = v.i;
            break;
        case C::ANIMATION_ENABLED:
        case C::ANIMATION_MODE:
        case C::ANIMATION_OFFSET:
        case C::ANIMATION_SPEED:
            proxy.clearCache();
            break;
        default:
            break;
        }
    }
    // Overrides what the block stores: with full mesh the option reads as on, and the name's box
    // shows the file name the proxy currently holds.
    static void get(Proxy& proxy, PB2Value& v, ParamID id, TimeValue t) {
        if (id == C::CACHE_IN_RAM && proxy.pblock && proxy.pblock->GetInt(C::PREVIZ_TYPE, t) == 3) {
            v.i = 1;
        } else if (id == C::FILENAME_EDITBOX) {
            v.s = toHostText(proxy.m_fileName);
        }
    }
};

namespace {

// Gives null for an owner of another class, and both hooks then do nothing.
Proxy* proxyOf(ReferenceMaker* owner) { return dynamic_cast<Proxy*>(owner); }

void ProxyAccessorImpl::Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue) {
    if (Proxy* proxy = proxyOf(owner)) {
        ProxyAccessor::set(*proxy, v, id);
    }
}
void ProxyAccessorImpl::Get(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue t, Interval&) {
    if (Proxy* proxy = proxyOf(owner)) {
        ProxyAccessor::get(*proxy, v, id, t);
    }
}

ProxyAccessorImpl g_accessor;

/// The rollout: enables "Keep in memory" and the density spinner by the display method, shows the
/// information text and runs the buttons.
class ProxyDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        Proxy* proxy = block ? dynamic_cast<Proxy*>(block->GetOwner()) : nullptr;
        if (!proxy) {
            return 0;
        }
        if (message == WM_PAINT || message == WM_INITDIALOG) {
            const int method = block->GetInt(C::PREVIZ_TYPE, t);
            // The user cannot change the option where the display method or an animated file
            // already decides it.
            MtlParams::enableControl(window, C::IDC_CACHE_IN_RAM, method != 3 && !proxy->isAnimated());
            MtlParams::enableControl(window, C::IDC_DENSITY_EDIT, method == 2);
            MtlParams::enableControl(window, C::IDC_DENSITY_SPIN, method == 2);
            SetWindowText(GetDlgItem(window, C::IDC_INFO), toHostText(proxy->infoText()).c_str());
        } else if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case C::IDC_RELOAD:
                // During creation in a viewport the button does nothing; the mouse callback ends
                // that state.
                if (!proxy->creating()) {
                    proxy->reload();
                }
                break;
            case C::IDC_DUPLICATE:
                proxy->duplicateToMesh();
                break;
            case C::IDC_BATCH:
                proxyBatchConvertFromRollout(*proxy);
                break;
            case C::IDC_PICK:
                proxyPickFromRollout(*proxy);
                break;
            default:
                break;
            }
            // The buttons can change the file or the cache, so the text is refreshed after a click
            // without waiting for a repaint.
            SetWindowText(GetDlgItem(window, C::IDC_INFO), toHostText(proxy->infoText()).c_str());
        }
        return 0;
    }
    // Empty because the one instance is a static object that must not be deleted.
    void DeleteThis() override {}
};

ProxyDlgProc g_dlgProc;

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 107;
    t.title = u"Velmix Proxy";
    using namespace DialogRows;
    LayOut(t,
           {line({button(C::IDC_PICK, u"Pick from scene...")}), line({button(C::IDC_LOAD, u"Load from file...")}),
            line({edit(C::IDC_FILENAME_EDIT)}),
            group(u"Stats", {line({control(C::IDC_INFO, WC_EDIT, u"", 0, 72, ES_MULTILINE | ES_READONLY)})}),
            group(u"Viewport Display", {line({label(u"Method", 30), list(C::IDC_PREVIZ, 0, 60)}),
                                        line({label(u"Point cloud displayed [%]:", 61, 18),
                                              spinner(C::IDC_DENSITY_EDIT, C::IDC_DENSITY_SPIN, 33)})}),
            group(u"Animation Parameters",
                  {line({check(C::IDC_ANIMATION_ENABLED, u"Enable animation", 90)}),
                   line({label(u"Mode:", 30), list(C::IDC_ANIMATION_MODE, 0, 60)}),
                   line({label(u"Frame offset:", 54), spinner(C::IDC_OFFSET_EDIT, C::IDC_OFFSET_SPIN, 40)}),
                   line({label(u"Speed multiplier:", 54), spinner(C::IDC_SPEED_EDIT, C::IDC_SPEED_SPIN, 40)})}),
            line({check(C::IDC_CACHE_IN_RAM, u"Keep in memory", 90)}),
            line({button(C::IDC_RELOAD, u"Reload from disk")}), line({button(C::IDC_BATCH, u"Batch convert...")}),
            line({button(C::IDC_DUPLICATE, u"Duplicate to mesh")})},
           Spacing{.side = 4, .cellGap = 1, .groupIndent = 2});
    RegisterDialogTemplate(utilitiesModule(), t);
}

// Two parts divided by bars: the text shown to the user, then the patterns that filter. A new
// extension has to go into both.
constexpr const MCHAR* FILE_TYPES = u"All formats (*.vxproxy, *.obj, *.vxmesh, *.vxbin, *.vxzmesh, *.vxgeo)|"
                                    u"*.obj;*.vxmesh;*.vxbin;*.vxzmesh;*.vxproxy;*.vxgeo|";

// The set hooks also run while a scene loads (P_CALLSETS_ON_LOAD), so the file may already be open
// when ProxyPostLoad runs.
struct ProxyBlock {
    ParamBlockDesc2 desc{0,
                         u"VelmixProxyPb",
                         u"Proxy paramblock",
                         &proxyCd(),
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION | P_CALLSETS_ON_LOAD,
                         C::BLOCK_VERSION,
                         0};
    ProxyBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Proxy", 0, 0, &g_dlgProc});
        // The same d serves for the whole list: each parameter starts by assigning a complete new
        // definition, so a tooltip or accessor set for one does not leak into the next.
        ParamDef d = MakeParam(C::FILENAME, u"filename", TYPE_FILENAME, PB2Value(), P_ANIMATABLE);
        d.local_name = u"filename";
        d.ctrlType = TYPE_FILEOPENBUTTON;
        d.ctrlIds = {C::IDC_LOAD};
        d.fileTypes = FILE_TYPES;
        d.tooltip = u"Loads an existing proxy object from a file";
        d.accessor = &g_accessor;
        desc.AddParam(d);

        // Transient, so it is not saved with the scene; the get hook supplies its text from the
        // current file name.
        d = MakeParam(C::FILENAME_EDITBOX, u"filenameeditbox", TYPE_FILENAME, PB2Value(), P_TRANSIENT);
        d.local_name = u"fileNameStr";
        d.ctrlType = TYPE_EDITBOX;
        d.ctrlIds = {C::IDC_FILENAME_EDIT};
        d.accessor = &g_accessor;
        desc.AddParam(d);

        d = checkbox(C::CACHE_IN_RAM, u"cacheInRam", true, C::IDC_CACHE_IN_RAM, u"cacheInRam");
        d.tooltip = u"Do not flush the model from RAM between renders. Increases "
                    u"scene parsing speed and memory "
                    u"consumption when enabled.";
        d.accessor = &g_accessor;
        desc.AddParam(d);

        d = comboBox(C::PREVIZ_TYPE, u"previzType", 1, 0, 3, C::IDC_PREVIZ,
                     {{u"Solid bounding box", 0}, {u"Wire bounding box", 1}, {u"Point cloud", 2}, {u"Full mesh", 3}},
                     u"viewportVisualizationMethod");
        d.accessor = &g_accessor;
        desc.AddParam(d);

        // Stored as a fraction: the default 0.05 stands for 5 percent, and drawnPointCount
        // multiplies it by the number of points.
        d = spinner(C::POINTCLOUD_DENSITY, u"pointcloudDensity", TYPE_PCNT_FRAC, 0.05f, 0.f, 100.f, C::IDC_DENSITY_EDIT,
                    C::IDC_DENSITY_SPIN, u"pointCloudDisplayed");
        d.dim = stdPercentDim;
        d.accessor = &g_accessor;
        desc.AddParam(d);

        d = MakeParam(C::VIEWPORT_ICON_SIZE, u"viewportIconSize", TYPE_FLOAT, FloatValue(1.f), P_ANIMATABLE);
        d.local_name = u"viewportIconSize";
        d.hasRange = true;
        d.range_low.f = 0.001f;
        d.range_high.f = std::numeric_limits<float>::infinity();
        desc.AddParam(d);

        d = checkbox(C::ANIMATION_ENABLED, u"animationEnabled", true, C::IDC_ANIMATION_ENABLED, u"animationEnabled");
        d.accessor = &g_accessor;
        desc.AddParam(d);

        d = comboBox(C::ANIMATION_MODE, u"animationMode", 0, 0, 3, C::IDC_ANIMATION_MODE,
                     {{u"Repeat", 0}, {u"Ping Pong", 1}, {u"Freeze out of range", 2}, {u"Hide out of range", 3}},
                     u"animationMode");
        d.accessor = &g_accessor;
        desc.AddParam(d);

        constexpr float inf = std::numeric_limits<float>::infinity();
        // The range is open on both sides, so negative offsets are accepted, as are negative
        // speeds below.
        d = spinner(C::ANIMATION_OFFSET, u"animationOffset", TYPE_FLOAT, 0.f, -inf, inf, C::IDC_OFFSET_EDIT,
                    C::IDC_OFFSET_SPIN, u"animationOffset");
        d.accessor = &g_accessor;
        desc.AddParam(d);

        d = spinner(C::ANIMATION_SPEED, u"animationSpeedMultiplier", TYPE_FLOAT, 1.f, -inf, inf, C::IDC_SPEED_EDIT,
                    C::IDC_SPEED_SPIN, u"animationSpeedMultiplier");
        d.accessor = &g_accessor;
        desc.AddParam(d);
        registerTemplate();
    }
};

ProxyBlock& proxyBlock() {
    static ProxyBlock block;
    return block;
}

/// Converts densities of blocks saved in percent.
class ProxyPostLoad : public PostLoadCallback {
public:
    explicit ProxyPostLoad(Proxy* proxy) : m_proxy(proxy) {}
    // Runs once the scene's data is in place. Blocks without version information keep their
    // density as it is.
    void proc(ILoad*) override {
        IParamBlock2* block = m_proxy->pblock;
        auto* info =
            block ? static_cast<IParamBlock2PostLoadInfo*>(block->GetInterface(IParamBlock2PostLoadInfo::ID)) : nullptr;
        if (info) {
            const int version = info->GetVersion();
            // Versions inside this range already store a fraction. Outside it the value is a
            // percentage, so 5 becomes 0.05.
            if (version < C::FRACTION_VERSION_LOW || version > C::FRACTION_VERSION_HIGH) {
                block->SetValue(C::POINTCLOUD_DENSITY, 0, block->GetFloat(C::POINTCLOUD_DENSITY, 0) * 0.01f);
            }
        }
        // The file of the loaded name opens now unless the block's setters already opened it.
        if (block && !m_proxy->meshFile()) {
            const MCHAR* name = block->GetStr(C::FILENAME, 0);
            // A missing name turns into an empty one, for which loadFile opens nothing.
            m_proxy->loadFile(FilePath(fromHostText(name)));
        }
        // Load created this callback with new and keeps no pointer to it, so it frees itself. No
        // member may be used after this.
        delete this;
    }

private:
    Proxy* m_proxy;
};

/// Creation in a viewport: the first press places the centre, dragging sizes the icon.
class ProxyMouseCallBack : public CreateMouseCallBack {
public:
    int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
        // The target is null once the proxy being created has been destroyed.
        if (!object) {
            return CREATE_ABORT;
        }
        if (msg == MOUSE_ABORT) {
            return CREATE_ABORT;
        }
        if (msg == MOUSE_FREEMOVE) {
            return CREATE_CONTINUE;
        }
        if (msg != MOUSE_POINT && msg != MOUSE_MOVE) {
            return CREATE_CONTINUE;
        }
        IPoint2 snapped;
        if (point == 0) {
            centre = vpt->SnapPoint(m, snapped, nullptr, SNAP_IN_3D);
            mat = Matrix3::Translation(centre);
            object->pblock->SetValue(C::VIEWPORT_ICON_SIZE, 0, 0.001f);
            return CREATE_CONTINUE;
        }
        if (point == 1) {
            const Point3 p = vpt->SnapPoint(m, snapped, nullptr, SNAP_IN_3D);
            // A press without a drag has length 0; the lower bound keeps the size above zero.
            object->pblock->SetValue(C::VIEWPORT_ICON_SIZE, 0, std::max((p - centre).Length(), 1e-4f));
            mat = Matrix3::Translation(centre);
            // Moving the mouse keeps resizing. The second point ends the creation, and from then
            // on the reload button works.
            if (msg == MOUSE_POINT) {
                object->setCreating(false);
                return CREATE_STOP;
            }
        }
        return CREATE_CONTINUE;
    }

    Proxy* object = nullptr;
    Point3 centre;
};

ProxyMouseCallBack g_mouseCallBack;

} // namespace

ClassDescCommon* getProxyCd() {
    // The comma expression runs once, on the first call: it builds the parameter block, then adds
    // the functions to the descriptor. Later calls just return the descriptor.
    static const bool made = (proxyBlock(), addProxyFunctions(proxyCd()), true);
    (void)made;
    return &proxyCd();
}

void logProxyMessage(DWORD type, const String& text) {
    Interface* ip = GetCOREInterface();
    if (ip && ip->Log()) {
        // The text is passed as an argument and not as the format, so a percent sign in a path is
        // printed as it stands.
        ip->Log()->LogEntry(type, 0, u"Velmix", u"%s", MSTR(text.cStr()).c_str());
    }
}

namespace {

/// The file's vertices are scaled to scene units: a new unit reads the file again.
void onUnitsChange(void* param, NotifyInfo*) {
    DEBUG_PRINT("Proxy::OnUnitsChange");
    auto* proxy = static_cast<Proxy*>(param);
    // reload uses the block without testing it, hence the test here.
    if (proxy->pblock) {
        proxy->reload();
    }
}

} // namespace

Proxy::Proxy() { RegisterNotification(onUnitsChange, this, NOTIFY_UNITS_CHANGE); }

Proxy::~Proxy() {
    // Must name the same function and object as the constructor did. Otherwise the host would call
    // a destroyed proxy at the next change of units.
    UnRegisterNotification(onUnitsChange, this, NOTIFY_UNITS_CHANGE);
    // The callback is shared between proxies, so it is cleared only if it still points to this
    // one.
    if (g_mouseCallBack.object == this) {
        g_mouseCallBack.object = nullptr;
    }
    forgetProxyPick(this);
}

// Size and last write time identify the file's state; RenderBegin compares them to find out
// whether it changed. If no time can be read, the field keeps its default.
Proxy::FileStamp Proxy::stampOf(const FilePath& path) {
    FileStamp stamp;
    stamp.size = Io::fileSize(path);
    if (const Optional<Io::TimeStamp> time = Io::getFileTimeStamp(path, Io::FileTimeStampType::LAST_WRITE)) {
        stamp.time = std::int64_t(time.get().fileTime());
    }
    return stamp;
}

void Proxy::loadFile(const FilePath& path) {
    // Dropping the old file first means that an empty name leaves the proxy without a file.
    unload();
    m_fileName = path.genericStr();
    if (m_fileName.isEmpty() || m_fileName == String(EMPTY_ASSET)) {
        return;
    }
    // A relative name is looked for beside the scene, then from the working directory.
    FilePath resolved(m_fileName);
    // The name is tried as given first, and the scene's folder comes into play if that finds
    // nothing. With a scene in /work/a and the name tree.vxproxy, the candidate is
    // /work/a/tree.vxproxy. If neither exists, the name is kept as typed and opening it yields the
    // error to report.
    if (!Io::fileExists(resolved) && !m_fileName.startsWith("/")) {
        if (Interface* ip = GetCOREInterface()) {
            const FilePath scene(String(ip->GetCurFilePath()));
            const FilePath beside = FilePath(scene.parentDirectory()) / m_fileName;
            if (!scene.isEmpty() && Io::fileExists(beside)) {
                resolved = beside;
            }
        }
    }
    m_resolvedPath = resolved;
    m_meshFile = Io::Abstract::MeshFile::create(
        m_resolvedPath, SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::SystemVfs>()));
    m_stamp = stampOf(m_resolvedPath);
    // What the file's reading refused or replaced goes to the log as well as to the rollout.
    const String where = m_resolvedPath.genericStr();
    // Puts the path in front of a message that does not mention it, so a log entry can be traced
    // to its file.
    const auto named = [&](const String& text) { return text.contains(where) ? text : where + ": " + text; };
    if (!m_meshFile->isValid()) {
        logProxyMessage(SYSLOG_ERROR, "The proxy cannot read its file (it renders nothing): " + named(fileError()));
    } else if (!fileWarning().isEmpty()) {
        logProxyMessage(SYSLOG_WARN, "Proxy file read with a warning: " + named(fileWarning()));
    }
    // Applies the rule of the display method's hook to a newly opened file. It has to follow the
    // opening, because isAnimated asks the file for its sample count.
    if (pblock && isAnimated() && pblock->GetInt(PREVIZ_TYPE, 0) != 3) {
        pblock->SetValue(CACHE_IN_RAM, 0, 0);
    }
    if (pblock) {
        pblock->GetDesc()->InvalidateUI();
    }
}

void Proxy::unload() {
    // The cache goes along with the file it was built from. The block's FILENAME parameter is not
    // touched.
    clearCache();
    m_meshFile.reset();
    m_fileName.clear();
    m_resolvedPath.clear();
    m_stamp = FileStamp();
    if (pblock) {
        pblock->GetDesc()->InvalidateUI();
    }
}

// Needs a parameter block. The name and the memory option are saved first; setting FILENAME then
// opens the file through the set hook. The option is written back last because loadFile may have
// turned it off for an animated file.
void Proxy::reload() {
    const String name = getParamBlockStringOf(FILENAME);
    const int keep = pblock->GetInt(CACHE_IN_RAM, 0);
    unload();
    pblock->SetValue(FILENAME, 0, toHostText(name).c_str());
    pblock->SetValue(CACHE_IN_RAM, 0, keep);
}

String Proxy::getParamBlockStringOf(Host::ParamID id) {
    return pblock ? fromHostText(pblock->GetStr(id, 0)) : String();
}

bool Proxy::isAnimated() {
    // Asks for the enable switch at time 0 and for more than one sample, so a single-sample file
    // counts as static even with animation enabled.
    return hasValidFile() && pblock && pblock->GetInt(ANIMATION_ENABLED, 0) != 0 && m_meshFile->getSampleCount() > 1;
}

// A sample of 41667 microseconds lasts 200 ticks, and speed 2 makes that 100. Speed 0 divides by
// zero and gives infinity or NaN, which sampleAt and ObjectValidity test for. A negative speed
// gives a negative length and plays the file backwards.
float Proxy::ticksPerSample(TimeValue t) {
    const float duration = float(ticksOfMicroseconds(m_meshFile ? m_meshFile->getSampleDuration() : 0));
    return duration / pblock->GetFloat(ANIMATION_SPEED, t);
}

// The offset is given in frames, so its length in ticks follows the scene's frame rate.
float Proxy::offsetTicks(TimeValue t) { return pblock->GetFloat(ANIMATION_OFFSET, t) * float(GetTicksPerFrame()); }

float Proxy::fileScaleFactor() const {
    const float fileScale = m_meshFile ? m_meshFile->getScale() : 0.f;
    Interface* ip = GetCOREInterface();
    // Scene units per millimetre over the file's units per millimetre.
    const double millimetresPerUnit = ip ? ip->GetMasterScale(3) : 1.0;
    // Written as "not greater than" so that NaN is caught together with zero and negative values;
    // the mesh then stays unscaled.
    if (!(fileScale > 0.f) || !(millimetresPerUnit > 0.0)) {
        return 1.f;
    }
    // With a scene in centimetres (10 mm per unit) and a file in metres (0.001 units per mm), the
    // factor is 1 / 10 / 0.001 = 100.
    return float(1.0 / millimetresPerUnit / double(fileScale));
}

float Proxy::durationFrames() const {
    if (!hasValidFile() || m_meshFile->getSampleCount() <= 1) {
        return 0.f;
    }
    // 50 samples of 200 ticks at 160 ticks per frame make 62.5 frames. The speed multiplier is not
    // applied: this is the length of the file, not of the playback.
    return float(ticksOfMicroseconds(m_meshFile->getSampleDuration()) * m_meshFile->getSampleCount() /
                 double(GetTicksPerFrame()));
}

float Proxy::durationSeconds() const {
    if (!hasValidFile() || m_meshFile->getSampleCount() <= 1) {
        return 0.f;
    }
    // Time runs at 4800 ticks per second, so the same 10000 ticks come to about 2.1 seconds.
    return float(ticksOfMicroseconds(m_meshFile->getSampleDuration()) * m_meshFile->getSampleCount() / 4800.0);
}

// Maps a sample number that may lie outside the file to one inside it, by the animation mode. The
// result -1 means that nothing is shown, as for a file without samples.
int Proxy::mapSampleIndex(int i, TimeValue t) {
    const int c = m_meshFile ? m_meshFile->getSampleCount() : 0;
    if (c <= 0) {
        return -1;
    }
    switch (ProxyAnimationMode(pblock->GetInt(ANIMATION_MODE, t))) {
    case ProxyAnimationMode::REPEAT: {
        const int r = i % c;
        // The remainder of a negative number is negative in C++: with 4 samples, -1 % 4 is -1 and
        // becomes 3.
        return r < 0 ? r + c : r;
    }
    case ProxyAnimationMode::PING_PONG: {
        // |i| without overflow at the lowest int.
        const long long a = i < 0 ? -static_cast<long long>(i) : i;
        const int r = int(a % c);
        // Odd passes run backwards. With 4 samples, i = 5 is in pass 1 with remainder 1 and gives
        // 4 - 1 - 1 = 2. The sequence is 0 1 2 3 3 2 1 0, so the end samples come twice in a row.
        return (a / c) % 2 == 1 ? c - 1 - r : r;
    }
    case ProxyAnimationMode::FREEZE:
        return std::clamp(i, 0, c - 1);
    case ProxyAnimationMode::HIDE:
        return i >= 0 && i < c ? i : -1;
    }
    return -1;
}

namespace {

/// floor(x) as an int, clamped into the int range (times far outside the file stay far outside).
int floorToInt(double x) {
    // NaN is the one value that differs from itself; it maps to sample number 0.
    if (!(x == x)) {
        return 0;
    }
    const double f = std::floor(x);
    if (f >= double(std::numeric_limits<int>::max())) {
        // One below the maximum, because sampleAt adds 1 to the result and would overflow
        // otherwise.
        return std::numeric_limits<int>::max() - 1;
    }
    if (f <= double(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min() + 1;
    }
    return int(f);
}

} // namespace

// Splits a time into a sample, its successor and the blend weight between them. An invalid result
// means nothing is visible at that time; a second sample of -1 means no blending.
ProxySample Proxy::sampleAt(TimeValue t) {
    ProxySample s;
    if (!hasValidFile()) {
        return s;
    }
    if (m_meshFile->getSampleCount() != 1 && pblock->GetInt(ANIMATION_ENABLED, t) != 0) {
        const float d = ticksPerSample(t);
        if (d != 0.f && std::isfinite(d)) {
            // At tick 500, with no offset and 200 ticks per sample, x is 2.5: samples 2 and 3 with
            // a fraction of 0.5.
            const double x = (double(t) - double(offsetTicks(t))) / double(d);
            const int f = floorToInt(x);
            // Both numbers are mapped separately, so in repeat mode the last sample is followed by
            // sample 0 and the loop blends across its seam.
            s.first = mapSampleIndex(f, t);
            s.second = mapSampleIndex(f + 1, t);
            // Happens when frozen beyond either end and at the turning points of ping-pong: there
            // is nothing to blend.
            if (s.second == s.first) {
                s.second = -1;
                return s;
            }
            // In hide mode the last sample has no successor, so it is shown as it is.
            if (s.second == -1) {
                return s;
            }
            // In hide mode, the step just before the start maps to -1 followed by 0. The object is
            // still hidden then, so the successor is dropped as well.
            if (s.first == -1) {
                s.second = -1;
                return s;
            }
            s.fraction = float(x - double(f));
            return s;
        }
    }
    // Reached with a single sample, with animation switched off, and with a speed that gives no
    // usable sample length.
    s.first = 0;
    return s;
}

bool Proxy::readSampleMesh(int index, Mesh& mesh) {
    if (!hasValidFile() || index < 0 || index >= m_meshFile->getSampleCount()) {
        return false;
    }
    // The snapshot fills the mesh while the file is being read, and finish applies the scale from
    // file units to scene units.
    ProxyMeshSnapshot snapshot(mesh);
    if (!m_meshFile->readSample(index, snapshot)) {
        // A failed read can leave the mesh half filled, so it is emptied before reporting failure.
        mesh = Mesh();
        return false;
    }
    return snapshot.finish(fileScaleFactor());
}

bool Proxy::readInterpolated(const ProxySample& s, Mesh& mesh) {
    if (!s.valid()) {
        return false;
    }
    // With changing topology, vertex i of one sample need not be the same point as vertex i of the
    // next, so the first sample is used alone.
    if (s.fraction != 0.f && s.second >= 0 && !m_meshFile->hasChangingTopology()) {
        Mesh b;
        if (!readSampleMesh(s.first, mesh)) {
            return false;
        }
        // The mesh already holds the first sample, so a failure of the second costs the blend and
        // not the object.
        if (!readSampleMesh(s.second, b)) {
            return true;
        }
        // Never past the shorter sample.
        const std::size_t n = std::min(mesh.verts.size(), b.verts.size());
        for (std::size_t i = 0; i < n; ++i) {
            mesh.verts[i] = mesh.verts[i] + (b.verts[i] - mesh.verts[i]) * s.fraction;
        }
        const std::size_t channels = std::min(mesh.maps.size(), b.maps.size());
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<Point3>& a = mesh.maps[c].tv;
            const std::vector<Point3>& other = b.maps[c].tv;
            for (std::size_t i = 0; i < std::min(a.size(), other.size()); ++i) {
                a[i] = a[i] + (other[i] - a[i]) * s.fraction;
            }
        }
        MeshNormalSpec* normals = mesh.GetSpecifiedNormals();
        MeshNormalSpec* other = b.GetSpecifiedNormals();
        if (normals && other && normals->GetNumNormals() == other->GetNumNormals()) {
            for (int i = 0; i < normals->GetNumNormals(); ++i) {
                const Point3 a = normals->Normal(i);
                // A blend of two unit vectors is shorter than one: halfway between perpendicular
                // normals the length is about 0.71.
                normals->Normal(i) = Normalize(a + (other->Normal(i) - a) * s.fraction);
            }
        } else if (normals) {
            // The first sample's normals no longer fit the blended vertices if they have no
            // counterparts, so they are dropped.
            normals->Invalidate();
        }
        return true;
    }
    return readSampleMesh(s.first, mesh);
}

// Works from the boxes stored in the file, without reading a mesh. An invalid sample or an empty
// first box gives an empty result.
Box3 Proxy::interpolatedBounds(const ProxySample& s) {
    Box3 box;
    if (!hasValidFile() || !s.valid()) {
        return box;
    }
    const float scale = fileScaleFactor();
    const Io::Abstract::MeshBounds a = m_meshFile->getBoundingBox(s.first);
    if (a.isEmpty()) {
        return box;
    }
    auto point = [](const Pos& p) { return Point3(p.x(), p.y(), p.z()); };
    Point3 lo = point(a.min);
    Point3 hi = point(a.max);
    if (s.fraction != 0.f && s.second >= 0) {
        const Io::Abstract::MeshBounds b = m_meshFile->getBoundingBox(s.second);
        if (!b.isEmpty()) {
            // Vertices blended with the same weight stay inside the blended box. Minimums of 0 and
            // 4 at a fraction of 0.25 give 1.
            lo = lo * (1.f - s.fraction) + point(b.min) * s.fraction;
            hi = hi * (1.f - s.fraction) + point(b.max) * s.fraction;
        }
    }
    box += lo * scale;
    box += hi * scale;
    return box;
}

void Proxy::clearCache() {
    m_displayMesh = Mesh();
    m_bounds.Init();
    m_boxMesh = Mesh();
    m_points.clear();
    // This mark is what tells updateCache that nothing is cached.
    m_cachedTime = NO_TIME;
}

// Rebuilds the bounds, box mesh, points and possibly the mesh for one time, each according to the
// display method.
void Proxy::updateCache(TimeValue t) {
    // A filled cache serves a static file at whatever time is asked, but an animated one just at
    // the time it was built for.
    if (t == m_cachedTime || (m_cachedTime != NO_TIME && !isAnimated())) {
        return;
    }
    clearCache();
    if (!pblock) {
        return;
    }
    const int method = pblock->GetInt(PREVIZ_TYPE, 0);
    const bool keep = pblock->GetInt(CACHE_IN_RAM, 0) != 0 || method == 3;
    const ProxySample s = sampleAt(t);
    // Nothing is visible, so the cache stays empty and is not marked as filled.
    if (!s.valid()) {
        return;
    }
    Mesh mesh;
    // Reading the mesh is skipped when it is not to be kept, since the box comes from the file's
    // stored bounds.
    bool loaded = keep ? readInterpolated(s, mesh) : false;
    m_bounds = interpolatedBounds(s);
    if (method == 2) {
        float g = fileScaleFactor();
        Array<Pos> stored;
        std::vector<Point3> points;
        // A stored point cloud is preferred because it spares reading the mesh. Its points are in
        // file units and need the scale, whereas points sampled from the mesh below are scaled
        // already.
        if (m_meshFile->readPointCloud(s.first, stored, 1.f)) {
            points.reserve(std::size_t(stored.size()));
            for (const Pos& p : stored) {
                points.emplace_back(p.x() * g, p.y() * g, p.z() * g);
            }
        } else {
            if (!loaded) {
                loaded = readInterpolated(s, mesh);
            }
            if (loaded) {
                const Array<Float4> sampled = sampleMeshPoints(mesh, 10000);
                points.reserve(std::size_t(sampled.size()));
                for (const Float4& p : sampled) {
                    points.emplace_back(p[0], p[1], p[2]);
                }
            }
        }
        m_points = std::move(points);
    }
    // A mesh read merely to sample points from is thrown away unless the memory option is on.
    if (keep && loaded) {
        m_displayMesh = std::move(mesh);
    }
    buildBoxMesh(m_boxMesh, m_bounds);
    m_cachedTime = t;
}

int Proxy::drawnPointCount() {
    const double wanted = double(m_points.size()) * double(pblock->GetFloat(POINTCLOUD_DENSITY, 0));
    // Also catches NaN and negative densities. Otherwise 10000 points at 0.05 give 500, and a
    // density above 1 is capped at the points there are.
    if (!(wanted > 0.0)) {
        return 0;
    }
    return int(std::min(std::floor(wanted), double(m_points.size())));
}

// Returns null when nothing is visible or the file cannot be read. The flag settles ownership: 0
// for the cached mesh, which the proxy keeps, and 1 for a new mesh, which the caller has to
// delete.
Mesh* Proxy::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
    needDelete = 0;
    const ProxySample s = sampleAt(t);
    if (!hasValidFile() || !s.valid()) {
        return nullptr;
    }
    // The vertex count matters because the cache can be filled for this time without holding a
    // mesh.
    if (t == m_cachedTime && m_displayMesh.getNumVerts() > 0) {
        return &m_displayMesh;
    }
    auto* mesh = new Mesh();
    if (!readInterpolated(s, *mesh)) {
        delete mesh;
        return nullptr;
    }
    needDelete = 1;
    return mesh;
}

// Tells the host how long the object stays the same around a time, and so when it asks again.
Interval Proxy::ObjectValidity(TimeValue t) {
    if (hasValidFile() && pblock->GetInt(ANIMATION_ENABLED, t) != 0 && m_meshFile->getSampleCount() != 1) {
        const float d = ticksPerSample(t);
        if (d != 0.f && std::isfinite(d)) {
            if (!m_meshFile->hasChangingTopology()) {
                // With fixed topology the vertices are blended and differ from tick to tick, so
                // the interval covers no ordinary time.
                return Interval(TIME_NegInfinity, TIME_NegInfinity);
            }
            if (m_rendering) {
                return FOREVER;
            }
            const double o = offsetTicks(t);
            const double f = std::floor((double(t) - o) / double(d));
            const int mode = pblock->GetInt(ANIMATION_MODE, t);
            if (mode < 0 || mode > 3) {
                return Interval(TIME_NegInfinity, TIME_NegInfinity);
            }
            auto clampTime = [](double v) {
                // Clamped as a double first: converting a value outside the integer's range is
                // undefined in C++.
                return TimeValue(std::clamp(std::trunc(v), double(TIME_NegInfinity), double(TIME_PosInfinity)));
            };
            const int count = m_meshFile->getSampleCount();
            // Before the first sample and after the last, these two modes show an unchanging
            // state. With 4 samples of 200 ticks and no offset it holds up to tick -1 and again
            // from tick 800.
            if (mode == 2 || mode == 3) {
                if (f < 0) {
                    return Interval(TIME_NegInfinity, clampTime(o - 1));
                }
                if (f >= count) {
                    return Interval(clampTime(count * double(d) + o), TIME_PosInfinity);
                }
            }
            // Without blending, a sample holds for its whole length: at tick 500, with 200 ticks
            // per sample and no offset, from 400 to 599.
            const double start = std::trunc(f * double(d) + o);
            return Interval(clampTime(start), clampTime(start + double(d) - 1));
        }
    }
    return FOREVER;
}

BOOL Proxy::CanConvertToType(Class_ID id) { return id == TRIOBJ_CID ? 1 : 0; }

// Returns a new object each time. Without a usable file, or for another type, its mesh is empty.
Host::Object* Proxy::ConvertToType(TimeValue t, Class_ID id) {
    TriObject* tri = CreateNewTriObject();
    if (id != TRIOBJ_CID || !hasValidFile()) {
        return tri;
    }
    // Comes before the switch, because the box mesh and the displayed mesh are taken from the
    // cache.
    updateCache(t);
    switch (pblock->GetInt(PREVIZ_TYPE, t)) {
    case 0:
    case 1:
        tri->mesh = m_boxMesh;
        break;
    // Points have no faces, so this method converts to an empty mesh.
    case 2:
        break;
    case 3:
        // A static file's cache may have been built for another time; the mesh is then read again.
        if (t == m_cachedTime && m_displayMesh.getNumVerts() > 0) {
            tri->mesh = m_displayMesh;
        } else if (!readInterpolated(sampleAt(t), tri->mesh)) {
            tri->mesh = Mesh();
        }
        break;
    default:
        tri->DeleteThis();
        VELMIX_STOP();
    }
    return tri;
}

Box3 Proxy::GetBoundingBox(TimeValue t) {
    Box3 box;
    GetDeformBBox(t, box);
    return box;
}

int Proxy::RenderBegin(TimeValue t, ULONG) {
    m_rendering = true;
    // A file that changed on disk since it was opened is opened again.
    if (!m_fileName.isEmpty() && !m_resolvedPath.isEmpty() && !(stampOf(m_resolvedPath) == m_stamp)) {
        reload();
    }
    // A render started inside the file's range uses freeze instead of hide. With 4 samples of 200
    // ticks rendered at tick 700, a request for tick 810 in the same render gets sample 3 and not
    // an empty object.
    if (hasValidFile() && pblock->GetInt(ANIMATION_MODE, t) == 3) {
        const float d = ticksPerSample(t);
        const double f = std::floor((double(t) - offsetTicks(t)) / double(d));
        if (f >= 0 && f < m_meshFile->getSampleCount()) {
            m_hideSwitched = true;
            pblock->SetValue(ANIMATION_MODE, 0, 2);
        }
    }
    return 0;
}

int Proxy::RenderEnd(TimeValue) {
    // The flag ensures that hide is restored just where RenderBegin replaced it; a freeze chosen
    // by the user stays.
    if (m_hideSwitched) {
        pblock->SetValue(ANIMATION_MODE, 0, 3);
    }
    m_rendering = false;
    m_hideSwitched = false;
    return 0;
}

void Proxy::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
    // The mark lets an enumeration pass over objects it has already visited.
    if ((flags & FILE_ENUM_CHECK_AWORK1) && TestAFlag(A_WORK1)) {
        return;
    }
    enumFileParameter(pblock, FILENAME, kExternalLink, callback, flags);
    PluginTemplate<ProxyTraits>::EnumAuxFiles(callback, flags);
}

IOResult Proxy::Load(ILoad* iload) {
    // A proxy from a scene file was placed long ago, so it must not count as being created in a
    // viewport.
    m_creating = false;
    iload->RegisterPostLoadCallback(new ProxyPostLoad(this));
    return PluginTemplate<ProxyTraits>::Load(iload);
}

ReferenceTarget* Proxy::Clone(RemapDir& remap) {
    auto* copy = static_cast<Proxy*>(PluginTemplate<ProxyTraits>::Clone(remap));
    copy->m_creating = false;
    // The base class copies the parameters; this opens the file for the copy, which gets its own
    // reader and cache.
    copy->reload();
    return copy;
}

CreateMouseCallBack* Proxy::GetCreateMouseCallBack() {
    // The callback serves one proxy at a time, and the latest caller takes it over.
    g_mouseCallBack.object = this;
    return &g_mouseCallBack;
}

BaseInterface* Proxy::GetInterface(Interface_ID id) {
    if (id == IOBJECT_DISPLAY2_INTERFACE_ID) {
        // The cast selects the display base class, whose address may differ from that of the
        // object.
        return static_cast<IObjectDisplay2*>(this);
    }
    return PluginTemplate<ProxyTraits>::GetInterface(id);
}

namespace {

String fixed1(double v) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f", v);
    return String(text);
}

/// Thousands separated by ",".
String formatted(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 becomes
        // 1,234,567. The test on i keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    // The sign is added last so that it is not counted as a digit.
    return String((n < 0 ? "-" + out : out).c_str());
}

} // namespace

// An empty result means either that no file is open or that it was read properly; infoText tells
// the two apart.
String Proxy::fileError() const {
    if (!m_meshFile) {
        return String();
    }
    return m_meshFile->isValid() ? String() : m_meshFile->getErrorMessage();
}

String Proxy::infoText() {
    if (!m_meshFile) {
        return String("[No proxy loaded]");
    }
    // A Windows edit control needs both characters to break a line.
    const String eol("\r\n");
    String text;
    if (hasValidFile()) {
        const int count = m_meshFile->getSampleCount();
        if (count >= 2) {
            text += String("Animated proxy") + eol;
            if (m_meshFile->hasChangingTopology()) {
                text += String(" Changing topology") + eol;
            }
            text += String(" Samples: ") + formatted(count) + eol;
            text += String(" Duration:") + eol;
            text += String("  Seconds: ") + fixed1(durationSeconds()) + eol;
            text += String("  Frames: ") + fixed1(durationFrames()) + eol;
        } else {
            text += String("Static proxy") + eol;
        }
        // The path appears when the file was found somewhere other than the name says, for
        // instance beside the scene.
        if (FilePath(getParamBlockStringOf(FILENAME)).genericStr() != m_resolvedPath.genericStr()) {
            text += String(" Path: ") + m_resolvedPath.genericStr() + eol;
        }
        if (!fileWarning().isEmpty()) {
            text += String("Warning: ") + fileWarning() + eol;
        }
    } else {
        text += String("Error: ") + fileError() + eol;
    }
    text += eol;
    // Looks at the mesh itself and not at the option, so the text reads "Unloaded" until something
    // has filled the cache.
    if (m_displayMesh.getNumVerts() > 0) {
        text += String("Loaded in RAM") + eol;
        text += String(" Vertices: ") + formatted(m_displayMesh.getNumVerts()) + eol;
        text += String(" Faces: ") + formatted(m_displayMesh.getNumFaces()) + eol;
    } else {
        text += String("Unloaded from RAM") + eol;
    }
    return text;
}

} // namespace Velmix
