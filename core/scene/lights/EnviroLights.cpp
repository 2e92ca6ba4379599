#include "core/scene/lights/EnviroLights.h"

#include "base/common/Exception.h"
#include "base/common/String.h"
#include "base/common/Utils.h"
#include "core/scene/Scene.h"
#include "core/scene/lights/EnviroMath.h"
#include "core/scene/lights/FastCompensatedSampler.h"
#include "core/scene/lights/FastSampler.h"
#include "core/scene/lights/LightEmissionSample.h"
#include "core/scene/lights/PreciseSampler.h"
#include "core/scene/lights/SunSampler.h"
#include "core/scene/lights/TexturedSunSampler.h"
#include "core/scene/lights/UniformSampler.h"
#include "core/structs/Tracing.h"
#include "core/structs/FrameContext.h"
#include "core/structs/LightSampleBatch.h"
#include "core/structs/PortalTriangle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

/// The value applyPortalPdf answers for a direction the light itself never draws.
constexpr float NO_OWN_DENSITY = 100000.f;

BBox infiniteBox() {
    const float inf = std::numeric_limits<float>::infinity();
    return BBox(Float4(-inf), Float4(inf));
}

} // namespace

template <typename Sampler>
EnviroLight<Sampler>::EnviroLight(FrameContext& session, ArrayView<PortalTriangle* const> portals)
    : m_start(std::chrono::steady_clock::now()), m_session(&session),
      m_lookup(session, session.scene()->environment), m_sampler(m_lookup) {
    // The environment samplers read the resolution for their tables; the suns only check it.
    session.frameSettings().lights.envResolution;
    isSun = Sampler::IS_SUN;
    flags = ENVIRONMENT;
    if constexpr (Sampler::IS_SUN) {
        const Sun& sun = session.scene()->sun;
        if (!sun.visibleReflect) {
            flags |= HIDDEN_REFLECT;
        }
        if (!sun.visibleRefract) {
            flags |= HIDDEN_REFRACT;
        }
    }

    const BBox& box = session.tracing().sceneBounds();
    if (box.isValid()) {
        center = box.centre();
        radius = 0.525f * Dir(box.maximum - box.minimum & xyzMask()).length();
    } else {
        center = Pos(0.f, 0.f, 0.f);
        radius = 1.f;
    }
    if (!(radius > 0.f) || !std::isfinite(radius)) {
        radius = 1.f;
    }

    const float fraction = session.frameSettings().lights.portalSampleFraction;
    if constexpr (!Sampler::IS_SUN) {
        double total = 0.0;
        for (PortalTriangle* portal : portals) {
            if (portal->invArea > 0.f && std::isfinite(portal->invArea)) {
                m_portals.push_back(portal);
                total += 1.0 / double(portal->invArea);
            }
        }
        if (fraction > 1e-6f && total > 0.0) {
            m_portalFraction = std::min(fraction, 1.f);
            double running = 0.0;
            for (PortalTriangle* portal : m_portals) {
                const double share = 1.0 / double(portal->invArea) / total;
                running += share;
                portal->selectionProbability = float(share);
                m_portalCdf.push_back(float(running));
            }
            m_portalCdf.back() = 1.f;
        } else {
            m_portals.clear();
        }
    } else {
        (void)portals;
    }

    const float factor = m_sampler.powerFactor();
    m_dark = !(factor > 0.f) || !std::isfinite(factor);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    DEBUG_PRINT(String(u"Environment map creation took: ") + toString(std::int64_t(ms.count())) +
                String(u"ms"));
}

template <typename Sampler> EnviroLight<Sampler>::~EnviroLight() = default;

template <typename Sampler> float EnviroLight<Sampler>::power() const {
    return m_dark ? 0.f : 4.f * Detail::PI * Detail::PI * radius * radius * powerFactor();
}

template <typename Sampler> float EnviroLight<Sampler>::selectionPower() const {
    return m_dark ? 0.f : Detail::FOUR_PI * powerFactor();
}

template <typename Sampler> Pos EnviroLight<Sampler>::position() const {
    VELMIX_STOP();
}

template <typename Sampler>
float EnviroLight<Sampler>::estimateIrradiance(float, const Pos&, const Dir&) const {
    return m_dark ? 0.f : Detail::PI * powerFactor();
}

