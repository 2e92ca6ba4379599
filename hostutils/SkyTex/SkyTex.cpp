/*
 * Evaluates an analytic sky for a host environment map, with the block, dialogs, viewport picture
 * and export around it. Update copies the block into params and raises m_dirty; the next EvalColor
 * builds a fresh SkyShader from params and the scene's sun under m_initLock, publishes it through
 * m_current and clears the flag. Evaluations that find the flag down take no lock. The viewport
 * picture bypasses all this with its own record and shader, while the export writes params
 * directly. The static descriptors and dialog procedures must exist before the block that takes
 * their addresses.
 */
#include "hostutils/SkyTex/SkyTex.h"

#include "base/common/Assert.h"
#include "core/api/IShadeContext.h"
#include "core/api/Sun.h"
#include "host/app/Interface.h"
#include "host/materials/ShadeContext.h"
#include "host/objects/Node.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Velmix {

namespace {

using namespace Host;
using C = SkyTex;

constexpr int CLASS_INDEX = 4;
constexpr MapID MAIN_ROLLOUT = 0;
constexpr MapID TILKFAKE_ROLLOUT = 1;

// Stands first among the globals because g_block below takes its address; within one source file
// such objects are constructed from top to bottom.
TableClassDesc<SkyTex> g_skyTexCd(TEXMAP_CAT_ENV, CLASS_INDEX);

/// Enables the controls of the chosen model: turbidity for the physical models, the gradient
/// model's colours and glows only for it. One instance per rollout.
class SkyTexDlgProc : public ParamMap2UserDlgProc {
public:
    explicit SkyTexDlgProc(MapID rollout) : m_rollout(rollout) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        // The controls are set whenever the page paints, so a change of model shows at the next
        // repaint. Other messages are left unhandled.
        if (!block || message != WM_PAINT) {
            return 0;
        }
        const bool tilkfake = block->GetInt(C::SKY_MODEL, t) == SkyParams::TILKFAKE;
        if (m_rollout == MAIN_ROLLOUT) {
            MtlParams::enableControl(window, C::IDC_TURBIDITY_SPIN, !tilkfake);
            MtlParams::enableControl(window, C::IDC_TURBIDITY_EDIT, !tilkfake);
        } else {
            // There are just two instances, so whatever is not the main page must be the gradient
            // model's.
            VELMIX_ASSERT(m_rollout == TILKFAKE_ROLLOUT);
            // Each spinner is listed with its edit field, as they are separate controls; the two
            // colours have one swatch each.
            for (const int id : {int(C::IDC_TILKFAKE_ZENITH), int(C::IDC_TILKFAKE_HORIZON), int(C::IDC_TILKFAKE_SUNDISK_SPIN),
                                 int(C::IDC_TILKFAKE_SUNSIDE_SPIN), int(C::IDC_TILKFAKE_SUNBLEED_SPIN),
                                 int(C::IDC_TILKFAKE_FALLOFF_SPIN), int(C::IDC_TILKFAKE_SUNDISK_EDIT),
                                 int(C::IDC_TILKFAKE_SUNSIDE_EDIT), int(C::IDC_TILKFAKE_SUNBLEED_EDIT),
                                 int(C::IDC_TILKFAKE_FALLOFF_EDIT)}) {
                MtlParams::enableControl(window, id, tilkfake);
            }
        }
        return 0;
    }
    // The two instances are globals, so there is nothing to delete when the host lets go of them.
    void DeleteThis() override {}

private:
    MapID m_rollout;
};

SkyTexDlgProc g_mainProc(MAIN_ROLLOUT);
SkyTexDlgProc g_tilkfakeProc(TILKFAKE_ROLLOUT);

