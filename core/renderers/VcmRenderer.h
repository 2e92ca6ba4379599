#pragma once
// The bidirectional engine ("VCM"): vertex connection and merging. Every camera sample traces a
// light subpath and a camera subpath with the path kernel and combines them by the techniques
// gi.vcm.mode selects, weighted by multiple importance sampling (balance heuristic, gi.vcm.mis):
//
//   0 "PathTracing"      emission met by the camera path and light sampling;
//   1 "LightTracing"     light vertices connected to the camera (splats) only;
//   2 "PPM"              merging at the first non-specular camera vertex only;
//   3 "BidirectionalPT"  merging at every non-specular camera vertex (bidirectional photon mapping);
//   4 "BDPT"             emission, light sampling, light-to-camera-vertex connections and splats;
//   5 "VCM"              all of them.
//
// An iteration gives every pixel of the region L = ceil(gi.photons.emitted / pixels) samples. In
// the modes that merge it starts by tracing as many light paths again, whose vertices make the
// merge set of the iteration's camera vertices (every technique of an iteration sees the same
// merge radius and light path count); the merge radius, in pixel footprints at the merging
// point, shrinks after every iteration as in progressive photon mapping. Emitters seen through
// specular surfaces alone reach the image in the merging-only modes too.
//
// Densities include the kernel's choice between the specular and the other lobes and its
// Russian roulette, so the weights describe the paths the kernel actually samples.
//
// Thread rules: see Renderer. A pixel is sampled by one task at a time (PixelLocks); the merge
// set, its tree and the radius change only between iterations; light vertices are handed to the
// next iteration's set under a lock in batches; splats and samples are added atomically.

#include "core/renderers/PixelLocks.h"
#include "core/renderers/Renderer.h"
#include "core/structs/CappedAppend.h"
#include "core/structs/PointKdTree.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Velmix {

class ChunkDispenser;
struct TracerConfig;

/// One stored light-subpath vertex of the merge set.
struct VcmLightVertex {
    /// Light throughput arriving at the vertex; lane 3 its dVCM.
    Float4 throughput;
    /// Unit direction of the segment that arrived (from the previous vertex); lane 3 its dVC.
    Float4 direction;
    /// Lane 3 its dVM.
    Float4 position;
    /// Shading normal; lane 3 the length of the arriving segment.
    Float4 normal;
};
static_assert(sizeof(VcmLightVertex) == 64);

class VcmRenderer final : public Abstract::Renderer {
public:
    /// Samples handed out at a time.
    static constexpr std::int64_t CHUNK_SIZE = 5000;
    /// Light vertices one merge gathers at most: the nearest ones within the merge radius.
    static constexpr int MERGE_LIMIT = 1000;

    /// Values of gi.vcm.mode.
    enum Mode : int { PATH_TRACING = 0, LIGHT_TRACING = 1, PPM = 2, BPM = 3, BDPT = 4, VCM = 5 };

    explicit VcmRenderer(FrameContext& session);
    ~VcmRenderer() override;

    void run() override;

    /// Light paths whose samples reached the image.
    std::int64_t lightPathCount() const { return m_lightPathCount.load(std::memory_order_relaxed); }
    /// The merge radius in pixel footprints.
    float radius() const { return m_radius; }

    struct Frame;
    struct ThreadState;

private:
    /// The iteration's shared record with the merge set's light path count.
    void setUpFrame(std::int64_t mergePaths);
    /// The merge set's light paths of one task.
    void collectLightVertices(ChunkDispenser& dispenser);
    template <typename Policy>
    bool traceLightSubpath(ThreadState& state, float time, Policy& policy);
    void renderSamples(bool isMain, ChunkDispenser& dispenser);
    /// One camera sample of the pixel with the sampler set in the state: the camera subpath's
    /// estimate (working colour space); nothing reaches the image in a collecting iteration.
    Float4 evaluateSample(ThreadState& state, const Pixel& pixel);
    void flushVertices(std::vector<VcmLightVertex>& local);

    int m_mode = VCM;
    bool m_mis = true;
    std::int64_t m_pixelsPerPass = 0;
    std::int64_t m_regionPixels = 0;
    bool m_inverseSquareFalloff = true;
    std::int32_t m_timeLimitMs = 0;
    std::int64_t m_startClock = 0;
    std::int64_t m_progressTotal = 0;
    std::atomic<std::int64_t> m_lightPathCount{0};
    std::unique_ptr<Frame> m_frame;

    std::vector<Pixel> m_pixels;
    PixelLocks m_locks;
    /// One per worker when the random sampler gives every pixel the same sampler; else empty.
    std::vector<AutoPtr<Abstract::PixelSampler>> m_workerSamplers;
    std::unique_ptr<TracerConfig> m_lightConfig;
    std::unique_ptr<TracerConfig> m_cameraConfig;

    // The merge set.
    std::vector<VcmLightVertex> m_mergeVertices;
    PointKdTree m_tree;
    CappedAppend m_mergeStore{PointKdTree::MAX_POINTS};
    float m_alpha = 0.666f;
    float m_radius = 2.f;
};

} // namespace Velmix
