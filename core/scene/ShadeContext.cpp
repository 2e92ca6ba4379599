#include "core/scene/ShadeContext.h"

#include "base/geometry/FourLaneMath.h"
#include "core/api/IFrameBuffer.h"
#include "core/cameras/Camera.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Triangle.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/bsdf/Bsdf.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/structs/Tracing.h"
#include "core/structs/FrameContext.h"
#include "core/structs/SurfaceFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace Velmix {

namespace {

constexpr float INV_FOUR_PI = 0.07957747f;

Dir xyz(const Float4& v) { return Dir(v & xyzMask()); }

} // namespace

ShadeContext::ShadeContext(const ShadeContext& other) : IShadeContext(other), HitRecord(other) {
    copyFrom(other);
}

ShadeContext& ShadeContext::operator=(const ShadeContext& other) {
    if (this != &other) {
        hit() = other.hit();
        copyFrom(other);
    }
    return *this;
}

void ShadeContext::copyFrom(const ShadeContext& other) {
    depth = other.depth;
    parent = other.parent;
    rayOrigin = other.rayOrigin;
    rayDirection = other.rayDirection;
    rayStart = other.rayStart;
    rayEnd = other.rayEnd;
    rayEpsilon = other.rayEpsilon;
    copySampleFields(other);
    shadowCasters = other.shadowCasters;
    rayType = other.rayType;
    pathWeight = other.pathWeight;
    directionPdf = other.directionPdf;
    media = other.media;
    throughput = other.throughput;
    bsdfState = other.bsdfState;
    lightCacheValid = other.lightCacheValid;
    if (other.lightCacheValid) {
        lightCache.count = other.lightCache.count;
        lightCache.inverseTotal = other.lightCache.inverseTotal;
        std::memcpy(lightCache.estimates, other.lightCache.estimates,
                    sizeof(float) * std::size_t(std::clamp(other.lightCache.count, 0, LightEstimateCache::CAPACITY)));
    } else {
        lightCache.count = 0;
    }
    indexCount = other.indexCount;
    std::memcpy(indexList, other.indexList,
                sizeof(std::int32_t) * std::size_t(std::clamp(other.indexCount, 0, INDEX_LIST_CAPACITY)));
    auxValue = other.auxValue;
    mediumSide = other.mediumSide;
    imageCoords = other.imageCoords;
    pixelIndex = other.pixelIndex;
}

int ShadeContext::getHitKind() const {
    if (flags & FLAG_ENVIRONMENT) {
        return HIT_KIND_NONE;
    }
    if (primitive != nullptr) {
        return HIT_KIND_SURFACE;
    }
    return material != nullptr ? HIT_KIND_MEDIUM : HIT_KIND_NONE;
}

int ShadeContext::getRayType() const {
    return int(rayType);
}

bool ShadeContext::isBackFace() const {
    return primitive != nullptr && backFace != 0;
}

Dir ShadeContext::getShadingNormal() const {
    return shadingNormal;
}

Dir ShadeContext::getGeometricNormal() const {
    return geometricNormal;
}

Ray ShadeContext::getRay() const {
    return Ray(rayOrigin, rayDirection);
}

void ShadeContext::evalBsdf(const Dir& dir, Rgb (&values)[4], float& pdf) const {
    if (primitive != nullptr) {
        BsdfValue value;
        pdf = 0.f;
        if (material != nullptr && material->getBsdf() != nullptr) {
            material->getBsdf()->evaluate(bsdfState, -xyz(rayDirection.asFloat4()), &dir, 1, &value, &pdf);
        }
        values[0] = value.diffuse;
        values[1] = value.translucency;
        values[2] = value.reflection;
        values[3] = value.refraction;
        return;
    }
    values[0] = values[1] = values[2] = values[3] = Rgb();
    const MediumRecord& medium = mediumSide ? media.behind : media.current;
    const float g = medium.meanCosine;
    float phase = INV_FOUR_PI;
    if (g != 0.f) {
        const float f = 1.f + g * g - 2.f * g * dot(xyz(rayDirection.asFloat4()), dir);
        phase = f > 0.f ? (1.f - g * g) * INV_FOUR_PI / (f * std::sqrt(f)) : 0.f;
    }
    values[0] = Rgb(phase, phase, phase);
    pdf = phase;
}

