#include "core/scene/displacement/DisplacementContext.h"

#include "base/geometry/RandomMath.h"
#include "core/api/CameraData.h"
#include "core/api/DisplacedTriangleData.h"
#include "core/api/Sun.h"
#include "core/cameras/Camera.h"
#include "core/scene/displacement/DisplacementMath.h"
#include "core/scene/displacement/MidShutter.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/structs/SurfaceFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

/// The mapping coordinate at a map-index entry; zero for an entry or coordinate out of range.
Float4 coordinateAt(const GeometryGroup& group, std::int64_t entry) {
    if (entry < 0 || entry >= group.mapIndices.size()) {
        return Float4();
    }
    const std::int32_t index = group.mapIndices[int(entry)];
    return index >= 0 && index < group.mapCoords.size() ? group.mapCoords[index].asFloat4() : Float4();
}

std::uint64_t xorshift64Star(std::uint64_t& s) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
}

} // namespace

DisplacementContext::DisplacementContext(const GeometryGroup& owner,
                                         const Abstract::Camera* displacementCamera, const Pos& origin,
                                         int thread, const AffineTm& tm, float scale, bool screen,
                                         int channels, const BBox& box)
    : group(&owner), camera(displacementCamera), cameraPosition(origin), threadIndex(thread), transform(tm),
      footprintScale(scale), screenSpace(screen), channelCount(channels), objectBox(box) {}

Ray DisplacementContext::getRay() const {
    return Ray(cameraPosition, normalize(position - cameraPosition));
}

void DisplacementContext::evalBsdf(const Dir&, Rgb (&values)[4], float& pdf) const {
    values[0] = values[1] = values[2] = values[3] = Rgb(0.f, 0.f, 0.f);
    pdf = 0.f;
}

float DisplacementContext::sample1D() const {
    return RandomMath::unitFloat(std::uint32_t(xorshift64Star(randomState)));
}

Vector2 DisplacementContext::sample2D() const {
    const std::uint64_t p = xorshift64Star(randomState);
    return Vector2(RandomMath::unitFloat(std::uint32_t(p >> 32)), RandomMath::unitFloat(std::uint32_t(p)));
}

Float4 DisplacementContext::getBarycentrics() const {
    return Float4(std::numeric_limits<float>::quiet_NaN());
}

Float4 DisplacementContext::getMapCoordsGradient(int channel) const {
    if (triangle == nullptr || channelCount <= 0) {
        return Float4();
    }
    Pos p[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = transform * Displacement::midShutterCorner(group->vertices, triangle->vertexIndices, k);
    }
    const Dir n = cross(p[0] - p[1], p[2] - p[0]);
    if (!Displacement::hasDirection(n)) {
        return Float4();
    }
    const float w = 1.f / std::sqrt(n.lengthSquared());
    const Dir unit = n * w;
    const Dir g[3] = {w * cross(p[1] - p[2], unit), w * cross(p[2] - p[0], unit),
                      w * cross(p[0] - p[1], unit)};
    const int c = std::clamp(channel, 0, channelCount - 1);
    Float4 m[3];
    for (int k = 0; k < 3; ++k) {
        const std::int32_t start = triangle->mapIndexStart[k];
        m[k] = start < 0 ? Float4() : coordinateAt(*group, std::int64_t(start) + c);
    }
    Float4 result;
    for (int a = 0; a < 3; ++a) {
        result += abs(g[0][a] * m[0] + g[1][a] * m[1] + g[2][a] * m[2]);
    }
    return result;
}

Float4 DisplacementContext::getMapCoords(int channel) const {
    if (channelCount <= 0) {
        return Float4();
    }
    const int c = std::clamp(channel, 0, channelCount - 1);
    if (sampleMapCoords != nullptr) {
        return sampleMapCoords[c];
    }
    return mapBase < 0 ? Float4() : coordinateAt(*group, mapBase + c);
}

std::uint64_t DisplacementContext::getFaceId() const {
    return triangle != nullptr ? triangle->faceId : 0;
}

Abstract::InstanceData* DisplacementContext::getInstanceData() const {
    return group->instances.empty() ? nullptr : group->instances[0]->getInstanceData();
}

AffineTm DisplacementContext::getDpDuvw(int) const {
    Dir u, v;
    frameAround(shadingNormal, u, v);
    return frameColumns(u, v, shadingNormal);
}

float DisplacementContext::getFootprint(float scale) const {
    if (!screenSpace || camera == nullptr) {
        return footprintScale;
    }
    return camera->pixelFootprint(0.5f, position, nullptr, scale) * footprintScale;
}

std::uint64_t DisplacementContext::getInstanceValue() const {
    return group->instances.empty() ? 0 : group->instances[0]->getValue();
}

Float4 DisplacementContext::getObjectBoxPosition() const {
    const Float4 p = (transform.inverse() * position).asFloat4();
    return ((p - objectBox.minimum) / max(Float4(1e-6f), objectBox.maximum - objectBox.minimum)) & xyzMask();
}

Vector2 DisplacementContext::cameraQueryAt(const Pos& p) const {
    Vector2 out(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    if (camera != nullptr) {
        camera->projectToFilm(out, 0.5f, p, Vector2(0.5f, 0.5f));
    }
    return out;
}

BBox DisplacementContext::getSceneBounds() const {
    return BBox(Float4(-100.f), Float4(100.f));
}

Sun* DisplacementContext::getSceneOptions() const {
    static Sun options;
    return &options;
}

CameraData* DisplacementContext::getSceneCamera() const {
    static CameraData data;
    return &data;
}

Pixel DisplacementContext::getImageSize() const {
    return camera != nullptr ? camera->resolution() : Pixel(0, 0);
}

} // namespace Velmix
