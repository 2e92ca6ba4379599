/*
 * Evaluates procedural texture maps at a shading point by blending colours, sub-maps and noise. A
 * map's classDesc builds its parameter description on first use, and its constructor hands that to
 * ProceduralTexmap, which makes the parameter block and, where asked for, a coordinate or output
 * generator. The EvalColor methods then read the block at the context's time and mostly go through
 * EvalColorSlot, which calls into a sub-map with the same ShadeContext, so one call can walk a
 * whole tree of maps. Update has to run down that tree before evaluation. Evaluation reads the
 * block without a null check.
 */
#include "host/materials/ProceduralMaps.h"

#include "base/geometry/CellularNoise.h"
#include "base/geometry/GradientNoise.h"

#include "host/materials/ShadeContext.h"
#include "host/objects/ClassDesc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace Velmix::Host {

namespace {

// Does not clamp t, so a weight outside 0 to 1 extrapolates. The alpha of both inputs is dropped
// and the result is opaque. Channels 0.2 and 0.6 at t = 0.25 give 0.3.
AColor lerp(const AColor& a, const AColor& b, float t) {
    return AColor(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.f);
}

AColor opaque(const AColor& c) { return AColor(c.r, c.g, c.b, 1.f); }

// A plain average of the three channels, without luminance weights; alpha does not count.
float intensity(const AColor& c) { return (c.r + c.g + c.b) / 3.f; }

/// Fresnel reflectance of an unpolarised dielectric of relative index ior at an incidence cosine.
float fresnel(float cosTheta, float ior) {
    float eta = ior;
    float c = cosTheta;
    // A negative cosine means the direction lies on the inner side of the surface: the relative
    // index is inverted and the cosine made positive, so the formulas below hold for both sides.
    if (c < 0.f) {
        eta = 1.f / eta;
        c = -c;
    }
    // Snell's law gives the squared sine of the refracted angle. At 1 or more there is no
    // refracted ray and all light is reflected; returning here also keeps the square root below
    // from a negative argument.
    const float sin2 = (1.f - c * c) / (eta * eta);
    if (sin2 >= 1.f) {
        return 1.f;
    }
    const float t = std::sqrt(1.f - sin2);
    const float rs = (c - eta * t) / (c + eta * t);
    const float rp = (eta * c - t) / (eta * c + t);
    // The mean of the two polarisations. With c = 1 and ior = 1.6, rs is -0.6 / 2.6 and rp is 0.6
    // / 2.6, so the reflectance is about 0.053.
    return 0.5f * (rs * rs + rp * rp);
}

/// The slot registry of one parameter block description: adds the colour, map and switch.
void addColorSlot(ParamBlockDesc2& b, ParamID colour, const MCHAR* colourName, Point3 def, ParamID map,
                  const MCHAR* mapName, ParamID on, const MCHAR* onName) {
    b.AddParam(MakeParam(colour, colourName, TYPE_RGBA, ColorValue(def.x, def.y, def.z), P_ANIMATABLE));
    // The slot starts without a map but switched on, so the colour shows until a map is assigned,
    // and the map then takes over at once.
    b.AddParam(MakeParam(map, mapName, TYPE_TEXMAP, PB2Value(), P_SUBANIM));
    b.AddParam(MakeParam(on, onName, TYPE_BOOL, IntValue(1)));
}

template <typename T>
ClassDesc2& describe(const MCHAR* name, const MCHAR* category, Class_ID id, const MCHAR* blockName,
                     void (*params)(ParamBlockDesc2&)) {
    // Each T has its own pair of statics, so the arguments take effect on the first call for that
    // T and later calls return the same object. The block description is made second because it
    // needs the address of desc, and it is therefore destroyed first.
    static SimpleClassDesc<T> desc(name, TEXMAP_CLASS_ID, id, category);
    static const std::unique_ptr<ParamBlockDesc2> block = [&] {
        auto b = std::make_unique<ParamBlockDesc2>(0, blockName, name, &desc, P_AUTO_CONSTRUCT, 0, 0);
        params(*b);
        return b;
    }();
    (void)block;
    return desc;
}

// ---- noise functions ----

using Velmix::GradientNoise::fade;
using Velmix::GradientNoise::grad;

// The mask keeps the index within 0 to 255, so callers may pass sums such as perm(A + 1) + X + 1
// without wrapping them first.
int perm(int i) { return Velmix::GradientNoise::PERMUTATION[i & 255]; }

float mixf(float t, float a, float b) { return (1.f - t) * a + t * b; }

} // namespace

