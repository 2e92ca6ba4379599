/*
 * Implements an area light that draws points uniformly over a triangle, a moving triangle or a
 * sphere and leaves the shape of its emission to a direction sampler. sampleIllumination picks
 * emitter points for a receiver and emittedRadiance evaluates a given one; both pair the factor
 * from emissionTowards with a density converted to solid angle. sampleEmission and emissionPdf
 * serve paths that start at the light, with separate densities for point and direction. The bounds
 * methods and emissionHalfSpace describe where the light can shine, and a negative time asks them
 * for the whole motion instead of one instant.
 */
#include "core/scene/lights/PrimitiveLightUniform.h"

#include "base/common/Exception.h"
#include "core/scene/lights/LightEmissionSample.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

/// The centre at mid-shutter.
Pos centreOf(const TransformedTriangle& t) {
    // The mean of the three corners, because the other two are p0 + edge1 and p0 + edge2.
    return t.p0 + (t.edge1 + t.edge2) / 3.f;
}
Pos centreOf(const TransformedAnimatedTriangle& t) {
    return t.p0.getValue(0.5f) + (t.edge1.getValue(0.5f) + t.edge2.getValue(0.5f)) / 3.f;
}
Pos centreOf(const TransformedSphere& s) {
    return s.centre.getValue(0.5f);
}

bool differs(const Dir& a, const Dir& b) {
    const Dir d(abs((a - b).asFloat4()));
    return d.x() + d.y() + d.z() > 1e-6f;
}

bool vertexNormalsDiffer(const TransformedTriangle& t) {
    for (const Dir& n : t.normals) {
        if (differs(t.normal, n)) {
            return true;
        }
    }
    return false;
}
bool vertexNormalsDiffer(const TransformedAnimatedTriangle& t) {
    const int count = t.normal.getSamplesCount();
    for (const AnimatedType<Dir>& n : t.normals) {
        // Samples are compared by index below, which needs equal counts; unequal counts are taken
        // as different normals without looking at the values.
        if (n.getSamplesCount() != count) {
            return true;
        }
    }
    const int n = Detail::motionSamples(t.normal);
    for (int i = 0; i < n; ++i) {
        for (const AnimatedType<Dir>& vertex : t.normals) {
            if (differs(t.normal.getSample(i), vertex.getSample(i))) {
                return true;
            }
        }
    }
    return false;
}
bool vertexNormalsDiffer(const TransformedSphere&) {
    return false;
}

/// The three corners of motion sample i of n.
void corners(const TransformedTriangle& t, int, int, Pos (&out)[3]) {
    out[0] = t.p0;
    out[1] = t.p0 + t.edge1;
    out[2] = t.p0 + t.edge2;
}
void corners(const TransformedAnimatedTriangle& t, int i, int n, Pos (&out)[3]) {
    out[0] = Detail::motionSample(t.p0, i, n);
    out[1] = out[0] + Detail::motionSample(t.edge1, i, n);
    out[2] = out[0] + Detail::motionSample(t.edge2, i, n);
}

int vertexFrameSamples(const TransformedTriangle&) {
    return 1;
}
int vertexFrameSamples(const TransformedAnimatedTriangle& t) {
    return Detail::motionSamples(t.p0);
}

BBox pointBox(const Pos& p) {
    return BBox(p, p);
}

/// The diffuse falloff of a cosine at the light, folded for two-sided emission.
float cosineFalloff(float cosine, bool twoSided) {
    return twoSided ? std::fabs(cosine) : std::fmax(cosine, 0.f);
}

} // namespace

// center and usesVertexNormals are worked out once here, so changing primitive afterwards would
// leave both stale. center serves estimateIrradiance and the fallback in sampleEmission;
// usesVertexNormals decides whether sampleIllumination bends normals and whether emissionHalfSpace
// can use the face plane.
template <typename G, typename S>
PrimitiveLightUniform<G, S>::PrimitiveLightUniform(const G& primitive, const S& sampler, const Rgb& color,
                                                   const AnimatedType<Pos>& iesPosition, bool sharpnessFake)
    : primitive(primitive), sampler(sampler), color(color), center(centreOf(primitive)), iesPosition(iesPosition),
      sharpnessFake(sharpnessFake), usesVertexNormals(vertexNormalsDiffer(primitive)) {}

