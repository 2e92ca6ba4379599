/*
 * Implements a bitmap texture map for the host's material system. Parameter changes go through a
 * block accessor into onParamSet, which marks reloads and keeps the host's UV generator in step.
 * Update then loads the image if marked, rebuilds the UV mapper and configures the sampler. The
 * Eval methods, the export and the preview read only what Update cached, so Update has to run
 * before them. The image may be shared and reports changes from other threads, which is why the
 * reload mark is atomic.
 */
#include "hostutils/BitmapTex/BitmapTex.h"

#include "base/geometry/MathConstants.h"
#include "base/common/Exception.h"
#include "base/io/FilePath.h"
#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "base/thread/ThreadUtils.h"
#include "base/xml/XmlWriterNode.h"
#include "host/app/Interface.h"
#include "host/materials/Bitmap.h"
#include "host/materials/TextureMaps.h"
#include "host/materials/ViewportShaders.h"
#include "host/objects/HostText.h"
#include "host/scene/AssetResolution.h"
#include "host/ui/HostShell.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace Velmix {

using namespace Host;
using B = Velmix::BitmapTex;

void registerBitmapTexTemplate();
ParamMap2UserDlgProc* bitmapTexDlgProc();

namespace {

constexpr int CLASS_INDEX = 24;

// Defined ahead of g_block, whose constructor takes its address, so the descriptor is already
// constructed by then.
TableClassDesc<Velmix::BitmapTex> g_bitmapTexCd(TEXMAP_CAT_2D, CLASS_INDEX);

/// The block's setter hooks: the file marks a reload, mapping parameters reach the UV generator,
/// and the crop rectangle keeps inside the image.
class BitmapTexAccessor : public PBAccessor {
public:
    // The hook runs before the block stores the value: onParamSet still reads the old one from the
    // block and takes the new one from the value passed in. An owner that is not a bitmap map is
    // ignored.
    void Set(PB2Value& value, ReferenceMaker* owner, ParamID id, int, TimeValue t) override {
        if (auto* map = dynamic_cast<Velmix::BitmapTex*>(owner)) {
            map->onParamSet(id, value, t);
        }
    }
};

// One instance without state serves every map, because Set finds the map through its owner
// argument.
BitmapTexAccessor g_accessor;

// Only parameters passed through here reach onParamSet. The alpha source, the channel outputs, the
// clipping switch and mode, and the gamma are declared without it, and take effect when Update
// next reads them.
ParamDef withAccessor(ParamDef d) {
    d.accessor = &g_accessor;
    return d;
}

// Gives all three components the same default and the symmetric range -range to range. An empty id
// list leaves the parameter without a control; otherwise the ids come in edit and spinner pairs,
// in the order X, Y, Z.
ParamDef pointSpinners(ParamID id, const MCHAR* name, float def, float range, std::vector<int> ids,
                       const MCHAR* display) {
    ParamDef d = MakeParam(id, name, TYPE_POINT3, ColorValue(def, def, def), P_ANIMATABLE);
    d.local_name = display;
    d.hasRange = true;
    d.range_low.p = Point3(-range, -range, -range);
    d.range_high.p = Point3(range, range, range);
    if (!ids.empty()) {
        d.ctrlType = TYPE_SPINNER;
        d.editType = EDITTYPE_FLOAT;
        d.ctrlIds = std::move(ids);
    }
    return withAccessor(d);
}

using MtlParams::intSpinner;

struct BitmapTexBlock {
    ParamBlockDesc2 desc{0, u"BitmapTex", u"Velmix BitmapTex PB", &g_bitmapTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, B::BLOCK_VERSION, 0};
    BitmapTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, B::TEMPLATE, u"Velmix Bitmap", 0, 0, bitmapTexDlgProc()});
        ParamDef d = MakeParam(B::OUTPUT, u"output", TYPE_REFTARG, PB2Value(), P_RESET_DEFAULT);
        d.local_name = u"outputNode";
        desc.AddParam(withAccessor(d));
        d = MakeParam(B::FILENAME, u"filename", TYPE_FILENAME, PB2Value(), P_ANIMATABLE);
        d.local_name = u"filename";
        d.ctrlType = TYPE_EDITBOX;
        d.ctrlIds = {B::IDC_FILENAME};
        desc.AddParam(withAccessor(d));
        desc.AddParam(withAccessor(comboBox(B::ENVIRO_MAPPING, u"enviroMapping", 0, 0, 1, B::IDC_ENVIRO_MODE,
                                            {{u"Spherical", 0}, {u"Screen", 1}}, u"enviroMappingMode")));
        desc.AddParam(withAccessor(intSpinner(B::UVW_CHANNEL, u"uvwChannel", 1, 0, 99, B::IDC_CHANNEL_EDIT,
                                              B::IDC_CHANNEL_SPIN, u"uvwChannel")));
        desc.AddParam(pointSpinners(B::UVW_SCALE, u"uvwScale", 1.f, FLT_MAX,
                                    {B::IDC_TILING_U_EDIT, B::IDC_TILING_U_SPIN, B::IDC_TILING_V_EDIT,
                                     B::IDC_TILING_V_SPIN},
                                    u"uvwScale"));
        desc.AddParam(pointSpinners(B::UVW_OFFSET, u"uvwOffset", 0.f, FLT_MAX,
                                    {B::IDC_OFFSET_U_EDIT, B::IDC_OFFSET_U_SPIN, B::IDC_OFFSET_V_EDIT,
                                     B::IDC_OFFSET_V_SPIN},
                                    u"uvwOffset"));
        desc.AddParam(withAccessor(spinner(B::FILTERING_BLUR, u"filteringBlur", TYPE_FLOAT, 1.f, 0.01f, FLT_MAX,
                                           B::IDC_BLUR_EDIT, B::IDC_BLUR_SPIN, u"filteringBlur")));
        // The numbers are used directly: updateUvMapper casts them to UvMapper::WrapMode, and
        // syncUvGenWith turns 1 into the wrap flag and 2 into the mirror flag. Renumbering an
        // entry means changing both.
        const std::initializer_list<std::pair<const MCHAR*, int>> tiling = {
            {u"No Tiling", 0}, {u"Repeat Tiling", 1}, {u"Mirrored Tiling", 2}};
        desc.AddParam(withAccessor(comboBox(B::TILING_U, u"tilingU", 1, 0, 2, B::IDC_TILING_MODE_U, tiling,
                                            u"tilingU")));
        desc.AddParam(withAccessor(comboBox(B::TILING_V, u"tilingV", 1, 0, 2, B::IDC_TILING_MODE_V, tiling,
                                            u"tilingV")));
        desc.AddParam(withAccessor(comboBox(B::INTERPOLATION, u"interpolation", 0, 0, 2, B::IDC_INTERPOLATION,
                                            {{u"Bilinear (faster)", 0},
                                             {u"Bicubic (smoother)", 1},
                                             {u"Nearest Neighbour (low quality, fastest)", 2}},
                                            u"interpolation")));
        // Only the W angle has a control (the rollout's spinner, in degrees; radians stored).
        d = pointSpinners(B::UVW_ANGLE, u"uvwAngle", 0.f, 1e8f, {0, 0, 0, 0, B::IDC_ANGLE_EDIT, B::IDC_ANGLE_SPIN},
                          u"uvwAngle");
        d.dim = stdAngleDim;
        d.scale = 1.f;
        desc.AddParam(d);
        desc.AddParam(withAccessor(checkbox(B::REAL_WORLD_SCALE, u"realWorldScale", false, B::IDC_REAL_WORLD,
                                            u"realWorldScale")));
        desc.AddParam(comboBox(B::ALPHA_SOURCE, u"alphaSource", 2, 0, 2, B::IDC_ALPHA_SOURCE,
                               {{u"Image Alpha", 0}, {u"RGB Intensity", 1}, {u"None (Opaque)", 2}}, u"alphaSource"));
        desc.AddParam(comboBox(B::MONO_CHANNEL_OUTPUT, u"monoChannelOutput", 0, 0, 1, B::IDC_MONO_OUTPUT,
                               {{u"RGB Intensity", 0}, {u"Image Alpha", 1}}, u"monoChannelOutput"));
        desc.AddParam(comboBox(B::RGB_CHANNEL_OUTPUT, u"rgbChannelOutput", 0, 0, 1, B::IDC_RGB_OUTPUT,
                               {{u"RGB", 0}, {u"Image Alpha as gray", 1}}, u"rgbChannelOutput"));
        desc.AddParam(checkbox(B::CLIPPING_ON, u"clippingOn", false, B::IDC_CLIP_ON, u"clippingOn"));
        d = MakeParam(B::CLIPPING_MODE, u"clippingMode", TYPE_INT, IntValue(0), P_ANIMATABLE);
        d.local_name = u"clippingMode";
        d.ctrlType = TYPE_RADIO;
        d.ctrlIds = {B::IDC_CROP, B::IDC_PLACE};
        d.radioValues = {0, 1};
        d.hasRange = true;
        d.range_low.i = 0;
        d.range_high.i = 1;
        desc.AddParam(d);
        // The four clipping values are fractions of the image, so each ranges from 0 to 1, and the
        // defaults 0, 0, 1, 1 cover it whole. The accessor added below keeps start plus size from
        // passing 1.
        const struct {
            ParamID id;
            const MCHAR* name;
            float def;
            int edit, spin;
        } clipping[] = {{B::CLIPPING_U, u"clippingU", 0.f, B::IDC_CLIP_U_EDIT, B::IDC_CLIP_U_SPIN},
                        {B::CLIPPING_V, u"clippingV", 0.f, B::IDC_CLIP_V_EDIT, B::IDC_CLIP_V_SPIN},
                        {B::CLIPPING_WIDTH, u"clippingWidth", 1.f, B::IDC_CLIP_W_EDIT, B::IDC_CLIP_W_SPIN},
                        {B::CLIPPING_HEIGHT, u"clippingHeight", 1.f, B::IDC_CLIP_H_EDIT, B::IDC_CLIP_H_SPIN}};
        for (const auto& c : clipping) {
            d = spinner(c.id, c.name, TYPE_FLOAT, c.def, 0.f, 1.f, c.edit, c.spin, c.name);
            // A fine spinner step, since the whole range is only 1 wide.
            d.scale = 0.001f;
            desc.AddParam(withAccessor(d));
        }
        // Has no control in this rollout; browseForFile writes it from the choice made in the file
        // dialog.
        d = MakeParam(B::GAMMA, u"gamma", TYPE_FLOAT, FloatValue(TextureShader::Config::GAMMA_AUTOMATIC),
                      P_ANIMATABLE);
        d.local_name = u"gamma";
        desc.AddParam(d);
    }
};

