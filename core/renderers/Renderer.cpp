#include "core/renderers/Renderer.h"

#include "base/common/Exception.h"
#include "core/api/Logger.h"
#include "core/cameras/Camera.h"
#include "core/cameras/CameraRay.h"
#include "core/cameras/FilmRay.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/components/adaptivity/Adaptivity.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/renderElements/RenderElement.h"
#include "core/components/renderElements/SampleComponents.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/renderers/CameraSampleInfo.h"
#include "core/scene/Scene.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/MediumProperties.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingCore.h"
#include "core/shading/ShadingResult.h"
#include "core/structs/FrameContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix::Abstract {

namespace {

/// The region as the constructor needs it before the importance map is made.
std::pair<Pixel, Pixel> regionOf(FrameContext& session) {
    Pixel region[2];
    session.frameSettings().image.region(region);
    return {region[0], region[1]};
}

float mean3(const Float4& c) {
    return (c[0] + c[1] + c[2]) / 3.f;
}

/// Scales all four lanes so that the mean of the colour stays below limit.
Float4 clampSample(const Float4& value, float limit) {
    const float m = mean3(value);
    return m >= limit ? value * (limit / m) : value;
}

/// The path step's result as the render elements read it.
void toComponents(const ShadingResult& r, SampleComponents& c) {
    c.shadows[0] = r.shadows.r();
    c.shadows[1] = r.shadows.g();
    c.shadows[2] = r.shadows.b();
    c.transparency = r.transparency;
    c.emission = r.lightEmission & xyzMask();
    c.emission2 = r.otherEmission.asFloat4() & xyzMask();
    for (int i = 0; i < 4; ++i) {
        c.indirect[i] = r.indirect[i].asFloat4() & xyzMask();
        c.direct[i] = r.direct[i].asFloat4() & xyzMask();
    }
    c.visibleDiffuse = r.visibleDiffuse.asFloat4() & xyzMask();
    c.pathLength = r.specularDistance;
    c.hybridColor = r.specularEmission.asFloat4() & xyzMask();
    c.reserved = r.specularNormals;
    c.volumetricDirect = r.volumetricDirect.asFloat4() & xyzMask();
    c.volumetricIndirect = r.volumetricIndirect.asFloat4() & xyzMask();
}

/// The camera weight applied to the light components: shadows and emission in their colour
/// lanes only, the rest in all four.
void weightComponents(SampleComponents& c, const Float4& w) {
    for (int i = 0; i < 3; ++i) {
        c.shadows[i] *= w[i];
    }
    const Float4 rgbWeight(w[0], w[1], w[2], 1.f);
    c.emission *= rgbWeight;
    c.emission2 *= w;
    for (int i = 0; i < 4; ++i) {
        c.indirect[i] *= w;
        c.direct[i] *= w;
    }
    c.visibleDiffuse *= w;
    c.hybridColor *= w;
    c.volumetricDirect *= w;
    c.volumetricIndirect *= w;
}

/// Medium and shading data of a hit the camera sample shows without tracing its light.
void completeShadingData(ShadeContext& c) {
    evalMediumProperties(c.media, c, nullptr, nullptr, nullptr, false);
    ShadingCore::prepareBsdf(c);
}

/// The root state of a camera path, reset field by field (no allocation per sample).
void resetCameraRoot(ShadeContext& c) {
    c.resetHit();
    c.lightCacheValid = 0;
    c.lightCache.invalidate();
    c.media = MediumState::none();
    c.depth = 0;
    c.parent = nullptr;
    c.throughput = Float4(1.f, 1.f, 1.f, 1.f);
    c.flags = 0;
    c.rayType = ShadeContext::RAY_DIRECT;
    c.directionPdf = 1000.f;
    c.auxValue = 0;
    c.mediumSide = 0;
}

} // namespace