Pos ShadeContext::getPosition() const {
    return position;
}

float ShadeContext::getPathWeight() const {
    return pathWeight;
}

float ShadeContext::sample1D() const {
    float value = 0.5f;
    if (sampler != nullptr) {
        sampler->get1D(SAMPLE_DIMENSION, 1, &value);
    }
    return value;
}

Vector2 ShadeContext::sample2D() const {
    Vector2 value(0.5f, 0.5f);
    if (sampler != nullptr) {
        sampler->get2D(SAMPLE_DIMENSION, 1, &value);
    }
    return value;
}

Rgb ShadeContext::traceShadow(const Pos& target, int mode) const {
    const Dir toTarget = xyz((target - position).asFloat4());
    const float distance = toTarget.length();
    float portalDensity = 0.f;
    return session->tracing().shadowTransmittance(*this, toTarget / distance, mode, distance, portalDensity);
}

int ShadeContext::getDepth() const {
    return int(depth);
}

Float4 ShadeContext::getBarycentrics() const {
    const float w0 = shadingNormal[3];
    const float w1 = geometricNormal[3];
    return Float4(w0, w1, 1.f - w0 - w1, 0.f);
}

namespace {

/// The hit triangle's object-space corners; false when the hit is no triangle.
bool objectCorners(const ShadeContext& c, Pos (&p)[3]) {
    if (c.primitive == nullptr || c.group == nullptr) {
        return false;
    }
    const std::type_info& type = typeid(*c.primitive);
    if (type == typeid(Triangle)) {
        const auto& triangle = static_cast<const Triangle&>(*c.primitive);
        for (int k = 0; k < 3; ++k) {
            p[k] = c.group->vertices[triangle.vertexIndices[k]];
        }
        return true;
    }
    if (type == typeid(AnimatedTriangle)) {
        static_cast<const AnimatedTriangle&>(*c.primitive).cornersAt(*c.group, c.time, p);
        return true;
    }
    return false;
}

/// The mapping coordinate of corner k in a channel: the index list entry at the corner's start
/// plus the channel, clamped to the list's last entry.
Float4 cornerMapCoords(const ShadeContext& c, int k, int channel) {
    const GeometryGroup& group = *c.group;
    const int last = group.mapIndices.size() - 1;
    const int at = std::clamp(c.mapIndexBase[k] + channel, 0, std::max(last, 0));
    return group.mapCoords[group.mapIndices[at]].asFloat4();
}

bool hasMapCoords(const ShadeContext& c) {
    return c.primitive != nullptr && c.group != nullptr && c.mapIndexBase[0] >= 0 && !c.group->mapIndices.isEmpty();
}

/// World corners and mapping coordinates of a triangle hit with mapping coordinates.
bool worldTriangle(const ShadeContext& c, int channel, Pos (&p)[3], Float4 (&m)[3]) {
    if (!hasMapCoords(c) || !objectCorners(c, p)) {
        return false;
    }
    const AffineTm tm = c.getInstanceTm();
    for (int k = 0; k < 3; ++k) {
        p[k] = tm * p[k];
        m[k] = cornerMapCoords(c, k, channel);
    }
    return true;
}

} // namespace

Float4 ShadeContext::getMapCoordsGradient(int channel) const {
    Pos p[3];
    Float4 m[3];
    if (!worldTriangle(*this, channel, p, m)) {
        return Float4();
    }
    const Dir e1 = p[1] - p[0];
    const Dir e2 = p[2] - p[0];
    const Dir normal = cross(e1, e2);
    const Dir n = normalize(normal);
    const float w = 1.f / normal.length();
    // Gradients of the barycentric coordinates; the edge opposite corner k turned in the plane.
    const Dir g0 = w * cross(n, p[2] - p[1]);
    const Dir g1 = w * cross(n, p[0] - p[2]);
    const Dir g2 = w * cross(n, p[1] - p[0]);
    Float4 result;
    for (int a = 0; a < 3; ++a) {
        const Float4 d = g0[a] * m[0] + g1[a] * m[1] + g2[a] * m[2];
        result += abs(d);
    }
    return result;
}

