#include "core/gi/vpl/VplGiSolver.h"

#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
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
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace Velmix {

using namespace ShadingMath;

namespace {

/// The shooting's vertex policy: a light at every surface the solvers answer for.
struct VplPolicy {
    VplGiSolver* solver;
    void (*flush)(VplGiSolver*, std::vector<Vpl>&);
    std::vector<Vpl> buffer;

    void onVertex(PathState&, ShadeContext& top, const Float4& throughput) {
        if (!(top.bsdfState.roughAlbedo > 1e-6f) || top.material == nullptr || top.material->getBsdf() == nullptr) {
            return;
        }
        Vpl& v = buffer.emplace_back();
        v.bsdf = top.bsdfState;
        v.position = top.position.asFloat4() & xyzMask();
        v.outgoing = -(top.rayDirection.asFloat4() & xyzMask());
        v.normal = top.shadingNormal.asFloat4() & xyzMask();
        v.flux = rgb(throughput);
        v.evaluator = top.material->getBsdf();
        if (int(buffer.size()) >= VplGiSolver::FLUSH_SIZE) {
            finish();
        }
    }
    void onContinuation(PathState&, bool) {}
    void onPathEnd(PathState&) {}
    void finish() {
        if (!buffer.empty()) {
            flush(solver, buffer);
            buffer.clear();
        }
    }
};

} // namespace

VplGiSolver::VplGiSolver(FrameContext& session, bool progressive) : m_session(session), m_progressive(progressive) {
    const FrameSettings& s = session.frameSettings();
    m_emittedCount = std::max(s.gi.vplEmittedCount, 1);
    m_usedCount = std::max(s.gi.vplUsedCount, 1);
    const float clamping = s.gi.vplClamping;
    m_clamping = clamping < 1e-6f ? std::numeric_limits<float>::infinity() : clamping;
    m_progressiveBatch = std::max(s.gi.vplProgressiveBatch, 1);
    if (m_progressive) {
        m_emittedCount = std::max<std::int64_t>(100 * std::int64_t(m_progressiveBatch), 10000);
    }
}

VplGiSolver::~VplGiSolver() = default;

void VplGiSolver::append(const Vpl* vpls, std::int64_t count) {
    m_store.append(count, [this] { return vplCount(); }, [&](std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            m_vpls.append(vpls[i]);
        }
    });
}

std::int64_t VplGiSolver::shoot() {
    FrameContext& session = m_session;
    const std::int64_t before = vplCount();
    TracerConfig::Parameters parameters = TracerParameters::of(TracerParameters::Batch::VPL, session.frameSettings());
    parameters.pathCount = m_emittedCount;
    parameters.reportProgress = !m_progressive;
    TracerConfig config(parameters, session, this);
    LightPathOptions options;
    options.count = m_emittedCount;
    options.chunk = PATH_CHUNK;
    options.reportProgress = !m_progressive;
    options.fixedTime = 0.5f;
    shootLightPaths(session, config, options, [this](PathState&) {
        VplPolicy policy{this, [](VplGiSolver* solver, std::vector<Vpl>& vpls) {
                             solver->append(vpls.data(), std::int64_t(vpls.size()));
                         },
                         {}};
        policy.buffer.reserve(FLUSH_SIZE);
        return policy;
    });
    return vplCount() - before;
}

void VplGiSolver::precompute() {
    m_vpls.clear();
    m_store.resetDropped();
    m_normalization = 0.f;
    m_nearLimit = std::max(1e-5f * m_session.tracer().sceneDiagonal(), 1e-12f);
    if (!(m_session.directLighting().totalPower > 1e-6f)) {
        return;
    }
    if (!m_progressive) {
        shoot();
        m_normalization = float(double(vplCount()) / double(m_emittedCount));
    } else {
        // Runs until there are as many lights as one run has paths; a run that adds none (light
        // that reaches no surface), a stop and the run limit end it earlier.
        std::int64_t shot = 0;
        for (int run = 0; run < MAX_PROGRESSIVE_RUNS && vplCount() < m_emittedCount; ++run) {
            const std::int64_t added = shoot();
            shot += m_emittedCount;
            if (added == 0 || !m_session.isRunning() || m_store.dropped()) {
                break;
            }
        }
        const std::int64_t count = vplCount();
        if (count > 0) {
            std::mt19937_64 random(0x5EED5u + std::uint64_t(m_batches++));
            for (std::int64_t i = count - 1; i > 0; --i) {
                std::uniform_int_distribution<std::int64_t> pick(0, i);
                std::swap(m_vpls[i], m_vpls[pick(random)]);
            }
            m_normalization = float(double(count) / double(shot));
            m_vpls.truncate(std::uint64_t(std::min<std::int64_t>(count, m_progressiveBatch)));
        }
    }
    if (m_store.dropped()) {
        if (Abstract::Logger* logger = m_session.logger()) {
            logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE,
                                   "The VPL solver keeps at most " + toString(MAX_VPLS) +
                                       " virtual point lights; the lights beyond were dropped (fewer emitted paths avoid this)",
                                   String()));
        }
    }
}