void registerTemplates() {
    DialogTemplate main;
    main.id = C::MAIN_TEMPLATE;
    main.width = 220;
    main.title = u"Velmix Sky Texmap";
    using namespace DialogRows;
    // One labelled number row. The argument order is edit field, then spinner, and both are ints,
    // so a swapped pair would still compile.
    const auto value = [](const MCHAR* text, int edit, int spin) {
        return line({label(text, 50), spinner(edit, spin, 49)});
    };
    LayOut(main, {line({label(u"Sky model:", 50), list(C::IDC_SKY_MODEL, 100, 10)}),
                  value(u"Intensity:", C::IDC_INTENSITY_EDIT, C::IDC_INTENSITY_SPIN),
                  value(u"Turbidity:", C::IDC_TURBIDITY_EDIT, C::IDC_TURBIDITY_SPIN),
                  value(u"Horizon blur:", C::IDC_HORIZON_BLUR_EDIT, C::IDC_HORIZON_BLUR_SPIN),
                  group(u"Ground", {line({label(u"Color:", 30), swatch(C::IDC_GROUND_COLOR), space(14),
                                          check(C::IDC_AFFECT_GROUND, u"Affected by sky", 100)})})});
    RegisterDialogTemplate(utilitiesModule(), main);
    DialogTemplate tilkfake;
    tilkfake.id = C::TILKFAKE_TEMPLATE;
    tilkfake.width = 220;
    tilkfake.title = u"Tilkfake model parameters";
    // The two colours in the left column, the sun's glow in the right one.
    const struct {
        const char16_t* label;
        int edit;
        int spin;
    } glows[] = {{u"Sundisk glow:", C::IDC_TILKFAKE_SUNDISK_EDIT, C::IDC_TILKFAKE_SUNDISK_SPIN},
                 {u"Sunside glow:", C::IDC_TILKFAKE_SUNSIDE_EDIT, C::IDC_TILKFAKE_SUNSIDE_SPIN},
                 {u"Sun colorbleed:", C::IDC_TILKFAKE_SUNBLEED_EDIT, C::IDC_TILKFAKE_SUNBLEED_SPIN},
                 {u"Sun color faloff:", C::IDC_TILKFAKE_FALLOFF_EDIT, C::IDC_TILKFAKE_FALLOFF_SPIN}};
    std::vector<Row> right;
    for (const auto& glow : glows) {
        // The rows are gathered first because the right column takes them as one list, beside the
        // column of the two swatches.
        right.push_back(line({label(glow.label, 60), spinner(glow.edit, glow.spin, 45)}));
    }
    LayOut(tilkfake, {line({column(84, {line({label(u"Zenith color:", 50), swatch(C::IDC_TILKFAKE_ZENITH)}),
                                        line({label(u"Horizon color:", 50), swatch(C::IDC_TILKFAKE_HORIZON)})}),
                            space(0), column(107, right)})});
    RegisterDialogTemplate(utilitiesModule(), tilkfake);
}

// Only red, green and blue reach the parameter; the fourth component of the default is dropped
// here and readColour puts 1 in its place when reading.
ParamDef colour(ParamID id, const MCHAR* name, const Rgb& value, int control, const MCHAR* display) {
    ParamDef d = MtlParams::swatch(id, name, value.r(), value.g(), value.b(), control, display);
    return d;
}

// Moves a finished definition to another page by changing its map id. Definitions added without it
// keep the id that their MtlParams helper gave them.
ParamDef onRollout(ParamDef d, MapID rollout) {
    d.mapId = rollout;
    return d;
}