BitmapTexBlock g_block;

/// Re-attaches the rollout's output dialog to another map's output (shared by every bitmap map).
ParamDlg* g_outputParamDlg = nullptr;

// The host's placeholder text for an empty asset counts as no file, just like an empty name.
bool isNoFile(const String& name) { return name.isEmpty() || name == String(NULL_ASSET_TEXT); }

// Returns an empty string when there is no file to look for, so callers can treat empty as
// "nothing to open". Update tests isNoFile first, to tell an unset name from a file that was not
// found.
String resolveName(const String& name) {
    if (isNoFile(name)) {
        return String();
    }
    return fromHost(IFileResolutionManager::GetInstance()->GetFullFilePath(toHost(name).c_str(), kExternalLink));
}

void logLoadProblem(const String& text) {
    Interface* host = GetCOREInterface();
    if (LogSys* log = host ? host->Log() : nullptr) {
        // The text goes in as an argument, not as the format, so a percent sign in a file name is
        // printed as it stands.
        log->LogEntry(SYSLOG_WARN, 0, u"VelmixBitmap", u"%s", toHost(text).c_str());
    }
}

// Falls back to time 0 when there is no host interface.
TimeValue hostTime() {
    Interface* host = GetCOREInterface();
    return host ? host->GetTime() : 0;
}

// Converts between a tiling count and a real-world size in either direction: 4 becomes 0.25, and
// 0.25 becomes 4 again. Zero stays zero instead of becoming infinite.
float reciprocal(float x) { return x != 0.f ? 1.f / x : x; }

// Clamps to 0..1 and rounds down to a 16-bit step: 0.5 gives 32767 / 65535, just under a half. NaN
// is turned into 0 first, because clamp would let it through and converting it to an integer is
// undefined.
float toUnit16(float value) {
    const float c = std::clamp(std::isnan(value) ? 0.f : value, 0.f, 1.f);
    return float(std::uint32_t(c * 65535.f)) / 65535.f;
}

/// Fills the rows of one preview bitmap from a sampler.
struct PreviewRowFiller {
    const TextureShader* shader;
    int width;
    int height;
    Bitmap* bitmap;

