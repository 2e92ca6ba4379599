#include "core/renderers/VcmRenderer.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/geometry/ColorSpaces.h"
#include "base/geometry/MathConstants.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/cameras/Camera.h"
#include "core/cameras/CameraRay.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/renderers/CameraConnection.h"
#include "core/renderers/ChunkDispenser.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/Light.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/bsdf/Bsdf.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/shading/LightPaths.h"
#include "core/shading/ParticleTracer.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadingMath.h"
#include "core/structs/FrameContext.h"
#include "core/shading/PathState.h"
#include "core/structs/TracerConfig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Velmix {

using namespace ShadingMath;

namespace {

using Math::PI;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr int DIMENSION_POINT = 49;
constexpr int DIMENSION_CHOICE = 47;
/// Local light vertices a task collects before it hands them to the next merge set.
constexpr std::size_t FLUSH_SIZE = 10000;
constexpr std::int64_t SCALE_INTERVAL_MS = 100;
constexpr std::int64_t PROGRESS_INTERVAL_MS = 1000;
/// Film positions (in pixels) closer than this on both axes are the same camera ray's.
constexpr float SAME_FILM_POSITION = 0.5f;

Float4 toLinear(const Float4& wide) {
    return (linWideRGB2linRGBMatrix * Rgb(wide & xyzMask())).asFloat4() & xyzMask();
}

Float4 xyz(const Float4& v) {
    return v & xyzMask();
}

/// The recursive weight quantities of a subpath vertex. dVM holds the other merges' (and, where
/// the connecting techniques run too, the connections') share relative to a merge here times the
/// vertex-merging factor here: a merge divides it by its own factor, since the merge radius
/// differs from vertex to vertex of a path.
struct Mis {
    float dVCM = 0.f;
    float dVC = 0.f;
    float dVM = 0.f;
};

/// A vertex's BSDF for a pair of directions, with the densities the kernel samples them by: the
/// value (f x |cos| of wi), the density of wi given wo and of wo given wi, each times the
/// probability of the non-specular branch and the roulette survival of that sample.
struct Evaluation {
    Float4 value;
    float forward = 0.f;
    float reverse = 0.f;
};

/// Probability that the kernel picks the non-specular lobes at the vertex; 0 for a vertex with
/// none (a purely specular surface), which never connects or merges.
float nonDeltaShare(const ShadeContext& v) {
    const float wD = v.bsdfState.specularAverage;
    const float wN = v.bsdfState.nonSpecularAverage;
    return wN > 0.f && wD + wN >= 2e-6f ? wN / (wD + wN) : 0.f;
}

float rouletteFloor(const ShadeContext& v) {
    const BsdfState& s = v.bsdfState;
    return std::max({s.specularAverage + s.nonSpecularAverage, s.specularMax, s.nonSpecularMax});
}

/// The density of a kernel's continuation from a vertex, with its branch and roulette.
float continuationDensity(const ShadeContext& v, const Float4& value, float pdf) {
    const float share = nonDeltaShare(v);
    const float p = std::max(share * pdf, 1e-6f);
    return share * pdf * std::min(1.f, std::max(rouletteFloor(v), max3(value) / p));
}

Evaluation evaluate(const ShadeContext& v, const Dir& wo, const Dir& wi) {
    Evaluation e;
    const Abstract::Bsdf* bsdf = v.material != nullptr ? v.material->getBsdf() : nullptr;
    if (bsdf == nullptr || !(nonDeltaShare(v) > 0.f)) {
        return e;
    }
    BsdfValue forward;
    BsdfValue reverse;
    float pdfForward = 0.f;
    float pdfReverse = 0.f;
    bsdf->evaluate(v.bsdfState, wo, &wi, 1, &forward, &pdfForward);
    e.value = xyz(forward.total().asFloat4());
    e.forward = continuationDensity(v, e.value, pdfForward);
    const Float4 ng = xyz(v.geometricNormal.asFloat4());
    if ((dot3(ng, wo.asFloat4()) > 0.f) == (dot3(ng, wi.asFloat4()) > 0.f)) {
        bsdf->evaluate(v.bsdfState, wi, &wo, 1, &reverse, &pdfReverse);
        e.reverse = continuationDensity(v, xyz(reverse.total().asFloat4()), pdfReverse);
        return e;
    }
    // Through the surface the reverse walk arrives from the other side: the state of that
    // arrival (normals turned towards it, the media behind and in front swapped). Each thread
    // keeps one such context on the heap: a library that a host loads has little room for
    // thread data.
    thread_local std::unique_ptr<ShadeContext> kept;
    if (!kept) {
        kept = std::make_unique<ShadeContext>();
    }
    ShadeContext& other = *kept;
    other = v;
    other.rayDirection = -wi;
    other.shadingNormal = Dir(select(xyzMask(), -v.shadingNormal.asFloat4(), v.shadingNormal.asFloat4()));
    other.geometricNormal = Dir(select(xyzMask(), -v.geometricNormal.asFloat4(), v.geometricNormal.asFloat4()));
    other.backFace = v.backFace ? 0 : 1;
    std::swap(other.media.current, other.media.behind);
    other.bsdfState.isSetUp = false;
    ShadingCore::prepareBsdf(other);
    bsdf->evaluate(other.bsdfState, wi, &wo, 1, &reverse, &pdfReverse);
    e.reverse = continuationDensity(other, xyz(reverse.total().asFloat4()), pdfReverse);
    return e;
}

float absDot(const Float4& a, const Float4& b) {
    return std::fabs(dot3(a, b));
}

/// A subtree waiting in the nearest search, with the squared distance of its splitting plane.
struct PendingNode {
    std::uint32_t node;
    float planeDistance;
};

constexpr auto closer = [](const PointKdTree::Neighbour& a, const PointKdTree::Neighbour& b) {
    return a.distanceSquared < b.distanceSquared;
};

/// The at most `limit` entries of the tree nearest to q within radius, unordered, in
/// candidates[0 .. result). When more lie within the radius, boundary is the squared distance of
/// the next nearest one (the kept ones lie inside it), else the squared radius. candidates holds
/// 2 (limit + 1) entries; pending is the walk's stack, grown as needed.
int findNearestVertices(const PointKdTree& tree, const Float4& q, float radius, int limit,
                        PointKdTree::Neighbour* candidates, std::vector<PendingNode>& pending, float& boundary) {
    const int keep = limit + 1;
    const int capacity = 2 * keep;
    float bound = radius * radius;
    boundary = bound;
    const auto& nodes = tree.nodes();
    const auto& entries = tree.entries();
    const auto& boxes = tree.leafBoxes();
    if (nodes.isEmpty()) {
        return 0;
    }
    int count = 0;
    pending.clear();
    pending.push_back(PendingNode{0, 0.f});
    while (!pending.empty()) {
        const PendingNode next = pending.back();
        pending.pop_back();
        if (!(next.planeDistance < bound)) {
            continue;
        }
        std::uint32_t node = next.node;
        for (;;) {
            const std::uint64_t word = nodes[node];
            if (!PointKdTree::isLeaf(word)) {
                const int a = PointKdTree::axisOf(word);
                const float offset = PointKdTree::splitOf(word) - q[a];
                const std::uint32_t right = PointKdTree::rightChild(word);
                const bool upper = offset <= 0.f;
                if (offset * offset < bound) {
                    pending.push_back(PendingNode{upper ? node + 1 : right, offset * offset});
                }
                node = upper ? right : node + 1;
                continue;
            }
            const PointKdTree::Box& box = boxes[PointKdTree::leafBox(word)];
            const Float4 outside = max(max(box.minimum - q, q - box.maximum), Float4(0.f));
            if (dot3(outside, outside) < bound) {
                const std::int64_t first = PointKdTree::leafFirst(word);
                const int n = PointKdTree::leafCount(word);
                for (int i = 0; i < n; ++i) {
                    const PointKdTree::Entry& e = entries[first + i];
                    const Float4 d = xyz(e.position - q);
                    const float d2 = dot3(d, d);
                    if (!(d2 < bound)) {
                        continue;
                    }
                    candidates[count++] = PointKdTree::Neighbour{std::uint32_t(e.index), d2};
                    if (count == capacity) {
                        // Keep the nearest `keep`; later candidates must come closer than the farthest of them.
                        std::nth_element(candidates, candidates + (keep - 1), candidates + count, closer);
                        bound = candidates[keep - 1].distanceSquared;
                        count = keep;
                    }
                }
            }
            break;
        }
    }
    if (count < keep) {
        return count;
    }
    std::nth_element(candidates, candidates + limit, candidates + count, closer);
    boundary = candidates[limit].distanceSquared;
    return limit;
}

} // namespace

