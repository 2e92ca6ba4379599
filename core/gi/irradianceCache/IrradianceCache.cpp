#include "core/gi/irradianceCache/IrradianceCache.h"

#include "base/geometry/Dir.h"
#include "base/geometry/MathConstants.h"
#include "core/api/IStats.h"
#include "core/cameras/Camera.h"
#include "core/common/Stats.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadingMath.h"
#include "core/shading/ShadingResult.h"
#include "core/structs/FrameContext.h"
#include "core/structs/FrameSettings.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <type_traits>

namespace Velmix {

using namespace ShadingMath;

namespace {

using Math::PI;
constexpr float TWO_PI = 6.2831853f;
/// Sine of 10 degrees: hemisphere hits lower than this above the tangent plane never refuse a record.
constexpr float LOW_HIT_COS = 0.17364810f;
/// Contrast of neighbouring cells above which a cell is sampled again.
constexpr float CONTRAST_THRESHOLD = 0.15f;

float length3(const Float4& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Float4 cross3(const Float4& a, const Float4& b) {
    return Float4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.f);
}

Float4 normalize3(const Float4& v) {
    const float l = length3(v);
    return l > 0.f ? v / l : v;
}

/// Contrast of two colours: the largest channel difference over their mean brightness (at least
/// 0.15).
float contrast(const Float4& a, const Float4& b) {
    const float d = std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
    const float s = std::max(0.15f, (a[0] + a[1] + a[2] + b[0] + b[1] + b[2]) / 6.f);
    return d / s;
}

/// Pixel footprint of the session's camera at a point (3 outside the region), or 1 without a camera.
float footprint(FrameContext& session, const Float4& position, const Float4& normal) {
    const Abstract::Camera* camera = session.camera();
    if (camera == nullptr) {
        return 1.f;
    }
    const Dir n(normal & xyzMask());
    const float f = camera->pixelFootprint(0.5f, Pos(position & xyzMask()), &n, 3.f);
    return std::isfinite(f) && f > 0.f ? f : 1.f;
}

template <typename S>
constexpr bool ADDS_INCREMENTALLY = !std::is_same_v<S, IcMultirefKdTree>;

} // namespace

IcParameters IcParameters::read(const FrameSettings& s) {
    IcParameters p;
    p.hemisphereSubdiv = std::clamp(s.gi.icHemisphereSubdiv, 1, 100);
    p.invMaxError = 1.f / s.gi.icMaxError;
    p.invMaxErrorSmoothed = p.invMaxError / s.gi.icSmoothing;
    p.colorThreshold = s.gi.icColorThreshold;
    p.minSpacingScale = s.gi.icRecordSpacingMin * p.invMaxError;
    p.maxSpacingScale = s.gi.icRecordSpacingMax * p.invMaxError;
    p.precompAmount = s.gi.icPrecompAmount;
    p.useTransGrad = s.gi.icUseTransGrad;
    p.useRotGrad = s.gi.icUseRotGrad;
    p.interpolation = s.gi.icInterpolationSchema;
    p.pathtracingCorners = s.gi.icPathtracingCorners;
    p.viz = s.gi.icViz;
    p.minInterpSamples = s.gi.icMinInterpSamples;
    p.sampleWeight = 3.f / float(std::max(s.shading.giToAaRatio, 1));
    p.showPrevisualization = s.system.showPrevisualizations;
    return p;
}

// IcHemisphereSampler

IcHemisphereSampler::IcHemisphereSampler(FrameContext& session, const IcParameters& params)
    : m_session(&session), m_params(&params) {
    m_rows = std::max(params.hemisphereSubdiv, 1);
    m_columns = std::max(int(float(m_rows) * 3.1415927f), 1);
    m_phi.resize(std::size_t(m_columns));
    for (int k = 0; k < m_columns; ++k) {
        const float step = TWO_PI / float(m_columns);
        const float centre = (float(k) + 0.5f) * step;
        const float edge = float(k) * step;
        Phi& p = m_phi[std::size_t(k)];
        p.vCentre[0] = std::cos(centre + PI / 2.f);
        p.vCentre[1] = std::sin(centre + PI / 2.f);
        p.uCentre[0] = std::cos(centre);
        p.uCentre[1] = std::sin(centre);
        p.vEdge[0] = std::cos(edge + PI / 2.f);
        p.vEdge[1] = std::sin(edge + PI / 2.f);
    }
    m_theta.resize(std::size_t(m_rows));
    const float m = float(m_rows);
    for (int j = 0; j < m_rows; ++j) {
        const float lo = std::acos(std::sqrt(1.f - float(j) / m));
        const float hi = std::acos(std::sqrt(std::max(0.f, 1.f - float(j + 1) / m)));
        const float theta = std::acos(std::sqrt(1.f - (float(j) + 0.5f) / m));
        const float tangent = std::tan(theta);
        Theta& t = m_theta[std::size_t(j)];
        t.theta = theta;
        t.tangent = tangent;
        t.a = (TWO_PI / float(m_columns)) * std::sin(lo) * std::cos(lo) * std::cos(lo);
        t.b = (std::cos(lo) - std::cos(hi)) / tangent;
    }
    m_cells.resize(std::size_t(m_rows * m_columns));
    m_halfDiagonal = session.tracer().sceneDiagonal() * 0.5f;
}

bool IcHemisphereSampler::sampleCell(int j, int k, float minDistance) {
    ShadeContext& x = *m_context;
    ShadeContext child;
    child.initChild(x);
    child.threadIndex = x.threadIndex;
    child.rayOrigin = Pos(x.position.asFloat4() & xyzMask());
    child.pathWeight = m_params->sampleWeight;
    child.rayType = ShadeContext::RAY_BASE;
    child.rayStart = 0.f;
    child.rayEnd = std::numeric_limits<float>::infinity();
    // The hits of the hemisphere rays are answered by the secondary solver.
    child.flags |= ShadeContext::FLAG_SECONDARY_GI;
    child.throughput = Float4(1.f, 1.f, 1.f, 1.f);

    Vector2 u;
    x.sampler->get2D(ShadeContext::SAMPLE_DIMENSION, 1, &u);
    const float s = (float(j) + u.x) / float(m_rows);
    const float phi = TWO_PI * (float(k) + u.y) / float(m_columns);
    const float r = std::sqrt(s);
    const Float4 local(r * std::cos(phi), r * std::sin(phi), std::sqrt(std::max(0.f, 1.f - s)), 0.f);
    const Float4 direction = normalize3(local[0] * m_frame[0] + local[1] * m_frame[1] + local[2] * m_frame[2]);
    child.rayDirection = Dir(direction);
    // The density of the cosine-weighted direction about the hemisphere's own normal.
    child.directionPdf = std::max(dot3(direction, m_normal), 0.f) / PI;

    ShadingResult result;
    m_session->shadingCore()->traceNext(true, child, result, nullptr);
    const Float4 light = rgb(result.gathered().asFloat4());

    const bool hit = child.primitive != nullptr;
    const float h = child.distance();
    if (hit && std::fabs(dot3(child.rayDirection.asFloat4(), m_shadingNormal)) > LOW_HIT_COS) {
        if (!(minDistance <= h)) {
            return false;
        }
        m_nearestHit = std::min(m_nearestHit, h);
    }
    IcCell& c = cell(j, k);
    c.radianceSum += light;
    c.distanceSum += hit ? h : m_halfDiagonal;
    c.sampleCount += 1;
    return true;
}

bool IcHemisphereSampler::computeRecord(ShadeContext& context, bool front, IcRecord& record) {
    m_context = &context;
    const Float4 n = normalize3(context.shadingNormal.asFloat4() & xyzMask());
    m_shadingNormal = n;
    m_normal = front ? n : -n;
    const Float4 aux = std::fabs(m_normal[2]) > 0.999f ? Float4(1.f, 0.f, 0.f, 0.f) : Float4(0.f, 0.f, 1.f, 0.f);
    const Float4 b = normalize3(cross3(m_normal, aux));
    const Float4 t = normalize3(cross3(b, m_normal));
    m_frame[0] = t;
    m_frame[1] = b;
    m_frame[2] = m_normal;

    const Float4 position = context.position.asFloat4();
    const float f = footprint(*m_session, position, n);
    const float minRadius = f * m_params->minSpacingScale;
    const float maxRadius = std::max(f * m_params->maxSpacingScale, minRadius);
    m_nearestHit = m_session->tracer().sceneDiagonal();

    for (int j = 0; j < m_rows; ++j) {
        for (int k = 0; k < m_columns; ++k) {
            cell(j, k) = IcCell();
            if (!sampleCell(j, k, 0.5f * minRadius) && m_params->pathtracingCorners) {
                if (Stats* stats = m_session->statistics()) {
                    stats->addCounter(context.threadIndex, IStats::IC_REJECTED_RECORDS, 1);
                }
                return false;
            }
        }
    }
    for (int j = 0; j < m_rows; ++j) {
        for (int k = 0; k < m_columns; ++k) {
            sampleCell(j, k, 0.f);
        }
    }
    // Cells of high contrast to a neighbour, and empty ones, get four more samples.
    const auto mean = [](const IcCell& c) { return c.radianceSum / float(c.sampleCount); };
    for (int j = 0; j < m_rows; ++j) {
        for (int k = 0; k < m_columns; ++k) {
            bool refine = cell(j, k).sampleCount == 0;
            const int neighbours[4][2] = {{j - 1, k}, {j + 1, k}, {j, k + 1}, {j, k - 1}};
            for (int q = 0; q < 4 && !refine; ++q) {
                const int nj = neighbours[q][0];
                const int nk = neighbours[q][1];
                if (nj < 0 || nj >= m_rows || nk < 0 || nk >= m_columns || cell(nj, nk).sampleCount == 0) {
                    continue;
                }
                refine = contrast(mean(cell(j, k)), mean(cell(nj, nk))) > CONTRAST_THRESHOLD;
            }
            if (refine) {
                for (int q = 0; q < 4; ++q) {
                    sampleCell(j, k, 0.f);
                }
            }
        }
    }
    for (IcCell& c : m_cells) {
        if (c.sampleCount > 0) {
            c.radianceSum /= float(c.sampleCount);
            c.distanceSum /= float(c.sampleCount);
        }
    }

    Float4 colour;
    float inverseDistanceSum = 0.f;
    float rot[2] = {0.f, 0.f};
    float trans[2] = {0.f, 0.f};
    int used = 0;
    const auto luminance = [](const IcCell& c) { return mean3(rgb(c.radianceSum)); };
    for (int j = 0; j < m_rows; ++j) {
        const Theta& th = m_theta[std::size_t(j)];
        for (int k = 0; k < m_columns; ++k) {
            const IcCell& c = cell(j, k);
            if (c.sampleCount <= 0) {
                continue;
            }
            ++used;
            const Phi& ph = m_phi[std::size_t(k)];
            const float y = luminance(c);
            colour += c.radianceSum;
            inverseDistanceSum += 1.f / c.distanceSum;
            rot[0] -= y * th.tangent * ph.vCentre[0];
            rot[1] -= y * th.tangent * ph.vCentre[1];
            if (j > 0 && cell(j - 1, k).sampleCount > 0) {
                const IcCell& o = cell(j - 1, k);
                const float w = (y - luminance(o)) * th.a / std::max(std::min(o.distanceSum, c.distanceSum), minRadius);
                trans[0] += ph.uCentre[0] * w;
                trans[1] += ph.uCentre[1] * w;
            }
            const int kp = k == 0 ? m_columns - 1 : k - 1;
            if (cell(j, kp).sampleCount > 0) {
                const IcCell& o = cell(j, kp);
                const float w = (y - luminance(o)) * th.b / std::max(std::min(o.distanceSum, c.distanceSum), minRadius);
                trans[0] += ph.vEdge[0] * w;
                trans[1] += ph.vEdge[1] * w;
            }
        }
    }
    float v = minRadius;
    if (used == 0) {
        colour = Float4();
        rot[0] = rot[1] = trans[0] = trans[1] = 0.f;
    } else {
        colour = colour / float(used);
        rot[0] *= PI / float(used);
        rot[1] *= PI / float(used);
        v = m_params->interpolation == 1 ? m_nearestHit : float(used) / inverseDistanceSum;
    }
    const float e = mean3(rgb(colour));
    Float4 gt = trans[0] * t + trans[1] * b;
    const Float4 gr = rot[0] * t + rot[1] * b;
    float radius = v;
    const float gtLength = length3(gt);
    if (gtLength > 0.f) {
        radius = std::min(e / gtLength, v);
    }
    radius = std::max(std::min(radius, maxRadius), minRadius);
    gt = gt * std::min(v / minRadius, 1.f);
    const float limit = 0.3f * e / radius;
    const float limited = length3(gt);
    if (limited > limit && limited > 0.f) {
        gt = gt * (limit / limited);
    }

    record = IcRecord();
    record.position = position;
    record.normal = m_normal;
    record.irradiance = rgb(colour);
    record.rotGradient = m_params->useRotGrad ? gr : Float4();
    record.transGradient = m_params->useTransGrad ? gt : Float4();
    record.radius = radius;
    record.baseRadius = v;
    record.minRadius = minRadius;
    record.maxRadius = maxRadius;
    if (!record.isValid()) {
        // A non-finite estimate (a broken sample) would spread through interpolation.
        return false;
    }
    return true;
}

// IrradianceCache

template <typename S>
IrradianceCache<S>::IrradianceCache(FrameContext& session, const IcParameters& params)
    : m_session(&session), m_params(&params) {
    m_sceneBounds = session.tracer().geometryBounds();
    if (!m_sceneBounds.isValid()) {
        m_sceneBounds = BBox(Float4(-1.f), Float4(1.f));
    }
    m_radiusScale = 1.f / std::min(params.invMaxErrorSmoothed, params.invMaxError);
    rebuildLocked();
}

template <typename S>
template <typename F>
void IrradianceCache<S>::forEachCandidate(const Float4& x, F&& f) const {
    m_structure.forEachCandidate(x, f);
    if constexpr (!ADDS_INCREMENTALLY<S>) {
        for (std::int64_t i = m_builtCount; i < std::int64_t(m_records.size()); ++i) {
            f(std::int32_t(i));
        }
    }
}

template <typename S>
typename IrradianceCache<S>::Answer IrradianceCache<S>::lookup(bool front, ShadeContext& context,
                                                              IcHemisphereSampler* sampler, Float4& irradiance) {
    const Float4 p = context.position.asFloat4() & xyzMask();
    const Float4 shadingNormal = normalize3(context.shadingNormal.asFloat4() & xyzMask());
    const Float4 n = front ? shadingNormal : -shadingNormal;
    const float invMaxError = m_params->invMaxError;

    thread_local std::vector<Float4> values;
    values.clear();
    float weightSum = 0.f;
    Float4 acc;
    {
        std::shared_lock<UhdCacheLock> lock(m_lock);
        forEachCandidate(p, [&](std::int32_t index) {
            const IcRecord& r = m_records[std::size_t(index)];
            const Float4 toRecord = (r.position & xyzMask()) - p;
            const float d = length3(toRecord);
            if (dot3(r.normal + n, toRecord) / d > 0.05f) {
                return; // the record lies in front of the point
            }
            const float ep = d / r.radius;
            const float en = std::sqrt(std::max(0.f, 1.001f - dot3(n, r.normal)));
            const float w = m_params->interpolation == 0 ? 1.f / (ep + 1e-6f + en) - invMaxError
                                                         : 1.f - std::max(4.05f * en, ep) * invMaxError;
            if (!(w > 1e-6f)) {
                return;
            }
            const float f = 1.f + dot3(cross3(r.normal, n), r.rotGradient) + dot3(p - (r.position & xyzMask()), r.transGradient);
            const Float4 e = std::max(f, 0.f) * r.irradiance;
            weightSum += w;
            acc += w * e;
            values.push_back(e);
        });
    }
    Stats::count(m_session->statistics(), context.tally, context.threadIndex, IStats::IC_INTERPOLATIONS);
    bool need = int(values.size()) < m_params->minInterpSamples;
    Float4 mean;
    if (!need) {
        mean = acc / weightSum;
        for (const Float4& e : values) {
            if (contrast(mean, e) > m_params->colorThreshold) {
                need = true;
                break;
            }
        }
    }
    if (!need) {
        irradiance = mean;
        return Answer::INTERPOLATED;
    }
    IcRecord record;
    if (sampler == nullptr || !sampler->computeRecord(context, front, record)) {
        // No record can be trusted here: the caller traces the point's light itself.
        irradiance = Float4();
        return Answer::REFUSED;
    }
    insert(record);
    if (Stats* stats = m_session->statistics()) {
        stats->addCounter(context.threadIndex, IStats::IC_RECORDS_ADDED, 1);
    }
    irradiance = record.irradiance;
    return Answer::RECORD_MADE;
}

template <typename S>
void IrradianceCache<S>::insert(const IcRecord& record) {
    const Float4 p = record.position & xyzMask();
    std::unique_lock<UhdCacheLock> lock(m_lock);
    // Both clamps under the exclusive lock: several inserting workers may narrow one neighbour.
    float v = record.baseRadius;
    forEachCandidate(p, [&](std::int32_t index) {
        const IcRecord& r = m_records[std::size_t(index)];
        const Float4 fromRecord = p - (r.position & xyzMask());
        const float d = length3(fromRecord);
        if (dot3(fromRecord, r.normal + record.normal) / d <= 0.05f) {
            v = std::min(v, d + r.baseRadius);
        }
    });
    const float radius = std::max(std::min(v, record.maxRadius), record.minRadius);
    forEachCandidate(p, [&](std::int32_t index) {
        IcRecord& r = m_records[std::size_t(index)];
        const Float4 toRecord = (r.position & xyzMask()) - p;
        const float d = length3(toRecord);
        if (dot3(r.normal + record.normal, toRecord) / d <= 0.05f && d + radius < r.radius) {
            r.radius = std::max(std::min(d + radius, r.maxRadius), r.minRadius);
        }
    });
    m_records.push_back(record);
    m_records.back().radius = radius;
    ++m_pendingCount;
    if constexpr (ADDS_INCREMENTALLY<S>) {
        m_structure.add(record.position, record.radius * m_radiusScale);
        m_builtCount = std::int64_t(m_records.size());
    } else {
        // Records after the last build are scanned one by one; rebuild before that costs more
        // than the build.
        const std::int64_t scanned = std::int64_t(m_records.size()) - m_builtCount;
        if (scanned > std::max<std::int64_t>(64, std::int64_t(m_records.size()) / 16)) {
            rebuildLocked();
        }
    }
}

template <typename S>
void IrradianceCache<S>::rebuildLocked() {
    std::vector<IcSphere> spheres(m_records.size());
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        spheres[i] = IcSphere{m_records[i].position, m_records[i].radius * m_radiusScale};
    }
    m_structure.rebuild(spheres.data(), int(spheres.size()), m_sceneBounds);
    m_builtCount = std::int64_t(m_records.size());
    m_pendingCount = 0;
}

template <typename S>
void IrradianceCache<S>::updateSearchStructure() {
    std::unique_lock<UhdCacheLock> lock(m_lock);
    if (m_pendingCount != 0) {
        rebuildLocked();
    }
}

template <typename S>
void IrradianceCache<S>::replaceRecords(std::vector<IcRecord> records, bool reclamp) {
    std::unique_lock<UhdCacheLock> lock(m_lock);
    m_records = std::move(records);
    if (reclamp) {
        // Records saved from a nearer or farther view are narrowed to this one, never widened.
        for (IcRecord& r : m_records) {
            const float f = footprint(*m_session, r.position, r.normal);
            r.maxRadius = std::min(r.maxRadius, f * m_params->maxSpacingScale);
            r.radius = std::min(r.radius, r.maxRadius);
        }
    }
    rebuildLocked();
}

template <typename S>
std::uint64_t IrradianceCache<S>::memoryUsage() const {
    return m_records.capacity() * sizeof(IcRecord) + m_structure.memoryUsage();
}

template class IrradianceCache<IcBvh>;
template class IrradianceCache<IcMultirefKdTree>;
template class IrradianceCache<IcMultirefOctree>;

} // namespace Velmix
