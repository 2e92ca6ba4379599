#pragma once
// The light of one emitting primitive of one instance, sampled uniformly by area. G is the
// primitive in world space (TransformedTriangle, TransformedAnimatedTriangle or
// TransformedSphere), S the emission sampler (CosineDirSampler, GonioSampler or
// PowerCosSampler). The projection lights derive from it and replace sampleIllumination and
// emittedRadiance.
//
// Made by the LightFactory; immutable afterwards, so every operation may run on any number of
// worker threads. A light owns its primitive copy and its sampler (a goniometric sampler shares
// its profile table with the other lights of the profile); it refers to its instance and
// material without owning them.

#include "base/geometry/AnimatedType.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Rgb.h"
#include "core/scene/geometry/TransformedAnimatedTriangle.h"
#include "core/scene/geometry/TransformedSphere.h"
#include "core/scene/geometry/TransformedTriangle.h"
#include "core/scene/lights/CosineDirSampler.h"
#include "core/scene/lights/GonioSampler.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightGeometry.h"
#include "core/scene/lights/PowerCosSampler.h"

#include <type_traits>

namespace Velmix {

template <typename G, typename S>
class PrimitiveLightUniform : public Abstract::Light {
public:
    static constexpr bool IS_SPHERE = std::is_same_v<G, TransformedSphere>;
    static constexpr bool IS_GONIO = std::is_same_v<S, GonioSampler>;

    /// color is the emitted radiance in the working colour space; iesPosition the reference point
    /// of the goniometric frame, from which emission is measured when sharpnessFake is set.
    PrimitiveLightUniform(const G& primitive, const S& sampler, const Rgb& color,
                          const AnimatedType<Pos>& iesPosition, bool sharpnessFake);

    /// pi x mean colour x surface area (at mid-shutter): the flux of a one-sided diffuse emitter
    /// of this size and colour. No factor depends on the sampler.
    float power() const override;
    float selectionPower() const override { return power(); }
    Pos position() const override { return center; }
    float estimateIrradiance(float time, const Pos& point, const Dir& normal) const override;
    /// Not for primitive lights: throws the STOP exception.
    float irradianceForNormal(float time, const Pos& point, const Dir& normal, int mode) const override;
    Rgb emittedRadiance(float time, const Pos& point, const Dir& normal, const Pos& receiver) const override;
    int sampleIllumination(const LightSampleBatch& batch, int count) const override;
    void sampleEmission(float time, const Vector2& pointRandom, const Vector2& directionRandom,
                        LightEmissionSample& sample) const override;
    Rgb emissionPdf(float time, const Ray& ray, const Dir& normal, float& firstPdf, float& secondPdf) const override;
    BBox bounds(float time) const override;
    BBox directionBounds(float time, int mode) const override;
    bool emissionHalfSpace(float time, Pos& point, Dir& normal) const override;
    bool isEnvironment() const override { return false; }
    bool hasEmissionCenter() const override { return sharpnessFake; }
    BBox emissionCenterBounds(float time) const override;

    /// The primitive at a time.
    auto at(float time) const {
        if constexpr (IS_SPHERE) {
            return Detail::sphereAt(primitive, time);
        } else {
            return Detail::triangleAt(primitive, time);
        }
    }

    /// The point emission is measured from when a point x of the light emits.
    Pos emitterPoint(float time, const Pos& x) const { return sharpnessFake ? iesPosition.getValue(time) : x; }

    /// Radiance colour x factor with the density in lane 3.
    Rgb radianceWithPdf(float factor, float pdf) const {
        Rgb out = color * factor;
        out.set(3, pdf);
        return out;
    }

    /// The emission of the light point x, with the shading normal n there, towards receiver.
    DirectionValue emissionTowards(float time, const Pos& x, const Dir& n, const Pos& receiver) const {
        return sampler.evalDirection(time, Detail::directionTo(emitterPoint(time, x), receiver), n);
    }

    /// Writes the sample (x, factor, pdf) at index kept of the batch and advances kept.
    void keepSample(const LightSampleBatch& batch, int& kept, const Pos& x, float factor, float pdf) const {
        batch.points[kept] = x;
        batch.radianceAndPdf[kept] = radianceWithPdf(factor, pdf);
        batch.flags[kept] = flags;
        ++kept;
    }

    G primitive;
    S sampler;
    /// Emitted radiance in the working colour space.
    Rgb color;
    /// Centre at mid-shutter.
    Pos center;
    AnimatedType<Pos> iesPosition;
    bool sharpnessFake = false;
    /// The triangle's vertex normals differ from its face normal; false for spheres.
    bool usesVertexNormals = false;
};

extern template class PrimitiveLightUniform<TransformedTriangle, CosineDirSampler>;
extern template class PrimitiveLightUniform<TransformedTriangle, GonioSampler>;
extern template class PrimitiveLightUniform<TransformedTriangle, PowerCosSampler>;
extern template class PrimitiveLightUniform<TransformedAnimatedTriangle, CosineDirSampler>;
extern template class PrimitiveLightUniform<TransformedAnimatedTriangle, GonioSampler>;
extern template class PrimitiveLightUniform<TransformedAnimatedTriangle, PowerCosSampler>;
extern template class PrimitiveLightUniform<TransformedSphere, CosineDirSampler>;
extern template class PrimitiveLightUniform<TransformedSphere, GonioSampler>;
extern template class PrimitiveLightUniform<TransformedSphere, PowerCosSampler>;

} // namespace Velmix