/// The block: its parameters in declaration order and the two rollouts.
struct SkyTexBlock {
    // P_MULTIMAP goes with the two rollouts added in the constructor, and P_VERSION with the
    // version number after the flags.
    ParamBlockDesc2 desc{0, u"VelmixSkyPb", u"Sky paramblock", &g_skyTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION, C::BLOCK_VERSION, 0};
    SkyTexBlock() {
        using namespace MtlParams;
        // The rollout's template id must be the one registerTemplates registers, and its map id
        // the one g_mainProc was built with, as DlgProc picks the controls by that id.
        desc.AddRollout(ParamRollout{MAIN_ROLLOUT, C::MAIN_TEMPLATE, u"Velmix Sky Texmap", 0, 0, &g_mainProc});
        desc.AddRollout(
            ParamRollout{TILKFAKE_ROLLOUT, C::TILKFAKE_TEMPLATE, u"Tilkfake model parameters", APPENDROLL_CLOSED, 1,
                         &g_tilkfakeProc});
        // readSkyParams puts the chosen number into the record unchanged, so the list's numbers
        // have to equal the SkyParams model constants. For example, 1 is the value DlgProc
        // compares with TILKFAKE.
        ParamDef d = comboBox(C::SKY_MODEL, u"skyModel", SkyParams::HOSEK_WILKIE, 0, 2, C::IDC_SKY_MODEL,
                              {{u"Preetham et.al.", 0}, {u"Tilk-fake", 1}, {u"Hosek&Wilkie", 2}}, u"skyModel");
        desc.AddParam(withTooltip(d, u"Which sky model to use. The default choice of Hosek&Wilkie is the most "
                                     u"physically accurate and works best in most scenes."));
        d = spinner(C::INTENSITY_MULTIPLIER, u"intensityMultiplier", TYPE_FLOAT, 1.f, 0.f, 1000.f, C::IDC_INTENSITY_EDIT,
                    C::IDC_INTENSITY_SPIN, u"intensity");
        desc.AddParam(withTooltip(d, u"Overall intensity multiplier of the sky. Default value 1.0 produces physically "
                                     u"accurate result."));
        d = spinner(C::TURBIDITY, u"turbidity", TYPE_FLOAT, 2.5f, 1.7f, 10.f, C::IDC_TURBIDITY_EDIT, C::IDC_TURBIDITY_SPIN,
                    u"turbidity");
        desc.AddParam(withTooltip(d, u"The amount of pollutants (smog) in the atmosphere. Increasing the value makes "
                                     u"the sky more hazy, decreasing makes it clear."));
        // The block's ground is 0.2 while a fresh SkyParams has its own value, so the record
        // changes at the first Update even if nobody has edited the block.
        d = colour(C::GROUND_COLOR, u"groundColor", Rgb(0.2f, 0.2f, 0.2f), C::IDC_GROUND_COLOR, u"groundColor");
        desc.AddParam(withTooltip(d, u"The constant color used for the ground under the sky. The sky itself is "
                                     u"affected by this value near horizon"));
        // The lower limit is just above zero, so the spinner's range leaves out a blur of exactly
        // 0.
        d = spinner(C::HORIZON_BLUR, u"horizonBlur", TYPE_FLOAT, 0.1f, 0.00001f, 1.f, C::IDC_HORIZON_BLUR_EDIT,
                    C::IDC_HORIZON_BLUR_SPIN, u"horizonBlur");
        desc.AddParam(withTooltip(d, u"How much is the sharp horizon line blurred. This simulates aerial perspective"));
        // Both ids stay taken by obsolete floats without a control, and readSkyParams reads
        // neither. A new parameter needs an id of its own.
        for (const ParamID removed : {C::DELETED_105, C::DELETED_106}) {
            d = MakeParam(removed, u"deletedParam", TYPE_FLOAT, FloatValue(0.f), P_OBSOLETE);
            d.local_name = u"removedParam";
            desc.AddParam(d);
        }
        d = checkbox(C::AFFECT_GROUND, u"affectGround", true, C::IDC_AFFECT_GROUND, u"groundAffectedBySky");
        desc.AddParam(withTooltip(d, u"When set to true, the ground color is assumed to be the input diffuse color of "
                                     u"the ground material, which is multiplied by the sky irradiance. When off, the "
                                     u"ground color is the final color returned by the texture for low angles, "
                                     u"regardless of the sky"));
        // The two gradient colours take their defaults from the core's record, so an untouched
        // block and a fresh record agree on them.
        const SkyParams defaults;
        desc.AddParam(onRollout(colour(C::TILKFAKE_ZENITH_COLOR, u"tilkfakeZenithColor", defaults.tilkfakeZenithColor,
                                       C::IDC_TILKFAKE_ZENITH, u"tilkfakeZenithColor"),
                                TILKFAKE_ROLLOUT));
        desc.AddParam(onRollout(colour(C::TILKFAKE_HORIZON_COLOR, u"tilkfakeHorizonColor", defaults.tilkfakeHorizonColor,
                                       C::IDC_TILKFAKE_HORIZON, u"tilkfakeHorizonColor"),
                                TILKFAKE_ROLLOUT));
        struct Glow {
            ParamID id;
            const MCHAR* name;
            float def;
            float low;
            float high;
            int edit;
            int spin;
            const MCHAR* display;
        };
        // The amounts run from 0 to 1, but the falloff from 0.1 to 10, so its range excludes zero.
        const Glow glows[] = {
            {C::TILKFAKE_SUNDISK_AMOUNT, u"tilkfakeSundiskAmount", 1.f, 0.f, 1.f, C::IDC_TILKFAKE_SUNDISK_EDIT,
             C::IDC_TILKFAKE_SUNDISK_SPIN, u"tilkfakeSundiskGlow"},
            {C::TILKFAKE_SUNSIDE_AMOUNT, u"tilkfakeSunsideAmount", 0.2f, 0.f, 1.f, C::IDC_TILKFAKE_SUNSIDE_EDIT,
             C::IDC_TILKFAKE_SUNSIDE_SPIN, u"tilkfakeSunsideGlow"},
            {C::TILKFAKE_SUNBLEED_AMOUNT, u"tilkfakeSunbleedAmount", 1.f, 0.f, 1.f, C::IDC_TILKFAKE_SUNBLEED_EDIT,
             C::IDC_TILKFAKE_SUNBLEED_SPIN, u"tilkfakeSunColorbleed"},
            {C::TILKFAKE_SUN_FALLOFF, u"tilkfakeSunFalloff", 3.f, 0.1f, 10.f, C::IDC_TILKFAKE_FALLOFF_EDIT,
             C::IDC_TILKFAKE_FALLOFF_SPIN, u"tilkfakeSunColorFalloff"},
        };
        for (const Glow& g : glows) {
            desc.AddParam(onRollout(spinner(g.id, g.name, TYPE_FLOAT, g.def, g.low, g.high, g.edit, g.spin, g.display),
                                    TILKFAKE_ROLLOUT));
        }
    }
};