/// What the tasks of an iteration share, read-only while it runs.
struct VcmRenderer::Frame {
    FrameContext* session = nullptr;
    const Abstract::Camera* camera = nullptr;
    const Abstract::ImagePreFilter* prefilter = nullptr;
    const SceneTracer* tracer = nullptr;
    const DirectLightingCore* lighting = nullptr;
    FrameBuffer* frameBuffer = nullptr;
    Pixel region[2];
    int mode = VCM;
    bool mis = true;
    bool emission = false;
    bool lightSampling = false;
    bool connections = false;
    bool splats = false;
    bool merging = false;
    bool mergeFirstOnly = false;
    bool collectVertices = false;
    bool inverseSquareFalloff = true;
    /// The merge set of the previous iteration and its tree.
    const std::vector<VcmLightVertex>* mergeVertices = nullptr;
    const PointKdTree* tree = nullptr;
    float radius = 0.f;
    double mergePathCount = 0.0;

    /// Merge radius at a vertex: the merge radius in pixel footprints there.
    float mergeRadius(const ShadeContext& v) const {
        const Dir n(xyz(v.shadingNormal.asFloat4()));
        const float f = camera->pixelFootprint(v.time, Pos(xyz(v.position.asFloat4())), &n, 3.f);
        return radius * (std::isfinite(f) && f > 0.f ? f : 1.f);
    }
    /// The vertex-merging factor eta = N pi R^2 at a vertex; 0 without merging.
    float eta(const ShadeContext& v) const {
        if (!merging || mergePathCount <= 0.0) {
            return 0.f;
        }
        const float r = mergeRadius(v);
        return float(mergePathCount * double(PI) * double(r) * double(r));
    }
    /// The factor the recursion adds for merging at a vertex (eta there).
    float mergeFactor(const ShadeContext& v) const { return merging ? eta(v) : 0.f; }
    /// Whether merging competes with the connecting techniques.
    bool mergesAndConnects() const { return merging && (connections || lightSampling); }
};

struct VcmRenderer::ThreadState {
    std::unique_ptr<PathState> lightPath;
    std::unique_ptr<PathState> cameraPath;
    /// Per light-path stack index: the weight quantities and the throughput arriving there, and
    /// whether the vertex may connect (it has non-specular lobes).
    std::vector<Mis> lightMis;
    std::vector<Float4> lightThroughput;
    std::vector<std::uint8_t> lightUsable;
    int lightVertices = 0;
    std::vector<VcmLightVertex> localVertices;
    /// The merge query's candidates (2 (MERGE_LIMIT + 1), sized once) and its walk's stack.
    std::vector<PointKdTree::Neighbour> nearest;
    std::vector<PendingNode> pending;
    Abstract::PixelSampler* sampler = nullptr;
    int threadIndex = 0;
};

