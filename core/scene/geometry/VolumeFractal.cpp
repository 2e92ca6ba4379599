#include "core/scene/geometry/VolumeFractal.h"

#include "base/common/Exception.h"
#include "base/geometry/FourLaneMath.h"
#include "base/geometry/MathConstants.h"
#include "core/api/VolumeFractalMap.h"
#include "core/scene/geometry/TransformedPrimitive.h"

#include <bit>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

using Math::PI;

Float4 lengthSquared(const Float4& x, const Float4& y, const Float4& z) {
    return x * x + y * y + z * z;
}

/// Where the line o + t d enters and leaves the fractal's box; false when it misses the box.
bool clipToBox(const Pos& o, const Dir& d, float& entry, float& exit) {
    entry = -std::numeric_limits<float>::infinity();
    exit = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float origin = o[axis];
        const float direction = d[axis];
        if (direction == 0.f) {
            // Parallel to the slab: inside it everywhere or nowhere.
            if (!(std::fabs(origin) <= VolumeFractal::BOX_HALF_SIZE)) {
                return false;
            }
            continue;
        }
        const float t0 = (-VolumeFractal::BOX_HALF_SIZE - origin) / direction;
        const float t1 = (VolumeFractal::BOX_HALF_SIZE - origin) / direction;
        entry = std::fmax(entry, std::fmin(t0, t1));
        exit = std::fmin(exit, std::fmax(t0, t1));
    }
    return !(exit < entry);
}

/// Applies step to the four points (x, y, z) until every lane has left the set (stays tells which
/// lanes are still in it) or iterations steps were taken; counts per lane the steps after which
/// the lane was still in.
template <typename Step, typename Stays>
Float4 stepsInside(int iterations, Float4 x, Float4 y, Float4 z, Step step, Stays stays) {
    Float4 count;
    const Float4 one(1.f);
    for (int iteration = 0;;) {
        step(x, y, z);
        const Float4 inside = stays(lengthSquared(x, y, z));
        if (signMask(inside) == 0) {
            break;
        }
        count += inside & one;
        if (++iteration >= iterations) {
            break;
        }
    }
    return count;
}

/// The escape test of the mandelbulbs: |p|^2 < 4.
Float4 withinBulbRadius(const Float4& q) {
    return lessThan(q, Float4(4.f));
}

} // namespace

const char16_t* VolumeFractalData::typeName(int type) {
    switch (type) {
    case MANDELBULB:
        return u"Mandelbulb";
    case MANDELBOX:
        return u"Mandelbox";
    case DENSITY_MAP:
        return u"Texmap";
    default:
        return u"";
    }
}

Optional<std::pair<Pos, Dir>> VolumeFractalData::intersect(float time, const Ray& ray) const {
    const VolumeFractal fractal(*this);
    RaySegment segment;
    segment.origin = ray.origin;
    segment.direction = ray.direction;
    segment.nearDistance = 0.f;
    segment.farDistance = std::numeric_limits<float>::infinity();
    segment.epsilon = 0.f;
    HitSurface surface;
    if (!fractal.march(segment, surface)) {
        return Optional<std::pair<Pos, Dir>>();
    }
    fractal.surfaceAt(surface);
    const Pos& p = surface.position;
    const Dir& n = surface.shadingNormal;
    return Optional<std::pair<Pos, Dir>>(std::pair<Pos, Dir>(Pos(p.x(), p.y(), p.z()), Dir(n.x(), n.y(), n.z())));
}

VolumeFractal::VolumeFractal(const VolumeFractalData& data) : Primitive(data), m_data(data) {
    if (m_data.type == VolumeFractalData::DENSITY_MAP && m_data.densityMap == nullptr) {
        m_data.type = VolumeFractalData::MANDELBULB;
    }
    m_baseStep = 2.2f / float(m_data.rayMarchingSteps);
    m_reciprocalIterations = Float4(1.f / float(m_data.iterations));
    m_sampleOffsets = Float4(0.25f, 0.5f, 0.75f, 1.f) * m_baseStep;
    m_normalOffsets = Float4(-1.f, -0.5f, 0.5f, 1.f) * (m_baseStep * m_data.normalOffsetFactor);
}

BBox VolumeFractal::getBounds(const GeometryGroup&, float, float) const {
    return BBox(Pos(-BOX_HALF_SIZE, -BOX_HALF_SIZE, -BOX_HALF_SIZE), Pos(BOX_HALF_SIZE, BOX_HALF_SIZE, BOX_HALF_SIZE));
}