// Gradient noise moved to the range around 0.5: finds the lattice cell of the point, hashes its
// eight corners to gradients and blends their contributions with the faded fractions.
float GradientNoise01(const Point3& point) {
    const float p[3] = {point.x, point.y, point.z};
    std::int64_t cell[3];
    float f[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated comparison so that NaN is caught too. The bound keeps the
        // conversion to a 64-bit integer in range; points beyond it get the middle value 0.5.
        if (!(std::fabs(p[axis]) < 1e15f)) {
            return 0.5f;
        }
        const std::int64_t whole = std::int64_t(p[axis]);
        // The cast truncates towards zero, so values at or below 0 step one cell down: -0.3 falls
        // in cell -1 with fraction 0.7. A whole value such as -2 falls in cell -3 with fraction 1,
        // which is the far face of that cell.
        cell[axis] = p[axis] > 0.f ? whole : whole - 1;
        f[axis] = p[axis] - float(cell[axis]);
    }
    // The pattern repeats every 256 cells. The mask also works for negative cells: -1 becomes 255,
    // so the lattice continues across zero.
    const int X = int(cell[0] & 255), Y = int(cell[1] & 255), Z = int(cell[2] & 255);
    // Hashes Z first, then Y, then X. A and B stand for the near and far Z faces, and the second
    // letter for the near and far Y edges. Another order would give other gradients at the corners
    // and so change the look of saved scenes.
    const int A = perm(Z) + Y, AA = perm(A) + X, AB = perm(A + 1) + X;
    const int B = perm(Z + 1) + Y, BA = perm(B) + X, BB = perm(B + 1) + X;
    const float fx = f[0], fy = f[1], fz = f[2];
    const float sx = fade(fx), sy = fade(fy), sz = fade(fz);
    // Each corner's gradient is applied to the offset from that corner, hence the - 1.f on the far
    // sides. Blending runs along x, then y, and y0 and y1 are joined along z at the end.
    const float y0 = mixf(sy, mixf(sx, grad(perm(AA), fx, fy, fz), grad(perm(AA + 1), fx - 1.f, fy, fz)),
                          mixf(sx, grad(perm(AB), fx, fy - 1.f, fz), grad(perm(AB + 1), fx - 1.f, fy - 1.f, fz)));
    const float y1 =
        mixf(sy, mixf(sx, grad(perm(BA), fx, fy, fz - 1.f), grad(perm(BA + 1), fx - 1.f, fy, fz - 1.f)),
             mixf(sx, grad(perm(BB), fx, fy - 1.f, fz - 1.f), grad(perm(BB + 1), fx - 1.f, fy - 1.f, fz - 1.f)));
    // Moves signed noise to a range centred on 0.5: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
    return (mixf(sz, y0, y1) + 1.f) * 0.5f;
}

// Combines the first three distances so that a point equally far from three features gives 0.
// Squared distances 0.04, 0.25 and 0.49 give -0.2 - 0.5 + 1.4 = 0.7. When no distances can be
// found the result is 0, which CellularTex shows as the cell colour.
float CellularNoise(const Point3& point) {
    const float p[3] = {point.x, point.y, point.z};
    float d[4];
    if (!Velmix::CellularNoise::nearestSquaredDistances(p, d)) {
        return 0.f;
    }
    return -std::sqrt(d[0]) - std::sqrt(d[1]) + 2.f * std::sqrt(d[2]);
}

// ---- CurveCtl ----

ClassDesc2& CurveCtl::classDesc() {
    static SimpleClassDesc<CurveCtl> desc(u"CurveControl", REF_TARGET_CLASS_ID, CURVE_CONTROL_CID);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"curve", u"Curve", &desc, P_AUTO_CONSTRUCT, 0, 0);
        // One Point3 holds one curve point: x and y are the position and z carries the flags as a
        // float. GetPoint and SetPoints must keep to the same layout.
        b->AddParam(MakeParam(POINTS, u"points", TYPE_POINT3_TAB));
        return b;
    }();
    (void)block;
    return desc;
}

CurveCtl::CurveCtl() { classDesc().MakeAutoParamBlocks(this); }

// A missing block counts as a curve without points, which GetValue treats as the identity.
int CurveCtl::GetNumPts() { return pblock ? pblock->Count(POINTS) : 0; }

// Needs a block and an index below GetNumPts; GetValue makes sure of both before it calls.
CurvePoint CurveCtl::GetPoint(TimeValue t, int i) {
    const Point3 v = pblock->GetPoint3(POINTS, t, i);
    CurvePoint point;
    point.p = Point2(v.x, v.y);
    point.flags = int(v.z);
    return point;
}

// Linear interpolation between the points, which must be in ascending x. Without points x comes
// back unchanged; outside the points the first or last y holds. With points (0, 0), (0.5, 0.8) and
// (1, 1), x = 0.25 gives 0.4. The flags do not affect the result.
float CurveCtl::GetValue(TimeValue t, float x) {
    const int n = GetNumPts();
    if (n == 0) {
        return x;
    }
    CurvePoint previous = GetPoint(t, 0);
    if (!(x > previous.p.x)) {
        return previous.p.y;
    }
    for (int i = 1; i < n; ++i) {
        const CurvePoint next = GetPoint(t, i);
        // With two points at the same x the first one still decides at that x and the second takes
        // over just after it, which makes a step.
        if (x <= next.p.x) {
            const float span = next.p.x - previous.p.x;
            return span > 0.f ? previous.p.y + (next.p.y - previous.p.y) * (x - previous.p.x) / span : next.p.y;
        }
        previous = next;
    }
    return previous.p.y;
}

void CurveCtl::SetPoints(const std::vector<CurvePoint>& points) {
    // The count is set first so that the indices written below exist; it also drops old points
    // beyond the new size.
    pblock->SetCount(POINTS, int(points.size()));
    for (int i = 0; i < int(points.size()); ++i) {
        pblock->SetValue(POINTS, 0, Point3(points[i].p.x, points[i].p.y, float(points[i].flags)), i);
    }
}