// Constructed during static initialisation, after g_skyTexCd and both dialog procedures, whose
// addresses it stores.
SkyTexBlock g_block;

Rgb readColour(IParamBlock2* block, ParamID id, TimeValue t) {
    const Color c = block->GetColor(id, t);
    return Rgb(c.r, c.g, c.b, 1.f);
}

} // namespace

// Hands out the address of a global, which the caller must not delete.
ClassDescCommon* getSkyTexCd() { return &g_skyTexCd; }

SkyTex::SkyTex() {
    auto initial = std::make_unique<SkyShader>();
    // With neither record nor sun this gives shader() something to point at from the start, so it
    // never dereferences null. m_dirty begins as true, so the first evaluation replaces this
    // shader.
    initial->init(nullptr, nullptr);
    m_current.store(initial.get(), std::memory_order_release);
    m_shaders.push_back(std::move(initial));
}

// Builds the shader completely before the release store shows it to other threads. Moving the
// unique_ptr into the list leaves the object where it is, so the published pointer stays good. It
// reads params, which is why Update writes them under the same lock.
void SkyTex::publish(const Sun* sun) {
    auto made = std::make_unique<SkyShader>();
    made->init(&params, sun);
    m_current.store(made.get(), std::memory_order_release);
    m_shaders.push_back(std::move(made));
}

SkyTex::~SkyTex() = default;

// Without a block the record keeps what it held: the old settings in Update, the core's defaults
// in previewImage.
void SkyTex::readSkyParams(IParamBlock2* block, SkyParams& record, TimeValue t) {
    if (!block) {
        return;
    }
    record.skyModel = block->GetInt(SKY_MODEL, t);
    record.multiplier = block->GetFloat(INTENSITY_MULTIPLIER, t);
    record.horizonBlur = block->GetFloat(HORIZON_BLUR, t);
    record.groundColor = readColour(block, GROUND_COLOR, t);
    // The checkbox is stored as an int; any value but 0 counts as on.
    record.skyAffectGround = block->GetInt(AFFECT_GROUND, t) != 0;
    record.turbidity = block->GetFloat(TURBIDITY, t);
    record.tilkfakeZenithColor = readColour(block, TILKFAKE_ZENITH_COLOR, t);
    record.tilkfakeHorizonColor = readColour(block, TILKFAKE_HORIZON_COLOR, t);
    record.tilkfakeSundiskGlow = block->GetFloat(TILKFAKE_SUNDISK_AMOUNT, t);
    record.tilkfakeSunsideGlow = block->GetFloat(TILKFAKE_SUNSIDE_AMOUNT, t);
    record.tilkfakeSunColorbleed = block->GetFloat(TILKFAKE_SUNBLEED_AMOUNT, t);
    record.tilkfakeSunColorFalloff = block->GetFloat(TILKFAKE_SUN_FALLOFF, t);
}