AutoPtr<Abstract::TransformedPrimitive> VolumeFractal::makeTransformed(const GeometryGroup&,
                                                                       const SceneInstance&) const {
    return AutoPtr<Abstract::TransformedPrimitive>();
}

Float4 VolumeFractal::insideValues(const Float4& x, const Float4& y, const Float4& z) const {
    switch (m_data.type) {
    case VolumeFractalData::MANDELBULB:
        return m_data.power == 8 ? mandelbulb8(x, y, z) : mandelbulbN(x, y, z);
    case VolumeFractalData::MANDELBOX:
        return mandelbox(x, y, z);
    case VolumeFractalData::DENSITY_MAP:
        return densityMap(x, y, z);
    default:
        VELMIX_STOP();
    }
}

Float4 VolumeFractal::mandelbulb8(const Float4& cx, const Float4& cy, const Float4& cz) const {
    const Float4 one(1.f);
    const auto step = [&](Float4& x, Float4& y, Float4& z) {
        // z^8 + c without trigonometry: with rho^2 = x^2 + y^2 this is r^8 (cos 8t cos 8p,
        // cos 8t sin 8p, sin 8t) for t the angle from the z axis and p the angle in the xy plane.
        const Float4 x2 = x * x, y2 = y * y, z2 = z * z;
        const Float4 rho2 = x2 + y2;
        const Float4 rho = sqrt(rho2);
        const Float4 rho4 = rho2 * rho2, rho6 = rho4 * rho2, rho8 = rho4 * rho4;
        const Float4 z4 = z2 * z2, z6 = z4 * z2, z8 = z4 * z4;
        const Float4 x4 = x2 * x2, x6 = x4 * x2, x8 = x4 * x4;
        const Float4 y4 = y2 * y2, y6 = y4 * y2, y8 = y4 * y4;
        const Float4 a = one + (z8 - 28.f * z6 * rho2 + 70.f * z4 * rho4 - 28.f * z2 * rho6) / rho8;
        const Float4 nx = a * (x8 - 28.f * x6 * y2 + 70.f * x4 * y4 - 28.f * x2 * y6 + y8) + cx;
        const Float4 ny = 8.f * a * x * y * (x6 - 7.f * x4 * y2 + 7.f * x2 * y4 - y6) + cy;
        const Float4 nz = 8.f * z * rho * (z2 - rho2) * (z4 - 6.f * z2 * rho2 + rho4) + cz;
        x = nx;
        y = ny;
        z = nz;
    };
    return stepsInside(m_data.iterations, cx, cy, cz, step, withinBulbRadius) * m_reciprocalIterations;
}

Float4 VolumeFractal::mandelbulbN(const Float4& cx, const Float4& cy, const Float4& cz) const {
    const Float4 n(float(m_data.power));
    const auto step = [&](Float4& x, Float4& y, Float4& z) {
        const Float4 r = sqrt(lengthSquared(x, y, z));
        const Float4 theta = acos(z / r);
        const Float4 phi = atan(y / x);
        const Float4 rn = powApprox(r, n);
        const auto [sinTheta, cosTheta] = sincos(n * theta);
        const auto [sinPhi, cosPhi] = sincos(n * phi);
        x = rn * sinTheta * cosPhi + cx;
        y = rn * sinTheta * sinPhi + cy;
        z = rn * cosTheta + cz;
    };
    return stepsInside(m_data.iterations, cx, cy, cz, step, withinBulbRadius) * m_reciprocalIterations;
}

Float4 VolumeFractal::mandelbox(const Float4& px, const Float4& py, const Float4& pz) const {
    const Float4 cx = px * 6.f, cy = py * 6.f, cz = pz * 6.f;
    const Float4 one(1.f);
    const Float4 r2(m_data.r * m_data.r);
    const Float4 scale(m_data.s * m_data.f);
    const auto step = [&](Float4& x, Float4& y, Float4& z) {
        // Box fold.
        x = 2.f * clamp(x, Float4(-1.f), one) - x;
        y = 2.f * clamp(y, Float4(-1.f), one) - y;
        z = 2.f * clamp(z, Float4(-1.f), one) - z;
        // Sphere fold.
        const Float4 q = lengthSquared(x, y, z);
        const Float4 k = select(lessThan(q, r2), one / r2, select(lessThan(q, one), one / q, one));
        x = scale * k * x + cx;
        y = scale * k * y + cy;
        z = scale * k * z + cz;
    };
    const auto withinBoxBound = [](const Float4& q) { return lessEqual(q, Float4(1000.f)); };
    return stepsInside(m_data.iterations, cx, cy, cz, step, withinBoxBound) * m_reciprocalIterations;
}