// Sizes that can change are taken at mid-shutter. A mean colour of 2 on an area of 0.5 gives pi x
// 2 x 0.5, about 3.14.
template <typename G, typename S>
float PrimitiveLightUniform<G, S>::power() const {
    float area;
    if constexpr (IS_SPHERE) {
        const float r = primitive.radius.getValue(0.5f);
        area = Detail::FOUR_PI * r * r;
    } else if constexpr (std::is_same_v<G, TransformedTriangle>) {
        area = primitive.area;
    } else {
        area = primitive.area.getValue(0.5f);
    }
    // The flux of a one-sided diffuse emitter of the mean colour, like the environment's power.
    return float(M_PI) * color.average() * area;
}

// Gives a cheap estimate without sampling or shadowing: mean colour, size, receiver cosine and
// emission falloff multiplied, over squared distance. The direction uses the mid-shutter centre
// even where the size is read at time.
template <typename G, typename S>
float PrimitiveLightUniform<G, S>::estimateIrradiance(float time, const Pos& point, const Dir& normal) const {
    // Approximate distance and direction to the light's centre.
    const Dir v = center - point;
    const float length2 = v.lengthSquared();
    // A point exactly at the centre keeps d and w at zero, which skips the division; the floors
    // below then keep the result finite.
    float d = 0.f;
    Dir w(0.f, 0.f, 0.f);
    if (length2 > 0.f) {
        d = rcpApprox(rsqrtApprox(Float4(length2)))[0];
        w = v / d;
    }
    // The floor of 0.2 keeps a light whose centre is at a grazing angle or behind the surface from
    // dropping to zero, since the centre alone does not tell whether part of the emitter is in
    // front.
    const float cosReceiver = std::fmax(dot(w, normal), 0.2f);

    Dir m;
    float size;
    if constexpr (IS_SPHERE) {
        const Dir fromCentre = point - primitive.centre.getValue(0.5f);
        const float l2 = fromCentre.lengthSquared();
        // The sphere uses the normal that faces the point; at the centre itself there is none, and
        // the zero m makes the falloff zero.
        m = l2 > 0.f ? fromCentre * rsqrtApprox(Float4(l2))[0] : Dir(0.f, 0.f, 0.f);
        const float r = primitive.radius.getValue(time);
        size = Detail::FOUR_PI * r * r;
    } else if constexpr (std::is_same_v<G, TransformedTriangle>) {
        m = primitive.normal;
        size = primitive.area;
    } else {
        m = primitive.normal.getValue(0.5f);
        size = primitive.area.getValue(time);
    }
    float cosLight = dot(-w, m);
    float f;
    if constexpr (std::is_same_v<S, CosineDirSampler>) {
        f = cosineFalloff(cosLight, sampler.twoSided);
    } else if constexpr (IS_GONIO) {
        // A profile with a zero hemisphere axis is folded like a two-sided light, so neither side
        // is estimated as dark.
        f = cosineFalloff(cosLight, sampler.twoSided || Detail::isZero(sampler.table->hemisphereAxis()));
    } else {
        // Powers of two of the cosine up to the one above the exponent (at most 64): no power
        // function on this path.
        if (sampler.twoSided) {
            cosLight = std::fabs(cosLight);
        }
        f = 0.f;
        if (cosLight > 0.f) {
            const float e = std::fmin(sampler.exponent, 70.f);
            if (e > 2.f) {
                // Each pass doubles k and squares the cosine. For e = 5, k goes 2, 4, 8 and the
                // result is cos^4; the cap of 70 on e ends at cos^64, and exponents up to 2 leave
                // the plain cosine.
                for (float k = 2.f; k < e;) {
                    k *= 2.f;
                    cosLight *= cosLight;
                }
            }
            f = cosLight;
        }
    }
    // Distances under 0.001 count as 0.001, so a point on the light's centre does not divide by
    // zero.
    return color.average() * size * cosReceiver * f / std::fmax(d * d, 1e-6f);
}

template <typename G, typename S>
float PrimitiveLightUniform<G, S>::irradianceForNormal(float, const Pos&, const Dir&, int) const {
    VELMIX_STOP();
}