namespace {

/// Updates the weight quantities for the continuation the kernel sampled at vertex v.
void continueMis(const VcmRenderer::Frame& frame, const ShadeContext& v, const Detail::Continuation& sampled,
                 Mis& mis) {
    const Float4 direction = xyz(sampled.direction);
    const float cosOut = absDot(v.shadingNormal.asFloat4(), direction);
    if (sampled.delta) {
        mis.dVCM = 0.f;
        mis.dVC *= cosOut;
        mis.dVM *= cosOut;
        return;
    }
    const float forward = sampled.pdf * sampled.branch * sampled.survival;
    const Evaluation e = evaluate(v, -Dir(xyz(v.rayDirection.asFloat4())), Dir(direction));
    const float reverse = e.reverse;
    const float scale = cosOut / forward;
    const float dVC = scale * (mis.dVC * reverse + mis.dVCM + frame.mergeFactor(v));
    const float dVM = scale * (mis.dVM * reverse + (frame.mergesAndConnects() ? mis.dVCM : 0.f) + frame.mergeFactor(v));
    mis.dVC = dVC;
    mis.dVM = dVM;
    mis.dVCM = 1.f / forward;
}

/// At a new vertex: the quantities carried along the segment become those of the vertex.
void arriveMis(const ShadeContext& v, bool distanceFactor, Mis& mis) {
    const float cosIn = std::max(absDot(v.shadingNormal.asFloat4(), v.rayDirection.asFloat4()), 1e-6f);
    if (distanceFactor) {
        const float d = v.distance();
        mis.dVCM *= d * d;
    }
    mis.dVCM /= cosIn;
    mis.dVC /= cosIn;
    mis.dVM /= cosIn;
}

/// The light subpath's vertex policy: weight quantities, the merge set and the splats.
struct LightSubpathPolicy {
    const VcmRenderer::Frame* frame;
    VcmRenderer::ThreadState* state;
    Mis mis;
    bool finiteLight = true;
    bool splat = true;
    std::vector<VcmLightVertex>* collected = nullptr;

    void onVertex(PathState&, ShadeContext& v, const Float4& throughput) {
        if (v.primitive == nullptr || v.material == nullptr) {
            return;
        }
        const int depth = int(v.depth);
        arriveMis(v, depth > 0 || finiteLight, mis);
        if (depth == 0) {
            // Merging at the first vertex competes with the light's connection to it.
            mis.dVM = frame->mergesAndConnects() ? mis.dVC : 0.f;
        }
        const bool usable = nonDeltaShare(v) > 0.f;
        if (int(state->lightMis.size()) <= depth) {
            state->lightMis.resize(std::size_t(depth) + 1);
            state->lightThroughput.resize(std::size_t(depth) + 1);
            state->lightUsable.resize(std::size_t(depth) + 1);
        }
        state->lightMis[std::size_t(depth)] = mis;
        state->lightThroughput[std::size_t(depth)] = xyz(throughput);
        state->lightUsable[std::size_t(depth)] = usable;
        state->lightVertices = depth + 1;
        if (!usable) {
            return;
        }
        if (collected != nullptr) {
            VcmLightVertex lv;
            // A merge at a surface that light passes sees the vertices of only the paths the
            // surface kept: each stands for the light arriving there.
            lv.throughput = withLane3(throughput / Detail::acceptanceProbability(v), mis.dVCM);
            lv.direction = withLane3(v.rayDirection.asFloat4(), mis.dVC);
            lv.position = withLane3(v.position.asFloat4(), mis.dVM);
            lv.normal = withLane3(v.shadingNormal.asFloat4(), v.distance());
            collected->push_back(lv);
        }
        // The camera sees hybrid glass refract, which the light vertices on it did not.
        if (splat && frame->splats && !isHybridGlass(v.material)) {
            splatToCamera(v, throughput);
        }
    }

    void splatToCamera(ShadeContext& v, const Float4& throughput) {
        CameraConnection k;
        if (!connectToCamera(*frame->camera, frame->prefilter, frame->region, v, Pos(xyz(v.position.asFloat4())), k)) {
            return;
        }
        const Dir toLens = -k.ray.direction;
        const Evaluation e = evaluate(v, -Dir(xyz(v.rayDirection.asFloat4())), toLens);
        if (!anyPositive(e.value)) {
            return;
        }
        const float falloff = frame->inverseSquareFalloff ? 1.f / (k.distance * k.distance) : 1.f;
        Float4 value = e.value * xyz(throughput) * xyz(k.importance) * falloff;
        if (frame->mode != VcmRenderer::LIGHT_TRACING) {
            const float cosine = absDot(v.shadingNormal.asFloat4(), toLens.asFloat4());
            const float cameraDensity = cameraAreaDensity(k, cosine, frame->inverseSquareFalloff);
            const float wLight = cameraDensity * (frame->mergeFactor(v) + mis.dVCM + mis.dVC * e.reverse);
            value = value * (frame->mis ? 1.f / (wLight + 1.f) : 1.f / float(v.depth + 3));
        }
        if (!anyPositive(value)) {
            return;
        }
        float portal = 0.f;
        const Float4 t = xyz(frame->tracer->traceShadow(v, toLens, 0, k.distance, portal).asFloat4());
        if (anyPositive(t)) {
            frame->frameBuffer->addSplat(k.pixel, toLinear(value * t));
        }
    }

    void onContinuation(PathState& path, const Detail::Continuation& sampled) {
        continueMis(*frame, path.stack.top(), sampled, mis);
    }
    void onPathEnd(PathState&) {}
};

/// The camera subpath's vertex policy: every estimator of the sample at every vertex.
struct CameraSubpathPolicy {
    const VcmRenderer::Frame* frame;
    VcmRenderer::ThreadState* state;
    Mis mis;
    /// Every continuation so far chose a specular lobe.
    bool specular = true;
    Float4 radiance;
    /// The sample's film position and lens pair.
    Vector2 film;
    Vector2 lens;