Renderer::Renderer(FrameContext& s) : session(&s), importanceMap(regionOf(s).first, regionOf(s).second) {
    m_frameBuffer = dynamic_cast<FrameBuffer*>(s.frameBuffer());
    if (m_frameBuffer == nullptr) {
        throw Exception(u"The render session's frame buffer was not made by this core (ICore::createFrameBuffer)");
    }
    const FrameSettings& settings = s.frameSettings();
    const auto [start, end] = regionOf(s);
    startX = start.x;
    startY = start.y;
    endX = end.x;
    endY = end.y;
    shadingEnabled = settings.shading.enable;
    antialiasing = settings.shading.enableAa;
    motionBlurDisabled = settings.shading.disableMotionBlur;
    const Scene& scene = *s.scene();
    hasExcludeList = scene.globalExcludeList.isInForce();
    passesAtStart = std::int32_t(s.statistics() ? s.statistics()->getCounter(IStats::PASSES) : 0);
    if (hasExcludeList) {
        excludedToBlack = scene.clearBetweenRenders;
        if (!excludedToBlack) {
            previousImage = m_frameBuffer->copyFrameBufferElements(IFrameBuffer::READ_PARALLEL, PixelRect());
        }
    }
    const float clamp = settings.shading.fbSampleClamp;
    sampleClamp = clamp >= 1e-6f ? clamp / s.colorMapping().meanScale : std::numeric_limits<float>::infinity();
}

Renderer::~Renderer() = default;

CameraRay Renderer::cameraRay(const Camera& camera, const ImagePreFilter* prefilter, bool jitter, CameraDraws order,
                              PixelSampler& sampler, const Pixel& pixel, float time, Vector2& film, Float4& weight,
                              Vector2* lens) {
    Vector2 lensPair;
    if (order == CameraDraws::LENS_THEN_OFFSET) {
        sampler.get2D(CAMERA_LENS_DIMENSION, 1, &lensPair);
    }
    film = Vector2(float(pixel.x) + 0.5f, float(pixel.y) + 0.5f);
    if (jitter && prefilter != nullptr) {
        Vector2 u;
        sampler.get2D(DIMENSION_PREFILTER, 1, &u);
        film += prefilter->sampleOffset(u);
    }
    if (order == CameraDraws::OFFSET_THEN_LENS) {
        sampler.get2D(CAMERA_LENS_DIMENSION, 1, &lensPair);
    }
    if (lens != nullptr) {
        *lens = lensPair;
    }
    return filmRay(camera, film, time, lensPair, weight);
}

Scheduler* Renderer::sessionScheduler() const {
    return session->scheduler();
}

bool Renderer::shouldEnd() const {
    return session->state() != FrameContext::RUNNING || m_taskFailed.load(std::memory_order_relaxed);
}

std::vector<Pixel> Renderer::shuffledRegionPixels() const {
    std::vector<Pixel> pixels;
    pixels.reserve(std::size_t(std::max(endX - startX, 0)) * std::size_t(std::max(endY - startY, 0)));
    for (int x = startX; x < endX; ++x) {
        for (int y = startY; y < endY; ++y) {
            pixels.push_back(Pixel(x, y));
        }
    }
    if (!pixels.empty()) {
        shufflePixels(pixels.data(), std::int64_t(pixels.size()), shuffleSeed(*session));
    }
    return pixels;
}

std::vector<AutoPtr<PixelSampler>> Renderer::workerSamplersIfShared(const Pixel& a, const Pixel& b) const {
    std::vector<AutoPtr<PixelSampler>> samplers;
    RandomSampler* random = session->randomSampler();
    if (random != nullptr && random->getPixelSampler(a.x, a.y) == random->getPixelSampler(b.x, b.y)) {
        const int workers = session->scheduler()->maxParallelWorkerThreadsCount();
        for (int i = 0; i < workers; ++i) {
            samplers.emplace_back(random->createPixelSampler());
        }
    }
    return samplers;
}

std::uint32_t Renderer::shuffleSeed(FrameContext& session) {
    float u = 0.f;
    if (PixelSampler* shared = session.pixelSampler()) {
        shared->get1D(ShadeContext::SAMPLE_DIMENSION, 1, &u);
    }
    return std::uint32_t(std::int64_t(double(u) * 1000000.0));
}

void Renderer::reportProgress(std::int64_t done, std::int64_t total, std::int64_t startClock, std::int64_t timeLimitMs,
                              float passFraction) const {
    Logger* logger = session->logger();
    const float f = total > 0 ? float(done) / float(total) : 0.f;
    const std::int64_t elapsed = steadyMilliseconds() - startClock;
    const float g = timeLimitMs > 0 ? std::min(float(elapsed) / float(timeLimitMs), 1.f) : 0.f;
    const float p = std::max(g, f);
    if (!(p > 0.f)) {
        if (logger) {
            logger->setProgress(passFraction);
        }
        return;
    }
    if (logger) {
        logger->setProgress(p);
    }
    if (Stats* stats = session->statistics()) {
        stats->setEstimatedRemaining(std::int32_t(float(elapsed) / p - float(elapsed)));
    }
}