template <typename Sampler>
float EnviroLight<Sampler>::irradianceForNormal(float, const Pos&, const Dir& normal, int mode) const {
    if (m_dark) {
        return 0.f;
    }
    return m_sampler.irradianceForNormal(normal, mode);
}

template <typename Sampler>
Rgb EnviroLight<Sampler>::emittedRadiance(float, const Pos&, const Dir&, const Pos&) const {
    VELMIX_STOP();
}

template <typename Sampler>
bool EnviroLight<Sampler>::sampleThroughPortal(const LightSampleBatch& batch, float u, float v, Dir& travel,
                                               Rgb& radiance, float& pdf) const {
    const int n = int(m_portals.size());
    int i = int(std::upper_bound(m_portalCdf.begin(), m_portalCdf.end(), v) - m_portalCdf.begin());
    i = std::min(i, n - 1);
    const float previous = i == 0 ? 0.f : m_portalCdf[std::size_t(i) - 1];
    const float step = m_portalCdf[std::size_t(i)] - previous;
    v = step > 0.f ? std::clamp((v - previous) / step, 0.f, Detail::ONE_MINUS_EPSILON) : 0.f;
    const PortalTriangle& portal = *m_portals[std::size_t(i)];

    // A point on the triangle of the three unit directions towards the corners, placed at the
    // receiver: close to uniform in solid angle even for large, near portals.
    const Pos& p = batch.position;
    const Pos c0 = portal.p0;
    const Pos c1 = portal.p0 + portal.edge1;
    const Pos c2 = portal.p0 + portal.edge2;
    const Dir d0 = normalize(c0 - p);
    const Dir d1 = normalize(c1 - p);
    const Dir d2 = normalize(c2 - p);
    const float a = std::sqrt(v);
    const float b0 = a * (1.f - u);
    const float b1 = a * u;
    const float b2 = 1.f - a;
    const Dir spanned = cross(d1 - d0, d2 - d0);
    const float length = spanned.length();
    Pos q;
    Dir normal;
    float areaDensity;
    if (length > 1e-6f && std::isfinite(length)) {
        q = p + d0 * b0 + d1 * b1 + d2 * b2;
        normal = spanned / length;
        areaDensity = 2.f / length;
    } else {
        // Seen edge-on: the portal triangle itself.
        q = portal.p0 + portal.edge1 * b1 + portal.edge2 * b2;
        normal = portal.normal;
        areaDensity = portal.invArea;
    }
    const Dir towards = p - q;
    const float distance2 = towards.lengthSquared();
    if (!(distance2 > 0.f)) {
        return false;
    }
    travel = towards / std::sqrt(distance2);
    const float portalPdf = areaDensity * distance2 / std::max(std::fabs(dot(normal, travel)), 1e-6f) *
                            portal.selectionProbability;
    radiance = m_sampler.radiance(m_lookup, batch.time, p, travel);
    const float own = m_sampler.density(m_lookup, batch.time, p, travel, radiance);
    pdf = mixedPdf(own, portalPdf);
    return true;
}

template <typename Sampler>
int EnviroLight<Sampler>::sampleIllumination(const LightSampleBatch& batch, int count) const {
    if (m_dark) {
        return 0;
    }
    const bool portals = !m_portals.empty();
    const float f = m_portalFraction;
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        float u = batch.randoms[k].x;
        const float v = batch.randoms[k].y;
        Dir travel;
        Rgb radiance;
        float pdf;
        std::uint8_t sampleFlags = flags;
        if (portals && u < f) {
            if (!sampleThroughPortal(batch, std::min(u / f, Detail::ONE_MINUS_EPSILON), v, travel, radiance,
                                     pdf)) {
                continue;
            }
        } else {
            if (portals) {
                u = std::min((u - f) / (1.f - f), Detail::ONE_MINUS_EPSILON);
                sampleFlags |= PORTAL_PDF_MISSING;
            }
            EnviroDraw draw;
            if (!m_sampler.draw(m_lookup, batch.time, u, v, draw)) {
                continue;
            }
            travel = draw.direction;
            radiance = draw.radiance;
            pdf = draw.pdf;
        }
        if (batch.hemisphereMode == LightSampleBatch::FRONT_ONLY && dot(travel, batch.normal) > 0.f) {
            continue;
        }
        if (!(pdf > 0.f) || !std::isfinite(pdf)) {
            continue;
        }
        batch.radianceAndPdf[kept] = Rgb(radiance.r(), radiance.g(), radiance.b(), pdf);
        batch.flags[kept] = sampleFlags;
        batch.points[kept] = batch.position - travel * (2.f * radius);
        ++kept;
    }
    return kept;
}

