/*
 * Traces large numbers of random camera paths through randomly filled scenes and fails if a NaN or
 * infinity turns up. One test calls ShadingCore::traceNext and inspects the finished
 * ShadingResult; the other runs ParticleTracer::tracePath with a policy that inspects throughput
 * and emission at the vertices it is told about. Both split the path range into chunks for
 * parallelFor, seed one sampler per chunk and derive the ray from the path index, so these inputs
 * don't depend on the thread. Chunks add to atomic counters, which are checked after the loop
 * along with a minimum of useful work.
 */
#include "base/thread/ParallelFor.h"
#include "core/api/SettingIds.h"
#include "core/shading/ParticleTracer.h"
#include "core/shading/PathTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace Velmix {
namespace {

using Testing::PathWorld;

bool finite(const Float4& c) {
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]);
}

// An infinite specularDistance counts as a failure too, so a "no hit" distance must be stored as a
// finite number.
bool finite(const ShadingResult& r) {
    bool ok = finite(r.shadows.asFloat4()) && std::isfinite(r.transparency) && finite(r.lightEmission) &&
              finite(r.otherEmission.asFloat4()) && finite(r.visibleDiffuse.asFloat4()) &&
              std::isfinite(r.specularDistance) && finite(r.specularEmission.asFloat4()) && finite(r.specularNormals) &&
              finite(r.volumetricDirect.asFloat4()) && finite(r.volumetricIndirect.asFloat4());
    for (int j = 0; j < ShadingResult::COMPONENT_COUNT; ++j) {
        ok = ok && finite(r.indirect[j].asFloat4()) && finite(r.direct[j].asFloat4());
    }
    return ok;
}

/// Camera rays from random points above the scene towards random points of it.
void cameraRay(std::uint32_t index, Pos& origin, Dir& direction) {
    // The multiplier is odd, so different 32-bit indices start from different states; unsigned
    // overflow simply wraps.
    std::uint32_t h = index * 2654435761u + 12345u;
    const auto next = [&h] {
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        h *= 3266489917u;
        h ^= h >> 16;
        // Only the top 24 bits are kept because a float holds them exactly: the largest value is
        // 16777215 / 16777216, so the result never rounds up to 1.
        return float(h >> 8) * (1.f / 16777216.f);
    };
    // Origins have y from -8 to -6 and targets y from -4 to 4, so the two are at least 2 apart and
    // normalize never gets a zero vector.
    origin = Pos(12.f * next() - 6.f, -8.f + 2.f * next(), 0.5f + 5.f * next());
    const Pos target(8.f * next() - 4.f, 8.f * next() - 4.f, 2.f * next() - 0.5f);
    direction = normalize(target - origin);
}

/// A million paths by default; VELMIX_STRESS_PATHS changes the count.
long pathCount() {
    // Text that atol can't read as a number gives 0 paths, and both tests then fail on their
    // strict lower bounds.
    const char* text = std::getenv("VELMIX_STRESS_PATHS");
    return text != nullptr ? std::atol(text) : 1000000;
}

TEST(PathStress, EveryPathOfARandomSceneGivesFiniteResults) {
    PathWorld world;
    // Settings must be in place before world.build(), which reads them again and then creates the
    // shading core.
    world.settings.set(Setting::SHADING_GI_TO_AA_RATIO, PropertyValue(1));
    world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(12));
    Testing::buildStressScene(world, 17);
    // Registered by address, like the haze shader below, so both must stay alive until the
    // parallel loop has finished.
    Testing::FixedLightShader lightShader;
    DirectLightingCore::LightShaderEntry entry;
    entry.shader = &lightShader;
    world.session.directLighting().lightShaders.push(entry);
    Testing::HazeShader haze;
    world.session.directLighting().volumeShaders.push(&haze);
    ShadingCore& core = world.build();

    const long paths = pathCount();
    const long chunk = 2000;
    std::atomic<long> bad{0};
    std::atomic<long> shaded{0};
    // The chunk count rounds up: 4001 paths give 3 chunks, and the std::min in the loop cuts the
    // last one to a single path.
    parallelFor<long>(0, (paths + chunk - 1) / chunk, 1, TASK_PRIORITY_DEFAULT, Testing::testScheduler(), Optional<int>(),
                      [&](long c) {
                          SimplePixelSampler<Xorshift64StarRng> sampler(std::uint32_t(c) * 7919u + 1u);
                          const Optional<int> index = Scheduler::getWorkerThreadIndex();
                          const int worker = index.hasValue() ? index.get() : 0;
                          for (long i = c * chunk; i < std::min(paths, (c + 1) * chunk); ++i) {
                              Pos origin;
                              Dir direction;
                              cameraRay(std::uint32_t(i), origin, direction);
                              ShadeContext ctx = world.cameraRay(origin, direction, sampler);
                              ctx.threadIndex = worker;
                              // Every tenth path as a deep, light path of small weight.
                              if (i % 10 == 0) {
                                  ctx.pathWeight = 0.02f;
                                  // Replaces the RAY_DIRECT that world.cameraRay set, so paths 0,
                                  // 10, 20 and so on take the other ray type.
                                  ctx.rayType = ShadeContext::RAY_BASE;
                              }
                              ShadingResult r;
                              core.traceNext(true, ctx, r, nullptr);
                              if (!finite(r)) {
                                  bad.fetch_add(1);
                              }
                              // A NaN average compares false, so such a path counts as bad but not
                              // as shaded.
                              if (r.total().average() > 0.f) {
                                  shaded.fetch_add(1);
                              }
                              sampler.nextSample();
                          }
                      });
    EXPECT_EQ(bad.load(), 0);
    // Keeps the test from passing on black results: of 1000000 paths, at least 500001 must return
    // some light.
    EXPECT_GT(shaded.load(), paths / 2);
}