Float4 VolumeFractal::densityMap(const Float4& x, const Float4& y, const Float4& z) const {
    Float4 result;
    for (int i = 0; i < 4; ++i) {
        result.set(i, m_data.densityMap->density(Pos(x[i], y[i], z[i])));
    }
    return result;
}

bool VolumeFractal::intersect(float, const RaySegment& ray, const GeometryGroup&, HitSurface& surface) const {
    return march(ray, surface);
}

bool VolumeFractal::march(const RaySegment& ray, HitSurface& surface) const {
    const Pos& o = ray.origin;
    const Dir& d = ray.direction;
    float entry, exit;
    if (!clipToBox(o, d, entry, exit)) {
        return false;
    }
    float t = std::fmax(ray.nearDistance + ray.epsilon, entry);
    const float end = std::fmin(ray.farDistance, exit);

    const bool originInBox = std::fabs(o.x()) <= BOX_HALF_SIZE && std::fabs(o.y()) <= BOX_HALF_SIZE &&
                             std::fabs(o.z()) <= BOX_HALF_SIZE;
    const float start = originInBox ? insideValues(Float4(o.x()), Float4(o.y()), Float4(o.z()))[0] : 0.f;
    const bool startInside = start >= 1.f;

    const Float4 ox(o.x()), oy(o.y()), oz(o.z());
    const Float4 dx(d.x()), dy(d.y()), dz(d.z());
    float scale = 1.f;
    float growth = 1.f;
    int refinementsDone = 0;
    bool hit = false;
    while (t < end) {
        const Float4 ts = Float4(t) + m_sampleOffsets * (scale * growth);
        if (!(ts[3] > t)) {
            // The step no longer advances in single precision (far from the origin, or after
            // many refinements): the march ends here, at the crossing when one was found.
            hit = refinementsDone > 0;
            break;
        }
        const Float4 v = insideValues(ox + ts * dx, oy + ts * dy, oz + ts * dz);
        const int insideBits = signMask(greaterEqual(v, Float4(1.f)));
        const int changedBits = startInside ? (~insideBits & 0xF) : insideBits;
        if (changedBits == 0) {
            t = ts[3];
            growth = (1.f - std::fabs(start - v[3])) * (m_data.stepGrowth - 1.f) + 1.f;
            continue;
        }
        const int k = std::countr_zero(unsigned(changedBits));
        ++refinementsDone;
        if (k > 0) {
            t = ts[k - 1];
        }
        if (refinementsDone >= m_data.refinements) {
            hit = true;
            break;
        }
        scale *= 0.25f;
        growth = 1.f;
    }
    if (!hit || !(t < ray.farDistance)) {
        return false;
    }
    const Pos p = o + d * t;
    surface.position = Pos(Float4(p.x(), p.y(), p.z(), t));
    surface.shadingNormal = -normalize(d);
    return true;
}

void VolumeFractal::getSurface(float, const GeometryGroup&, HitSurface& surface) const {
    surfaceAt(surface);
}

void VolumeFractal::surfaceAt(HitSurface& surface) const {
    const Pos& p = surface.position;
    const Float4 zs = Float4(p.z()) + m_normalOffsets;
    const Float4 one(1.f);
    float gx = 0.f, gy = 0.f, gz = 0.f;
    Float4 zSum;
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            const Float4 w = insideValues(Float4(p.x() + m_normalOffsets[a]), Float4(p.y() + m_normalOffsets[b]), zs) - one;
            const float sum = w[0] + w[1] + w[2] + w[3];
            gx += m_normalOffsets[a] * sum;
            gy += m_normalOffsets[b] * sum;
            zSum += m_normalOffsets * w;
        }
    }
    gz = zSum[0] + zSum[1] + zSum[2] + zSum[3];
    const Dir g = Dir(gx, gy, gz) * 0.25f;
    Dir n;
    if (g.length() > 0.00001f) {
        n = -normalize(g);
    } else {
        n = normalize(Dir(surface.shadingNormal.x(), surface.shadingNormal.y(), surface.shadingNormal.z()));
    }
    const float first = std::acos(std::fmax(-1.f, std::fmin(1.f, n.z()))) / (2.f * PI);
    const float second = (PI - std::atan2(n.y(), n.x())) / PI;
    surface.shadingNormal = Dir(Float4(n.x(), n.y(), n.z(), first));
    surface.geometricNormal = Dir(Float4(n.x(), n.y(), n.z(), second));
    surface.mapIndexBase[0] = -1;
}

} // namespace Velmix