Float4 ShadeContext::getMapCoords(int channel) const {
    if (!hasMapCoords(*this)) {
        return getBarycentrics();
    }
    const float w0 = shadingNormal[3];
    const float w1 = geometricNormal[3];
    return w0 * cornerMapCoords(*this, 0, channel) + w1 * cornerMapCoords(*this, 1, channel) +
           (1.f - w0 - w1) * cornerMapCoords(*this, 2, channel);
}

float ShadeContext::getIor() const {
    const auto* native = material != DEFERRED_HIT ? dynamic_cast<const NativeMtl*>(material) : nullptr;
    if (native == nullptr) {
        return 1.52f;
    }
    const ColorOrMap& ior = native->data.refract.ior;
    float r = ior.getAverage();
    if (ior.hasMap()) {
        float alpha = 0.f;
        const float mapped = ior.getMap()->evalMono(*this, nullptr, alpha);
        r = (1.f - alpha) * r + alpha * mapped;
    }
    return r >= 1.f ? r : 1.f / std::max(r, 0.001f);
}

IPrimitive* ShadeContext::getPrimitive() const {
    return primitive;
}

std::uint64_t ShadeContext::getFaceId() const {
    return primitive != nullptr ? primitive->faceId : 0;
}

Vector2 ShadeContext::cameraQuery() const {
    return cameraQueryAt(position);
}

Pos ShadeContext::getCameraPosition() const {
    const ShadeContext* root = this;
    while (root->parent != nullptr) {
        root = root->parent;
    }
    return root->rayOrigin;
}

Abstract::InstanceData* ShadeContext::getInstanceData() const {
    return instance->getInstanceData();
}

SceneInstance* ShadeContext::getInstance() const {
    return primitive != nullptr || material != nullptr ? instance : nullptr;
}

bool ShadeContext::getTriangleCorners(int channel, Pos (&corners)[3], Float4 (&mapCoords)[3]) const {
    return worldTriangle(*this, channel, corners, mapCoords);
}

AffineTm ShadeContext::getDpDuvw(int channel) const {
    const Dir n = xyz(shadingNormal.asFloat4());
    Pos p[3];
    Float4 m[3];
    if (worldTriangle(*this, channel, p, m)) {
        const Float4 du1 = m[1] - m[0];
        const Float4 du2 = m[2] - m[0];
        const float det = du1[0] * du2[1] - du1[1] * du2[0];
        float s = det > 0.f ? 1.f : (det < 0.f ? -1.f : 0.f);
        if (isBackFace()) {
            s = -s;
        }
        const Dir e1 = p[1] - p[0];
        const Dir e2 = p[2] - p[0];
        const Dir t = s * (du2[1] * e1 - du1[1] * e2);
        const Dir b = s * (du1[0] * e2 - du2[0] * e1);
        if (t.lengthSquared() >= 1e-12f && b.lengthSquared() >= 1e-12f) {
            return frameColumns(t / t.length(), b / b.length(), n);
        }
    }
    Dir u, v;
    frameAround(n, u, v);
    return frameColumns(u, v, n);
}

float ShadeContext::getFootprint(float scale) const {
    const Abstract::Camera* camera = session != nullptr ? session->camera() : nullptr;
    if (camera == nullptr) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const Dir normal = xyz(shadingNormal.asFloat4());
    return camera->pixelFootprint(time, position, rayType == RAY_DIRECT ? &normal : nullptr, scale);
}

AffineTm ShadeContext::getInstanceInverseTm() const {
    return instance->worldToObject(time);
}

AffineTm ShadeContext::getInstanceTm() const {
    return instance->objectToWorld(time);
}