    // Samples at pixel centres: a width of 2 gives u = 0.25 and 0.75. Each call has its own row
    // buffer and writes one row of its own, which is what lets renderPreviewBitmap run the calls
    // in parallel.
    void operator()(int r) const {
        std::vector<BMM_Color_fl> row(static_cast<std::size_t>(width));
        const float du = 1.f / float(width);
        const float v = (float(r) + 0.5f) / float(height);
        for (int i = 0; i < width; ++i) {
            const float u = 0.5f / float(width) + float(i) * du;
            bool invalid = false;
            const Rgb c = shader->eval(Pos(u, v, 0.f), Dir(0.f, 0.f, 0.f), invalid, true);
            row[std::size_t(i)] = BMM_Color_fl{toUnit16(c.r()), toUnit16(c.g()), toUnit16(c.b()), toUnit16(c.alpha())};
        }
        // v grows upwards while bitmap rows count from the top, so the rows are flipped: with a
        // height of 4, r = 0 samples v = 0.125 and lands in row 3.
        bitmap->PutPixels(0, height - 1 - r, width, row.data());
    }
};

/// The base library's high-priority scheduler; null before the library started it (the rows are
/// then filled on the calling thread).
Scheduler* highPriorityScheduler() {
    try {
        return &Scheduler::highPriorityInstance();
    } catch (const Exception&) {
        return nullptr;
    }
}

} // namespace

ClassDescCommon* getBitmapTexCd() { return &g_bitmapTexCd; }

// The map has no child maps; its only inputs are the image file and the block's parameters.
Array<TexmapSlot> BitmapTexTraits::texmapSlots() { return {}; }

// The output parameter has no default object, so each new map gets its own output here. The alpha
// source matches the block's default of 2 (opaque) until Update reads it. Reference 1 is the UV
// generator, as in getExtraReference.
Velmix::BitmapTex::BitmapTex() {
    m_alphaSource = 2;
    if (pblock) {
        pblock->SetValue(OUTPUT, 0, static_cast<ReferenceTarget*>(new StdTexoutGen()));
    }
    ReplaceReference(1, new StdUVGen());
}

Velmix::BitmapTex::~BitmapTex() { dropImage(); }

// Unregisters before letting go of the pointer. The image is shared and can outlive this map, and
// would otherwise keep notifying a destroyed or no longer interested observer. Calling it with no
// image is harmless.
void Velmix::BitmapTex::dropImage() {
    if (m_image) {
        m_image->removeObserver(this);
    }
    m_image = SharedPtr<IImageTexture>();
}

// Shows the loaded file's name in place of the class name; Update empties m_displayName at each
// reload, so a failed load falls back to the fixed name.
void Velmix::BitmapTex::GetClassName(MSTR& name) {
    name = m_displayName.isEmpty() ? MSTR(u"VelmixBitmap") : toHost(m_displayName);
}

IOResult Velmix::BitmapTex::Load(ILoad* iload) {
    // Blocks of other versions get a new default output; the UV generator follows the block.
    class PostLoad : public PostLoadCallback {
    public:
        explicit PostLoad(Velmix::BitmapTex* map) : m_map(map) {}
        // Runs after loading, when the block holds the file's values; the version test and the UV
        // sync both depend on them. Versions 47346 to 47447 keep the output they were saved with,
        // while 47345, for example, gets a new one. A negative version also leaves the output
        // alone.
        void proc(ILoad*) override {
            const int version = MtlParams::savedBlockVersion(m_map->pblock);
            if (m_map->pblock && version >= 0 && (version < 47346 || version > 47447)) {
                m_map->pblock->SetValue(OUTPUT, 0, static_cast<ReferenceTarget*>(new StdTexoutGen()));
            }
            m_map->syncUvGen();
            // The callback was created with new in Load and frees itself, so nothing may touch its
            // members after this.
            delete this;
        }

    private:
        Velmix::BitmapTex* m_map;
    };
    iload->RegisterPostLoadCallback(new PostLoad(this));
    // A map read from a scene is not new, so Update must not open the file dialog for it.
    isNewMap = false;
    return TexmapTemplate<BitmapTexTraits>::Load(iload);
}

RefTargetHandle Velmix::BitmapTex::getExtraReference(int i) { return i == 1 ? m_uvGen : nullptr; }

// The class id is checked before the cast, so a UV generator of another class is stored as null.
// syncUvGenWith and GetParameterValue then do nothing. A fresh generator gets the block's mapping
// at once.
void Velmix::BitmapTex::setExtraReference(int i, RefTargetHandle target) {
    if (i != 1) {
        return;
    }
    m_uvGen = target && target->ClassID() == STDUV_CID ? static_cast<StdUVGen*>(target) : nullptr;
    if (m_uvGen) {
        syncUvGen();
    }
}

UVGen* Velmix::BitmapTex::GetTheUVGen() { return m_uvGen; }

// Looks the output up in the block each time, and gives null for an output of another class.
// Evaluation uses the pointer that Update cached in m_output, and skips filtering when it is null.
TextureOutput* Velmix::BitmapTex::getTextureOutput() {
    ReferenceTarget* target = pblock ? pblock->GetReferenceTarget(OUTPUT, 0) : nullptr;
    return target && target->ClassID() == STDTEXOUT_CID ? static_cast<StdTexoutGen*>(target) : nullptr;
}

String Velmix::BitmapTex::getResolvedFileName(TimeValue t) { return resolveName(getParamBlockString(pblock, FILENAME, t)); }

float Velmix::BitmapTex::getEffectiveGamma() { return m_loaded ? m_shader.getConfig().gamma : 0.f; }

MSTR Velmix::BitmapTex::ImageGamma::getResolvedFileName(TimeValue t) {
    // A map that loaded nothing has no gamma to check.
    return m_map->isLoaded() ? toHost(m_map->getResolvedFileName(t)) : MSTR();
}

