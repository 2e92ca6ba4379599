#pragma once
// A three-dimensional fractal (mandelbulb, mandelbox or a host density map) rendered as a solid
// surface. It lives in the unit space of its instance, inside [-1.1, 1.1]^3, and finds its
// surface by marching along the ray four samples at a time with an "inside" measure (a point is
// inside at 1 or more), refining the step where the ray crosses the surface, and estimating the
// normal from a grid of samples around the hit. Immutable after construction: every operation is
// safe from any number of threads.

#include "base/geometry/Float4.h"
#include "core/api/VolumeFractalData.h"
#include "core/scene/geometry/Primitive.h"

namespace Velmix {

class VolumeFractal final : public Abstract::Primitive {
public:
    /// Half the edge of the fractal's box.
    static constexpr float BOX_HALF_SIZE = 1.1f;

    /// A density-map fractal without a map becomes a mandelbulb.
    explicit VolumeFractal(const VolumeFractalData& data);
    VolumeFractal(const VolumeFractal&) = delete;
    VolumeFractal& operator=(const VolumeFractal&) = delete;

    float area(const GeometryGroup& group, float time) const override { return 0.f; }
    BBox getBounds(const GeometryGroup& group, float start, float end) const override;
    float getCost() const override { return 999.f; }
    /// Marches the segment (the time is not used); on a hit the surface receives the distance,
    /// the position and the negated ray direction as a fallback normal.
    bool intersect(float time, const RaySegment& ray, const GeometryGroup& group, HitSurface& surface) const override;
    /// The normal from the grid of inside values around the hit position.
    void getSurface(float time, const GeometryGroup& group, HitSurface& surface) const override;
    AutoPtr<Abstract::TransformedPrimitive> makeTransformed(const GeometryGroup& group,
                                                            const SceneInstance& instance) const override;
    bool canEmit() const override { return false; }

    /// The inside values of four object-space points given by their coordinates per lane.
    Float4 insideValues(const Float4& x, const Float4& y, const Float4& z) const;

    /// The march without a group (VolumeFractalData::intersect uses it too).
    bool march(const RaySegment& ray, HitSurface& surface) const;
    /// The surface without a group.
    void surfaceAt(HitSurface& surface) const;

    const VolumeFractalData& data() const { return m_data; }
    float baseStep() const { return m_baseStep; }

    /// The inside measures by formula: the power-8 mandelbulb written without trigonometry, the
    /// mandelbulb of the data's power in spherical coordinates, the mandelbox and the map.
    Float4 mandelbulb8(const Float4& x, const Float4& y, const Float4& z) const;
    Float4 mandelbulbN(const Float4& x, const Float4& y, const Float4& z) const;
    Float4 mandelbox(const Float4& x, const Float4& y, const Float4& z) const;
    Float4 densityMap(const Float4& x, const Float4& y, const Float4& z) const;

private:

    VolumeFractalData m_data;
    float m_baseStep;
    Float4 m_reciprocalIterations;
    /// {0.25, 0.5, 0.75, 1} x base step.
    Float4 m_sampleOffsets;
    /// {-1, -0.5, 0.5, 1} x base step x normal offset factor.
    Float4 m_normalOffsets;
};

} // namespace Velmix
