#include "core/renderers/CameraConnection.h"

#include "core/cameras/Camera.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/scene/lights/Light.h"
#include "core/shading/LightPaths.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadeContext.h"
#include "core/scene/ShadingMath.h"

#include <cmath>

namespace Velmix {

float cameraAreaDensity(const CameraConnection& connection, float cosineAtPoint, bool inverseSquareFalloff) {
    const float density = connection.importance[3] * cosineAtPoint;
    return inverseSquareFalloff ? density / (connection.distance * connection.distance) : density;
}

bool connectToCamera(const Abstract::Camera& camera, const Abstract::ImagePreFilter* prefilter,
                     const Pixel (&region)[2], ShadeContext& context, const Pos& point, CameraConnection& out) {
    Vector2 lens;
    context.sampler->get2D(2, 1, &lens);
    Vector2 film;
    camera.connectToPoint(out.importance, context.time, point, lens, out.ray, film);
    if (!(out.importance[0] > 0.f || out.importance[1] > 0.f || out.importance[2] > 0.f) || !std::isfinite(film.x) ||
        !std::isfinite(film.y)) {
        return false;
    }
    if (prefilter != nullptr) {
        Vector2 u;
        context.sampler->get2D(0, 1, &u);
        film += prefilter->sampleOffset(u);
    }
    const float x = std::floor(film.x);
    const float y = std::floor(film.y);
    if (!(x >= float(region[0].x) && x < float(region[1].x) && y >= float(region[0].y) && y < float(region[1].y))) {
        return false;
    }
    out.pixel = Pixel(int(x), int(y));
    out.distance = (point - out.ray.origin).length();
    return out.distance > 0.f && std::isfinite(out.distance);
}

bool connectLightPointToCamera(const Abstract::Camera& camera, const Abstract::ImagePreFilter* prefilter,
                               const Pixel (&region)[2], const SceneTracer& tracer, bool inverseSquareFalloff,
                               ShadeContext& root, const LightPathStart& light, Pixel& pixel, Float4& value) {
    using ShadingMath::anyPositive;
    using ShadingMath::rgb;
    const LightEmissionSample& emission = light.sample;
    root.position = emission.position;
    CameraConnection c;
    if (!light.surface || !connectToCamera(camera, prefilter, region, root, emission.position, c)) {
        return false;
    }
    const Dir toLens = -c.ray.direction;
    float portal = 0.f;
    const Float4 t = rgb(tracer.traceShadow(root, toLens, ShadeContext::RAY_DIRECT, c.distance, portal).asFloat4());
    if (!anyPositive(t)) {
        return false;
    }
    float first = 0.f;
    float second = 0.f;
    const Float4 radiance =
        rgb(light.light->emissionPdf(root.time, Ray(emission.position, toLens), emission.normal, first, second).asFloat4());
    const float cosine = std::fabs(dot(toLens, emission.normal));
    const float falloff = inverseSquareFalloff ? 1.f / (c.distance * c.distance) : 1.f;
    // The light's share is in firstPdf once.
    value = t * radiance * rgb(c.importance) * (cosine * falloff / light.firstPdf);
    pixel = c.pixel;
    return true;
}

} // namespace Velmix