// Sets the mark before notifying, so a dependent that updates this map at once already finds it.
// The loading itself is left to Update.
void Velmix::BitmapTex::requestReload() {
    isNewMap = false;
    m_reloadPending.store(true);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Velmix::BitmapTex::textureChanged(IImageTexture*) {
    // The sweep may run on its own thread: only mark there; tell dependents on the host's thread.
    if (Utils::isMainThread()) {
        requestReload();
    } else {
        // Dependents are not told here; the mark waits for the next Update.
        m_reloadPending.store(true);
    }
}

// Storing the name fires the FILENAME hook, which marks the reload; the Update that follows loads
// the image at once, so the map is ready on return. Without a block it does nothing.
void Velmix::BitmapTex::setFileName(const String& path) {
    if (!pblock) {
        return;
    }
    pblock->SetValue(FILENAME, 0, toHost(path).c_str());
    Interval scratch = FOREVER;
    Update(hostTime(), scratch);
}

// Refreshes everything the Eval methods read. The image is loaded only when a reload is marked,
// but the mapper and the sampler are rebuilt on every call, so a change of tiling or crop costs no
// file access.
void Velmix::BitmapTex::Update(TimeValue t, Interval& valid) {
    // Asks for a file only when the map is both new and shown by an editor. browseForFile clears
    // isNewMap, so this happens once, and a name chosen there sets the reload mark that is
    // consumed below in the same call.
    if (isNewMap && texDisplayRequested) {
        browseForFile();
    }
    m_output = getTextureOutput();
    m_alphaSource = pblock ? pblock->GetInt(ALPHA_SOURCE, t) : 2;
    m_monoChannelOutput = pblock ? pblock->GetInt(MONO_CHANNEL_OUTPUT, t) : 0;
    m_rgbChannelOutput = pblock ? pblock->GetInt(RGB_CHANNEL_OUTPUT, t) : 0;
    valid = Validity(t);
    // The mark is cleared before the loading starts, in one atomic step. A change reported by
    // another thread meanwhile sets it again, and the next Update reloads once more instead of
    // losing it.
    if (m_reloadPending.exchange(false)) {
        dropImage();
        m_displayName = String();
        m_loaded = false;
        const String name = getParamBlockString(pblock, FILENAME, t, &valid);
        if (isNoFile(name)) {
            m_infoText = u"No file selected";
        } else if (const String resolved = resolveName(name); resolved.isEmpty()) {
            m_infoText = "No such file!\r\nFile: " + name;
            logLoadProblem("Bitmap file not found: " + name);
        } else {
            m_image = TextureShader::getImageTexture(FilePath(resolved));
            // Registered before the validity check, so an image that failed to load is observed
            // too, and a later change to it can trigger another attempt.
            m_image->addObserver(this);
            if (!m_image->isValid()) {
                m_infoText = "Could not load texture file: " + name + "\r\nReason: " + m_image->getErrorMessage();
                logLoadProblem("Could not load texture file: " + name + " (" + m_image->getErrorMessage() + ")");
            } else {
                m_displayName = FilePath(resolved).fileName();
                m_infoText = "Loaded: " + m_displayName + "\r\n";
                if (resolved != name) {
                    m_infoText += "Full path: \r\n" + resolved + "\r\n";
                }
                const Pixel size = m_image->getResolution();
                m_infoText += "Resolution: " + toString(size.x) + " * " + toString(size.y);
                // Set only after a valid image; the failing branches leave it false, which makes
                // the Eval methods return zero and exportMap fail.
                m_loaded = true;
            }
        }
    }
    if (m_loaded) {
        // The order matters: configureShader copies m_mapper into the sampler's configuration, so
        // the mapper has to be current first.
        updateUvMapper(t);
        configureShader(t);
        if (m_output) {
            Interval scratch = FOREVER;
            m_output->Update(t, scratch);
        }
    } else {
        // Nothing to sample: the sampler lets go of any earlier image.
        m_shader.configure(TextureShader::Config());
    }
    if (pblock && pblock->GetDesc()) {
        pblock->GetDesc()->InvalidateUI();
    }
}

// Reads the block without a null check, so it may run only with a block present; Update calls it
// once an image is loaded. Only the Z angle takes part in the transform.
void Velmix::BitmapTex::updateUvMapper(TimeValue t) {
    Point3 scale = pblock->GetPoint3(UVW_SCALE, t);
    const Point3 offset = pblock->GetPoint3(UVW_OFFSET, t);
    const Point3 angle = pblock->GetPoint3(UVW_ANGLE, t);
    const bool realWorld = pblock->GetInt(REAL_WORLD_SCALE, t) != 0;
    if (realWorld) {
        // In real-world mode the stored scale is a size, so it is inverted to a tiling count: a
        // size of 0.5 repeats the image twice per unit.
        scale = Point3(reciprocal(scale.x), reciprocal(scale.y), reciprocal(scale.z));
    }
    // Clamped so that a stored number out of range cannot become an invalid enum value.
    const auto wrap = [](int mode) { return UvMapper::WrapMode(std::clamp(mode, 0, 2)); };
    m_mapper.wrapModeU = wrap(pblock->GetInt(TILING_U, t));
    m_mapper.wrapModeV = wrap(pblock->GetInt(TILING_V, t));
    m_mapper.enviroMode = pblock->GetInt(ENVIRO_MAPPING, t);
    m_mapper.mapChannel = pblock->GetInt(UVW_CHANNEL, t);
    m_mapper.enviroRotate = -Math::PI / 2.f;
    m_mapper.blur = pblock->GetFloat(FILTERING_BLUR, t);
    m_mapper.tm = UvMapper::compute3zuRevTransform(Dir(scale.x, scale.y, scale.z), Dir(offset.x, offset.y, offset.z),
                                                   angle.z, m_mapper.wrapModeU, m_mapper.wrapModeV, realWorld);
}

// Builds a complete new configuration, so a region switched off in the block also disappears from
// the sampler. At most one of crop and placement is enabled, chosen by the clipping mode.
void Velmix::BitmapTex::configureShader(TimeValue t) {
    TextureShader::Config config;
    config.mapper = m_mapper;
    config.bumpStrength = 0.01f;
    config.interpolation = TextureShader::Interpolation(pblock->GetInt(INTERPOLATION, t));
    config.image = m_image;
    config.gamma = pblock->GetFloat(GAMMA, t);
    if (pblock->GetInt(CLIPPING_ON, t) != 0) {
        const float u = pblock->GetFloat(CLIPPING_U, t);
        const float v = pblock->GetFloat(CLIPPING_V, t);
        const float w = pblock->GetFloat(CLIPPING_WIDTH, t);
        const float h = pblock->GetFloat(CLIPPING_HEIGHT, t);
        TextureShader::Region region;
        region.enabled = true;
        region.startX = u;
        region.endX = std::min(u + w, 1.f);
        // The block measures V down from the top edge while the sampler's Y runs up, so the
        // rectangle is flipped: V = 0.2 with a height of 0.5 becomes Y from 0.3 to 0.8. The limits
        // in both directions keep the region inside the image.
        region.endY = 1.f - v;
        region.startY = std::max(region.endY - h, 0.f);
        (pblock->GetInt(CLIPPING_MODE, t) == 1 ? config.placement : config.crop) = region;
    }
    m_shader.configure(config);
}

// With a null value no parameter is overridden, so everything comes from the block.
void Velmix::BitmapTex::syncUvGen() { syncUvGenWith(0xFFFF, nullptr); }

// Copies the block's mapping into the host's UV generator. During a setter hook the block still
// holds the old value, so the changed parameter is passed in and takes precedence over the stored
// one. Does nothing until both the generator and the block exist.
void Velmix::BitmapTex::syncUvGenWith(ParamID overrideId, const PB2Value* overrideValue) {
    if (!m_uvGen || !pblock) {
        return;
    }
    const TimeValue t = hostTime();
    const auto number = [&](ParamID id) {
        return id == overrideId && overrideValue ? overrideValue->i : pblock->GetInt(id, t);
    };
    const auto real = [&](ParamID id) {
        return id == overrideId && overrideValue ? overrideValue->f : pblock->GetFloat(id, t);
    };
    const auto point = [&](ParamID id) {
        return id == overrideId && overrideValue ? overrideValue->p : pblock->GetPoint3(id, t);
    };
    const bool realWorld = number(REAL_WORLD_SCALE) != 0;
    Point3 scale = point(UVW_SCALE);
    if (realWorld) {
        scale = Point3(reciprocal(scale.x), reciprocal(scale.y), reciprocal(scale.z));
    }
    const Point3 offset = point(UVW_OFFSET);
    m_uvGen->SetBlur(real(FILTERING_BLUR));
    m_uvGen->SetCoordMapping(UVMAP_EXPLICIT);
    m_uvGen->SetMapChannel(number(UVW_CHANNEL));
    m_uvGen->SetUVTransform(offset.x, offset.y, scale.x, scale.y, point(UVW_ANGLE).z);
    const int u = number(TILING_U);
    const int v = number(TILING_V);
    // The two directions are independent bits: U on repeat and V on mirror gives U_WRAP |
    // V_MIRROR, and mode 0 adds no bit.
    m_uvGen->SetTextureTiling((u == 1 ? U_WRAP : u == 2 ? U_MIRROR : 0) | (v == 1 ? V_WRAP : v == 2 ? V_MIRROR : 0));
    m_uvGen->SetUseRealWorldScale(realWorld ? 1 : 0);
}

// Called from the accessor with the value about to be stored. Cases that write other parameters
// cause nested calls of this method.
void Velmix::BitmapTex::onParamSet(ParamID id, PB2Value& value, TimeValue t) {
    // Set while the clipping rule writes the partner. That write re-enters this method, where the
    // rule would otherwise run again against the old value still in the block. Being thread local,
    // it does not suppress the rule on other threads.
    static thread_local bool partnerRule = false;
    switch (id) {
    case FILENAME:
        requestReload();
        break;
    case REAL_WORLD_SCALE:
        // Toggling keeps the mapping: the stored scale becomes its reciprocal (a size, or back).
        if ((value.i != 0) != (pblock->GetInt(REAL_WORLD_SCALE, t) != 0)) {
            // The nested hook for this write still sees the old switch, so the sync after it, with
            // the new switch, has to come last. Turning it on with a tiling of 4 stores 0.25, and
            // the sync inverts that back to 4.
            const Point3 s = pblock->GetPoint3(UVW_SCALE, t);
            pblock->SetValue(UVW_SCALE, 0, Point3(reciprocal(s.x), reciprocal(s.y), reciprocal(s.z)));
        }
        syncUvGenWith(id, &value);
        break;
    case ENVIRO_MAPPING:
    case UVW_CHANNEL:
    case UVW_SCALE:
    case UVW_OFFSET:
    case FILTERING_BLUR:
    case TILING_U:
    case TILING_V:
    case UVW_ANGLE:
        syncUvGenWith(id, &value);
        break;
    case CLIPPING_U:
    case CLIPPING_V:
    case CLIPPING_WIDTH:
    case CLIPPING_HEIGHT: {
        if (partnerRule) {
            break;
        }
        // The changed value wins; its partner gives way so that the rectangle stays inside.
        const bool isStart = id == CLIPPING_U || id == CLIPPING_V;
        // Pairs each start with its size in the same direction: U with width and V with height,
        // both ways.
        const ParamID partner = id == CLIPPING_U ? CLIPPING_WIDTH
                                : id == CLIPPING_V ? CLIPPING_HEIGHT
                                : id == CLIPPING_WIDTH ? CLIPPING_U
                                                       : CLIPPING_V;
        const float other = pblock->GetFloat(partner, t);
        // Setting U to 0.7 with a width of 0.5 makes 1.2, so the width is cut to 0.3. Setting the
        // width to 0.5 with U at 0.7 moves U to 0.5 instead.
        if (value.f + other > 1.f) {
            partnerRule = true;
            pblock->SetValue(partner, 0, std::max(1.f - value.f, 0.f));
            partnerRule = false;
        }
        (void)isStart;
        break;
    }
    default:
        break;
    }
}

// Besides answering yes, it records that an editor shows the map, which Update needs before it may
// open the file dialog.
Host::BOOL Velmix::BitmapTex::SupportTexDisplay() {
    texDisplayRequested = true;
    return 1;
}

// Finds the coordinates and the filter footprint from the host's context alone, for points outside
// a core render. Points on an object, in a UVW context or in the material editor use the map
// channel; the rest are environment lookups, by screen position or by view direction.
bool Velmix::BitmapTex::hostUvw(ShadeContext& sc, Pos& uvw, Dir& footprint) const {
    const int channel = m_mapper.mapChannel;
    if (sc.Node() || isUvwContext(sc) || sc.InMtlEditor()) {
        const Point3 p = sc.UVW(channel);
        const Point3 d = sc.DUVW(channel);
        uvw = Pos(p.x, p.y, p.z);
        footprint = Dir(d.x, d.y, d.z);
    } else if (m_mapper.enviroMode == UvMapper::SCREEN) {
        Point2 uv, duv;
        sc.ScreenUV(uv, duv);
        uvw = Pos(uv.x, uv.y, 0.f);
        footprint = Dir(duv.x, duv.y, 0.f);
    } else if (m_mapper.enviroMode == UvMapper::SPHERICAL) {
        const Point3 d = Normalize(sc.VectorTo(sc.V(), REF_WORLD));
        // Rounding in the normalisation can leave z slightly beyond 1, for which asin returns NaN.
        const float z = std::clamp(d.z, -1.f, 1.f);
        // Maps the world direction to 0..1 in both axes: (0, -1, 0) gives the centre (0.5, 0.5),
        // (1, 0, 0) gives u = 0.75, and straight up gives v = 1.
        uvw = Pos(std::atan2(d.x, -d.y) / (2.f * Math::PI) + 0.5f, std::asin(z) / Math::PI + 0.5f, 0.f);
        // The footprint widens towards the poles, where 1 - z * z falls to 0; the added tenth of
        // pi keeps the division finite there.
        const float f = std::fabs(sc.RayConeAngle() + sc.Curve()) / ((1.f - z * z) * Math::PI + 0.1f * Math::PI);
        footprint = Dir(f, f, f);
    } else {
        VELMIX_STOP();
    }
    if (!sc.filterMaps) {
        // With filtering switched off in the host, a zero footprint asks for an unfiltered lookup.
        footprint = Dir(0.f, 0.f, 0.f);
    }
    return true;
}

// Inside a core render the sampler does its own mapping from the core's shading point; otherwise
// hostUvw supplies the coordinates. The caller must check invalid before using the colour.
Rgb Velmix::BitmapTex::sample(ShadeContext& sc, bool& invalid) const {
    invalid = false;
    if (const IShadeContext* core = renderPointOf(sc)) {
        return m_shader.eval(*core, sc.filterMaps != 0, invalid);
    }
    Pos uvw;
    Dir footprint;
    hostUvw(sc, uvw, footprint);
    return m_shader.eval(uvw, footprint, invalid, false);
}

AColor Velmix::BitmapTex::EvalColor(ShadeContext& sc) {
    if (!m_loaded) {
        return AColor(0.f, 0.f, 0.f, 0.f);
    }
    AColor cached;
    // The context's cache is keyed by this map, so a map used in several slots is sampled once per
    // shading point.
    if (sc.GetCache(this, cached)) {
        return cached;
    }
    bool invalid = false;
    const Rgb c = sample(sc, invalid);
    AColor result(0.f, 0.f, 0.f, 0.f);
    if (!invalid) {
        result = AColor(c.r(), c.g(), c.b(), c.alpha());
        if (m_output) {
            // The output filter runs before the alpha is chosen, so RGB intensity is taken from
            // the filtered colour: (0.3, 0.6, 0.9) gives an alpha of 0.6.
            result = m_output->Filter(result);
        }
        if (m_rgbChannelOutput == 1) {
            // Spreads the alpha over the colour and leaves the alpha itself untouched, so the
            // alpha source setting has no effect in this mode; exportMap follows the same rule.
            result.r = result.g = result.b = result.a;
        } else if (m_alphaSource == 1) {
            result.a = (result.r + result.g + result.b) / 3.f;
        } else if (m_alphaSource == 2) {
            result.a = 1.f;
        }
    }
    // An invalid sample is cached too, as transparent black that has not been through the output
    // filter.
    sc.PutCache(this, result);
    return result;
}

float Velmix::BitmapTex::EvalMono(ShadeContext& sc) {
    if (!m_loaded) {
        return 0.f;
    }
    float cached = 0.f;
    if (sc.GetCache(this, cached)) {
        return cached;
    }
    bool invalid = false;
    const Rgb c = sample(sc, invalid);
    float mono = 0.f;
    if (!invalid) {
        // Here the channel is chosen first and the single number is filtered afterwards, unlike
        // EvalColor, which filters the whole colour.
        mono = m_monoChannelOutput == 1 ? c.alpha() : (c.r() + c.g() + c.b()) * 0.33333334f;
        if (m_output) {
            mono = m_output->Filter(mono);
        }
    }
    sc.PutCache(this, mono);
    return mono;
}

Point3 Velmix::BitmapTex::EvalNormalPerturb(ShadeContext& sc) {
    if (!m_loaded) {
        return Point3(0.f, 0.f, 0.f);
    }
    Point3 cached;
    if (sc.GetCache(this, cached)) {
        return cached;
    }
    Point3 result(0.f, 0.f, 0.f);
    // Only a core shading point yields a bump from the image; in other contexts the vector starts
    // as zero.
    if (const IShadeContext* core = renderPointOf(sc)) {
        bool invalid = false;
        const Dir d = m_shader.evalBumpMap(*core, invalid);
        result = Point3(d.x(), d.y(), d.z());
        // An invalid sample is cached and returned as it is, without the output filter.
        if (invalid) {
            sc.PutCache(this, result);
            return result;
        }
    }
    if (m_output) {
        const AColor filtered = m_output->Filter(AColor(result.x, result.y, result.z, 1.f));
        result = Point3(filtered.r, filtered.g, filtered.b);
    }
    sc.PutCache(this, result);
    return result;
}

// Writes the sampler's own export, wrapped in a "Channel" map when a channel setting differs from
// plain image output. It uses the values cached by Update. With the default alpha source 2, the
// wrapper holds an alphaSource of "One" and the bitmap goes into its child map.
bool Velmix::BitmapTex::exportMap(IResourceManager& resources, const Contract::ChildMapExporter&, XmlWriterNode& element) {
    XmlWriterNode* target = &element;
    if (m_alphaSource != 0 || m_monoChannelOutput != 0 || m_rgbChannelOutput != 0) {
        element.addAttribute("class", "Channel");
        // Not written when the colour comes from the alpha, because EvalColor keeps the image's
        // own alpha in that case.
        if (m_alphaSource != 0 && m_rgbChannelOutput != 1) {
            if (m_alphaSource == 1) {
                element.addChild("alphaSource", "RgbIntensity");
            } else if (m_alphaSource == 2) {
                element.addChild("alphaSource", "One");
            } else {
                VELMIX_STOP();
            }
        }
        if (m_rgbChannelOutput != 0) {
            element.addChild("rSource", "A");
            element.addChild("gSource", "A");
            element.addChild("bSource", "A");
        }
        if (m_monoChannelOutput != 0) {
            element.addChild("monoSource", "A");
        }
        // From here on the bitmap is written inside the wrapper instead of into the element
        // itself.
        target = &element.addChild("child").addChild("map");
    }
    if (!m_loaded) {
        // Never a silent black: the exporter marks the map and the log says which file and why.
        logLoadProblem("Cannot export bitmap: " + m_infoText);
        return false;
    }
    return m_shader.exportMap(resources, *target, false);
}

// Updates the map and renders it into a new bitmap that the caller must release with DeleteThis.
// Returns null when no image is loaded. A width of 0 or less keeps the size of the image or of its
// crop.
Bitmap* Velmix::BitmapTex::renderPreviewBitmap(TimeValue t, Interval& valid, int width, bool ignoreCrop) {
    Update(t, valid);
    if (!m_loaded) {
        return nullptr;
    }
    const Pixel size = m_image->getResolution();
    int w = size.x;
    int h = size.y;
    // A sampler of its own when the crop is ignored, so that a render using the map is undisturbed.
    TextureShader uncropped;
    const TextureShader* shader = &m_shader;
    const TextureShader::Config& config = m_shader.getConfig();
    if (ignoreCrop) {
        TextureShader::Config whole = config;
        whole.crop.enabled = false;
        whole.placement.enabled = false;
        uncropped.configure(whole);
        shader = &uncropped;
    } else if (config.crop.enabled) {
        // A crop shrinks the preview to its share of the image: 0.25 to 0.75 of 1000 pixels gives
        // 500. At least one pixel remains, however thin the crop. A placement keeps the full size.
        w = std::max(1, int((config.crop.endX - config.crop.startX) * float(w)));
        h = std::max(1, int((config.crop.endY - config.crop.startY) * float(h)));
    }
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    if (width > 0) {
        // Keeps the proportions: a 2048 by 1024 image at a width of 1024 becomes 512 high. The
        // height has to be computed before w is replaced.
        h = std::max(1, int(float(width) * float(h) / float(w)));
        w = width;
    }
    BitmapInfo info;
    info.SetName(u"VelmixBitmapTemp");
    info.SetType(BMM_TRUE_32);
    info.SetFlags(MAP_HAS_ALPHA);
    info.SetWidth(w);
    info.SetHeight(h);
    Bitmap* bitmap = TheManager->Create(&info);
    if (!bitmap) {
        VELMIX_STOP();
    }
    const PreviewRowFiller filler{shader, w, h, bitmap};
    // A handful of rows is filled on the calling thread without involving the scheduler.
    if (h <= 10) {
        for (int r = 0; r < h; ++r) {
            filler(r);
        }
    } else if (Scheduler* scheduler = highPriorityScheduler()) {
        // The rows refer to the local filler and sampler, so this relies on parallelFor returning
        // only after every row is done.
        parallelFor(0, h, 10, TASK_PRIORITY_HIGHEST, *scheduler, Optional<int>(), [&filler](int r) { filler(r); });
    } else {
        for (int r = 0; r < h; ++r) {
            filler(r);
        }
    }
    return bitmap;
}

ViewportImage* Velmix::BitmapTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker&, Interval& valid, BOOL, int, int) {
    valid = FOREVER;
    Interval scratch = FOREVER;
    // The deleter calls DeleteThis, the host's way to free a bitmap, and covers every way out of
    // the function. A null bitmap means nothing was loaded.
    std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(renderPreviewBitmap(t, scratch, 1024, false),
                                                      [](Bitmap* b) {
                                                          if (b) {
                                                              b->DeleteThis();
                                                          }
                                                      });
    return bitmap ? viewportImageOf(*bitmap) : nullptr;
}