ReferenceTarget* CurveCtl::Clone(RemapDir& remap) {
    auto* copy = new CurveCtl();
    // The new object already has a default block from its constructor; the cloned block takes its
    // place.
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// A map wins over the colour when the switch is on and a map is assigned. The map's alpha is
// passed through, while a plain colour gets alpha 1, so callers that need an opaque result use
// opaque or lerp. The block must not be null.
AColor EvalColorSlot(IParamBlock2* block, ParamID colour, ParamID map, ParamID on, ShadeContext& sc) {
    if (Texmap* m = block->GetInt(on) ? block->GetTexmap(map) : nullptr) {
        return m->EvalColor(sc);
    }
    const Color c = block->GetColor(colour, sc.CurTime());
    return AColor(c.r, c.g, c.b, 1.f);
}

// ---- ProceduralTexmap ----

ProceduralTexmap::ProceduralTexmap(ClassDesc2& desc, std::vector<MapParam> maps, Coords coords)
    : m_maps(std::move(maps)), m_hasCoords(coords != Coords::None) {
    // The block must be there before the derived maps evaluate. While this constructor runs,
    // virtual calls stop at this class, so an override in a derived map, such as
    // FalloffTex::SetReference, is not reached from here.
    desc.MakeAutoParamBlocks(this);
    switch (coords) {
    case Coords::Uv:
        ReplaceReference(1, new StdUVGen());
        break;
    case Coords::Xyz:
        ReplaceReference(1, new StdXYZGen());
        break;
    case Coords::Output:
        ReplaceReference(1, new StdTexoutGen());
        break;
    // Reference 1 stays empty; mappedUV and pointXYZ have a fallback for that.
    case Coords::None:
        break;
    }
}

// The index follows the order of the list given to the constructor. An index out of range or a
// missing block gives null.
Texmap* ProceduralTexmap::GetSubTexmap(int i) {
    return i >= 0 && i < int(m_maps.size()) && pblock ? pblock->GetTexmap(m_maps[i].map) : nullptr;
}

void ProceduralTexmap::SetSubTexmap(int i, Texmap* map) {
    if (i >= 0 && i < int(m_maps.size()) && pblock) {
        // Writes to the same parameter that evaluation reads, so the block is the single place
        // where sub-maps are held.
        pblock->SetValue(m_maps[i].map, 0, map);
    }
}

// Gives 0 for an index out of range, unlike the default in ISubMap, which gives 1.
int ProceduralTexmap::SubTexmapOn(int i) {
    return i >= 0 && i < int(m_maps.size()) && pblock ? pblock->GetInt(m_maps[i].on) : 0;
}

// Narrows valid to the span in which the block and all assigned sub-maps hold. Sub-maps that are
// switched off are updated too, because GetSubTexmap does not look at the switch.
void ProceduralTexmap::Update(TimeValue t, Interval& valid) {
    if (pblock) {
        valid &= pblock->GetValidity(t);
    }
    for (int i = 0; i < NumSubTexmaps(); ++i) {
        if (Texmap* map = GetSubTexmap(i)) {
            map->Update(t, valid);
        }
    }
}

RefTargetHandle ProceduralTexmap::GetReference(int i) {
    // The cast gives the branches of the conditional a common pointer type.
    return i == 0 ? static_cast<ReferenceTarget*>(pblock) : i == 1 ? m_coords : nullptr;
}

// Indices must match GetReference, since Clone reads through one and stores through the other.
// Other indices are ignored.
void ProceduralTexmap::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        WithParamBlock<Texmap>::SetReference(0, target);
    } else if (i == 1) {
        m_coords = target;
    }
}

ReferenceTarget* ProceduralTexmap::Clone(RemapDir& remap) {
    // The assignment below brings over the name and G-buffer channel. The loop then puts clones of
    // this map's references in place of whatever the new map holds.
    ProceduralTexmap* copy = makeEmpty();
    *static_cast<MtlBase*>(copy) = *this;
    for (int i = 0; i < NumRefs(); ++i) {
        copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    }
    BaseClone(this, copy, remap);
    return copy;
}

// Without a UV generator each shading point maps to (0, 0), so a map using this becomes a single
// flat value.
Point2 ProceduralTexmap::mappedUV(ShadeContext& sc) {
    auto* uv = dynamic_cast<StdUVGen*>(m_coords);
    if (!uv) {
        return Point2(0.f, 0.f);
    }
    Point2 p, dp;
    uv->GetUV(sc, p, dp);
    return p;
}

// Without an XYZ generator the shading point itself is used, in object space, so the pattern stays
// fixed to the object as it moves.
Point3 ProceduralTexmap::pointXYZ(ShadeContext& sc) {
    Point3 p, dp;
    if (auto* xyz = dynamic_cast<StdXYZGen*>(m_coords)) {
        xyz->GetXYZ(sc, p, dp);
        return p;
    }
    return sc.PointTo(sc.P(), REF_OBJECT);
}

// ---- Mix ----