    /// Weight of emission met at vertex index depth with the light's densities.
    float emissionWeight(int depth, float directPdfA, float emissionPdfW) const {
        if (depth == 0) {
            return 1.f;
        }
        if (!frame->mis) {
            if (frame->mode == VcmRenderer::PATH_TRACING) {
                // Two techniques share the path: this one and light sampling, which cannot reach
                // a light behind a specular bounce (dVCM is zero after one).
                return mis.dVCM > 0.f ? 0.5f : 1.f;
            }
            return 1.f / float(depth + 2);
        }
        if (frame->mode == VcmRenderer::PATH_TRACING) {
            return 1.f / (1.f + directPdfA * mis.dVCM);
        }
        if (!frame->connections && !frame->lightSampling) {
            // Merging alone: only purely specular camera paths meet emission.
            return specular ? 1.f : 0.f;
        }
        return 1.f / (1.f + directPdfA * mis.dVCM + emissionPdfW * mis.dVC);
    }

    void environment(ShadeContext& v, const Float4& throughput) {
        const DirectLightingCore& lighting = *frame->lighting;
        const Float4 direction = xyz(v.rayDirection.asFloat4());
        for (const DirectLightingCore::LightPowerEntry& entry : lighting.lightPowers) {
            const Abstract::Light* light = entry.light;
            if (light == nullptr || !light->isEnvironment()) {
                continue;
            }
            float first = 0.f;
            float second = 0.f;
            const Pos origin = v.rayOrigin + Dir(direction * 100.f);
            const Float4 l = xyz(light->emissionPdf(v.time, Ray(origin, -Dir(direction)), Dir(), first, second).asFloat4());
            if (!anyPositive(l)) {
                continue;
            }
            const float w = emissionWeight(int(v.depth), first * entry.share, first * second * entry.share);
            radiance += throughput * l * w;
        }
    }

    void hitEmission(ShadeContext& v, const Float4& throughput) {
        const int index = v.primitive->lightIndex;
        if (index < 0 || v.instance == nullptr || index >= int(v.instance->lights.size())) {
            return;
        }
        const Abstract::Light* light = v.instance->lights[std::size_t(index)];
        if (light == nullptr) {
            return;
        }
        const ShadeContext* parent = v.parent;
        if (parent != nullptr && parent->instance != nullptr && !light->illuminates(parent->instance->getValue())) {
            return;
        }
        const Dir facing(xyz(v.geometricNormal.asFloat4()));
        const Dir normal = v.backFace ? -facing : facing;
        float first = 0.f;
        float second = 0.f;
        const Pos p(xyz(v.position.asFloat4()));
        const Float4 l =
            xyz(light->emissionPdf(v.time, Ray(p, -Dir(xyz(v.rayDirection.asFloat4()))), normal, first, second).asFloat4());
        if (!anyPositive(l)) {
            return;
        }
        const float share = light->coreIndex >= 0 && light->coreIndex < int(frame->lighting->lightPowers.size())
                                ? frame->lighting->lightPowers[light->coreIndex].share
                                : 0.f;
        const float w = emissionWeight(int(v.depth), first * share, first * second * share);
        radiance += throughput * l * w;
    }

    /// Whether the camera's connection of the first vertex, with the sample's lens pair, comes back
    /// to the sample's film position.
    bool splatReaches(const ShadeContext& v) const {
        Float4 importance;
        Ray ray;
        Vector2 projected;
        frame->camera->connectToPoint(importance, v.time, Pos(xyz(v.position.asFloat4())), lens, ray, projected);
        return importance[3] > 0.f && std::fabs(projected.x - film.x) < SAME_FILM_POSITION &&
               std::fabs(projected.y - film.y) < SAME_FILM_POSITION;
    }