void Velmix::BitmapTex::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
    // With this flag the host marks maps it has already visited, so a map shared by several
    // materials is listed once.
    if ((flags & FILE_ENUM_CHECK_AWORK1) && TestAFlag(A_WORK1)) {
        return;
    }
    enumFileParameter(pblock, FILENAME, kBitmapAsset, callback, flags);
    TexmapTemplate<BitmapTexTraits>::EnumAuxFiles(callback, flags);
}

// The returned interfaces are members of this map, so they are valid only as long as the map is.
BaseInterface* Velmix::BitmapTex::GetInterface(Interface_ID id) {
    if (id == IParameterTranslator::ID) {
        return &m_translator;
    }
    if (id == Contract::IMAGE_GAMMA_INTERFACE) {
        return &m_imageGamma;
    }
    return TexmapTemplate<BitmapTexTraits>::GetInterface(id);
}

// Answers parameter queries by name, ignoring the case of ASCII letters. Apart from "Bitmap", the
// type argument is not consulted, so value must already point to the float, int or bool that the
// named parameter calls for. Unknown names return false and leave value untouched.
bool Velmix::BitmapTex::GetParameterValue(TimeValue t, const MCHAR* name, void* value, ShaderParameterType type) {
    if (!m_uvGen || !pblock || !name || !value) {
        return false;
    }
    const auto lower = [](const MSTR& text) {
        MSTR out = text;
        for (char16_t& c : out) {
            if (c >= u'A' && c <= u'Z') {
                c = char16_t(c - u'A' + u'a');
            }
        }
        return out;
    };
    const MSTR key = lower(name);
    const auto is = [&](const MCHAR* candidate) { return key == lower(candidate); };
    const auto real = [value](float f) {
        *static_cast<float*>(value) = f;
        return true;
    };
    const auto whole = [value](int i) {
        *static_cast<int*>(value) = i;
        return true;
    };
    const auto flag = [value](bool b) {
        *static_cast<bool*>(value) = b;
        return true;
    };
    const int tiling = m_uvGen->GetTextureTiling();
    if (is(u"Bitmap")) {
        if (type != ShaderParameterTypeTexture) {
            return false;
        }
        *static_cast<MSTR*>(value) = toHost(getResolvedFileName(t));
        return true;
    }
    if (is(u"Blur")) {
        return real(m_uvGen->GetBlur(t));
    }
    if (is(u"BlurOffset")) {
        return real(0.f);
    }
    if (is(u"Clip")) {
        return flag(false);
    }
    if (is(u"EnvType")) {
        const int mode = pblock->GetInt(ENVIRO_MAPPING, t);
        if (mode != 0 && mode != 1) {
            VELMIX_STOP();
        }
        // Spherical mapping, stored as 0, is answered as 1, and screen mapping, stored as 1, as 4.
        return whole(mode == 0 ? 1 : 4);
    }
    if (is(u"MapChannel")) {
        return whole(pblock->GetInt(UVW_CHANNEL, t));
    }
    if (is(u"MapSlotType")) {
        return whole(1);
    }
    if (is(u"ShowMapOnBack")) {
        return flag(true);
    }
    if (is(u"UAngle") || is(u"VAngle")) {
        return real(0.f);
    }
    if (is(u"WAngle")) {
        return real(m_uvGen->GetWAng(t));
    }
    if (is(u"UOffset")) {
        return real(m_uvGen->GetUOffs(t));
    }
    if (is(u"VOffset")) {
        return real(m_uvGen->GetVOffs(t));
    }
    if (is(u"UScale")) {
        // Comes from the UV generator and not from the block, so in real-world mode it is already
        // inverted: a stored size of 0.25 is answered as 4. This relies on the setter hooks
        // keeping the generator in step.
        return real(m_uvGen->GetUScl(t));
    }
    if (is(u"VScale")) {
        return real(m_uvGen->GetVScl(t));
    }
    if (is(u"RealWorldMapSize")) {
        return flag(m_uvGen->GetUseRealWorldScale() == 1);
    }
    if (is(u"UVWSource")) {
        return whole(UVMAP_EXPLICIT);
    }
    if (is(u"UVAxis")) {
        return whole(0);
    }
    const struct {
        const MCHAR* name;
        int bit;
    } wraps[] = {{u"UWrap", U_WRAP}, {u"VWrap", V_WRAP}, {u"UMirror", U_MIRROR}, {u"VMirror", V_MIRROR}};
    for (const auto& w : wraps) {
        if (is(w.name)) {
            return flag((tiling & w.bit) != 0);
        }
    }
    if (is(u"Apply")) {
        return flag(pblock->GetInt(CLIPPING_ON, t) != 0);
    }
    if (is(u"CropPlace")) {
        return flag(pblock->GetInt(CLIPPING_MODE, t) == 1);
    }
    const struct {
        const MCHAR* name;
        ParamID id;
    } clips[] = {{u"ClipU", CLIPPING_U}, {u"ClipV", CLIPPING_V}, {u"ClipW", CLIPPING_WIDTH}, {u"ClipH", CLIPPING_HEIGHT}};
    for (const auto& c : clips) {
        if (is(c.name)) {
            return real(pblock->GetFloat(c.id, t));
        }
    }
    return false;
}

