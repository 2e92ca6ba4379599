/*
 * Evaluates a two-input falloff map from a snapshot of its own parameters, and can build itself
 * from a host Falloff. Update must run before evaluation, because it resolves the parameter block
 * into m_state, which the shading methods read in place of the block. Each evaluation goes the
 * same way: falloff turns the shading point into a raw factor, mix passes it through the curve,
 * and the result weighs the first input against the second. The output stage comes last. A missing
 * curve or output is tolerated and leaves the value unchanged.
 */
#include "hostplugin/mapSubstitutions/FalloffSubstituteTex.h"

#include "core/api/CameraData.h"
#include "host/materials/ShadeContext.h"
#include "host/objects/BlockClass.h"
#include "host/objects/Node.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/mapSubstitutions/SubstituteClassDesc.h"
#include "hostplugin/velmixApi/MaxShadeContext.h"

#include <cmath>
#include <memory>

namespace Velmix {

namespace {

using Host::AColor;
using Host::Point3;

/// The parameters copied from a host Falloff; the map parameters travel as sub-maps.
constexpr Host::ParamID COPIED_PARAMS[] = {0, 1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Reference slots in the host's Falloff, not in the substitute, which has its own OUTPUT_REF and
// CURVE_REF.
constexpr int HOST_OUTPUT_REF = 2;
constexpr int HOST_CURVE_REF = 6;

// The weight isn't clamped: t = 1.5 between 0 and 1 gives 1.5, so an extrapolated falloff or an
// amount above 100 goes past the end colours.
AColor blend(const AColor& a, const AColor& b, float t) {
    return AColor(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

// A zero vector stays zero instead of becoming NaN, so later dot products with it give 0.
Point3 normalised(const Point3& p) {
    const float length = p.Length();
    return length > 0.f ? p * (1.f / length) : Point3(0.f, 0.f, 0.f);
}

Point3 unitAxis(int k) { return Point3(k == 0 ? 1.f : 0.f, k == 1 ? 1.f : 0.f, k == 2 ? 1.f : 0.f); }

/// The core position in the frame of the scene camera: right, forward and up coordinates.
Point3 inCameraFrame(const CameraData* camera, const Pos& x) {
    if (!camera || camera->type == CameraData::BAKE_TEXTURE) {
        return toPoint3(x);
    }
    // Each camera type keeps its up direction in a different member. A type without a case here
    // stops, so a new one needs its own branch.
    Dir up;
    switch (camera->type) {
    case CameraData::PERSPECTIVE:
        up = camera->yVect.getSample(0);
        break;
    case CameraData::ORTHOGRAPHIC:
        up = camera->orthoRoll.getSample(0);
        break;
    case CameraData::SPHERICAL:
        up = camera->sphericalRoll.getSample(0);
        break;
    case CameraData::CYLINDRICAL:
        up = camera->cylindricalRoll.getSample(0);
        break;
    default:
        VELMIX_STOP();
    }
    const Point3 p = toPoint3(camera->origin.getSample(0));
    const Point3 e = toPoint3(camera->target.getSample(0)) - p;
    const Point3 u = toPoint3(up);
    const Point3 upOrtho = normalised(u - e * Host::DotProd(e, u));
    const Point3 forward = normalised(e);
    const Point3 right = Host::CrossProd(forward, upOrtho);
    const Point3 v = toPoint3(x) - p;
    return Point3(Host::DotProd(right, v), Host::DotProd(forward, v), Host::DotProd(upOrtho, v));
}

/// Reflectance of an unpolarised dielectric of relative index eta at the incidence cosine k.
float fresnelTerm(float k, float eta) {
    const float radicand = k * k + eta * eta - 1.f;
    // A negative radicand means total internal reflection. With g = 0 both a and b become -1, and
    // the result is 0.5 * 1 * 2 = 1. For k = 1 and eta = 1.6, g is 1.6, a is 0.6 / 2.6, b is 1,
    // and the result is about 0.053.
    const float g = radicand > 0.f ? std::sqrt(radicand) : 0.f;
    const float sum = g + k;
    // Written as a negated test so that a NaN sum also returns full reflectance, as does the
    // division by zero it guards against.
    if (!(sum > 0.f)) {
        return 1.f;
    }
    const float a = (g - k) / sum;
    const float b = (k * sum - 1.f) / (k * (g - k) + 1.f);
    return 0.5f * a * a * (1.f + b * b);
}

} // namespace

Host::ClassDesc2* FalloffTexTraits::classDesc() {
    // Both statics are built once, on the first call. The descriptor has to come first because the
    // block takes its address.
    static SubstituteClassDesc<FalloffSubstituteTex> desc(u"VelmixFalloff", FalloffSubstituteTex::CLASS_ID);
    static const std::unique_ptr<Host::ParamBlockDesc2> block = [] {
        using namespace Host;
        using F = FalloffSubstituteTex;
        auto b = std::make_unique<ParamBlockDesc2>(0, u"VelmixFalloffPb", u"VelmixFalloffPb", &desc, P_AUTO_CONSTRUCT, 0, 0);
        // The defaults are the host Falloff's, for the parameters a converted map lacks.
        b->AddParam(MakeParam(F::COLOR1, u"color1", TYPE_RGBA, ColorValue(0, 0, 0), P_ANIMATABLE));
        // Amounts are percentages: 100 replaces the colour with the map, 0 leaves the map out.
        b->AddParam(MakeParam(F::MAP1_AMOUNT, u"map1Amount", TYPE_FLOAT, FloatValue(100.f), P_ANIMATABLE));
        b->AddParam(MakeParam(F::MAP1, u"map1", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(F::MAP1_ON, u"map1On", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(F::COLOR2, u"color2", TYPE_RGBA, ColorValue(1, 1, 1), P_ANIMATABLE));
        b->AddParam(MakeParam(F::MAP2_AMOUNT, u"map2Amount", TYPE_FLOAT, FloatValue(100.f), P_ANIMATABLE));
        b->AddParam(MakeParam(F::MAP2, u"map2", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(F::MAP2_ON, u"map2On", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(F::TYPE, u"type", TYPE_INT, IntValue(Host::FALLOFF_PERPENDICULAR_PARALLEL), P_ANIMATABLE));
        b->AddParam(MakeParam(F::DIRECTION, u"direction", TYPE_INT, IntValue(Host::FALLOFF_VIEW_Z), P_ANIMATABLE));
        b->AddParam(MakeParam(F::NODE, u"node", TYPE_INODE));
        b->AddParam(MakeParam(F::IOR_OVERRIDE, u"mtlIOROverride", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(F::IOR, u"ior", TYPE_FLOAT, FloatValue(1.6f), P_ANIMATABLE));
        b->AddParam(MakeParam(F::EXTRAPOLATE, u"extrapolateOn", TYPE_BOOL, IntValue(0)));
        b->AddParam(MakeParam(F::NEAR_DISTANCE, u"nearDistance", TYPE_FLOAT, FloatValue(0.f), P_ANIMATABLE));
        b->AddParam(MakeParam(F::FAR_DISTANCE, u"farDistance", TYPE_FLOAT, FloatValue(100.f), P_ANIMATABLE));
        return b;
    }();
    (void)block;
    return &desc;
}

Array<TexmapSlot> FalloffTexTraits::texmapSlots() {
    using F = FalloffSubstituteTex;
    return {{u"map1", F::MAP1, F::MAP1_ON}, {u"map2", F::MAP2, F::MAP2_ON}};
}

// Gives a new map a working output and curve, so that fromHostFalloff only has to replace what it
// manages to clone.
FalloffSubstituteTex::FalloffSubstituteTex() {
    ReplaceReference(OUTPUT_REF, new Host::StdTexoutGen());
    if (auto* curve = static_cast<Host::Animatable*>(Host::CreateInstance(Host::REF_TARGET_CLASS_ID, Host::CURVE_CONTROL_CID))) {
        if (auto* control = dynamic_cast<Host::ICurveCtl*>(curve)) {
            ReplaceReference(CURVE_REF, control);
        } else {
            // An instance without the curve interface is deleted here, since no reference would
            // take it over; mix then returns its input unchanged.
            curve->DeleteThis();
        }
    }
}

// Returns a new object that the caller takes on; falloff must not be null. Sub-maps are handed
// over as the same objects, whereas output and curve are cloned, so the substitute doesn't share
// those two with the source.
FalloffSubstituteTex* FalloffSubstituteTex::fromHostFalloff(Host::Texmap* falloff) {
    auto* substitute = new FalloffSubstituteTex();
    Host::ReferenceTarget* block = falloff->NumRefs() > 0 ? falloff->GetReference(0) : nullptr;
    // The superclass check is what makes the static_cast below valid.
    if (block && block->SuperClassID() == Host::PARAMETER_BLOCK2_CLASS_ID && substitute->pblock) {
        for (Host::ParamID id : COPIED_PARAMS) {
            // The same ID is used on both sides, so the substitute's parameter IDs must stay equal
            // to the host's.
            substitute->pblock->Assign(id, static_cast<Host::IParamBlock2*>(block), id);
        }
    }
    for (int i = 0; i < 2 && i < falloff->NumSubTexmaps(); ++i) {
        substitute->SetSubTexmap(i, falloff->GetSubTexmap(i));
    }
    Host::ReferenceTarget* output = falloff->NumRefs() > HOST_OUTPUT_REF ? falloff->GetReference(HOST_OUTPUT_REF) : nullptr;
    if (dynamic_cast<Host::TextureOutput*>(output)) {
        // If cloning fails, the default from the constructor stays in place.
        if (Host::ReferenceTarget* copy = Host::CloneRefHierarchy(output)) {
            substitute->ReplaceReference(OUTPUT_REF, copy);
        }
    }
    Host::ReferenceTarget* curve = falloff->NumRefs() > HOST_CURVE_REF ? falloff->GetReference(HOST_CURVE_REF) : nullptr;
    if (dynamic_cast<Host::ICurveCtl*>(curve)) {
        if (Host::ReferenceTarget* copy = Host::CloneRefHierarchy(curve)) {
            substitute->ReplaceReference(CURVE_REF, copy);
        }
    }
    return substitute;
}

Host::RefTargetHandle FalloffSubstituteTex::getExtraReference(int i) {
    if (i == OUTPUT_REF) {
        return m_output;
    }
    if (i == CURVE_REF) {
        return m_curve;
    }
    VELMIX_STOP();
}

// A null target or one of another type clears the member, because dynamic_cast yields null. Unlike
// the getters, an unknown index is ignored.
void FalloffSubstituteTex::setExtraReference(int i, Host::RefTargetHandle target) {
    if (i == OUTPUT_REF) {
        m_output = dynamic_cast<Host::TextureOutput*>(target);
    } else if (i == CURVE_REF) {
        m_curve = dynamic_cast<Host::ICurveCtl*>(target);
    }
}

Host::MSTR FalloffSubstituteTex::getExtraReferenceName(int i) {
    if (i == OUTPUT_REF) {
        return u"Output";
    }
    if (i == CURVE_REF) {
        return u"Curve";
    }
    VELMIX_STOP();
}

// Rebuilds the snapshot from this object's own block at time 0 instead of copying it, as the
// source's state holds pointers to the source's maps and node.
void FalloffSubstituteTex::copyCache(const FalloffSubstituteTex&) {
    Host::Interval valid = Host::FOREVER;
    Update(0, valid);
}

void FalloffSubstituteTex::Update(Host::TimeValue t, Host::Interval& valid) {
    if (!pblock) {
        return;
    }
    State s;
    const Host::Color c1 = pblock->GetColor(COLOR1, t);
    s.color1 = AColor(c1.r, c1.g, c1.b, 1.f);
    s.amount1 = pblock->GetFloat(MAP1_AMOUNT, t);
    // A map that is switched off is stored as null, so evaluation needs only one test for both off
    // and absent.
    s.map1 = pblock->GetInt(MAP1_ON, t) ? pblock->GetTexmap(MAP1, t) : nullptr;
    const Host::Color c2 = pblock->GetColor(COLOR2, t);
    s.color2 = AColor(c2.r, c2.g, c2.b, 1.f);
    s.amount2 = pblock->GetFloat(MAP2_AMOUNT, t);
    s.map2 = pblock->GetInt(MAP2_ON, t) ? pblock->GetTexmap(MAP2, t) : nullptr;
    s.time = t;
    s.type = pblock->GetInt(TYPE, t);
    s.direction = pblock->GetInt(DIRECTION, t);
    s.node = pblock->GetINode(NODE, t);
    // Without a node the last known position is kept, which is why m_state may only be overwritten
    // after this line.
    s.nodePosition = s.node ? s.node->GetNodeTM(t).GetTrans() : m_state.nodePosition;
    s.nearDistance = pblock->GetFloat(NEAR_DISTANCE, t);
    s.farDistance = pblock->GetFloat(FAR_DISTANCE, t);
    s.iorOverride = pblock->GetInt(IOR_OVERRIDE, t) != 0;
    s.ior = pblock->GetFloat(IOR, t);
    s.extrapolate = pblock->GetInt(EXTRAPOLATE, t) != 0;
    m_state = s;
    for (Host::Texmap* map : {s.map1, s.map2}) {
        if (map) {
            map->Update(t, valid);
        }
    }
    if (m_output) {
        m_output->Update(t, valid);
    }
    // The reads above pass no interval, so the block's validity is intersected here in one go.
    valid &= pblock->GetValidity(t);
}

// Works in two steps: the direction yields an axis w, a cosine c and a distance d, then the type
// picks which of them to use. An unknown direction leaves all three at zero.
float FalloffSubstituteTex::falloff(Host::ShadeContext& sc) const {
    auto* context = dynamic_cast<MaxShadeContext*>(&sc);
    if (!context) {
        return 0.f;
    }
    const State& s = m_state;
    const IShadeContext& core = context->core();
    const Point3 n = sc.Normal();
    Point3 w(0.f, 0.f, 0.f);
    float c = 0.f;
    float d = 0.f;
    switch (s.direction) {
    case Host::FALLOFF_VIEW_Z: {
        // The cosine with the view, signed as the host's Falloff signs it.
        w = sc.V();
        c = Host::DotProd(n, w);
        const Point3 offset = toPoint3(core.getCameraPosition()) - toPoint3(core.getPosition());
        d = std::sqrt(Host::DotProd(offset, offset));
        break;
    }
    case Host::FALLOFF_VIEW_X:
        // Only the Fresnel type reads w here, and it gives the same result for w and -w, so the
        // sign doesn't matter.
        w = Point3(-1.f, 0.f, 0.f);
        c = n.x;
        d = inCameraFrame(core.getSceneCamera(), core.getPosition()).x;
        break;
    case Host::FALLOFF_VIEW_Y:
        w = Point3(0.f, -1.f, 0.f);
        c = n.y;
        // Height is the z component, because inCameraFrame keeps depth in y.
        d = inCameraFrame(core.getSceneCamera(), core.getPosition()).z;
        break;
    case Host::FALLOFF_OBJECT:
        // The material editor takes no account of the node: n.x serves as both cosine and
        // distance.
        if (sc.InMtlEditor()) {
            w = Point3(n.x, 0.f, 0.f);
            c = d = n.x;
        } else {
            const Point3 toNode = s.nodePosition - sc.P();
            w = normalised(toNode);
            c = Host::DotProd(w, n);
            d = toNode.Length();
        }
        break;
    case 4:
    case 5:
    case 6: {
        // Directions 4, 5 and 6 map to axes 0, 1 and 2, so 5 measures along the object's local Y.
        const int k = s.direction - 4;
        w = sc.VectorTo(unitAxis(k), Host::REF_OBJECT);
        c = sc.VectorTo(n, Host::REF_OBJECT)[k];
        d = sc.Node() ? toPoint3(core.getInstanceInverseTm() * core.getPosition())[k] : 50.f;
        break;
    }
    case 7:
    case 8:
    case 9: {
        const int k = s.direction - 7;
        w = sc.VectorTo(unitAxis(k), Host::REF_WORLD);
        c = sc.VectorTo(n, Host::REF_WORLD)[k];
        // Without a node a fixed 50 is used; with the default range of 0 to 100 that gives a blend
        // of 0.5.
        d = sc.Node() ? sc.P()[k] : 50.f;
        break;
    }
    default:
        break;
    }
    switch (s.type) {
    case Host::FALLOFF_TOWARDS_AWAY:
        // Maps the cosine from -1..1 to 1..0: -1 gives 1, 0 gives 0.5 and 1 gives 0.
        return 0.5f - 0.5f * c;
    case Host::FALLOFF_PERPENDICULAR_PARALLEL:
        // The sign is dropped, so both sides of a surface behave alike: 0 along the axis, 1 at
        // right angles to it.
        return 1.f - std::fabs(c);
    case Host::FALLOFF_FRESNEL: {
        // Mirrors w about the normal; w - r then lies along the normal, on the side of w. For a
        // unit normal the cosine passed on is therefore the absolute value of n.w, never negative.
        const Point3 r = w - n * (2.f * Host::DotProd(n, w));
        const Point3 h = normalised(w - r);
        const float eta = s.iorOverride ? s.ior : sc.GetIOR();
        return fresnelTerm(Host::DotProd(w, h), eta);
    }
    case Host::FALLOFF_SHADOW_LIGHT:
        // The light reaching the point: the plug-in's contexts report no lights.
        return 0.f;
    case Host::FALLOFF_DISTANCE_BLEND:
        // Equal distances would divide by zero below. Without extrapolation the blend becomes a
        // hard step at that distance.
        if (s.farDistance == s.nearDistance) {
            return s.extrapolate ? 10000.f : d <= s.nearDistance ? 1.f : 0.f;
        }
        if (!s.extrapolate) {
            if (d <= s.nearDistance) {
                return 1.f;
            }
            if (d > s.farDistance) {
                return 0.f;
            }
        }
        // Linear from 1 at near to 0 at far: with 0 and 100, d = 25 gives 0.75. When
        // extrapolating, d = 150 gives -0.5.
        return (s.farDistance - d) / (s.farDistance - s.nearDistance);
    default:
        return c;
    }
}

float FalloffSubstituteTex::mix(float f) const {
    Host::ICurve* curve = m_curve && m_curve->GetNumCurves() > 0 ? m_curve->GetControlCurve(0) : nullptr;
    if (!curve) {
        return f;
    }
    // The host's Fresnel takes its curve mirrored in both axes.
    if (m_state.type == Host::FALLOFF_FRESNEL) {
        // If the curve reads 0.3 at 0.8, a factor of 0.2 becomes 1 - 0.3 = 0.7. A straight
        // identity curve still changes nothing.
        return 1.f - curve->GetValue(m_state.time, 1.f - f);
    }
    return curve->GetValue(m_state.time, f);
}

// Index 1 selects the first input, any other value the second. A zero amount skips evaluating the
// map altogether.
AColor FalloffSubstituteTex::colour(int i, Host::ShadeContext& sc) const {
    const AColor& c = i == 1 ? m_state.color1 : m_state.color2;
    Host::Texmap* map = i == 1 ? m_state.map1 : m_state.map2;
    const float amount = i == 1 ? m_state.amount1 : m_state.amount2;
    if (!map || amount == 0.f) {
        return c;
    }
    return blend(c, map->EvalColor(sc), amount / 100.f);
}

AColor FalloffSubstituteTex::EvalColor(Host::ShadeContext& sc) {
    const float m = mix(falloff(sc));
    const AColor c = blend(colour(1, sc), colour(2, sc), m);
    return m_output ? m_output->Filter(c) : c;
}

float FalloffSubstituteTex::EvalMono(Host::ShadeContext& sc) {
    const float m = mix(falloff(sc));
    const AColor c1 = colour(1, sc);
    const AColor c2 = colour(2, sc);
    // Each input is reduced to the mean of its channels before mixing; alpha plays no part.
    const float a = (c1.r + c1.g + c1.b) / 3.f;
    const float b = (c2.r + c2.g + c2.b) / 3.f;
    const float v = a + (b - a) * m;
    return m_output ? m_output->Filter(v) : v;
}

Point3 FalloffSubstituteTex::EvalNormalPerturb(Host::ShadeContext& sc) {
    const float m = mix(falloff(sc));
    auto perturb = [&](Host::Texmap* map, float amount) {
        // A plain colour has no slope, so an input without an active map contributes a zero
        // perturbation.
        return map && amount != 0.f ? map->EvalNormalPerturb(sc) * (amount / 100.f) : Point3(0.f, 0.f, 0.f);
    };
    const Point3 p1 = perturb(m_state.map1, m_state.amount1);
    const Point3 p2 = perturb(m_state.map2, m_state.amount2);
    const Point3 p = p1 + (p2 - p1) * m;
    // The bump amount is read through StdTexoutGen, so with another kind of output, or none, the
    // perturbation is returned unscaled.
    auto* output = dynamic_cast<Host::StdTexoutGen*>(m_output);
    return output ? p * output->GetBumpAmt(m_state.time) : p;
}

} // namespace Velmix