void SkyTex::Update(TimeValue t, Interval& valid) {
    // Read into a copy: an evaluation may be making a shader from the record (under the lock).
    SkyParams read = params;
    readSkyParams(pblock, read, t);
    if (pblock) {
        // Narrows the caller's interval instead of replacing it, so limits set by other parts of
        // the material remain.
        valid &= pblock->GetValidity(t);
    }
    {
        std::lock_guard<std::mutex> guard(m_initLock);
        params = read;
        // An evaluation holds a shader for one lookup, microseconds: shaders that many Updates
        // old are no longer read.
        if (m_shaders.size() > KEPT_SHADERS) {
            // Drops from the front, where the oldest are: with 70 shaders the first 6 go. The
            // current one is last in the list and so survives.
            m_shaders.erase(m_shaders.begin(), m_shaders.end() - std::ptrdiff_t(KEPT_SHADERS));
        }
    }
    // Raised only after the new record is stored, so an evaluation that sees the flag also finds
    // the new settings. If one slips in between with the flag still up from earlier, it uses the
    // new record and the next evaluation merely builds the shader once more.
    m_dirty.store(true, std::memory_order_release);
}

Dir SkyTex::sampleDirection(float u, float v) {
    const float x = std::clamp(2.f * u - 1.f, -1.f, 1.f);
    const float y = std::clamp(2.f * v - 1.f, -1.f, 1.f);
    const float a = std::atan2(y, x);
    const float c = std::sqrt(x * x + y * y);
    const float f = c > 1.f ? 2.f - c : c;
    // Rounding can push f slightly past 1, and the max keeps the root from getting a negative
    // number.
    float z = std::sqrt(std::max(0.f, 1.f - f * f));
    if (c > 1.f) {
        z = -z;
    }
    return Dir(f * std::cos(a), f * std::sin(a), z);
}

AColor SkyTex::EvalColor(ShadeContext& sc) {
    if (m_dirty.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(m_initLock);
        // Checked again under the lock: threads that waited while another built the shader find
        // the flag down and build nothing.
        if (m_dirty.load(std::memory_order_relaxed)) {
            // The answer comes back as an integer holding a pointer; 0 means the host's shading
            // point has no core point behind it, and the sky then gets no sun.
            const auto* core = reinterpret_cast<const IShadeContext*>(sc.Execute(CORE_POINT_COMMAND));
            const Sun* sceneSun = core ? core->getSceneOptions() : nullptr;
            if (sceneSun) {
                // A copy, since the scene's sun is shared and const while direction and texture
                // may be changed below.
                Sun sun = *sceneSun;
                if (!sun.active) {
                    sun.dirTo = Dir(0.f, 0.f, 1.f);
                }
                // The sky draws the disc itself only for an active sun without a light of its own.
                if (!sun.active || sun.separateSampling) {
                    sun.texture = ::Velmix::Bitmap<Rgb, 1>();
                }
                publish(&sun);
            } else {
                publish(nullptr);
            }
            // Cleared only after publish, so a thread that reads false also sees the new
            // m_current.
            m_dirty.store(false, std::memory_order_release);
        }
    }
    // Fetched once and used for the whole lookup, so a shader published meanwhile cannot mix two
    // skies in one colour.
    const SkyShader& current = shader();
    Rgb colour;
    if (sc.InMtlEditor()) {
        const Point3 uvw = sc.UVW(0);
        colour = current.evalSky(sampleDirection(uvw.x, uvw.y)) * 0.2f;
    } else {
        const Point3 v = sc.V();
        colour = current.evalSky(Dir(v.x, v.y, v.z));
    }
    return AColor(colour.r(), colour.g(), colour.b(), 1.f);
}