// Restoring the block's defaults is followed by a fresh output. An open output rollout is pointed
// at it, or it would go on editing the replaced one.
void Velmix::BitmapTex::Reset() {
    texValidity = NEVER;
    getBitmapTexCd()->Reset(this, 1, 1);
    if (pblock) {
        auto* output = new StdTexoutGen();
        pblock->SetValue(OUTPUT, 0, static_cast<ReferenceTarget*>(output));
        if (paramDialog && paramDialog->NumDlgs() > 0 && g_outputParamDlg) {
            g_outputParamDlg->SetThing(output);
        }
    }
}

// The rollout template is registered before the dialogs that use it are created. The output brings
// its own rollout, which is added to the same dialog and remembered so that SetDlgThing and Reset
// can recognise it.
ParamDlg* Velmix::BitmapTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerBitmapTexTemplate();
    mtlParams = params;
    paramDialog = static_cast<IAutoMParamDlg*>(getBitmapTexCd()->CreateParamDlgs(editor, params, this));
    if (TextureOutput* output = getTextureOutput(); output && paramDialog) {
        if (ParamDlg* outputDialog = output->CreateParamDlg(editor, params)) {
            g_outputParamDlg = outputDialog;
            paramDialog->AddDlg(outputDialog);
        }
    }
    return paramDialog;
}

