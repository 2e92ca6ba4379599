#pragma once
// Test helpers of the direct-lighting solvers: a light whose every answer is set by the test and
// that writes one marked sample per pair it is given, a receiver's batch with its arrays, and the
// count of samples each light received from a solver.

#include "base/geometry/Vector.h"
#include "core/directLighting/DirectLightingSolver.h"
#include "core/structs/LightEstimateCache.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightEmissionSample.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace Velmix::Testing {

/// Every answer is a member. sampleIllumination writes, per pair, the radiance (id, u, v) with
/// density 1 and its position as target, so that a test sees which light got which pair.
class TestLight : public Abstract::Light {
public:
    explicit TestLight(int lightId = 0, float lightPower = 1.f, const Pos& where = Pos(0.f, 0.f, 0.f))
        : id(lightId), power_(lightPower), where_(where) {}

    float power() const override { return power_; }
    float selectionPower() const override { return power_; }
    Pos position() const override { return where_; }
    float estimateIrradiance(float, const Pos& p, const Dir&) const override {
        if (estimate >= 0.f) {
            return estimate;
        }
        return power_ / std::max((where_ - p).lengthSquared(), 1e-3f);
    }
    float irradianceForNormal(float, const Pos&, const Dir&, int mode) const override {
        lastMode = mode;
        return irradiance;
    }
    Rgb emittedRadiance(float, const Pos&, const Dir&, const Pos&) const override { return Rgb(); }
    int sampleIllumination(const LightSampleBatch& batch, int count) const override {
        calls += 1;
        pairs += count;
        for (int k = 0; k < count; ++k) {
            batch.radianceAndPdf[k] = Rgb(float(id), batch.randoms[k].x, batch.randoms[k].y, 1.f);
            batch.points[k] = where_;
            batch.flags[k] = flags;
        }
        return count;
    }
    void sampleEmission(float, const Vector2&, const Vector2&, LightEmissionSample&) const override {}
    Rgb emissionPdf(float, const Ray&, const Dir&, float&, float&) const override { return Rgb(); }
    BBox bounds(float) const override {
        if (environment) {
            const float inf = std::numeric_limits<float>::infinity();
            return BBox(Float4(-inf), Float4(inf));
        }
        return BBox(where_ - Dir(0.1f, 0.1f, 0.1f), where_ + Dir(0.1f, 0.1f, 0.1f));
    }
    BBox directionBounds(float, int) const override { return directions; }
    bool emissionHalfSpace(float, Pos& point, Dir& normal) const override {
        if (!hasHalfSpace) {
            return false;
        }
        point = where_;
        normal = halfSpaceNormal;
        return true;
    }
    bool isEnvironment() const override { return environment; }
    bool hasEmissionCenter() const override { return false; }
    BBox emissionCenterBounds(float) const override { return BBox(); }

    void setPower(float p) { power_ = p; }

    int id;
    /// A fixed estimate, or the power over the squared distance when negative.
    float estimate = -1.f;
    float irradiance = 1.f;
    bool environment = false;
    bool hasHalfSpace = false;
    Dir halfSpaceNormal = Dir(0.f, 0.f, 1.f);
    /// Every direction by default.
    BBox directions = BBox(Float4(-0.57735026f), Float4(0.57735026f));
    mutable int lastMode = -1;
    mutable int calls = 0;
    mutable int pairs = 0;

private:
    float power_;
    Pos where_;
};

/// A receiver's batch with room for 64 samples.
struct BatchArrays {
    explicit BatchArrays(const Pos& position = Pos(0.f, 0.f, 0.f), const Dir& normal = Dir(0.f, 0.f, 1.f),
                         int mode = LightSampleBatch::FRONT_ONLY) {
        batch.position = position;
        batch.normal = normal;
        batch.hemisphereMode = mode;
        batch.randoms = randoms;
        batch.points = points;
        batch.radianceAndPdf = radiance;
        batch.flags = flags;
    }
    /// Fills the first count pairs from the generator.
    void draw(std::mt19937& rng, int count) {
        std::uniform_real_distribution<float> u(0.f, 1.f);
        for (int k = 0; k < count; ++k) {
            randoms[k] = Vector2(std::min(u(rng), 0.99999988f), std::min(u(rng), 0.99999988f));
        }
    }

    LightSampleBatch batch;
    Vector2 randoms[64];
    Pos points[64];
    Rgb radiance[64];
    std::uint8_t flags[64];
};

/// The entries of a list of lights.
inline std::vector<LightEntry> entriesOf(const std::vector<Abstract::Light*>& lights) {
    std::vector<LightEntry> entries;
    for (Abstract::Light* light : lights) {
        entries.push_back(LightEntry{light, nullptr});
    }
    return entries;
}

/// What a solver did with many batches at one receiver: samples per light id, and the largest
/// relative difference between a written sample's density and the pick probability the solver
/// reports for its light.
struct PickCounts {
    std::vector<double> samples;
    double worstDensityError = 0.0;
    std::int64_t pairs = 0;
};

inline PickCounts countPicks(const Abstract::DirectLightingSolver& solver,
                             const std::vector<TestLight*>& lights, BatchArrays& arrays, int batches,
                             std::uint32_t seed) {
    PickCounts result;
    result.samples.assign(lights.size(), 0.0);
    std::mt19937 rng(seed);
    LightEstimateCache cache;
    for (int b = 0; b < batches; ++b) {
        arrays.draw(rng, 64);
        const int written = solver.sampleLights(arrays.batch, 64, cache);
        result.pairs += 64;
        for (int k = 0; k < written; ++k) {
            const int id = int(arrays.radiance[k].r());
            result.samples[std::size_t(id)] += 1.0;
            LightEstimateCache fresh;
            const float q =
                solver.pickProbability(arrays.batch.time, arrays.batch.position, arrays.batch.normal,
                                       arrays.batch.hemisphereMode, *lights[std::size_t(id)], fresh);
            const double error =
                std::fabs(double(arrays.radiance[k][3]) - double(q)) / std::max(double(q), 1e-30);
            result.worstDensityError = std::max(result.worstDensityError, error);
        }
    }
    return result;
}

} // namespace Velmix::Testing