// Evaluates a given emitter point as seen from receiver. The density is that of a uniform area
// sample, 1 / area, turned into solid angle at the receiver, in line with how sampleIllumination
// draws its points. A light that is invalid at this time or does not emit towards the receiver
// returns black before a density is computed.
template <typename G, typename S>
Rgb PrimitiveLightUniform<G, S>::emittedRadiance(float time, const Pos& point, const Dir& normal,
                                                 const Pos& receiver) const {
    const auto geometry = at(time);
    if (!geometry.isValid()) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    const DirectionValue value = emissionTowards(time, point, normal, receiver);
    if (!value.emits()) {
        return Rgb(0.f, 0.f, 0.f, 0.f);
    }
    float pdf;
    if constexpr (IS_SPHERE) {
        pdf = Detail::solidAngleDensity(point, normalize(point - geometry.centre), receiver, 1.f / geometry.area());
    } else {
        pdf = Detail::solidAngleDensity(point, geometry.face, receiver, 1.f / geometry.area);
    }
    return radianceWithPdf(value.factor, pdf);
}

// Returns the number of samples kept, which can be below count: excluded points and points that do
// not emit towards the receiver are skipped rather than stored as black.
template <typename G, typename S>
int PrimitiveLightUniform<G, S>::sampleIllumination(const LightSampleBatch& batch, int count) const {
    const auto geometry = at(batch.time);
    if (!geometry.isValid()) {
        return 0;
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const Detail::AreaPoint p = geometry.uniformPoint(batch.randoms[i]);
        if (batch.excludes(p.position - batch.position)) {
            continue;
        }
        Dir shading = p.shading;
        if constexpr (!IS_SPHERE) {
            // Only the emission follows the shading normal; the density below keeps the geometric
            // normal, because it measures real surface area.
            if (usesVertexNormals) {
                shading = Detail::bendNormal(shading, p.geometric, p.position, batch);
            }
        }
        const DirectionValue value = emissionTowards(batch.time, p.position, shading, batch.position);
        if (!value.emits()) {
            continue;
        }
        keepSample(batch, kept, p.position, value.factor,
                   Detail::solidAngleDensity(p.position, p.geometric, batch.position, p.pdfArea));
    }
    return kept;
}

template <typename G, typename S>
void PrimitiveLightUniform<G, S>::sampleEmission(float time, const Vector2& pointRandom, const Vector2& directionRandom,
                                                 LightEmissionSample& sample) const {
    const auto geometry = at(time);
    // The output is still filled with unit vectors and black radiance, so a caller that goes on
    // with the sample carries no light.
    if (!geometry.isValid()) {
        sample = LightEmissionSample();
        sample.position = center;
        sample.normal = Dir(0.f, 0.f, 1.f);
        sample.direction = Dir(0.f, 0.f, 1.f);
        sample.radiance = Rgb(0.f, 0.f, 0.f, 0.f);
        return;
    }
    const Detail::AreaPoint p = geometry.uniformPoint(pointRandom);
    sample.position = p.position;
    sample.normal = p.shading;
    // firstPdf is per area and secondPdf per direction; they are kept apart, and emissionPdf
    // returns them in the same split.
    sample.firstPdf = p.pdfArea;
    const DirectionSample d = sampler.sampleDirection(time, directionRandom, p.shading);
    sample.direction = d.direction;
    sample.radiance = color * d.factor;
    sample.secondPdf = d.pdf;
}

// Gives the two densities for an existing ray, with normal in the place of the shading normal that
// sampleEmission draws around. With an area of 0.5, firstPdf is 2; a direction that gets no light
// still reports firstPdf but has secondPdf 0 and black radiance.
template <typename G, typename S>
Rgb PrimitiveLightUniform<G, S>::emissionPdf(float time, const Ray& ray, const Dir& normal, float& firstPdf,
                                             float& secondPdf) const {
    const auto geometry = at(time);
    float pdfArea = 0.f;
    if (geometry.isValid()) {
        if constexpr (IS_SPHERE) {
            pdfArea = 1.f / geometry.area();
        } else {
            pdfArea = 1.f / geometry.area;
        }
    }
    const DirectionValue value = sampler.evalDirection(time, ray.direction, normal);
    const bool emits = pdfArea > 0.f && value.emits();
    secondPdf = emits ? value.pdf : 0.f;
    firstPdf = pdfArea;
    return emits ? color * value.factor : Rgb(0.f, 0.f, 0.f, 0.f);
}