namespace {

/// The scene's first sun, depth first from the root: true with its record when there is one.
bool findSceneSun(TimeValue t, Sun& sun) {
    Interface* host = GetCOREInterface();
    // An explicit stack replaces recursion. A missing host or root puts a null on it, which the
    // loop skips, so the result is false.
    std::vector<INode*> pending{host ? host->GetRootNode() : nullptr};
    while (!pending.empty()) {
        INode* node = pending.back();
        pending.pop_back();
        if (!node) {
            continue;
        }
        Host::Object* object = node->GetObjectRef();
        if (object && object->ClassID() == Contract::SUN_CLASS_ID) {
            // The third row of the object's matrix is its z axis, taken as the direction to the
            // sun. A sun below the horizon is lifted onto it: (0.6, 0, -0.8) becomes (0.6, 0, 0)
            // and then (1, 0, 0).
            Point3 z = node->GetObjectTM(t).GetRow(2);
            z.z = std::max(z.z, 0.f);
            const float length = z.Length();
            // An axis pointing straight down is all zeros after the clamp and has no direction
            // left. The comparison is written so that NaN ends here too.
            if (!(length > 0.f)) {
                return false;
            }
            sun.dirTo = Dir(z.x / length, z.y / length, z.z / length);
            sun.sizeMult = 1.f;
            sun.active = false;
            sun.separateSampling = true;
            return true;
        }
        // Pushed last to first so that the first child is popped first, which gives the scene's
        // own order.
        for (int i = node->NumberOfChildren() - 1; i >= 0; --i) {
            pending.push_back(node->GetChildNode(i));
        }
    }
    return false;
}

} // namespace

std::unique_ptr<ViewportImage> SkyTex::previewImage(TimeValue t) {
    SkyParams record;
    // Reads the block itself, not params, so edits show without an Update, and the local shader
    // needs no lock.
    readSkyParams(pblock, record, t);
    Sun sun;
    const bool withSun = findSceneSun(t, sun);
    SkyShader preview;
    preview.init(&record, withSun ? &sun : nullptr);
    auto image = std::make_unique<ViewportImage>();
    image->width = PREVIEW_WIDTH;
    image->height = PREVIEW_HEIGHT;
    image->pixels.resize(std::size_t(PREVIEW_WIDTH) * PREVIEW_HEIGHT);
    for (int y = 0; y < PREVIEW_HEIGHT; ++y) {
        // Row 0 looks at the zenith and row 128 at the horizon; the last row, 255, stops one step
        // short of the nadir.
        const double theta = std::numbers::pi * double(y) / PREVIEW_HEIGHT;
        for (int x = 0; x < PREVIEW_WIDTH; ++x) {
            // The quarter turn puts +y in the left column: x = 0 gives a phi of 90 degrees and x =
            // 128 gives 180, which is -x. From x = 384 on, the angle wraps to start again at 0.
            double phi = 2.0 * std::numbers::pi * double(x) / PREVIEW_WIDTH + std::numbers::pi / 2.0;
            if (phi >= 2.0 * std::numbers::pi) {
                phi -= 2.0 * std::numbers::pi;
            }
            const Dir d(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                        float(std::cos(theta)));
            const Rgb c = preview.evalSky(d) * 0.03f;
            image->pixels[std::size_t(PREVIEW_HEIGHT - 1 - y) * PREVIEW_WIDTH + std::size_t(x)] =
                AColor(c.r(), c.g(), c.b(), 1.f);
        }
    }
    return image;
}

ViewportImage* SkyTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker&, Interval& valid, BOOL, int, int) {
    // Assigned, not intersected as in Update: whatever the caller passed in is replaced.
    valid = pblock ? pblock->GetValidity(t) : FOREVER;
    // Ownership passes to the caller. The size and mono arguments are ignored, so the picture
    // always has the preview's size.
    return previewImage(t).release();
}

ParamDlg* SkyTex::CreateParamDlg(HWND editor, IMtlParams* imp) {
    // Registered before the base class makes the dialog, since the block's rollouts refer to these
    // templates only by id.
    registerTemplates();
    return TexmapTemplate<SkyTexTraits>::CreateParamDlg(editor, imp);
}

bool SkyTex::exportMap(IResourceManager&, const Contract::ChildMapExporter&, XmlWriterNode& element) {
    // The record as the last Update read it: the shader is initialised only at the first
    // evaluation after that, so an export between the two would write the settings before.
    SkyShader::exportParams(params, element);
    return true;
}

void SkyTex::copyCache(const SkyTex& from) {
    params = from.params;
    std::lock_guard<std::mutex> guard(m_initLock);
    // The clone gets a SkyShader object of its own, not a pointer into the source's list, which
    // the source's Update trims.
    m_shaders.push_back(std::make_unique<SkyShader>(from.shader()));
    m_current.store(m_shaders.back().get(), std::memory_order_release);
    // The copied shader only fills the gap: the clone's first evaluation builds a new one from the
    // copied record.
    m_dirty.store(true, std::memory_order_release);
}

} // namespace Velmix