    void sampleLight(ShadeContext& v, const Float4& throughput) {
        const DirectLightingCore& lighting = *frame->lighting;
        const int depth = int(v.depth);
        Vector2 pair;
        v.sampler->get2D(depth < 10 ? 2 * depth + 25 : ShadeContext::SAMPLE_DIMENSION, 1, &pair);
        float u = pair.x;
        const int index = pickEmittingLight(lighting, u);
        if (index < 0) {
            return;
        }
        const DirectLightingCore::LightPowerEntry& entry = lighting.lightPowers[index];
        const Abstract::Light* light = entry.light;
        if (light == nullptr || !(entry.share > 0.f)) {
            return;
        }
        if (v.instance != nullptr && !light->illuminates(v.instance->getValue())) {
            return;
        }
        LightEmissionSample sample;
        light->sampleEmission(v.time, Vector2(u, pair.y), Vector2(0.5f, 0.5f), sample);
        const Float4 x = xyz(v.position.asFloat4());
        const Float4 n = sample.normal.asFloat4();
        const bool distant = !(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]));
        Float4 toLight;
        float distance = INF;
        Pos lightPoint;
        if (distant) {
            toLight = -xyz(sample.direction.asFloat4());
            lightPoint = Pos(x + toLight * (2.f * frame->tracer->sceneDiagonal()));
        } else {
            const Float4 offset = xyz(sample.position.asFloat4()) - x;
            distance = std::sqrt(dot3(offset, offset));
            if (!(distance > 0.f)) {
                return;
            }
            toLight = offset / distance;
            lightPoint = sample.position;
        }
        float first = 0.f;
        float second = 0.f;
        const Float4 l = xyz(light->emissionPdf(v.time, Ray(lightPoint, -Dir(toLight)), sample.normal, first, second).asFloat4());
        if (!anyPositive(l) || !(first > 0.f) || !(second > 0.f)) {
            return;
        }
        const float cosAtLight = distant ? 1.f : absDot(n, toLight);
        if (!(cosAtLight > 0.f)) {
            return;
        }
        const float directPdfW = distant ? first * entry.share : first * entry.share * distance * distance / cosAtLight;
        const float emissionPdfW = first * second * entry.share;
        const Evaluation e = evaluate(v, -Dir(xyz(v.rayDirection.asFloat4())), Dir(toLight));
        if (!anyPositive(e.value)) {
            return;
        }
        // Without weights, path tracing shares the path with emission met alone.
        float w = frame->mode == VcmRenderer::PATH_TRACING ? 0.5f : 1.f / float(depth + 3);
        if (frame->mis) {
            const float wLight = e.forward / directPdfW;
            float wCamera = 0.f;
            if (frame->mode != VcmRenderer::PATH_TRACING) {
                const float cosToLight = absDot(v.shadingNormal.asFloat4(), toLight);
                wCamera = emissionPdfW * cosToLight / (directPdfW * cosAtLight) *
                          (frame->mergeFactor(v) + mis.dVCM + mis.dVC * e.reverse);
            }
            w = 1.f / (wLight + 1.f + wCamera);
        }
        const Float4 contribution = throughput * e.value * l * (w / directPdfW);
        if (!anyPositive(contribution)) {
            return;
        }
        float portal = 0.f;
        const Float4 t = xyz(frame->tracer->traceShadow(v, Dir(toLight), 0, distance, portal).asFloat4());
        radiance += contribution * t;
    }

    void connect(ShadeContext& v, const Float4& throughput) {
        PathState& light = *state->lightPath;
        const Float4 x = xyz(v.position.asFloat4());
        const Dir woCamera = -Dir(xyz(v.rayDirection.asFloat4()));
        // The camera vertex's merge factor (a camera footprint query) is the same for every connection.
        const float cameraMerge = frame->mis && state->lightVertices > 0 ? frame->mergeFactor(v) : 0.f;
        for (int j = 0; j < state->lightVertices; ++j) {
            if (!state->lightUsable[std::size_t(j)]) {
                continue;
            }
            ShadeContext& y = light.stack[j];
            const Float4 offset = xyz(y.position.asFloat4()) - x;
            const float d2 = dot3(offset, offset);
            if (!(d2 > 0.f)) {
                continue;
            }
            const float d = std::sqrt(d2);
            const Float4 direction = offset / d;
            const Evaluation ec = evaluate(v, woCamera, Dir(direction));
            if (!anyPositive(ec.value)) {
                continue;
            }
            const Evaluation el = evaluate(y, -Dir(xyz(y.rayDirection.asFloat4())), -Dir(direction));
            if (!anyPositive(el.value)) {
                continue;
            }
            const Mis& lm = state->lightMis[std::size_t(j)];
            float w = 1.f / float(int(v.depth) + j + 4);
            if (frame->mis) {
                const float cosX = absDot(v.shadingNormal.asFloat4(), direction);
                const float cosY = absDot(y.shadingNormal.asFloat4(), direction);
                const float cameraPdfA = ec.forward * cosY / d2;
                const float lightPdfA = el.forward * cosX / d2;
                const float wLight = cameraPdfA * (frame->mergeFactor(y) + lm.dVCM + lm.dVC * el.reverse);
                const float wCamera = lightPdfA * (cameraMerge + mis.dVCM + mis.dVC * ec.reverse);
                w = 1.f / (wLight + 1.f + wCamera);
            }
            const Float4 contribution = throughput * state->lightThroughput[std::size_t(j)] * ec.value * el.value * (w / d2);
            if (!anyPositive(contribution)) {
                continue;
            }
            float portal = 0.f;
            const Float4 t = xyz(frame->tracer->traceShadow(v, Dir(direction), 0, d, portal).asFloat4());
            radiance += contribution * t;
        }
    }

    void merge(ShadeContext& v, const Float4& throughput) {
        const float r = frame->mergeRadius(v);
        const float eta = frame->eta(v);
        if (!(r > 0.f) || !(eta > 0.f) || frame->tree->pointCount() == 0) {
            return;
        }
        // The nearest MERGE_LIMIT light vertices: when the radius holds more, the estimate divides
        // by the area of the disc that reaches to the next nearest one (the points inside a disc
        // reaching to the (k + 1)-th nearest estimate the density without bias). The weights
        // keep the full radius, which the other techniques' weights assume for this merge.
        float boundary = 0.f;
        const int n = findNearestVertices(*frame->tree, v.position.asFloat4(), r, VcmRenderer::MERGE_LIMIT,
                                          state->nearest.data(), state->pending, boundary);
        const float areaScale = boundary / (r * r);
        const Float4 normal = xyz(v.shadingNormal.asFloat4());
        const Dir wo = -Dir(xyz(v.rayDirection.asFloat4()));
        const bool connects = frame->mergesAndConnects();
        Float4 sum;
        for (int i = 0; i < n; ++i) {
            const VcmLightVertex& lv = (*frame->mergeVertices)[std::size_t(state->nearest[std::size_t(i)].index)];
            const Float4 wi = -xyz(lv.direction);
            const float cosine = absDot(normal, wi);
            if (!(cosine > 0.f)) {
                continue;
            }
            const Evaluation e = evaluate(v, wo, Dir(wi));
            const Float4 f = e.value / cosine;
            if (!(mean3(f) > 1e-6f)) {
                continue;
            }
            float w = 1.f;
            if (frame->mode != VcmRenderer::PPM) {
                const float wLight = (connects ? lv.throughput[3] : 0.f) + lv.position[3] * e.forward;
                const float wCamera = (connects ? mis.dVCM : 0.f) + mis.dVM * e.reverse;
                w = 1.f / ((wLight + wCamera) / eta + 1.f);
            }
            sum += f * xyz(lv.throughput) * w;
        }
        radiance += throughput * sum / (eta * areaScale);
    }

    bool onVertex(PathState&, ShadeContext& v, const Float4& throughput) {
        if (v.primitive == nullptr || v.material == nullptr) {
            if (frame->emission) {
                environment(v, throughput);
            }
            return false;
        }
        if (v.depth == 0 && frame->splats && !splatReaches(v)) {
            // No light vertex here splats into this sample's film position (a stereo camera connects
            // points to one eye only): the camera path's weights leave that technique out.
            mis.dVCM = 0.f;
        }
        arriveMis(v, v.depth > 0 || frame->inverseSquareFalloff, mis);
        if (frame->emission) {
            hitEmission(v, throughput);
        }
        if (!(nonDeltaShare(v) > 0.f) || v.material->getBsdf() == nullptr) {
            return true;
        }
        if (refractsUnlikeLightPaths(v)) {
            // No light vertex lit what this refraction gathers: the camera path alone goes on.
            return true;
        }
        if (frame->lightSampling) {
            sampleLight(v, throughput);
        }
        if (frame->connections) {
            connect(v, throughput);
        }
        if (frame->merging) {
            merge(v, throughput);
            if (frame->mergeFirstOnly) {
                return false;
            }
        }
        return true;
    }

    void onContinuation(PathState& path, const Detail::Continuation& sampled) {
        const ShadeContext& v = path.stack.top();
        if (refractsUnlikeLightPaths(v)) {
            // No technique connects or merges at or before this vertex: the path on starts anew.
            mis = Mis();
            return;
        }
        continueMis(*frame, v, sampled, mis);
        specular = specular && sampled.delta;
    }
    void onPathEnd(PathState&) {}
};

} // namespace

