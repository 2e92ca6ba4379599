#include "core/gi/photonMap/PhotonMapGiSolver.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"
#include "core/api/IStats.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/PixelRect.h"
#include "core/cameras/Camera.h"
#include "core/common/Stats.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/gi/LightPathShooting.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/bsdf/Bsdf.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadingMath.h"
#include "core/shading/ShadingResult.h"
#include "core/structs/FrameSettings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace Velmix {

using namespace ShadingMath;

namespace {

constexpr float INV_PI = 0.31830987f;

/// Adds a photon's power to the preview at the pixel its position projects to (jittered by the
/// image prefilter), when that pixel lies in the render region.
void splat(FrameBuffer& frameBuffer, const Abstract::Camera& camera, const Abstract::ImagePreFilter* prefilter,
           const Pixel (&region)[2], ShadeContext& c, const Float4& power) {
    Vector2 film;
    camera.projectToFilm(film, c.time, Pos(c.position.asFloat4() & xyzMask()), Vector2(0.5f, 0.5f));
    if (!std::isfinite(film.x) || !std::isfinite(film.y)) {
        return;
    }
    const int x = int(std::floor(film.x));
    const int y = int(std::floor(film.y));
    if (x < region[0].x || x >= region[1].x || y < region[0].y || y >= region[1].y) {
        return;
    }
    if (prefilter != nullptr) {
        Vector2 u;
        c.sampler->get2D(0, 1, &u);
        film += prefilter->sampleOffset(u);
    }
    const Pixel pixel(int(std::floor(film.x)), int(std::floor(film.y)));
    // The jitter may leave the region; addSample drops what leaves the image.
    const Rgb linear = linWideRGB2linRGBMatrix * Rgb(power & xyzMask());
    frameBuffer.addSample(pixel, linear.asFloat4(), 1.f, 1.f, nullptr);
}

/// The shooting's vertex policy: a photon at every surface the solvers answer for.
struct PhotonPolicy {
    PhotonMap* map;
    FrameBuffer* preview;
    const Abstract::Camera* camera;
    const Abstract::ImagePreFilter* prefilter;
    Pixel region[2];
    std::vector<Photon> buffer;

    void onVertex(PathState&, ShadeContext& top, const Float4& throughput) {
        if (!(top.bsdfState.roughAlbedo > 1e-6f)) {
            return;
        }
        if (preview != nullptr && camera != nullptr) {
            splat(*preview, *camera, prefilter, region, top, throughput);
        }
        Photon p;
        p.direction = withLane3(top.rayDirection.asFloat4(), std::bit_cast<float>(std::int32_t(top.depth)));
        p.normal = withLane3(top.shadingNormal.asFloat4(), top.distance());
        // Photons stop at a surface that light passes only as often as it keeps them: each
        // stands for the light arriving there, which its shading points see in their own share.
        p.power = rgb(throughput) / Detail::acceptanceProbability(top);
        p.position = top.position.asFloat4();
        buffer.push_back(p);
        if (int(buffer.size()) >= PhotonMapGiSolver::FLUSH_SIZE) {
            finish();
        }
    }
    void onContinuation(PathState&, bool) {}
    void onPathEnd(PathState&) {}
    void finish() {
        if (!buffer.empty()) {
            map->append(buffer.data(), std::int64_t(buffer.size()));
            buffer.clear();
        }
    }
};

} // namespace

PhotonMapParameters PhotonMapParameters::read(const FrameSettings& s) {
    PhotonMapParameters p;
    p.emittedCount = std::uint32_t(std::max(s.gi.photonsEmitted, 0));
    p.lookupCount = s.gi.photonsLookupCount;
    p.storeDirect = s.gi.photonsStoreDirect;
    p.filter = s.gi.photonsFilter;
    p.reportProgress = true;
    p.showPrevisualization = s.system.showPrevisualizations;
    p.progressive = false;
    return p;
}

PhotonMapGiSolver::PhotonMapGiSolver(FrameContext& session)
    : PhotonMapGiSolver(session, PhotonMapParameters::read(session.frameSettings())) {}

