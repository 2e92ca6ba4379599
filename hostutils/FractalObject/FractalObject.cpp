/*
 * Defines the volume fractal's parameter block and rollout, turns the block into the record the
 * core ray-marches, and handles creation by mouse. The block's descriptor is built once during
 * static initialisation, and each object then reads its own block through getVolumeFractalData,
 * which checks the values, updates the texture map and fills the record. When a map is present the
 * record points at the object's DensityMap, and the core calls back into it for the density at a
 * point. A change of the block marks the object dirty for its previews. The creation callback is
 * one shared instance that writes the node's matrix and leaves the object's parameters alone.
 */
#include "hostutils/FractalObject/FractalObject.h"

#include "host/materials/MtlBase.h"
#include "host/materials/ShadeContext.h"
#include "host/objects/ClassDesc.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/Viewports.h"
#include "hostutils/MeshBuilders/MeshBuilders.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Velmix {

namespace {

using namespace Host;
using C = FractalObject;

constexpr int CLASS_INDEX = 3;

// Defined ahead of g_block, whose descriptor takes its address: objects in one source file are
// constructed in the order of their definitions, so the class descriptor is complete when the
// block is built.
TableClassDesc<FractalObject> g_fractalObjectCd(u"Velmix", CLASS_INDEX);

using MtlParams::intSpinner;

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 107;
    t.title = u"Velmix Volume Fractal";
    using namespace DialogRows;
    // One labelled spinner row. Its parts add up to the template's width: side 3 + label 66 + gap
    // 1 + spinner 34 + side 3 = 107, so a wider label needs a wider template.
    const auto value = [](const MCHAR* text, int edit, int spin) {
        return line({label(text, 66), spinner(edit, spin, 34)});
    };
    LayOut(t,
           {value(u"Iteration steps:", C::IDC_ITERATIONS_EDIT, C::IDC_ITERATIONS_SPIN),
            value(u"CDG epsilon:", C::IDC_EPSILON_EDIT, C::IDC_EPSILON_SPIN),
            value(u"Raymarching steps:", C::IDC_RAYMARCHING_EDIT, C::IDC_RAYMARCHING_SPIN),
            value(u"Precision steps:", C::IDC_PRECISION_EDIT, C::IDC_PRECISION_SPIN),
            value(u"Value adaptivity:", C::IDC_ADAPTIVITY_EDIT, C::IDC_ADAPTIVITY_SPIN),
            line({label(u"Fractal type:", 50), list(C::IDC_FRACTAL_TYPE, 0, 60)}),
            group(u"Mandelbulb", {value(u"Formula power:", C::IDC_POWER_EDIT, C::IDC_POWER_SPIN)}),
            group(u"Mandelbox", {value(u"S:", C::IDC_S_EDIT, C::IDC_S_SPIN), value(u"R:", C::IDC_R_EDIT, C::IDC_R_SPIN),
                                 value(u"F:", C::IDC_F_EDIT, C::IDC_F_SPIN)}),
            group(u"Texmap", {line({mapButton(C::IDC_TEXMAP)})}),
            line({label(u"Previz:", 30), list(C::IDC_PREVIZ, 0, 60)}),
            group(u"Pointcloud previz", {value(u"Number of points:", C::IDC_POINTS_EDIT, C::IDC_POINTS_SPIN)}),
            group(u"FullViz", {value(u"Resolution mult.:", C::IDC_RESOLUTION_EDIT, C::IDC_RESOLUTION_SPIN)})},
           Spacing{.side = 3, .cellGap = 1, .groupIndent = 0});
    RegisterDialogTemplate(utilitiesModule(), t);
}