/// The path-tracing vertex policy that checks every throughput and emission it sees.
struct CheckingPolicy {
    // Borrowed, and must be set before tracing because onVertex dereferences it unchecked.
    ShadingCore* core = nullptr;
    // Plain counters are enough because each chunk owns its policy and adds the totals to the
    // atomics once at its end.
    long bad = 0;
    long vertices = 0;
    void onVertex(PathState&, ShadeContext& c, const Float4& throughput) {
        ++vertices;
        // A null primitive means the ray hit nothing, so the environment supplies the emission.
        const Float4 emitted = c.primitive != nullptr ? core->evalHitLightEmission(c) : core->evalEnvironment(c, 0.f, true);
        const Float4 radiance = throughput * emitted;
        // The product is tested as well because two finite factors can overflow together. Summing
        // needs one test for three channels: an infinity or NaN in any of them leaves the sum
        // non-finite. The product's fourth channel is left out.
        if (!finite(throughput) || !std::isfinite(radiance[0] + radiance[1] + radiance[2])) {
            ++bad;
        }
    }
    void onContinuation(PathState&, bool) {}
    void onPathEnd(PathState&) {}
};

TEST(PathStress, EveryKernelPathOfARandomSceneStaysFinite) {
    PathWorld world;
    Testing::buildStressScene(world, 29);
    ShadingCore& core = world.build();
    TracerConfig::Parameters parameters;
    parameters.maxDepth = 25;
    parameters.actOnMisses = true;
    parameters.surfaceOnly = false;
    TracerConfig config(parameters, world.session, nullptr);

    const long paths = pathCount();
    const long chunk = 5000;
    std::atomic<long> bad{0};
    std::atomic<long> vertices{0};
    parallelFor<long>(0, (paths + chunk - 1) / chunk, 1, TASK_PRIORITY_DEFAULT, Testing::testScheduler(), Optional<int>(),
                      [&](long c) {
                          const Optional<int> index = Scheduler::getWorkerThreadIndex();
                          const int worker = index.hasValue() ? index.get() : 0;
                          PathState* state;
                          {
                              // The lock covers only the construction of the state and is released
                              // before tracing, so chunks don't wait for each other's paths.
                              std::lock_guard<std::mutex> lock(config.lock);
                              state = new PathState(config, worker);
                          }
                          std::unique_ptr<PathState> owned(state);
                          SimplePixelSampler<Xorshift64StarRng> sampler(std::uint32_t(c) * 104729u + 3u);
                          CheckingPolicy policy;
                          policy.core = &core;
                          for (long i = c * chunk; i < std::min(paths, (c + 1) * chunk); ++i) {
                              // One state serves the whole chunk, so each path resets the stack
                              // and writes the root's ray, range, type and sampler anew.
                              owned->stack.resetToRoot();
                              ShadeContext& root = owned->stack.root();
                              cameraRay(std::uint32_t(i), root.rayOrigin, root.rayDirection);
                              root.sampler = &sampler;
                              root.rayStart = 0.f;
                              root.rayEnd = std::numeric_limits<float>::infinity();
                              root.rayType = ShadeContext::RAY_DIRECT;
                              // Declared inside the loop so that each path starts from a weight of
                              // 1, whatever the previous call left in it.
                              Float4 throughput(1.f, 1.f, 1.f, 1.f);
                              ParticleTracer<CheckingPolicy>::tracePath(config, *owned, throughput, policy);
                              sampler.nextSample();
                          }
                          bad.fetch_add(policy.bad);
                          vertices.fetch_add(policy.vertices);
                      });
    EXPECT_EQ(bad.load(), 0);
    // Requires more than one vertex per path on average, so paths that all stop at their first
    // vertex fail.
    EXPECT_GT(vertices.load(), paths);
}

} // namespace
} // namespace Velmix