// Returns 1 only for the output's rollout, which is then pointed at this map's output; for other
// dialogs 0 leaves the handling to the host.
Host::BOOL Velmix::BitmapTex::SetDlgThing(ParamDlg* dlg) {
    if (dlg && dlg == g_outputParamDlg) {
        dlg->SetThing(getTextureOutput());
        return 1;
    }
    return 0;
}

// Takes over the source's evaluated state without loading the file again; both maps then share one
// image. The old image is dropped first, so that its observer entry is removed before the pointer
// is overwritten.
void Velmix::BitmapTex::copyStateFrom(const Velmix::BitmapTex& source) {
    dropImage();
    m_image = source.m_image;
    m_shader = source.m_shader;
    m_infoText = source.m_infoText;
    // Taken from this map's own block, since using the source's pointer would tie the copy to an
    // output that belongs to another map.
    m_output = getTextureOutput();
    m_alphaSource = source.m_alphaSource;
    m_monoChannelOutput = source.m_monoChannelOutput;
    m_rgbChannelOutput = source.m_rgbChannelOutput;
    m_loaded = source.m_loaded;
    m_reloadPending.store(source.m_reloadPending.load());
    m_mapper = source.m_mapper;
    isNewMap = source.isNewMap;
    texDisplayRequested = source.texDisplayRequested;
    m_displayName = source.m_displayName;
    mtlParams = source.mtlParams;
    // The open dialog belongs to the source, so the copy starts without one.
    paramDialog = nullptr;
    if (m_image) {
        // Each map registers itself, because copying the pointer does not make the copy an
        // observer.
        m_image->addObserver(this);
    }
    syncUvGen();
}