/// The block: its parameters in id order, one rollout.
struct FractalBlock {
    ParamBlockDesc2 desc{0,
                         u"VelmixFractalPb",
                         u"Paramblock for VolumeFractal",
                         &g_fractalObjectCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION,
                         C::BLOCK_VERSION,
                         0};
    // Runs while g_block is constructed. Each parameter names controls of the rollout by number,
    // so a control number changed in the header has to keep matching both these calls and
    // registerTemplate.
    FractalBlock() {
        using namespace MtlParams;
        constexpr float inf = std::numeric_limits<float>::infinity();
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Volume Fractal", 0, 0, nullptr});
        // The ranges of the four counts (power, marching steps, iterations, precision) are
        // repeated as clamps in getVolumeFractalData; change both together, or values the rollout
        // accepts will be cut back on reading.
        desc.AddParam(intSpinner(C::MANDELBULB_POWER, u"mandelbulbFormulaPower", 8, 1, 999, C::IDC_POWER_EDIT,
                                 C::IDC_POWER_SPIN, u"mandelbulbFormulaPower"));
        desc.AddParam(intSpinner(C::RAYMARCHING_STEPS, u"raymarchingSteps", 400, 10, 10000, C::IDC_RAYMARCHING_EDIT,
                                 C::IDC_RAYMARCHING_SPIN, u"raymarchingSteps"));
        desc.AddParam(intSpinner(C::ITERATION_STEPS, u"iterationSteps", 10, 1, 200, C::IDC_ITERATIONS_EDIT,
                                 C::IDC_ITERATIONS_SPIN, u"iterationSteps"));
        desc.AddParam(intSpinner(C::PRECISION_STEPS, u"precisionSteps", 1, 1, 10, C::IDC_PRECISION_EDIT,
                                 C::IDC_PRECISION_SPIN, u"precisionSteps"));
        desc.AddParam(spinner(C::CDG_EPSILON, u"cdgEpsilon", TYPE_FLOAT, 0.25f, 0.001f, 10.f, C::IDC_EPSILON_EDIT,
                              C::IDC_EPSILON_SPIN, u"cdgEpsilon"));
        desc.AddParam(spinner(C::VALUE_ADAPTIVITY, u"valueAdaptivity", TYPE_FLOAT, 10.f, 1.f, 100.f,
                              C::IDC_ADAPTIVITY_EDIT, C::IDC_ADAPTIVITY_SPIN, u"valueAdaptivity"));
        desc.AddParam(comboBox(C::PREVIZ_TYPE, u"previzType", 0, 0, 2, C::IDC_PREVIZ,
                               {{u"Sphere only", 0}, {u"Full (dot product shading)", 1}, {u"Point cloud", 2}},
                               u"previzType"));
        desc.AddParam(intSpinner(C::POINT_PREVIZ_COUNT, u"pointPrevizCount", 1, 1, 1000, C::IDC_POINTS_EDIT,
                                 C::IDC_POINTS_SPIN, u"pointCloudPrevizPoints"));
        // Values run from 0 downwards: 0 shoots one ray per pixel, and the default -4 one ray per
        // block of 5 by 5 pixels.
        desc.AddParam(intSpinner(C::PREVIZ_RESOLUTION, u"previzResolution", -4, -10, 0, C::IDC_RESOLUTION_EDIT,
                                 C::IDC_RESOLUTION_SPIN, u"fullvizResolutionMult"));
        // The item values go into the record's type unchanged, so they have to stay equal to the
        // VolumeFractalData constants, with 0 as the mandelbulb and 2 as the density map.
        desc.AddParam(comboBox(C::FRACTAL_TYPE, u"fractalType", 0, 0, 2, C::IDC_FRACTAL_TYPE,
                               {{u"Mandelbulb", 0}, {u"Mandelbox", 1}, {u"Texmap", 2}}, u"fractalType"));
        // The three mandelbox values have infinite limits, so the range cannot keep out an
        // infinity; readFloat in getVolumeFractalData catches it.
        desc.AddParam(spinner(C::BOX_S, u"boxS", TYPE_FLOAT, 2.f, -inf, inf, C::IDC_S_EDIT, C::IDC_S_SPIN,
                              u"mandelboxS", 0));
        desc.AddParam(spinner(C::BOX_R, u"boxR", TYPE_FLOAT, 0.5f, -inf, inf, C::IDC_R_EDIT, C::IDC_R_SPIN,
                              u"mandelboxR", 0));
        desc.AddParam(spinner(C::BOX_F, u"boxF", TYPE_FLOAT, 1.f, -inf, inf, C::IDC_F_EDIT, C::IDC_F_SPIN,
                              u"mandelboxF", 0));
        desc.AddParam(mapButton(C::TEXMAP, u"texmap", 0, C::IDC_TEXMAP, u"texmap"));
        registerTemplate();
    }
};