VcmRenderer::VcmRenderer(FrameContext& s) : Renderer(s) {}

VcmRenderer::~VcmRenderer() = default;

void VcmRenderer::flushVertices(std::vector<VcmLightVertex>& local) {
    if (local.empty()) {
        return;
    }
    m_mergeStore.append(
        std::int64_t(local.size()), [this] { return std::int64_t(m_mergeVertices.size()); },
        [&](std::int64_t n) { m_mergeVertices.insert(m_mergeVertices.end(), local.begin(), local.begin() + std::ptrdiff_t(n)); });
    local.clear();
}

void VcmRenderer::run() {
    Abstract::Logger* logger = session->logger();
    const FrameSettings& settings = session->frameSettings();
    m_mode = settings.gi.vcmMode;
    if (m_mode < PATH_TRACING || m_mode > VCM) {
        VELMIX_STOP();
    }
    if (logger) {
        logger->setProgress(0.f);
    }
    if (!(session->directLighting().totalPower > 1e-6f)) {
        if (logger) {
            logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE,
                                   u"The scene has no light sources with emission: the VCM engine renders nothing", String()));
        }
        return;
    }
    m_mis = settings.gi.vcmMis;
    const Pixel resolution = settings.image.resolution();
    m_pixelsPerPass = std::int64_t(resolution.x) * std::int64_t(resolution.y);
    m_inverseSquareFalloff = session->camera()->hasInverseSquareFalloff();
    m_alpha = settings.gi.ppmAlpha;
    m_radius = settings.gi.ppmInitialRadius;
    m_lightPathCount.store(0);

    m_pixels = shuffledRegionPixels();
    const std::int64_t pixelCount = std::int64_t(m_pixels.size());
    m_regionPixels = pixelCount;
    if (pixelCount == 0) {
        return;
    }
    m_locks.reset(pixelCount);
    // Tasks at different pixels would otherwise advance one shared sampler at once.
    m_workerSamplers.clear();
    if (pixelCount >= 2) {
        m_workerSamplers = workerSamplersIfShared(m_pixels[0], m_pixels[1]);
    }

    const bool merging = m_mode == PPM || m_mode == BPM || m_mode == VCM;
    const bool splatting = m_mode == LIGHT_TRACING || m_mode == BDPT || m_mode == VCM;
    // Light paths per pixel and iteration.
    const std::int64_t perPixel =
        std::max<std::int64_t>(1, std::int64_t(std::ceil(double(std::max(settings.gi.photonsEmitted, 1)) / double(pixelCount))));

    TracerConfig::Parameters light = TracerParameters::of(TracerParameters::Batch::VCM_LIGHT, settings);
    light.pathCount = std::numeric_limits<std::int64_t>::max();
    TracerConfig::Parameters camera = TracerParameters::of(TracerParameters::Batch::VCM_CAMERA, settings);
    camera.pathCount = std::numeric_limits<std::int64_t>::max();
    m_lightConfig = std::make_unique<TracerConfig>(light, *session, this);
    m_cameraConfig = std::make_unique<TracerConfig>(camera, *session, this);

    const int passLimit = settings.progressive.passLimit;
    m_timeLimitMs = settings.progressive.timeLimit;
    m_progressTotal = std::int64_t(passLimit) * pixelCount;
    m_startClock = steadyMilliseconds();
    const std::int64_t deadline = m_timeLimitMs > 0 ? m_startClock + m_timeLimitMs : std::numeric_limits<std::int64_t>::max();
    Stats* stats = session->statistics();

    m_mergeVertices.clear();
    m_tree.build(nullptr, sizeof(VcmLightVertex), 0, 20);
    int passesDone = 0;
    for (int iteration = 0; session->isRunning(); ++iteration) {
        if ((passLimit != 0 && passesDone >= passLimit) || steadyMilliseconds() > deadline) {
            break;
        }
        const std::int64_t passes = passLimit != 0 ? std::min<std::int64_t>(perPixel, passLimit - passesDone) : perPixel;
        const std::int64_t samples = passes * pixelCount;
        setUpFrame(merging ? samples : 0);
        if (merging) {
            // The light paths whose vertices the camera vertices of this iteration merge with.
            m_mergeVertices.clear();
            m_mergeStore.resetDropped();
            ChunkDispenser lightPaths(samples, CHUNK_SIZE);
            runOnAllWorkers([&](bool) { collectLightVertices(lightPaths); });
            if (!session->isRunning()) {
                break;
            }
            if (m_mergeStore.dropped() && logger) {
                logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE,
                                       "The VCM merge set holds at most " + toString(PointKdTree::MAX_POINTS) +
                                           " light vertices; fewer photons (gi.photons.emitted) avoid dropping them",
                                       String()));
            }
            m_tree.build(m_mergeVertices.empty() ? nullptr : &m_mergeVertices[0].position, sizeof(VcmLightVertex),
                         std::int64_t(m_mergeVertices.size()), 20);
        }
        if (logger) {
            logger->log(LogMessage(LogMessage::PASS_TEXT, LogMessage::NO_CODE,
                                   Str::getRenderPassMessage(passesDone + passesAtStart,
                                                             passLimit != 0 ? passLimit + passesAtStart : 0),
                                   String()));
        }
        ChunkDispenser dispenser(samples, CHUNK_SIZE);
        runOnAllWorkers([&](bool isMain) { renderSamples(isMain, dispenser); });
        if (!session->isRunning()) {
            break;
        }
        passesDone += int(passes);
        if (stats != nullptr) {
            stats->addCounter(0, IStats::PASSES, std::uint64_t(passes));
        }
        if (merging) {
            m_radius *= std::sqrt((float(iteration) + m_alpha) / (float(iteration) + 1.f));
        }
    }
    if (splatting && m_lightPathCount.load() > 0) {
        m_frameBuffer->setSplatScale(float(m_pixelsPerPass) / float(m_lightPathCount.load()));
    }
}