void Velmix::BitmapTex::browseForFile() {
    // Cleared before anything can return, so quiet mode or a cancelled dialog does not bring the
    // question up again at the next Update.
    isNewMap = false;
    Interface* host = GetCOREInterface();
    if (!host || host->GetQuietMode(1)) {
        return;
    }
    const String name = getParamBlockString(pblock, FILENAME, 0);
    // The starting path is the resolved file, then the stored name, then the last path chosen in
    // this session by any bitmap map, then the host's image directory.
    String initial = resolveName(name);
    if (initial.isEmpty()) {
        initial = name;
    }
    static String lastBrowsedPath;
    if (initial.isEmpty()) {
        initial = lastBrowsedPath;
    }
    if (initial.isEmpty()) {
        initial = fromHost(TheManager->GetDir(APP_IMAGE_DIR)) + "/";
    }
    BitmapInfo info;
    info.SetName(toHost(initial));
    const float gamma = pblock->GetFloat(GAMMA, 0);
    // Automatic gamma is a marker and not a usable exponent, so only a real value is handed to the
    // dialog.
    if (gamma != TextureShader::Config::GAMMA_AUTOMATIC) {
        info.SetCustomGamma(gamma);
    }
    if (!TheManager->SelectFileInputEx(&info, host->GetMAXHWnd(), nullptr, 0)) {
        return;
    }
    const String chosen = fromHost(info.Filename());
    // Stored before the file name, whose hook requests the reload and notifies dependents; by then
    // the gamma belonging to the new file is in place.
    pblock->SetValue(GAMMA, 0, info.HasCustomGamma() ? info.GetCustomGamma() : TextureShader::Config::GAMMA_AUTOMATIC);
    pblock->SetValue(FILENAME, 0, toHost(chosen).c_str());
    lastBrowsedPath = chosen;
}

void Velmix::BitmapTex::openFile() {
    if (const String resolved = getResolvedFileName(0); !resolved.isEmpty()) {
        ShellOpenFile(toHost(resolved));
    }
}

void Velmix::BitmapTex::revealFile() {
    if (const String resolved = getResolvedFileName(0); !resolved.isEmpty()) {
        ShellShowInFolder(toHost(resolved));
    }
}

} // namespace Velmix