template <typename G, typename S>
BBox PrimitiveLightUniform<G, S>::bounds(float time) const {
    BBox box;
    if constexpr (IS_SPHERE) {
        const auto grow = [&box](const Pos& c, float r) {
            const Dir extent(r, r, r);
            box.grow(c - extent);
            box.grow(c + extent);
        };
        if (time >= 0.f) {
            grow(primitive.centre.getValue(time), primitive.radius.getValue(time));
        } else {
            // The number of steps comes from the centre, and the radius is sampled at that same
            // number so that each centre is paired with a radius of its own step.
            const int n = Detail::motionSamples(primitive.centre);
            for (int i = 0; i < n; ++i) {
                grow(primitive.centre.getSample(i), Detail::motionSample(primitive.radius, i, n));
            }
        }
    } else {
        if (time >= 0.f) {
            const Detail::TriangleAt t = at(time);
            box.grow(t.p0);
            box.grow(t.p1());
            box.grow(t.p2());
        } else {
            const int n = vertexFrameSamples(primitive);
            for (int i = 0; i < n; ++i) {
                Pos c[3];
                corners(primitive, i, n, c);
                for (const Pos& p : c) {
                    box.grow(p);
                }
            }
        }
    }
    return box;
}

// Returns a box around directions stored as points: the profile's axis for mode 1 of a gonio
// light, otherwise a box for the emitter's normals, with vertex normals included because they can
// lean off the face.
template <typename G, typename S>
BBox PrimitiveLightUniform<G, S>::directionBounds(float time, int mode) const {
    if constexpr (IS_GONIO) {
        if (mode == 1) {
            const Dir axis = sampler.table->axis();
            if (time >= 0.f) {
                return pointBox(Pos(sampler.toWorld(time, axis).asFloat4()));
            }
            BBox box;
            const int n = Detail::motionSamples(sampler.orientation);
            for (int i = 0; i < n; ++i) {
                box.grow(Pos((sampler.orientation.getSample(i) * axis).asFloat4()));
            }
            return box;
        }
    }
    BBox box;
    if constexpr (IS_SPHERE) {
        constexpr float HALF = 0.57735026f;
        return BBox(Pos(-HALF, -HALF, -HALF), Pos(HALF, HALF, HALF));
    } else if constexpr (std::is_same_v<G, TransformedTriangle>) {
        box.grow(Pos(primitive.normal.asFloat4()));
        for (const Dir& n : primitive.normals) {
            box.grow(Pos(n.asFloat4()));
        }
    } else {
        const auto growBy = [&box, time](const AnimatedType<Dir>& value) {
            if (time >= 0.f) {
                box.grow(Pos(value.getValue(time).asFloat4()));
                return;
            }
            const int n = Detail::motionSamples(value);
            for (int i = 0; i < n; ++i) {
                box.grow(Pos(value.getSample(i).asFloat4()));
            }
        };
        growBy(primitive.normal);
        for (const AnimatedType<Dir>& n : primitive.normals) {
            growBy(n);
        }
    }
    return box;
}