void VcmRenderer::setUpFrame(std::int64_t mergePaths) {
    auto frame = std::make_unique<Frame>();
    frame->session = session;
    frame->camera = session->camera();
    frame->prefilter = session->imagePreFilter();
    frame->tracer = &session->tracer();
    frame->lighting = &session->directLighting();
    frame->frameBuffer = m_frameBuffer;
    frame->region[0] = Pixel(startX, startY);
    frame->region[1] = Pixel(endX, endY);
    frame->mode = m_mode;
    frame->mis = m_mis;
    frame->emission = m_mode != LIGHT_TRACING;
    frame->lightSampling = m_mode == PATH_TRACING || m_mode == BDPT || m_mode == VCM;
    frame->connections = m_mode == BDPT || m_mode == VCM;
    frame->splats = m_mode == LIGHT_TRACING || m_mode == BDPT || m_mode == VCM;
    frame->merging = m_mode == PPM || m_mode == BPM || m_mode == VCM;
    frame->mergeFirstOnly = m_mode == PPM;
    frame->inverseSquareFalloff = m_inverseSquareFalloff;
    frame->mergeVertices = &m_mergeVertices;
    frame->tree = &m_tree;
    frame->radius = m_radius;
    frame->mergePathCount = double(mergePaths);
    m_frame = std::move(frame);
}

/// Traces one light subpath from the sampler's numbers with the policy.
template <typename Policy>
bool VcmRenderer::traceLightSubpath(ThreadState& state, float time, Policy& policy) {
    Abstract::PixelSampler& sampler = *state.sampler;
    PathState& path = *state.lightPath;
    path.stack.resetToRoot();
    ShadeContext& root = path.stack.root();
    root.sampler = &sampler;
    root.time = time;
    root.rayType = ShadeContext::RAY_BASE;
    Vector2 point;
    Vector2 choice;
    sampler.get2D(DIMENSION_POINT, 1, &point);
    sampler.get2D(DIMENSION_CHOICE, 1, &choice);
    LightPathStart start;
    if (!startLightPath(*m_frame->lighting, time, choice, point, start)) {
        return false;
    }
    if (policy.splat && m_frame->mode == LIGHT_TRACING) {
        // No camera path meets the emitter in this mode: its light point is connected instead.
        Pixel pixel;
        Float4 value;
        if (connectLightPointToCamera(*m_frame->camera, m_frame->prefilter, m_frame->region, *m_frame->tracer,
                                      m_frame->inverseSquareFalloff, root, start, pixel, value)) {
            m_frame->frameBuffer->addSplat(pixel, toLinear(value));
        }
    }
    // Emission densities: of the origin (of the direction for distant lights) with the light's
    // share, and of the whole ray.
    const float emissionPdfW = start.sample.firstPdf * start.sample.secondPdf * start.selection;
    policy.finiteLight = start.surface;
    policy.mis.dVCM = start.firstPdf / emissionPdfW;
    policy.mis.dVC = start.cosine / emissionPdfW;
    policy.mis.dVM = 0.f;
    root.rayOrigin = start.sample.position;
    root.rayDirection = start.sample.direction;
    root.rayStart = 0.f;
    root.rayEnd = INF;
    Float4 throughput = start.power;
    ParticleTracer<Policy>::tracePath(*m_lightConfig, path, throughput, policy);
    return true;
}