FractalBlock g_block;

/// A bare point in space for maps that read the position (3D maps); UV coordinates are zero.
class PositionContext final : public ShadeContext {
public:
    // Fills the base class's public fields for a plain evaluation with maps on and no lights;
    // nLights of 0 agrees with Light returning null.
    explicit PositionContext(const Point3& p) : m_p(p) {
        mode = 0;
        doMaps = 1;
        filterMaps = 1;
        shadow = 1;
        backFace = 0;
        mtlNum = 0;
        nLights = 0;
        rayLevel = 0;
        globContext = nullptr;
        out.Reset();
    }
    BOOL InMtlEditor() override { return 0; }
    LightDesc* Light(int) override { return nullptr; }
    TimeValue CurTime() override { return 0; }
    int NodeID() override { return -1; }
    int FaceNumber() override { return 0; }
    Point3 Normal() override { return Point3(0.f, 0.f, 1.f); }
    Point3 OrigNormal() override { return Point3(0.f, 0.f, 1.f); }
    Point3 GNormal() override { return Point3(0.f, 0.f, 1.f); }
    Point3 UVWNormal(int) override { return Point3(0.f, 0.f, 1.f); }
    Point3 V() override { return Point3(1.f, 0.f, 0.f); }
    void SetView(Point3) override {}
    Point3 OrigView() override { return Point3(1.f, 0.f, 0.f); }
    Point3 ReflectVector() override { return Point3(-1.f, 0.f, 0.f); }
    Point3 RefractVector(float) override { return Point3(1.f, 0.f, 0.f); }
    float GetIOR() override { return 1.f; }
    float GetSampleSizeScale() override { return 1.f; }
    Point3 CamPos() override { return Point3(); }
    Point3 P() override { return m_p; }
    // Position differentials are zero here and in the other frames: the sample is a point without
    // extent, so a map that filters by footprint gets none to filter over.
    Point3 DP() override { return Point3(); }
    Point3 PObj() override { return m_p; }
    Point3 DPObj() override { return Point3(); }
    Box3 ObjectBox() override { return FractalObject::localBox(); }
    // Box-relative coordinates equal object coordinates because localBox is centred on the origin
    // with half-size 1: 0.3 in the object is 0.3 in the box. Another box would need a real
    // conversion here.
    Point3 PObjRelBox() override { return m_p; }
    Point3 DPObjRelBox() override { return Point3(); }
    void ScreenUV(Point2& uv, Point2& duv) override {
        uv = Point2(0.f, 0.f);
        duv = Point2(0.f, 0.f);
    }
    Point2 ScreenCoord() override { return Point2(0.f, 0.f); }
    Point3 UVW(int) override { return Point3(); }
    Point3 DUVW(int) override { return Point3(); }
    void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(); }
    void GetBGColor(Color& background, Color& transparency, BOOL) override {
        background = Color();
        transparency = Color();
    }
    // All frames coincide: the four conversions return their input, so a map that asks for world
    // coordinates gets object space and the node's transform plays no part in the density.
    Point3 PointTo(const Point3& p, RefFrame) override { return p; }
    Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
    Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
    Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }

private:
    Point3 m_p;
};

/// The creation callback and the object it creates.
FractalCreateCallback g_createCallback;
FractalObject* g_creating = nullptr;

} // namespace

ClassDescCommon* getFractalObjectCd() { return &g_fractalObjectCd; }