Float4 VplGiSolver::contribution(const Vpl& v, ShadeContext& context) const {
    const Float4 x = context.position.asFloat4() & xyzMask();
    const Float4 offset = x - v.position;
    const float d = std::sqrt(dot3(offset, offset));
    // A light at the point itself has no direction and an infinite geometry factor.
    if (!(d > m_nearLimit)) {
        return Float4();
    }
    const Dir w(offset / d);
    BsdfValue atLight;
    BsdfValue atPoint;
    float pdf = 0.f;
    v.evaluator->evaluate(v.bsdf, Dir(v.outgoing), &w, 1, &atLight, &pdf);
    const Abstract::Bsdf* bsdf = context.material != nullptr ? context.material->getBsdf() : nullptr;
    if (bsdf == nullptr) {
        return Float4();
    }
    const Dir toLight = -w;
    bsdf->evaluate(context.bsdfState, -Dir(context.rayDirection.asFloat4() & xyzMask()), &toLight, 1, &atPoint, &pdf);
    const Float4 g = rgb(atLight.total().asFloat4()) * rgb(atPoint.total().asFloat4()) / (d * d);
    if (!(max3(g) > 0.f)) {
        return Float4();
    }
    float portal = 0.f;
    const Float4 t = rgb(m_session.tracer().traceShadow(context, toLight, 0, d, portal).asFloat4());
    return v.flux * g * t;
}

bool VplGiSolver::evalGi(ShadeContext& context, ShadingResult& result) const {
    // Light comes through a refraction lobe from lights seen through the glass, which the
    // clamped lights cannot carry (its peak) or did not light at all (hybrid glass, which light
    // paths pass as thin glass): the shading step traces the point's light itself.
    if (anyPositive(rgb(context.bsdfState.refraction.asFloat4()))) {
        return false;
    }
    ShadingCore& core = *m_session.shadingCore();
    core.addLightShaderContributions(context, result);
    core.evalVolumetricGi(1, true, context, result);
    if (context.bsdfState.roughAlbedo < 1e-6f) {
        return true;
    }
    core.evalVolumetricGi(2, false, context, result);
    const std::int64_t count = vplCount();
    if (count == 0) {
        return true;
    }
    const auto clamped = [this](Float4 c) {
        const float m = mean3(c);
        return m > m_clamping ? c * (m_clamping / m) : c;
    };
    Float4 sum;
    std::int64_t n = count;
    if (m_progressive) {
        for (std::int64_t i = 0; i < count; ++i) {
            sum += clamped(contribution(m_vpls[i], context));
        }
    } else {
        n = std::max<std::int64_t>(std::int64_t(float(m_usedCount) * context.pathWeight), 1);
        for (std::int64_t k = 0; k < n; ++k) {
            float u = 0.f;
            context.sampler->get1D(ShadeContext::SAMPLE_DIMENSION, 1, &u);
            const std::int64_t index = std::min(std::int64_t(float(count) * u), count - 1);
            sum += clamped(contribution(m_vpls[index], context));
        }
    }
    result.indirect[ShadingResult::DIFFUSE] += Rgb(sum * (m_normalization / float(n)));
    return true;
}

std::uint64_t VplGiSolver::memoryUsage() const {
    return sizeof(*this) + m_vpls.capacity() * sizeof(Vpl);
}

} // namespace Velmix