// Finds a plane that has the emission on its front side. False leaves point and normal untouched,
// because every early return comes before they are written. The direction a has to be settled
// first, since the search for the rearmost point measures along it.
template <typename G, typename S>
bool PrimitiveLightUniform<G, S>::emissionHalfSpace(float time, Pos& point, Dir& normal) const {
    if (sampler.twoSided) {
        return false;
    }
    Dir a;
    if constexpr (!IS_GONIO) {
        // Emission follows the shading normals: no plane holds a sphere's, and corner normals that
        // lean off the face send light behind the face's plane.
        if constexpr (IS_SPHERE) {
            return false;
        } else {
            if (usesVertexNormals) {
                return false;
            }
            if constexpr (std::is_same_v<G, TransformedTriangle>) {
                a = primitive.normal;
            } else if (time >= 0.f) {
                a = at(time).face;
            } else {
                const int n = vertexFrameSamples(primitive);
                const auto unitNormal = [this, n](int i) {
                    return normalize(cross(Detail::motionSample(primitive.edge1, i, n),
                                           Detail::motionSample(primitive.edge2, i, n)));
                };
                a = unitNormal(0);
                for (int i = 1; i < n; ++i) {
                    // The face must keep its direction through the motion: 0.9999 allows about 0.8
                    // degrees of turn from the first sample. The negated test makes a NaN return
                    // false too.
                    if (!(dot(unitNormal(i), a) >= 0.9999f)) {
                        return false;
                    }
                }
            }
        }
    } else {
        // The profile lights one hemisphere, whatever the normals.
        const Dir h = sampler.table->hemisphereAxis();
        if (Detail::isZero(h)) {
            return false;
        }
        if (time >= 0.f) {
            a = sampler.toWorld(time, h);
        } else {
            const int n = Detail::motionSamples(sampler.orientation);
            Dir lo = sampler.orientation.getSample(0) * h;
            Dir hi = lo;
            for (int i = 1; i < n; ++i) {
                const Dir d = sampler.orientation.getSample(i) * h;
                lo = min(lo, d);
                hi = max(hi, d);
            }
            const Dir spread = hi - lo;
            // The range of each component over all samples has to stay under 1e-6, so lo, which
            // may mix components of different samples, still equals the axis to that precision.
            if (!(std::fmax(std::fmax(spread.x(), spread.y()), spread.z()) < 1e-6f)) {
                return false;
            }
            a = lo;
        }
    }
    normal = a;

    // The rearmost point along a of everything light leaves from or is measured from over the
    // requested time: the emitter's points and, for a light measured from an emission centre, that
    // centre. A point of a plane later in the list replaces the current one only when strictly
    // behind it, so a still flat triangle keeps p0.
    bool first = true;
    const auto consider = [&](const Pos& w) {
        // The first call always stores, so the incoming value of point is never read. With a = (0,
        // 0, 1), points at z = 0, -2, -2 leave the second one.
        if (first || dot(w - point, a) < 0.f) {
            point = w;
            first = false;
        }
    };
    if constexpr (IS_SPHERE) {
        if (time >= 0.f) {
            // Only gonio spheres get this far. Moving back from the centre by the radius gives the
            // rearmost point: centre z = 5, radius 2 and a = +z give z = 3.
            consider(primitive.centre.getValue(time) - a * primitive.radius.getValue(time));
        } else {
            const int n = Detail::motionSamples(primitive.centre);
            for (int i = 0; i < n; ++i) {
                consider(primitive.centre.getSample(i) - a * Detail::motionSample(primitive.radius, i, n));
            }
        }
    } else if (time >= 0.f) {
        const Detail::TriangleAt t = at(time);
        consider(t.p0);
        // Here a comes from the profile and not the face, so the corners can lie at different
        // depths; with the face normal, p0 stands for all three.
        if constexpr (IS_GONIO) {
            consider(t.p1());
            consider(t.p2());
        }
    } else {
        const int n = vertexFrameSamples(primitive);
        for (int i = 0; i < n; ++i) {
            Pos c[3];
            corners(primitive, i, n, c);
            // The corners of a static plain triangle lie on its plane.
            for (int k = 0; k < (IS_GONIO || n > 1 ? 3 : 1); ++k) {
                consider(c[k]);
            }
        }
    }
    if (sharpnessFake) {
        if (time >= 0.f) {
            consider(iesPosition.getValue(time));
        } else {
            const int n = Detail::motionSamples(iesPosition);
            for (int i = 0; i < n; ++i) {
                consider(iesPosition.getSample(i));
            }
        }
    }
    return true;
}

template <typename G, typename S>
BBox PrimitiveLightUniform<G, S>::emissionCenterBounds(float time) const {
    // A single instant gives a box of zero size; a negative time unites the positions of all
    // motion samples.
    if (time >= 0.f) {
        return pointBox(iesPosition.getValue(time));
    }
    BBox box;
    const int n = Detail::motionSamples(iesPosition);
    for (int i = 0; i < n; ++i) {
        box.grow(iesPosition.getSample(i));
    }
    return box;
}

// The member templates above are defined in this source file, so other sources link against these
// nine instantiations; a new emitter shape or sampler needs its own lines here.
template class PrimitiveLightUniform<TransformedTriangle, CosineDirSampler>;
template class PrimitiveLightUniform<TransformedTriangle, GonioSampler>;
template class PrimitiveLightUniform<TransformedTriangle, PowerCosSampler>;
template class PrimitiveLightUniform<TransformedAnimatedTriangle, CosineDirSampler>;
template class PrimitiveLightUniform<TransformedAnimatedTriangle, GonioSampler>;
template class PrimitiveLightUniform<TransformedAnimatedTriangle, PowerCosSampler>;
template class PrimitiveLightUniform<TransformedSphere, CosineDirSampler>;
template class PrimitiveLightUniform<TransformedSphere, GonioSampler>;
template class PrimitiveLightUniform<TransformedSphere, PowerCosSampler>;

} // namespace Velmix