// Called for one point at a time, possibly from several render threads. The context is a local of
// the call, so threads share just the map, which getVolumeFractalData updated beforehand.
float DensityMap::density(const Pos& point) const {
    if (!map) {
        return 0.f;
    }
    PositionContext context(Point3(point.x(), point.y(), point.z()));
    const float v = map->EvalMono(context);
    // Written as !(v > 0) because a comparison with NaN is false, so NaN lands here together with
    // zero and negative values. Infinity passes that test and is caught by isfinite: it gives 0,
    // while a finite 2.5 becomes 1 below.
    if (!(v > 0.f) || !std::isfinite(v)) {
        return 0.f;
    }
    return std::min(v, 1.f);
}

// The unit sphere is built once per object and serves both as the sphere preview and as the target
// of hit tests.
FractalObject::FractalObject() { buildSphereMesh(m_previewMesh, 1.f, 32, 32, 1); }

FractalObject::~FractalObject() = default;

// Reads every parameter at t, narrowing the validity with each read, then repairs what the core
// could not handle. Without a block it returns the record's defaults. The caller's interval is
// narrowed, not reset, so it should start as FOREVER or as the range the caller already has. Names
// of replaced floats are appended to the list, which is not cleared here.
VolumeFractalData FractalObject::getVolumeFractalData(TimeValue t, Interval* validity,
                                                      std::vector<std::string>* replaced) {
    VolumeFractalData data;
    if (!pblock) {
        return data;
    }
    // Stands in when the caller passes no interval, so the reads below can narrow one without
    // checking for null.
    Interval local = FOREVER;
    Interval& valid = validity ? *validity : local;
    const VolumeFractalData defaults;
    // A value that is not finite (a script can write one into the unbounded parameters) would
    // make every march NaN: it falls back to its default.
    const auto readFloat = [&](ParamID id, const char* name, float fallback) {
        float v = fallback;
        pblock->GetValue(id, t, v, valid);
        if (!std::isfinite(v)) {
            if (replaced) {
                replaced->push_back(name);
            }
            // The read has already narrowed the validity, so a default that replaces an animated
            // bad value holds just as long as that value did.
            return fallback;
        }
        return v;
    };
    const auto readInt = [&](ParamID id, int fallback) {
        int v = fallback;
        pblock->GetValue(id, t, v, valid);
        return v;
    };
    data.normalOffsetFactor = readFloat(CDG_EPSILON, "cdgEpsilon", defaults.normalOffsetFactor);
    data.iterations = readInt(ITERATION_STEPS, defaults.iterations);
    data.type = readInt(FRACTAL_TYPE, defaults.type);
    data.power = readInt(MANDELBULB_POWER, defaults.power);
    data.s = readFloat(BOX_S, "boxS", defaults.s);
    data.r = readFloat(BOX_R, "boxR", defaults.r);
    data.f = readFloat(BOX_F, "boxF", defaults.f);
    data.refinements = readInt(PRECISION_STEPS, defaults.refinements);
    data.rayMarchingSteps = readInt(RAYMARCHING_STEPS, defaults.rayMarchingSteps);
    data.stepGrowth = readFloat(VALUE_ADAPTIVITY, "valueAdaptivity", defaults.stepGrowth);
    // The block's ranges hold the counts; a damaged file or script still must not reach the core
    // with a count it divides by or loops on without end.
    data.iterations = std::clamp(data.iterations, 1, 200);
    data.rayMarchingSteps = std::clamp(data.rayMarchingSteps, 10, 10000);
    data.refinements = std::clamp(data.refinements, 1, 10);
    data.power = std::clamp(data.power, 1, 999);
    // An unknown type becomes the mandelbulb instead of the nearest valid one: a clamp would turn
    // 7 into a density map.
    if (data.type < VolumeFractalData::MANDELBULB || data.type > VolumeFractalData::DENSITY_MAP) {
        data.type = VolumeFractalData::MANDELBULB;
    }
    // The map is read at time 0; its own validity at t narrows the caller's.
    Interval mapValid = FOREVER;
    Texmap* map = nullptr;
    pblock->GetValue(TEXMAP, 0, map, mapValid);
    if (map) {
        // Update has to come before the core samples the map, since it prepares the map for time
        // t; it also narrows the validity, which is how an animated map limits the object's.
        map->Update(t, valid);
        m_densityMap.map = map;
        // The record points into this object, so it must not outlive it. All records of one object
        // share this DensityMap: a later call with another map in the slot also changes what an
        // earlier record reads. The map is attached whatever the fractal type is.
        data.densityMap = &m_densityMap;
    } else {
        // The map last held may be gone with the slot's reference.
        m_densityMap.map = nullptr;
    }
    return data;
}

