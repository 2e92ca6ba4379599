#pragma once
// The connection of a light-path point to the camera, shared by the light-tracing and VCM
// engines: the camera's importance for the point, the lens point and the direction from it, the
// film position jittered by the image prefilter and the pixel it falls in.
//
// The pixel is the film position rounded down: points just outside the left or bottom edge of
// the frame (film coordinates in (-1, 0)) fall outside it, not into the first column or row.

#include "base/geometry/Float4.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Ray.h"
#include "base/geometry/Vector.h"

namespace Velmix {

class SceneTracer;
class ShadeContext;
struct LightPathStart;

namespace Abstract {
class Camera;
class ImagePreFilter;
} // namespace Abstract

struct CameraConnection {
    /// The camera's importance of the connection (lane 3 its density per solid angle).
    Float4 importance;
    /// Lens point and unit direction from it towards the point.
    Ray ray;
    float distance = 0.f;
    Pixel pixel;
};

/// The camera's density, per unit area at the point, of the camera ray that the connection
/// stands for: its density per solid angle (per film area for a camera without the inverse-square
/// factor, whose rays are parallel) times the cosine at the point, over the squared distance when
/// the camera has that factor.
float cameraAreaDensity(const CameraConnection& connection, float cosineAtPoint, bool inverseSquareFalloff);

/// Connects point to the camera at the context's time, with the lens pair (dimension 2) and the
/// prefilter pair (dimension 0) of its sampler. False when the camera does not see the point or
/// it falls outside the region (start inclusive, end exclusive).
bool connectToCamera(const Abstract::Camera& camera, const Abstract::ImagePreFilter* prefilter,
                     const Pixel (&region)[2], ShadeContext& context, const Pos& point, CameraConnection& out);

/// The start of a light path on a surface emitter seen by the camera (the emitter itself in the
/// image of an engine that only traces light paths): the emitted radiance towards the lens times
/// the camera's importance over the point's density, in the working colour space, and its pixel.
/// root is the path's root context (sampler and time); its position becomes the light point.
/// False when the light has no surface or the camera does not see the point.
bool connectLightPointToCamera(const Abstract::Camera& camera, const Abstract::ImagePreFilter* prefilter,
                               const Pixel (&region)[2], const SceneTracer& tracer, bool inverseSquareFalloff,
                               ShadeContext& root, const LightPathStart& light, Pixel& pixel, Float4& value);

} // namespace Velmix