void VcmRenderer::collectLightVertices(ChunkDispenser& dispenser) {
    ThreadState state;
    state.threadIndex = Scheduler::getWorkerThreadIndex().getOr(0);
    AutoPtr<Abstract::PixelSampler> sampler;
    {
        std::lock_guard<std::mutex> lock(m_lightConfig->lock);
        state.lightPath = std::make_unique<PathState>(*m_lightConfig, state.threadIndex);
        sampler.reset(session->randomSampler()->createPixelSampler());
    }
    state.sampler = sampler.get();
    LightSubpathPolicy policy{m_frame.get(), &state, Mis(), true, false, &state.localVertices};
    while (!shouldEnd()) {
        std::int64_t a = 0;
        std::int64_t b = 0;
        if (!dispenser.next(a, b)) {
            break;
        }
        for (std::int64_t i = a; i < b && !shouldEnd(); ++i) {
            sampler->nextSample();
            float time = 0.f;
            if (!motionBlurDisabled) {
                sampler->get1D(DIMENSION_TIME, 1, &time);
            }
            traceLightSubpath(state, time, policy);
            if (state.localVertices.size() > FLUSH_SIZE) {
                flushVertices(state.localVertices);
            }
        }
    }
    flushVertices(state.localVertices);
}

void VcmRenderer::renderSamples(bool isMain, ChunkDispenser& dispenser) {
    ThreadState state;
    state.threadIndex = Scheduler::getWorkerThreadIndex().getOr(0);
    {
        std::lock_guard<std::mutex> lock(m_lightConfig->lock);
        state.lightPath = std::make_unique<PathState>(*m_lightConfig, state.threadIndex);
        state.cameraPath = std::make_unique<PathState>(*m_cameraConfig, state.threadIndex);
    }
    if (m_frame->merging) {
        state.nearest.resize(2 * (std::size_t(MERGE_LIMIT) + 1));
        state.pending.reserve(64);
    }
    Abstract::RandomSampler* random = session->randomSampler();
    Abstract::PixelSampler* ownSampler =
        m_workerSamplers.empty() ? nullptr : m_workerSamplers[std::size_t(state.threadIndex) % m_workerSamplers.size()].get();
    Stats* stats = session->statistics();
    const std::int64_t pixelCount = std::int64_t(m_pixels.size());
    const bool splatting = m_mode == LIGHT_TRACING || m_mode == BDPT || m_mode == VCM;
    std::int64_t lastScale = steadyMilliseconds();
    std::int64_t lastProgress = lastScale;
    while (!shouldEnd()) {
        std::int64_t a = 0;
        std::int64_t b = 0;
        if (!dispenser.next(a, b)) {
            break;
        }
        if (isMain) {
            const std::int64_t now = steadyMilliseconds();
            if (now - lastScale >= SCALE_INTERVAL_MS) {
                if (splatting && m_lightPathCount.load() > 0) {
                    m_frameBuffer->setSplatScale(float(m_pixelsPerPass) / float(m_lightPathCount.load()));
                }
                lastScale = now;
            }
            if (now - lastProgress >= PROGRESS_INTERVAL_MS) {
                reportProgress(m_lightPathCount.load(), m_progressTotal, m_startClock, m_timeLimitMs,
                               float(a % pixelCount) / float(pixelCount));
                lastProgress = now;
            }
        }
        for (std::int64_t i = a; i < b && !shouldEnd(); ++i) {
            const std::int64_t entry = i % pixelCount;
            const Pixel pixel = m_pixels[std::size_t(entry)];
            PixelLockGuard guard(m_locks, entry);
            state.sampler = ownSampler ? ownSampler : random->getPixelSampler(pixel.x, pixel.y);
            state.sampler->nextSample();
            const Float4 c = evaluateSample(state, pixel);
            if (stats != nullptr) {
                stats->addCounter(state.threadIndex, IStats::SAMPLES, 1);
            }
            m_frameBuffer->addSample(pixel, toLinear(c), 1.f, 1.f, nullptr);
            m_lightPathCount.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

Float4 VcmRenderer::evaluateSample(ThreadState& state, const Pixel& pixel) {
    const Frame& frame = *m_frame;
    Abstract::PixelSampler& sampler = *state.sampler;
    float time = 0.f;
    if (!motionBlurDisabled) {
        sampler.get1D(DIMENSION_TIME, 1, &time);
    }

    // The sample's own light subpath, for the splats and the connections.
    state.lightVertices = 0;
    if (frame.splats || frame.connections) {
        LightSubpathPolicy policy{&frame, &state, Mis(), true, true, nullptr};
        traceLightSubpath(state, time, policy);
    }
    if (m_mode == LIGHT_TRACING) {
        return Float4();
    }

    // The camera subpath, with every estimator at its vertices.
    PathState& path = *state.cameraPath;
    path.stack.resetToRoot();
    ShadeContext& root = path.stack.root();
    root.sampler = &sampler;
    root.time = time;
    root.rayType = ShadeContext::RAY_DIRECT;
    Vector2 film;
    Float4 weight;
    Vector2 lens;
    const CameraRay ray = cameraRay(*frame.camera, frame.prefilter, antialiasing, CameraDraws::OFFSET_THEN_LENS, sampler,
                                    pixel, time, film, weight, &lens);
    root.rayOrigin = ray.origin;
    root.rayDirection = ray.direction;
    root.rayStart = ray.minT;
    root.rayEnd = ray.maxT;
    const Pixel resolution = frame.camera->resolution();
    root.imageCoords = Vector2(film.x / float(std::max(resolution.x, 1)), film.y / float(std::max(resolution.y, 1)));
    root.pixelIndex = pixel.y * resolution.x + pixel.x;
    // The camera's density of the ray's direction over the whole film.
    Float4 importance;
    Ray toPoint;
    Vector2 unused;
    frame.camera->connectToPoint(importance, time, ray.origin + ray.direction, lens, toPoint, unused);
    CameraSubpathPolicy policy{&frame, &state, Mis(), true, Float4(), film, lens};
    policy.mis.dVCM = importance[3] > 0.f ? 1.f / importance[3] : 0.f;
    Float4 throughput = xyz(weight);
    ParticleTracer<CameraSubpathPolicy>::tracePath(*m_cameraConfig, path, throughput, policy);
    return policy.radiance;
}

} // namespace Velmix