PhotonMapGiSolver::PhotonMapGiSolver(FrameContext& session, const PhotonMapParameters& parameters)
    : m_session(session), m_params(parameters) {
    if (m_params.filter < int(PhotonKernel::CONSTANT) || m_params.filter > int(PhotonKernel::GAUSSIAN)) {
        VELMIX_STOP();
    }
    m_params.lookupCount = std::clamp(m_params.lookupCount, 1, LOOKUP_LIMIT);
    m_minRadius = std::max(1e-6f * session.tracer().sceneDiagonal(), 1e-12f);
    m_map.clear();
}

PhotonMapGiSolver::~PhotonMapGiSolver() = default;

float PhotonMapGiSolver::kernelWeight(int filter, float d, float radius) {
    const float v = (d / radius) * (d / radius);
    switch (PhotonKernel(filter)) {
    case PhotonKernel::CONSTANT: return INV_PI;
    case PhotonKernel::LINEAR: return (radius - d) * 0.95492965f / radius;
    case PhotonKernel::EPANECHNIKOV: return (1.f - v) * 0.63661975f;
    case PhotonKernel::BIWEIGHT: return (1.f - v) * (1.f - v) * 0.95492965f;
    // The Gaussian is normalised over the lookup disc (1 / (2 pi (1 - exp(-1/2)))), like the
    // others: normalised over the whole plane it would keep only 39 % of the light.
    case PhotonKernel::GAUSSIAN: return std::exp(-0.5f * v) * 0.40449135f;
    }
    VELMIX_STOP();
}

void PhotonMapGiSolver::shoot() {
    FrameContext& session = m_session;
    m_map.clear();
    const FrameSettings& s = session.frameSettings();
    TracerConfig::Parameters parameters = TracerParameters::of(
        m_params.progressive ? TracerParameters::Batch::PPM_PHOTONS : TracerParameters::Batch::PHOTONS, s);
    parameters.minDepth = m_params.storeDirect ? 0 : 1;
    parameters.pathCount = std::max<std::int64_t>(std::int64_t(m_params.emittedCount), 1);
    parameters.reportProgress = m_params.reportProgress;
    TracerConfig config(parameters, session, this);

    PhotonPolicy prototype;
    prototype.map = &m_map;
    prototype.preview = m_params.showPrevisualization ? dynamic_cast<FrameBuffer*>(session.frameBuffer()) : nullptr;
    prototype.camera = session.camera();
    prototype.prefilter = session.imagePreFilter();
    s.image.region(prototype.region);

    LightPathOptions options;
    // A count of 0 shoots nothing (never "unlimited").
    options.count = std::int64_t(m_params.emittedCount);
    options.chunk = PATH_CHUNK;
    options.reportProgress = m_params.reportProgress;
    shootLightPaths(session, config, options, [&](PathState&) {
        PhotonPolicy policy = prototype;
        policy.buffer.reserve(FLUSH_SIZE);
        return policy;
    });
    if (m_map.droppedPhotons()) {
        if (Abstract::Logger* logger = session.logger()) {
            logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE,
                                   "The photon map holds at most " + toString(PhotonMap::MAX_PHOTONS) +
                                       " photons; the photons beyond were dropped (fewer emitted photons avoid this)",
                                   String()));
        }
    }
    m_map.build();
    if (Stats* stats = session.statistics()) {
        stats->setSceneCounter(IStats::PHOTONS, std::uint64_t(m_map.photonCount()));
    }
    if (prototype.preview != nullptr) {
        const Pixel(&r)[2] = prototype.region;
        prototype.preview->clearRegion(PixelRect(r[0].x, r[0].y, r[1].x, r[1].y), false);
    }
}

void PhotonMapGiSolver::precompute() {
    shoot();
    if (m_params.progressive) {
        if (m_passCount == 0) {
            m_radius = m_params.initialRadius;
        } else {
            m_radius *= std::sqrt((float(m_passCount) + m_params.alpha) / (float(m_passCount) + 1.f));
        }
        ++m_passCount;
    } else {
        const float power = m_session.directLighting().totalPower;
        m_radius = std::sqrt(float(m_params.lookupCount) * power / float(std::max<std::uint32_t>(m_params.emittedCount, 1)) *
                             50.f);
    }
}

