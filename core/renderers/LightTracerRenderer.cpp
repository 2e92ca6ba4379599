/*
 * Traces paths from the lights and splats what each visible vertex sends to the camera. The run
 * method sets the budget and covers the region, then starts the workers, which take chunks of path
 * numbers from a shared dispenser. For each path a worker connects the light point to the camera
 * and then hands the ray to the particle tracer, whose policy connects the surface vertices. The
 * splats are unnormalised sums, so the splat scale has to follow the shared path counter while the
 * run goes on and once more after it.
 */
#include "core/renderers/LightTracerRenderer.h"

#include "base/common/Str.h"
#include "base/geometry/ColorSpaces.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/cameras/Camera.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/renderers/CameraConnection.h"
#include "core/renderers/ChunkDispenser.h"
#include "core/scene/lights/Light.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/bsdf/Bsdf.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/shading/LightPaths.h"
#include "core/shading/ParticleTracer.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadingMath.h"
#include "core/structs/FrameContext.h"
#include "core/shading/PathState.h"
#include "core/structs/TracerConfig.h"

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace Velmix {

using namespace ShadingMath;

namespace {

constexpr int DIMENSION_POINT = 49;
constexpr int DIMENSION_CHOICE = 47;
/// Report intervals of the reporting task.
constexpr std::int64_t SCALE_INTERVAL_MS = 100;
constexpr std::int64_t PROGRESS_INTERVAL_MS = 1000;

// Turns a wide-gamut linear colour into the linear RGB the splats are stored in. The mask before
// and after the matrix keeps the fourth component out of the result.
Float4 toLinear(const Float4& wide) {
    return (linWideRGB2linRGBMatrix * Rgb(wide & xyzMask())).asFloat4() & xyzMask();
}

} // namespace

/// The kernel's vertex policy: every surface vertex of a light path connected to the camera.
struct LightTracerPolicy {
    const Abstract::Camera* camera;
    const Abstract::ImagePreFilter* prefilter;
    const SceneTracer* tracer;
    FrameBuffer* frameBuffer;
    Pixel region[2];
    bool inverseSquareFalloff;

    // Connects one vertex of the light path to the lens. The tests run from cheap to costly, so
    // the shadow ray is traced only for a vertex that projects into the region and whose material
    // sends light towards the camera.
    void onVertex(PathState&, ShadeContext& v, const Float4& throughput) {
        const Abstract::Bsdf* bsdf = v.material != nullptr && v.primitive != nullptr ? v.material->getBsdf() : nullptr;
        if (bsdf == nullptr) {
            return;
        }
        CameraConnection k;
        if (!connectToCamera(*camera, prefilter, region, v, Pos(v.position.asFloat4() & xyzMask()), k)) {
            return;
        }
        const Float4 arriving = v.rayDirection.asFloat4() & xyzMask();
        // Light arriving exactly along the surface, by either normal, contributes nothing.
        if (dot3(v.shadingNormal.asFloat4(), arriving) == 0.f || dot3(v.geometricNormal.asFloat4(), arriving) == 0.f) {
            return;
        }
        // The connection's ray runs from the camera to the vertex, so its reverse points from the
        // vertex to the lens.
        const Dir toLens = -k.ray.direction;
        BsdfValue value;
        float pdf = 0.f;
        // Both directions point away from the surface, hence the negated arriving direction.
        bsdf->evaluate(v.bsdfState, Dir(-arriving), &toLens, 1, &value, &pdf);
        const Float4 f = rgb(value.total().asFloat4());
        // The negated comparison also drops a NaN mean, which would otherwise stay in the splat
        // buffer for good.
        if (!(mean3(f) > 0.f)) {
            return;
        }
        float portal = 0.f;
        const Float4 t = rgb(tracer->traceShadow(v, toLens, 0, k.distance, portal).asFloat4());
        if (!anyPositive(t)) {
            return;
        }
        // With inverse-square falloff a vertex at distance 2 counts 1 / 4; a camera without it
        // takes the connection at full weight whatever the distance.
        const float falloff = inverseSquareFalloff ? 1.f / (k.distance * k.distance) : 1.f;
        frameBuffer->addSplat(k.pixel, toLinear(t * throughput * f * rgb(k.importance) * falloff));
    }
    // Nothing to do between vertices or at the end: onVertex splats each connection at once and
    // the policy keeps no state per path.
    void onContinuation(PathState&, bool) {}
    void onPathEnd(PathState&) {}
};

LightTracerRenderer::LightTracerRenderer(FrameContext& s) : Renderer(s) {}

LightTracerRenderer::~LightTracerRenderer() = default;

// Normalises the splat sum by the paths started so far: an image of 1000 by 500 pixels has a scale
// of 0.5 after 1,000,000 paths. It uses the pixels of the whole image, not of the region. With no
// path started the scale is left as it was, which avoids a division by zero.
void LightTracerRenderer::updateSplatScale() {
    const std::int64_t n = m_pathCounter.load(std::memory_order_relaxed);
    if (n > 0) {
        m_frameBuffer->setSplatScale(float(m_pixelsPerPass) * (1.f / float(n)));
    }
}

void LightTracerRenderer::coverRegion() {
    // Runs before the workers start: no other thread adds samples to these pixels.
    for (int y = startY; y < endY; ++y) {
        for (int x = startX; x < endX; ++x) {
            m_frameBuffer->addSample(Pixel(x, y), Float4(), 1.f, 1.f, nullptr);
        }
    }
}

void LightTracerRenderer::run() {
    Abstract::Logger* logger = session->logger();
    if (logger) {
        logger->setProgress(0.f);
    }
    // Tested before coverRegion, so a frame without light leaves the frame buffer untouched. A NaN
    // power ends the run here too.
    if (!(session->directLighting().totalPower > 1e-6f)) {
        if (logger) {
            logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE,
                                   u"The scene has no light sources with emission: the light tracer has nothing to trace",
                                   String()));
        }
        return;
    }
    const FrameSettings& settings = session->frameSettings();
    const Pixel resolution = settings.image.resolution();
    m_pixelsPerPass = std::int64_t(resolution.x) * std::int64_t(resolution.y);
    m_regionPixels = std::int64_t(endX - startX) * std::int64_t(endY - startY);
    if (m_regionPixels <= 0 || session->camera() == nullptr) {
        return;
    }
    // Starts from zero because both the splat scale and the pass count are derived from the paths
    // of this run.
    m_pathCounter.store(0);
    m_inverseSquareFalloff = session->camera()->hasInverseSquareFalloff();
    m_passLimit = settings.progressive.passLimit;
    m_timeLimitMs = settings.progressive.timeLimit;
    m_startClock = steadyMilliseconds();
    // A pass is as many light paths as the region has pixels; no pass limit: until stopped.
    m_pathBudget = m_passLimit > 0 ? m_regionPixels * m_passLimit : std::numeric_limits<std::int64_t>::max();

    coverRegion();

    TracerConfig::Parameters parameters = TracerParameters::of(TracerParameters::Batch::LIGHT_TRACER, settings);
    parameters.pathCount = m_pathBudget;
    parameters.timeLimit = m_timeLimitMs;
    TracerConfig config(parameters, *session, this);
    ChunkDispenser dispenser(m_pathBudget, CHUNK_SIZE);
    // The lambda holds config and dispenser by reference, so both must stay alive until the last
    // worker has finished.
    runOnAllWorkers([&](bool isMain) { tracePaths(isMain, config, dispenser); });
    // The main worker's last periodic update may have missed later paths; its scale would then be
    // too large and the image too bright.
    updateSplatScale();
}