ClassDesc2& MixTex::classDesc() {
    return describe<MixTex>(u"Mix", TEXMAP_CAT_COMP, MIX_TEXMAP_CID, u"mixParameters", [](ParamBlockDesc2& b) {
        // The default amount of 0 shows the first slot alone.
        b.AddParam(MakeParam(MIX_AMOUNT, u"mixAmount", TYPE_FLOAT, FloatValue(0.f), P_ANIMATABLE));
        addColorSlot(b, COLOR1, u"color1", Point3(0, 0, 0), MAP1, u"map1", MAP1_ON, u"map1Enabled");
        addColorSlot(b, COLOR2, u"color2", Point3(1, 1, 1), MAP2, u"map2", MAP2_ON, u"map2Enabled");
        b.AddParam(MakeParam(MASK, u"mask", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        b.AddParam(MakeParam(MASK_ON, u"maskEnabled", TYPE_BOOL, IntValue(1)));
    });
}

MixTex::MixTex() : ProceduralTexmap(classDesc(), {{MAP1, MAP1_ON}, {MAP2, MAP2_ON}, {MASK, MASK_ON}}, Coords::None) {}

AColor MixTex::EvalColor(ShadeContext& sc) {
    const AColor a = EvalColorSlot(pblock, COLOR1, MAP1, MAP1_ON, sc);
    const AColor b = EvalColorSlot(pblock, COLOR2, MAP2, MAP2_ON, sc);
    Texmap* mask = pblock->GetInt(MASK_ON) ? pblock->GetTexmap(MASK) : nullptr;
    // The mask replaces the amount and does not scale it. A value of 0 gives the first slot and 1
    // the second; both slots are evaluated whatever the weight.
    const float t = mask ? mask->EvalMono(sc) : pblock->GetFloat(MIX_AMOUNT, sc.CurTime());
    return lerp(a, b, t);
}

// ---- Noise ----

ClassDesc2& NoiseTex::classDesc() {
    return describe<NoiseTex>(u"Noise", TEXMAP_CAT_3D, NOISE_TEXMAP_CID, u"noiseParameters", [](ParamBlockDesc2& b) {
        addColorSlot(b, COLOR1, u"color1", Point3(0, 0, 0), MAP1, u"map1", MAP1_ON, u"map1Enabled");
        addColorSlot(b, COLOR2, u"color2", Point3(1, 1, 1), MAP2, u"map2", MAP2_ON, u"map2Enabled");
        b.AddParam(MakeParam(SIZE, u"size", TYPE_FLOAT, FloatValue(25.f), P_ANIMATABLE));
        b.AddParam(MakeParam(THRESHOLD_LOW, u"thresholdLow", TYPE_FLOAT, FloatValue(0.f), P_ANIMATABLE));
        b.AddParam(MakeParam(THRESHOLD_HIGH, u"thresholdHigh", TYPE_FLOAT, FloatValue(1.f), P_ANIMATABLE));
    });
}

NoiseTex::NoiseTex() : ProceduralTexmap(classDesc(), {{MAP1, MAP1_ON}, {MAP2, MAP2_ON}}, Coords::Xyz) {}

// The weight of the second colour. Takes the noise at the scaled point and stretches the part
// between the two thresholds to 0 to 1.
float NoiseTex::amount(ShadeContext& sc) {
    const TimeValue t = sc.CurTime();
    const float size = pblock->GetFloat(SIZE, t);
    const Point3 p = pointXYZ(sc);
    // A larger size means broader features: 50 units at size 25 are two lattice cells. A size of 0
    // makes the coordinates infinite or NaN, for which GradientNoise01 returns 0.5.
    const float n = GradientNoise01(Point3(p.x / size, p.y / size, p.z / size));
    const float low = pblock->GetFloat(THRESHOLD_LOW, t);
    const float high = pblock->GetFloat(THRESHOLD_HIGH, t);
    // Thresholds 0 and 1 leave the noise as it is, without the clamp below.
    if (low == 0.f && high == 1.f) {
        return n;
    }
    // The lower limit avoids a division by zero; equal thresholds then act almost as a hard step
    // at low. With thresholds 0.25 and 0.75, d is 2 and n = 0.5 gives 1 - 0.5 = 0.5.
    const float d = 1.f / std::max(std::fabs(high - low), 1e-6f);
    return std::clamp(n * d - d * low, 0.f, 1.f);
}

AColor NoiseTex::EvalColor(ShadeContext& sc) {
    const AColor a = EvalColorSlot(pblock, COLOR1, MAP1, MAP1_ON, sc);
    const AColor b = EvalColorSlot(pblock, COLOR2, MAP2, MAP2_ON, sc);
    return lerp(a, b, amount(sc));
}

// ---- Falloff ----

ClassDesc2& FalloffTex::classDesc() {
    return describe<FalloffTex>(u"Falloff", TEXMAP_CAT_3D, FALLOFF_TEXMAP_CID, u"falloffParameters",
                                [](ParamBlockDesc2& b) {
                                    addColorSlot(b, COLOR1, u"color1", Point3(0, 0, 0), MAP1, u"map1", MAP1_ON,
                                                 u"map1On");
                                    addColorSlot(b, COLOR2, u"color2", Point3(1, 1, 1), MAP2, u"map2", MAP2_ON,
                                                 u"map2On");
                                    b.AddParam(MakeParam(TYPE, u"type", TYPE_INT,
                                                         IntValue(FALLOFF_PERPENDICULAR_PARALLEL)));
                                    b.AddParam(MakeParam(DIRECTION, u"direction", TYPE_INT, IntValue(FALLOFF_VIEW_Z)));
                                    b.AddParam(MakeParam(IOR, u"ior", TYPE_FLOAT, FloatValue(1.6f), P_ANIMATABLE));
                                });
}

FalloffTex::FalloffTex() : ProceduralTexmap(classDesc(), {{MAP1, MAP1_ON}, {MAP2, MAP2_ON}}, Coords::None) {
    auto* curve = new CurveCtl();
    CurvePoint start, end;
    end.p = Point2(1.f, 1.f);
    curve->SetPoints({start, end});
    // Set here and not in the base constructor, because this class's SetReference takes part only
    // once the base is complete.
    ReplaceReference(CURVE_REF, curve);
}

RefTargetHandle FalloffTex::GetReference(int i) {
    // Hands only the block on to the base class; this map is made without a coordinate generator.
    return i == CURVE_REF ? m_curve : i == 0 ? ProceduralTexmap::GetReference(0) : nullptr;
}

void FalloffTex::SetReference(int i, RefTargetHandle target) {
    if (i == CURVE_REF) {
        // A target of another type is stored as null, and EvalColor then leaves the curve out.
        m_curve = dynamic_cast<CurveCtl*>(target);
    } else if (i == 0) {
        ProceduralTexmap::SetReference(0, target);
    }
}

AColor FalloffTex::EvalColor(ShadeContext& sc) {
    const TimeValue t = sc.CurTime();
    const int direction = pblock->GetInt(DIRECTION);
    // The falloff direction in camera space: the view, or an axis of the object or the world.
    Point3 d = sc.V();
    // Relies on the six axis values being consecutive: local X, Y, Z, then world X, Y, Z. World Y
    // has offset 4, and 4 % 3 = 1 picks the Y axis. Other directions keep the view vector.
    if (direction >= FALLOFF_LOCAL_X && direction <= FALLOFF_WORLD_Z) {
        const int k = (direction - FALLOFF_LOCAL_X) % 3;
        const Point3 axis(k == 0 ? 1.f : 0.f, k == 1 ? 1.f : 0.f, k == 2 ? 1.f : 0.f);
        d = sc.VectorFrom(axis, direction < FALLOFF_WORLD_X ? REF_OBJECT : REF_WORLD);
    }
    const float length = d.Length();
    // The cosine between normal and direction. Dividing by the length allows for directions that
    // are not unit vectors, and a zero direction counts as perpendicular to the normal.
    const float c = length > 0.f ? DotProd(sc.Normal(), d) / length : 0.f;
    const AColor front = EvalColorSlot(pblock, COLOR1, MAP1, MAP1_ON, sc);
    const AColor side = EvalColorSlot(pblock, COLOR2, MAP2, MAP2_ON, sc);
    // The amount of the second colour of the blend (the front colour; the side colour for
    // Fresnel), then the mix curve, mirrored in both axes, over it.
    float front1;
    switch (pblock->GetInt(TYPE)) {
    case FALLOFF_TOWARDS_AWAY:
        // Keeps the sign of the cosine: facing away (-1) gives 0, perpendicular 0.5 and facing
        // towards (1) gives 1. The other types take the absolute value, so both sides of a surface
        // look alike.
        front1 = 0.5f + 0.5f * c;
        break;
    case FALLOFF_FRESNEL:
        front1 = fresnel(std::fabs(c), pblock->GetFloat(IOR, t));
        break;
    default:
        front1 = std::fabs(c);
        break;
    }
    if (m_curve) {
        // A straight line from (0, 0) to (1, 1) changes nothing. With a curve through (0.5, 0.8)
        // between those ends, 0.75 is looked up at 0.25, which gives 0.4, and becomes 0.6.
        front1 = 1.f - m_curve->GetValue(t, 1.f - front1);
    }
    // Reflectance is low where the surface faces the direction, so it weighs the side colour; the
    // other types weigh the front colour. The arguments are swapped to match.
    return pblock->GetInt(TYPE) == FALLOFF_FRESNEL ? lerp(front, side, front1) : lerp(side, front, front1);
}

// ---- Gradient ----

ClassDesc2& GradientTex::classDesc() {
    return describe<GradientTex>(
        u"Gradient", TEXMAP_CAT_2D, GRADIENT_TEXMAP_CID, u"gradientParameters", [](ParamBlockDesc2& b) {
            addColorSlot(b, COLOR1, u"color1", Point3(0, 0, 0), MAP1, u"map1", MAP1_ON, u"map1Enabled");
            addColorSlot(b, COLOR2, u"color2", Point3(0.5f, 0.5f, 0.5f), MAP2, u"map2", MAP2_ON, u"map2Enabled");
            addColorSlot(b, COLOR3, u"color3", Point3(1, 1, 1), MAP3, u"map3", MAP3_ON, u"map3Enabled");
            b.AddParam(MakeParam(COLOR2_POS, u"color2Pos", TYPE_FLOAT, FloatValue(0.5f), P_ANIMATABLE));
            b.AddParam(MakeParam(TYPE, u"gradientType", TYPE_INT, IntValue(0)));
        });
}

GradientTex::GradientTex()
    : ProceduralTexmap(classDesc(), {{MAP1, MAP1_ON}, {MAP2, MAP2_ON}, {MAP3, MAP3_ON}}, Coords::Uv) {}

AColor GradientTex::EvalColor(ShadeContext& sc) {
    const Point2 uv = mappedUV(sc);
    // The radial type measures the distance from the tile centre (0.5, 0.5). It is about 0.707 at
    // a corner, so inside the unit tile it stays below 1. The linear type runs along v.
    const float x = pblock->GetInt(TYPE) ? std::sqrt((uv.x - 0.5f) * (uv.x - 0.5f) + (uv.y - 0.5f) * (uv.y - 0.5f))
                                         : uv.y;
    // Colour 3 at 0, colour 2 at its position, colour 1 at 1; flat outside.
    const float middle = pblock->GetFloat(COLOR2_POS, sc.CurTime());
    // The test on middle lets colour 2 sit right on the edge: with position 0, x = 0 passes on to
    // the last blend, which gives colour 2.
    if (!(x > 0.f) && middle > 0.f) {
        return opaque(EvalColorSlot(pblock, COLOR3, MAP3, MAP3_ON, sc));
    }
    if (x >= 1.f && middle < 1.f) {
        return opaque(EvalColorSlot(pblock, COLOR1, MAP1, MAP1_ON, sc));
    }
    // With the position at 0.5, x = 0.25 is half way from colour 3 to colour 2.
    if (x < middle) {
        return lerp(EvalColorSlot(pblock, COLOR3, MAP3, MAP3_ON, sc), EvalColorSlot(pblock, COLOR2, MAP2, MAP2_ON, sc),
                    x / middle);
    }
    // Colour 2 at the far edge leaves no second span; returning here avoids a division by 1 -
    // middle = 0 below.
    if (middle >= 1.f) {
        return opaque(EvalColorSlot(pblock, COLOR2, MAP2, MAP2_ON, sc));
    }
    return lerp(EvalColorSlot(pblock, COLOR2, MAP2, MAP2_ON, sc), EvalColorSlot(pblock, COLOR1, MAP1, MAP1_ON, sc),
                (x - middle) / (1.f - middle));
}

// ---- Cellular ----

ClassDesc2& CellularTex::classDesc() {
    return describe<CellularTex>(
        u"Cellular", TEXMAP_CAT_3D, CELLULAR_TEXMAP_CID, u"cellularParameters", [](ParamBlockDesc2& b) {
            addColorSlot(b, CELL_COLOR, u"cellColor", Point3(1, 1, 1), CELL_MAP, u"cellMap", CELL_MAP_ON,
                         u"cellMapOn");
            addColorSlot(b, DIV_COLOR1, u"divColor1", Point3(0.5f, 0.5f, 0.5f), DIV_MAP1, u"divMap1", DIV_MAP1_ON,
                         u"divMap1On");
            addColorSlot(b, DIV_COLOR2, u"divColor2", Point3(0, 0, 0), DIV_MAP2, u"divMap2", DIV_MAP2_ON,
                         u"divMap2On");
            b.AddParam(MakeParam(SIZE, u"size", TYPE_FLOAT, FloatValue(5.f), P_ANIMATABLE));
        });
}

CellularTex::CellularTex()
    : ProceduralTexmap(classDesc(), {{CELL_MAP, CELL_MAP_ON}, {DIV_MAP1, DIV_MAP1_ON}, {DIV_MAP2, DIV_MAP2_ON}},
                       Coords::Xyz) {}

AColor CellularTex::EvalColor(ShadeContext& sc) {
    const float size = pblock->GetFloat(SIZE, sc.CurTime());
    const Point3 p = pointXYZ(sc);
    const float x = CellularNoise(Point3(p.x * size, p.y * size, p.z * size));
    // Catches NaN as well as 0 and below, so such points get the cell colour.
    if (!(x > 0.f)) {
        return opaque(EvalColorSlot(pblock, CELL_COLOR, CELL_MAP, CELL_MAP_ON, sc));
    }
    if (x >= 1.f) {
        return opaque(EvalColorSlot(pblock, DIV_COLOR2, DIV_MAP2, DIV_MAP2_ON, sc));
    }
    // Two equal spans, each stretched to 0 to 1: x = 0.25 is half way from the cell colour to the
    // first division colour, and x = 0.7 is 0.4 of the way from the first to the second.
    if (x < 0.5f) {
        return lerp(EvalColorSlot(pblock, CELL_COLOR, CELL_MAP, CELL_MAP_ON, sc),
                    EvalColorSlot(pblock, DIV_COLOR1, DIV_MAP1, DIV_MAP1_ON, sc), x * 2.f);
    }
    return lerp(EvalColorSlot(pblock, DIV_COLOR1, DIV_MAP1, DIV_MAP1_ON, sc),
                EvalColorSlot(pblock, DIV_COLOR2, DIV_MAP2, DIV_MAP2_ON, sc), (x - 0.5f) * 2.f);
}

// ---- RGB Multiply ----

ClassDesc2& RgbMultTex::classDesc() {
    return describe<RgbMultTex>(u"RGB Multiply", TEXMAP_CAT_COLMOD, RGBMULT_TEXMAP_CID, u"rgbMultiplyParameters",
                                [](ParamBlockDesc2& b) {
                                    // White is the neutral factor, so a slot left at its default
                                    // passes the other one through.
                                    addColorSlot(b, COLOR1, u"color1", Point3(1, 1, 1), MAP1, u"map1", MAP1_ON,
                                                 u"map1Enabled");
                                    addColorSlot(b, COLOR2, u"color2", Point3(1, 1, 1), MAP2, u"map2", MAP2_ON,
                                                 u"map2Enabled");
                                });
}

RgbMultTex::RgbMultTex() : ProceduralTexmap(classDesc(), {{MAP1, MAP1_ON}, {MAP2, MAP2_ON}}, Coords::None) {}

AColor RgbMultTex::EvalColor(ShadeContext& sc) {
    const AColor a = EvalColorSlot(pblock, COLOR1, MAP1, MAP1_ON, sc);
    const AColor b = EvalColorSlot(pblock, COLOR2, MAP2, MAP2_ON, sc);
    return AColor(a.r * b.r, a.g * b.g, a.b * b.b, 1.f);
}

// ---- Vertex Color ----

ClassDesc2& VertexColorTex::classDesc() {
    return describe<VertexColorTex>(u"Vertex Color", TEXMAP_CAT_3D, VERTEXCOLOR_TEXMAP_CID, u"vertexColorParameters",
                                    [](ParamBlockDesc2& b) {
                                        b.AddParam(MakeParam(MAP_CHANNEL, u"map", TYPE_INT, IntValue(0)));
                                    });
}

VertexColorTex::VertexColorTex() : ProceduralTexmap(classDesc(), {}, Coords::None) {}

AColor VertexColorTex::EvalColor(ShadeContext& sc) {
    // The three coordinates of the channel are taken as red, green and blue without clamping.
    const Point3 c = sc.UVW(pblock->GetInt(MAP_CHANNEL));
    return AColor(c.x, c.y, c.z, 1.f);
}

// ---- Output ----

ClassDesc2& OutputTex::classDesc() {
    return describe<OutputTex>(u"Output", TEXMAP_CAT_COLMOD, OUTPUT_TEXMAP_CID, u"outputParameters",
                               [](ParamBlockDesc2& b) {
                                   b.AddParam(MakeParam(MAP1, u"map1", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
                                   b.AddParam(MakeParam(MAP1_ON, u"map1Enabled", TYPE_BOOL, IntValue(1)));
                               });
}

OutputTex::OutputTex() : ProceduralTexmap(classDesc(), {{MAP1, MAP1_ON}}, Coords::Output) {}

AColor OutputTex::EvalColor(ShadeContext& sc) {
    Texmap* map = pblock->GetTexmap(MAP1);
    // Without a map, transparent black goes through the output filter, so its settings can still
    // change the result.
    const AColor c = map ? map->EvalColor(sc) : AColor(0.f, 0.f, 0.f, 0.f);
    return GetTexout() ? GetTexout()->Filter(c) : c;
}

// Goes through EvalColor so that the output filter shapes the single value as well.
float OutputTex::EvalMono(ShadeContext& sc) { return intensity(EvalColor(sc)); }

// ---- Normal Bump ----

ClassDesc2& NormalBumpTex::classDesc() {
    return describe<NormalBumpTex>(
        u"Normal Bump", TEXMAP_CAT_2D, NORMALBUMP_TEXMAP_CID, u"normalBumpParameters", [](ParamBlockDesc2& b) {
            b.AddParam(MakeParam(MULTIPLIER, u"mult_spin", TYPE_FLOAT, FloatValue(1.f), P_ANIMATABLE));
            b.AddParam(MakeParam(BUMP_MULTIPLIER, u"bump_spin", TYPE_FLOAT, FloatValue(1.f), P_ANIMATABLE));
            b.AddParam(MakeParam(NORMAL_MAP, u"normal_map", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
            b.AddParam(MakeParam(BUMP_MAP, u"bump_map", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
            b.AddParam(MakeParam(NORMAL_ON, u"map1on", TYPE_BOOL, IntValue(1)));
            b.AddParam(MakeParam(BUMP_ON, u"map2on", TYPE_BOOL, IntValue(1)));
            b.AddParam(MakeParam(METHOD, u"method", TYPE_INT, IntValue(0)));
            b.AddParam(MakeParam(FLIP_RED, u"flipred", TYPE_BOOL, IntValue(0)));
            b.AddParam(MakeParam(FLIP_GREEN, u"flipgreen", TYPE_BOOL, IntValue(0)));
            b.AddParam(MakeParam(SWAP_RED_GREEN, u"swap_rg", TYPE_BOOL, IntValue(0)));
        });
}

NormalBumpTex::NormalBumpTex()
    : ProceduralTexmap(classDesc(), {{NORMAL_MAP, NORMAL_ON}, {BUMP_MAP, BUMP_ON}}, Coords::None) {}

AColor NormalBumpTex::EvalColor(ShadeContext& sc) {
    Texmap* normal = pblock->GetInt(NORMAL_ON) ? pblock->GetTexmap(NORMAL_MAP) : nullptr;
    // The fallback encodes an unturned normal: 2 * 0.5 - 1 = 0 for x and y, and 2 * 1 - 1 = 1 for
    // z.
    return normal ? normal->EvalColor(sc) : AColor(0.5f, 0.5f, 1.f, 1.f);
}

// Returns an offset from the shading normal, not a normal. The normal map and the bump map each
// add their own scaled offset, and with neither the result is zero.
Point3 NormalBumpTex::EvalNormalPerturb(ShadeContext& sc) {
    const TimeValue t = sc.CurTime();
    Point3 perturb(0.f, 0.f, 0.f);
    if (Texmap* normal = pblock->GetInt(NORMAL_ON) ? pblock->GetTexmap(NORMAL_MAP) : nullptr) {
        const AColor c = normal->EvalColor(sc);
        float x = 2.f * c.r - 1.f, y = 2.f * c.g - 1.f;
        const float z = 2.f * c.b - 1.f;
        // The swap comes before the flips, so a flip acts on the axis the value ends up in. Red
        // 0.75 and green 0.25 decode to (0.5, -0.5), swap to (-0.5, 0.5), and flipping red gives
        // (0.5, 0.5).
        if (pblock->GetInt(SWAP_RED_GREEN)) {
            std::swap(x, y);
        }
        if (pblock->GetInt(FLIP_RED)) {
            x = -x;
        }
        if (pblock->GetInt(FLIP_GREEN)) {
            y = -y;
        }
        // Tangent space: U and V directions of mapping channel 1 and the shading normal.
        Point3 dP[3];
        sc.DPdUVW(dP, 1);
        const Point3 n = sc.Normal();
        const float lu = dP[0].Length(), lv = dP[1].Length();
        // The derivatives are normalised so that the texture's scale does not change the tilt. One
        // of zero length becomes a zero vector, which drops its term and avoids the division.
        const Point3 tu = lu > 0.f ? dP[0] * (1.f / lu) : Point3(0.f, 0.f, 0.f);
        const Point3 tv = lv > 0.f ? dP[1] * (1.f / lv) : Point3(0.f, 0.f, 0.f);
        const Point3 turned = tu * x + tv * y + n * z;
        const float length = turned.Length();
        if (length > 0.f) {
            // Taking n away leaves just the change, so a flat normal map gives zero and the
            // multiplier scales the tilt alone.
            perturb = (turned * (1.f / length) - n) * pblock->GetFloat(MULTIPLIER, t);
        }
    }
    if (Texmap* bump = pblock->GetInt(BUMP_ON) ? pblock->GetTexmap(BUMP_MAP) : nullptr) {
        perturb = perturb + bump->EvalNormalPerturb(sc) * pblock->GetFloat(BUMP_MULTIPLIER, t);
    }
    return perturb;
}

// ---- Particle Age ----

ClassDesc2& ParticleAgeTex::classDesc() {
    return describe<ParticleAgeTex>(
        u"Particle Age", TEXMAP_CAT_3D, PARTICLEAGE_TEXMAP_CID, u"particleAgeParameters", [](ParamBlockDesc2& b) {
            b.AddParam(MakeParam(COLOR1, u"color1", TYPE_RGBA, ColorValue(1, 1, 1), P_ANIMATABLE));
            b.AddParam(MakeParam(COLOR2, u"color2", TYPE_RGBA, ColorValue(1, 0, 0), P_ANIMATABLE));
            b.AddParam(MakeParam(COLOR3, u"color3", TYPE_RGBA, ColorValue(1, 1, 0), P_ANIMATABLE));
            b.AddParam(MakeParam(MAP1, u"map1", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
            b.AddParam(MakeParam(MAP2, u"map2", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
            b.AddParam(MakeParam(MAP3, u"map3", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
            b.AddParam(MakeParam(MAP1_ON, u"map1Enabled", TYPE_BOOL, IntValue(1)));
            b.AddParam(MakeParam(MAP2_ON, u"map2Enabled", TYPE_BOOL, IntValue(1)));
            b.AddParam(MakeParam(MAP3_ON, u"map3Enabled", TYPE_BOOL, IntValue(1)));
            b.AddParam(MakeParam(AGE1, u"age1", TYPE_FLOAT, FloatValue(0.f), P_ANIMATABLE));
            b.AddParam(MakeParam(AGE2, u"age2", TYPE_FLOAT, FloatValue(50.f), P_ANIMATABLE));
            b.AddParam(MakeParam(AGE3, u"age3", TYPE_FLOAT, FloatValue(100.f), P_ANIMATABLE));
        });
}

ParticleAgeTex::ParticleAgeTex()
    : ProceduralTexmap(classDesc(), {{MAP1, MAP1_ON}, {MAP2, MAP2_ON}, {MAP3, MAP3_ON}}, Coords::None) {}

AColor ParticleAgeTex::colorAtAge(float age, ShadeContext& sc) {
    const TimeValue t = sc.CurTime();
    // The age parameters are percentages and age is a fraction of the lifetime, so 50 becomes 0.5.
    const float a[3] = {pblock->GetFloat(AGE1, t) * 0.01f, pblock->GetFloat(AGE2, t) * 0.01f,
                        pblock->GetFloat(AGE3, t) * 0.01f};
    // Relies on the ids of the colours, maps and switches each being consecutive.
    auto slot = [&](int i) { return EvalColorSlot(pblock, ParamID(COLOR1 + i), ParamID(MAP1 + i), ParamID(MAP1_ON + i), sc); };
    if (!(age > a[0])) {
        return opaque(slot(0));
    }
    for (int i = 0; i < 2; ++i) {
        // With the default ages, 0.25 falls in the first span and blends slots 0 and 1 evenly.
        if (age <= a[i + 1]) {
            const float span = a[i + 1] - a[i];
            return span > 0.f ? lerp(slot(i), slot(i + 1), (age - a[i]) / span) : opaque(slot(i + 1));
        }
    }
    return opaque(slot(2));
}

AColor ParticleAgeTex::EvalColor(ShadeContext& sc) {
    // The layer's shading points carry no particle: every point has age 0.
    return colorAtAge(0.f, sc);
}

// Asking for the descriptions builds them with their parameter blocks. The pointers refer to
// statics, so the caller must not delete them. CurveCtl is listed too: it is no map, but
// FalloffTex holds one as a reference.
std::vector<ClassDesc*> ProceduralMapClasses() {
    return {&CurveCtl::classDesc(), &MixTex::classDesc(),      &NoiseTex::classDesc(),     &FalloffTex::classDesc(),
            &GradientTex::classDesc(), &CellularTex::classDesc(),  &RgbMultTex::classDesc(),
            &VertexColorTex::classDesc(), &OutputTex::classDesc(), &NormalBumpTex::classDesc(),
            &ParticleAgeTex::classDesc()};
}

} // namespace Velmix::Host