void PhotonMapGiSolver::estimate(ShadeContext& context, Float4 (&components)[4]) const {
    for (Float4& c : components) {
        c = Float4();
    }
    const Abstract::Bsdf* bsdf = context.material != nullptr ? context.material->getBsdf() : nullptr;
    if (bsdf == nullptr || !(context.bsdfState.roughAlbedo > 1e-6f) || m_map.photonCount() == 0) {
        return;
    }
    const Float4 x = context.position.asFloat4() & xyzMask();
    const Float4 normal = context.shadingNormal.asFloat4() & xyzMask();
    float radius = m_radius;
    if (m_params.progressive) {
        if (const Abstract::Camera* camera = m_session.camera()) {
            const Dir n(normal);
            radius *= camera->pixelFootprint(context.time, Pos(x), &n, 3.f);
        }
    }
    if (!(radius > 0.f) || !std::isfinite(radius)) {
        return;
    }
    const int k = m_params.lookupCount;
    thread_local std::vector<PointKdTree::Neighbour> heap;
    thread_local std::vector<Dir> directions;
    thread_local std::vector<BsdfValue> values;
    thread_local std::vector<float> pdfs;
    heap.resize(std::size_t(k));
    const int n = m_map.tree().findNearest(x, radius, heap.data(), k, 0);
    if (n == 0) {
        return;
    }
    if (n == k) {
        radius = std::min(std::sqrt(heap[0].distanceSquared), radius);
    }
    // Coincident photons would give a radius of 0.
    radius = std::max(radius, m_minRadius);
    directions.resize(std::size_t(n));
    values.resize(std::size_t(n));
    pdfs.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        directions[std::size_t(i)] = Dir(-(m_map.photon(heap[std::size_t(i)].index).direction & xyzMask()));
    }
    const Dir wo = -Dir(context.rayDirection.asFloat4() & xyzMask());
    bsdf->evaluate(context.bsdfState, wo, directions.data(), n, values.data(), pdfs.data());

    Float4 sums[4];
    const float radiusSquared = radius * radius;
    for (int i = 0; i < n; ++i) {
        const Photon& photon = m_map.photon(heap[std::size_t(i)].index);
        const Float4 p = photon.position & xyzMask();
        const Float4 direction = photon.direction & xyzMask();
        const float along = dot3(direction, normal);
        if (along == 0.f) {
            continue; // parallel to the tangent plane: no projection
        }
        const Float4 projected = p + direction * (dot3(x - p, normal) / along);
        const Float4 offset = projected - x;
        if (dot3(offset, offset) > radiusSquared) {
            continue;
        }
        const float cosine = std::fabs(dot3(normal, directions[std::size_t(i)].asFloat4()));
        if (!(cosine > 0.f)) {
            continue;
        }
        const float d = std::min(std::sqrt(heap[std::size_t(i)].distanceSquared), radius);
        const float w = kernelWeight(m_params.filter, d, radius);
        const Float4 weight = photon.power * (w / cosine);
        const BsdfValue& f = values[std::size_t(i)];
        sums[0] += rgb(f.diffuse.asFloat4()) * weight;
        sums[1] += rgb(f.translucency.asFloat4()) * weight;
        sums[2] += rgb(f.reflection.asFloat4()) * weight;
        sums[3] += rgb(f.refraction.asFloat4()) * weight;
    }
    const float scale = 1.f / (float(std::max<std::uint32_t>(m_params.emittedCount, 1)) * radiusSquared);
    for (int c = 0; c < 4; ++c) {
        components[c] = sums[c] * scale;
    }
}

bool PhotonMapGiSolver::evalGi(ShadeContext& context, ShadingResult& result) const {
    if (refractsUnlikeLightPaths(context)) {
        return false; // the shading step traces the point's light itself
    }
    ShadingCore& core = *m_session.shadingCore();
    core.addLightShaderContributions(context, result);
    core.evalVolumetricGi(1, true, context, result);
    if (!m_params.storeDirect && !m_params.progressive) {
        core.evalVolumetricGi(2, false, context, result);
    }
    Float4 components[4];
    estimate(context, components);
    for (int c = 0; c < 4; ++c) {
        result.indirect[c] += Rgb(components[c]);
    }
    return true;
}

std::uint64_t PhotonMapGiSolver::memoryUsage() const {
    return sizeof(*this) + m_map.memoryUsage();
}

} // namespace Velmix