void Renderer::sampleCameraPath(const Pixel& pixel, const CameraSampleInfo& info, const CameraRay& ray,
                                const Float4& cameraWeight, ShadeContext& context, Float4* elementValues,
                                float pathWeight, std::int64_t sampleIndex) const {
    FrameContext& s = *info.session;
    Stats::count(s.statistics(), info.tally, info.threadIndex, IStats::SAMPLES);
    SampleComponents record;
    resetCameraRoot(context);
    context.rayOrigin = ray.origin;
    context.rayDirection = ray.direction;
    context.rayStart = ray.minT;
    context.rayEnd = ray.maxT;
    context.session = &s;
    context.sampler = info.sampler;
    context.time = info.time;
    context.threadIndex = info.threadIndex;
    context.tally = info.tally;
    context.pathWeight = pathWeight;

    const SceneTracer& tracer = s.tracer();
    const Scene& scene = *s.scene();
    bool excluded = false;
    Float4 beauty;
    // A NaN lane counts as a positive weight.
    const auto positive = [](float v) { return !(v <= 0.f); };
    if (shadingEnabled && (positive(cameraWeight[0]) || positive(cameraWeight[1]) || positive(cameraWeight[2]))) {
        ShadingResult result;
        const std::uint64_t accepted = s.shadingCore()->traceNext(
            true, context, result, hasExcludeList ? &scene.globalExcludeList : nullptr);
        excluded = (accepted & 0xFF) == 0;
        toComponents(result, record);
        weightComponents(record, cameraWeight);
        beauty = RenderElement::toSrgb(record.beauty());
        beauty = clampSample(beauty, sampleClamp);
    } else if (tracer.intersect(context)) {
        completeShadingData(context);
    }

    // The pixel's frame-buffer entries load while the rest of the sample is put together.
    m_frameBuffer->prefetchPixel(pixel);
    // The alpha walk: surfaces that do not count for alpha, or that are (almost) fully
    // transparent, are passed over.
    while (context.primitive != nullptr) {
        const Float4 t = context.transparency.asFloat4();
        const bool opaqueLane = t[0] < 0.999999f || t[1] < 0.999999f || t[2] < 0.999999f;
        if (opaqueLane && context.material != nullptr && context.material->properties.visibleInMasks) {
            break;
        }
        const Float4 p = context.position.asFloat4() & xyzMask();
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        context.rayStart = length * tracer.epsilonScale() + context.distance();
        context.resetHit();
        if (tracer.intersect(context)) {
            completeShadingData(context);
        }
    }
    if (context.primitive == nullptr) {
        record.transparency = 1.f;
    }

    const auto& elements = s.renderElements();
    for (int i = 0; i < elements.size(); ++i) {
        const RenderElement* element = elements[i].get();
        const std::int32_t flags = element ? element->getFlags() : IRenderElement::FLAG_VIRTUAL;
        if ((flags & IRenderElement::FLAG_VIRTUAL) || (!(flags & IRenderElement::FLAG_ANTIALIASED) && sampleIndex != 0)) {
            elementValues[i].set(3, 0.f);
            continue;
        }
        Float4 value = element->evalSample(context, record);
        if (flags & IRenderElement::FLAG_COLOR_MAPPED) {
            value = clampSample(value, sampleClamp);
        }
        value.set(3, 1.f);
        elementValues[i] = value;
    }

    if (excluded || (hasExcludeList && context.primitive == nullptr)) {
        if (excludedToBlack) {
            beauty = Float4();
            for (int i = 0; i < elements.size(); ++i) {
                elementValues[i] = Float4(0.f, 0.f, 0.f, elementValues[i][3]);
            }
        } else if (previousImage.size() > 0) {
            beauty = previousImage[0](pixel.x, pixel.y);
            int next = 1;
            for (int i = 0; i < elements.size(); ++i) {
                const RenderElement* element = elements[i].get();
                const float w = elementValues[i][3];
                if (element && !(element->getFlags() & IRenderElement::FLAG_VIRTUAL) && next < previousImage.size()) {
                    const Float4 old = previousImage[next++](pixel.x, pixel.y);
                    elementValues[i] = Float4(old[0], old[1], old[2], w);
                } else {
                    elementValues[i] = Float4(0.f, 0.f, 0.f, w);
                }
            }
        }
        record.transparency = 1.f;
    }
    m_frameBuffer->addSample(pixel, beauty, 1.f - record.transparency, 1.f, elementValues);
}

} // namespace Velmix::Abstract