BaseInterface* FractalObject::GetInterface(Interface_ID id) {
    if (id == IOBJECT_DISPLAY2_INTERFACE_ID) {
        return static_cast<IObjectDisplay2*>(this);
    }
    return PluginTemplate<FractalObjectTraits>::GetInterface(id);
}

// Any change message from the block sets the flag, also when a value is written again unchanged;
// the values are not compared here.
RefResult FractalObject::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage message,
                                          BOOL) {
    if (target == pblock && message == REFMSG_CHANGE) {
        m_dirty = true;
        return REF_SUCCEED;
    }
    return REF_DONTCARE;
}

// Fills a whole record just to collect the interval, so asking for the validity also updates the
// map at t and rebinds m_densityMap.
Interval FractalObject::ObjectValidity(TimeValue t) {
    Interval valid = FOREVER;
    getVolumeFractalData(t, &valid);
    return valid;
}

Host::Object* FractalObject::ShallowCopy(ChannelMask) { return CopySharingReferencedTargets(this); }

// Every fractal hands out the same callback object, so its stored first point belongs to the
// creation in progress and is overwritten at the next first click.
CreateMouseCallBack* FractalObject::GetCreateMouseCallBack() {
    g_creating = this;
    return &g_createCallback;
}

int FractalCreateCallback::proc(ViewExp* view, int msg, int point, int, IPoint2 m, Matrix3& mat) {
    if (msg == MOUSE_ABORT) {
        return CREATE_ABORT;
    }
    if ((msg != MOUSE_POINT && msg != MOUSE_MOVE) || !view) {
        return CREATE_CONTINUE;
    }
    IPoint2 snapped;
    // The first point fixes the position and gives a scale of 0.01, so the node is small but not
    // degenerate before the drag. Moves that arrive while point is 0 take the same path and carry
    // the position along.
    if (point == 0) {
        m_p0 = view->SnapPoint(m, snapped, nullptr, SNAP_IN_PLANE);
        mat = Matrix3(Point3(0.01f, 0.f, 0.f), Point3(0.f, 0.01f, 0.f), Point3(0.f, 0.f, 0.01f), m_p0);
        return CREATE_CONTINUE;
    }
    if (point == 1) {
        const Point3 p1 = view->SnapPoint(m, snapped, nullptr, SNAP_IN_PLANE);
        // The scale is the dragged distance: from (10, 20) to (13, 24) it is 5. The lower bound
        // keeps the matrix invertible when both clicks fall on one point.
        const float r = std::max((m_p0 - p1).Length(), 0.0001f);
        mat = Matrix3(Point3(r, 0.f, 0.f), Point3(0.f, r, 0.f), Point3(0.f, 0.f, r), m_p0);
        // Moves just update the matrix for feedback; the second click ends the creation.
        return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
    }
    return CREATE_CONTINUE;
}

// Advances the caller's state and returns the next number, so equal seeds give equal sequences.
// The state must not be 0: shifts and exclusive-ors keep 0 at 0, and every draw would then be 0.
float fractalPreviewUniform(std::uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The cast keeps the low 32 bits and the shift leaves 23 of them, exactly a float's mantissa.
    // The constant supplies the exponent of 1.0, so the pattern is a float in [1, 2), and
    // subtracting 1 below gives [0, 1). Mantissa bits of 0 give 0, and a set top bit alone gives
    // 0.5.
    const std::uint32_t bits = (std::uint32_t(state * 0x2545F4914F6CDD1Dull) >> 9) | 0x3F800000u;
    float f;
    // Copying the bytes reads the bits as a float without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.f;
}

} // namespace Velmix