void LightTracerRenderer::tracePaths(bool isMain, TracerConfig& config, ChunkDispenser& dispenser) {
    const int threadIndex = Scheduler::getWorkerThreadIndex().getOr(0);
    std::unique_ptr<PathState> path;
    AutoPtr<Abstract::PixelSampler> sampler;
    {
        // Workers start together, so the creation of path states and samplers from shared session
        // objects is serialised by the config's lock.
        std::lock_guard<std::mutex> lock(config.lock);
        path = std::make_unique<PathState>(config, threadIndex);
        sampler.reset(session->randomSampler()->createPixelSampler());
    }
    const Abstract::Camera& camera = *session->camera();
    const DirectLightingCore& lighting = session->directLighting();
    const SceneTracer& tracer = session->tracer();
    Stats* stats = session->statistics();
    Abstract::Logger* logger = session->logger();
    LightTracerPolicy policy{&camera, session->imagePreFilter(), &tracer, m_frameBuffer,
                             {Pixel(startX, startY), Pixel(endX, endY)}, m_inverseSquareFalloff};
    const std::int64_t taskStart = steadyMilliseconds();
    std::int64_t lastScale = taskStart;
    std::int64_t lastProgress = taskStart;
    // Passes present before this run are added to the limit for the progress text; 0 stands for no
    // limit.
    const int totalPasses = m_passLimit > 0 ? m_passLimit + passesAtStart : 0;

    while (!shouldEnd()) {
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (!dispenser.next(start, end)) {
            return;
        }
        // The main worker looks at the time only between chunks, so a run can pass its limit by
        // about the time of one chunk. The chunk just taken is dropped untraced and uncounted.
        if (isMain && m_timeLimitMs != 0 && steadyMilliseconds() - taskStart > m_timeLimitMs) {
            session->requestStop();
            return;
        }
        for (std::int64_t n = start; n < end && !shouldEnd(); ++n) {
            // Counted before the path is known to start: a path that finds no light is still a try
            // and has to lower the splat scale.
            const std::int64_t k = m_pathCounter.fetch_add(1, std::memory_order_relaxed);
            // Exactly one worker draws the number that completes a pass: with 5000 region pixels,
            // k = 4999 ends the first and k = 9999 the second.
            if ((k + 1) % m_regionPixels == 0 && stats != nullptr) {
                stats->addCounter(threadIndex, IStats::PASSES, 1);
            }
            if (isMain) {
                const std::int64_t now = steadyMilliseconds();
                if (now - lastScale >= SCALE_INTERVAL_MS) {
                    updateSplatScale();
                    lastScale = now;
                }
                if (now - lastProgress >= PROGRESS_INTERVAL_MS) {
                    // The budget is passed as 0 when there is no pass limit. The last argument is
                    // the share of the current pass: k = 12500 with 5000 region pixels gives 2500
                    // / 5000 = 0.5.
                    reportProgress(k, m_passLimit > 0 ? m_pathBudget : 0, m_startClock, m_timeLimitMs,
                                   float(k % m_regionPixels) / float(m_regionPixels));
                    if (logger && stats) {
                        logger->log(LogMessage(LogMessage::PASS_TEXT, LogMessage::NO_CODE,
                                               Str::getRenderPassMessage(int(stats->getCounter(IStats::PASSES)), totalPasses),
                                               String()));
                    }
                    lastProgress = now;
                }
            }

            path->stack.resetToRoot();
            ShadeContext& root = path->stack.root();
            root.sampler = sampler.get();
            root.rayType = ShadeContext::RAY_BASE;
            // Moves the sampler to a new sample before the draws below, so that they belong to
            // this path.
            sampler->nextSample();
            float time = 0.f;
            if (!motionBlurDisabled) {
                sampler->get1D(DIMENSION_TIME, 1, &time);
            }
            root.time = time;
            Vector2 point;
            Vector2 choice;
            sampler->get2D(DIMENSION_POINT, 1, &point);
            sampler->get2D(DIMENSION_CHOICE, 1, &choice);
            LightPathStart light;
            // Skips the splats and the sample counter, but the path stays in m_pathCounter.
            if (!startLightPath(lighting, time, choice, point, light)) {
                continue;
            }
            const LightEmissionSample& emission = light.sample;

            // The light point itself, seen by the camera.
            Pixel pixel;
            Float4 value;
            if (connectLightPointToCamera(camera, policy.prefilter, policy.region, tracer, m_inverseSquareFalloff, root,
                                          light, pixel, value)) {
                m_frameBuffer->addSplat(pixel, toLinear(value));
            }
            if (stats != nullptr) {
                stats->addCounter(threadIndex, IStats::SAMPLES, 1);
            }
            // The root context also served the camera connection above, so its hit is cleared
            // before it becomes the start of the light ray.
            root.resetHit();
            root.rayOrigin = emission.position;
            root.rayDirection = emission.direction;
            root.rayStart = 0.f;
            root.rayEnd = std::numeric_limits<float>::infinity();
            Float4 throughput = light.power;
            // Starts from the light's power and the ray in the root context; the policy adds its
            // splats during this call.
            ParticleTracer<LightTracerPolicy>::tracePath(config, *path, throughput, policy);
        }
    }
}

} // namespace Velmix