template <typename Sampler>
void EnviroLight<Sampler>::sampleEmission(float time, const Vector2& first, const Vector2& second,
                                          LightEmissionSample& sample) const {
    EnviroDraw draw;
    if (m_dark || !m_sampler.draw(m_lookup, time, first.x, first.y, draw)) {
        // Nothing to emit: a ray of no radiance with an ordinary density.
        draw.direction = Detail::uniformSphere(first.x, first.y);
        draw.radiance = Rgb(0.f, 0.f, 0.f, 0.f);
        draw.pdf = Detail::INV_FOUR_PI;
    }
    float x;
    float y;
    Detail::concentricDisc(second.x, second.y, x, y);
    const Dir& w = draw.direction;
    const Detail::EmissionFrame frame(w);
    sample.position = center + frame.toWorld(x, y, -1.f, w) * radius;
    sample.direction = w;
    sample.radiance = Rgb(draw.radiance.r(), draw.radiance.g(), draw.radiance.b(), draw.pdf);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    sample.normal = Dir(Float4(nan));
    sample.firstPdf = draw.pdf;
    sample.secondPdf = 1.f / (Detail::PI * radius * radius);
}

template <typename Sampler>
Rgb EnviroLight<Sampler>::emissionPdf(float time, const Ray& ray, const Dir&, float& firstPdf,
                                      float& secondPdf) const {
    const Rgb radiance = m_sampler.radiance(m_lookup, time, ray.origin, ray.direction);
    const float pdf = m_sampler.density(m_lookup, time, ray.origin, ray.direction, radiance);
    secondPdf = 1.f / (Detail::PI * radius * radius);
    firstPdf = pdf;
    return Rgb(radiance.r(), radiance.g(), radiance.b(), pdf);
}

template <typename Sampler> BBox EnviroLight<Sampler>::bounds(float) const {
    return infiniteBox();
}

template <typename Sampler> BBox EnviroLight<Sampler>::directionBounds(float, int) const {
    return BBox(Float4(-0.57735026f), Float4(0.57735026f));
}

template <typename Sampler> bool EnviroLight<Sampler>::emissionHalfSpace(float, Pos&, Dir&) const {
    return false;
}

template <typename Sampler> BBox EnviroLight<Sampler>::emissionCenterBounds(float) const {
    return BBox();
}

template <typename Sampler>
Rgb EnviroLight<Sampler>::radianceForRay(float time, const Ray& ray, float portalPdf) const {
    const Rgb radiance = m_sampler.radiance(m_lookup, time, ray.origin, ray.direction);
    const float own = m_sampler.density(m_lookup, time, ray.origin, ray.direction, radiance);
    return Rgb(radiance.r(), radiance.g(), radiance.b(), mixedPdf(own, portalPdf));
}

template <typename Sampler>
float EnviroLight<Sampler>::applyPortalPdf(float time, const Pos& origin, const Dir& direction, float x,
                                           float portalPdf) const {
    if (!Sampler::IS_SUN && m_portalFraction == 0.f) {
        return x;
    }
    const Rgb radiance = m_sampler.radiance(m_lookup, time, origin, direction);
    const float own = m_sampler.density(m_lookup, time, origin, direction, radiance);
    if (!(own > 0.f)) {
        return NO_OWN_DENSITY;
    }
    return x * mixedPdf(own, portalPdf) / own;
}

template class EnviroLight<UniformSampler>;
template class EnviroLight<FastSampler>;
template class EnviroLight<FastCompensatedSampler>;
template class EnviroLight<PreciseSampler>;
template class EnviroLight<SunSampler>;
template class EnviroLight<TexturedSunSampler>;

} // namespace Velmix