Abstract::Material* ShadeContext::getMaterial() const {
    return material;
}

std::uint64_t ShadeContext::getInstanceValue() const {
    return instance->getValue();
}

BBox ShadeContext::getInstanceWorldBounds() const {
    return group->localBounds.transformed(getInstanceTm());
}

Float4 ShadeContext::getObjectBoxPosition() const {
    const Float4 p = (getInstanceInverseTm() * position).asFloat4();
    const BBox& box = group->localBounds;
    return ((p - box.minimum) / max(Float4(1e-6f), box.maximum - box.minimum)) & xyzMask();
}

int ShadeContext::getThreadIndex() const {
    return threadIndex;
}

Vector2 ShadeContext::cameraQueryAt(const Pos& p) const {
    Vector2 out(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    const Abstract::Camera* camera = session != nullptr ? session->camera() : nullptr;
    if (camera != nullptr) {
        camera->projectToFilm(out, time, Pos(p.asFloat4() & xyzMask()), Vector2(0.5f, 0.5f));
    }
    return out;
}

Rgb ShadeContext::toDisplay(const Rgb& c) const {
    const ColorMapping& mapping = session->colorMapping();
    const Float4 zero(0.f);
    const Float4 one(1.f);
    const Float4 d = max(zero, (mapping.matrix * c).asFloat4());
    Float4 f = d * (one + mapping.highlightFactor * d) / (one + d);
    if (mapping.contrastEnabled) {
        const Float4 curve = Float4(mapping.contrastScale) /
                                 (exp(Float4(mapping.contrastNegated) * (f - Float4(0.5f))) + one) +
                             Float4(mapping.contrastOffset);
        f = select(lessEqual(f, one), curve, f);
    }
    Float4 h = max(zero, f);
    if (mapping.invGamma != 1.f) {
        h = powApprox(h, Float4(mapping.invGamma));
    }
    return Rgb(max(zero, h));
}

Rgb ShadeContext::fromDisplay(const Rgb& c) const {
    const ColorMapping& mapping = session->colorMapping();
    return fromDisplayLinear(Rgb(powApprox(c.asFloat4(), Float4(1.f / mapping.invGamma))));
}

Rgb ShadeContext::fromDisplayLinear(const Rgb& c) const {
    const ColorMapping& mapping = session->colorMapping();
    const Float4 one(1.f);
    Float4 a = c.asFloat4();
    if (mapping.contrastEnabled) {
        const Float4 inner = max(Float4(1e-6f), Float4(mapping.contrastScale) / (a - Float4(mapping.contrastOffset)) - one);
        a = Float4(0.5f) + log(inner) / Float4(mapping.contrastNegated);
    }
    const float k = mapping.highlightFactor;
    const Float4 am1 = a - one;
    const Float4 e = (sqrt(Float4(4.f * k) * a + am1 * am1) + am1) / Float4(2.f * k);
    return mapping.inverse * Rgb(e);
}

float ShadeContext::getExposure() const {
    return session->colorMapping().exposure;
}

BBox ShadeContext::getSceneBounds() const {
    return session->tracing().sceneBounds();
}

Sun* ShadeContext::getSceneOptions() const {
    return &session->scene()->sun;
}

CameraData* ShadeContext::getSceneCamera() const {
    return &session->scene()->camera;
}

Pixel ShadeContext::getImageSize() const {
    return session->frameBuffer()->getSize();
}

Optional<std::int64_t> hitInstanceId(const IShadeContext& ctx) {
    if (const SceneInstance* instance = ctx.getInstance()) {
        return instance->getId();
    }
    return {};
}

String hitMaterialName(const IShadeContext& ctx) {
    const Abstract::Material* material = ctx.getMaterial();
    return material != nullptr ? material->getName() : String();
}

Optional<std::int32_t> hitMaterialGBufferId(const IShadeContext& ctx) {
    if (const Abstract::Material* material = ctx.getMaterial()) {
        return material->getGBufferId();
    }
    return {};
}

} // namespace Velmix
