#include "core/scene/lights/TexturedTriangleLight.h"

#include "core/api/ColorOrMap.h"
#include "core/cameras/Camera.h"
#include "base/geometry/Xorshift64StarRng.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/lights/LightEmissionSample.h"
#include "core/scene/materials/Material.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"

#include "base/geometry/Bitmap.h"
#include "base/geometry/ColorSpaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

constexpr int MIN_RESOLUTION = 2;
constexpr int MAX_RESOLUTION = 100;

/// The context of the table's points: maps filter over four texel spacings.
class LightShadeContext final : public ShadeContext {
public:
    float getFootprint(float) const override { return 4.f * emissionTexelSpacing; }
    float emissionTexelSpacing = 0.f;
};

float channelMean(const Float4& c) {
    return c[0] * 0.33333334f + c[1] * 0.33333334f + c[2] * 0.33333334f;
}

Float4 finiteOrBlack(const Rgb& c) {
    return std::isfinite(c.r()) && std::isfinite(c.g()) && std::isfinite(c.b())
               ? Float4(c.r(), c.g(), c.b(), 0.f)
               : Float4(0.f);
}

float clampUnitBelowOne(float x) {
    return x >= 0.f ? std::min(x, 0.99999988f) : 0.f;
}

} // namespace

namespace Detail {

Rgb emissionAt(const ColorOrMap& emission, const IShadeContext& ctx) {
    const Rgb constant = emission.getWideColor();
    if (!emission.hasMap()) {
        return constant;
    }
    float alpha = 1.f;
    const Rgb mapped = emission.getMap()->evalColor(ctx, nullptr, alpha);
    return max(linRGB2linWideRGBMatrix * mapped, Rgb(0.f, 0.f, 0.f)) * alpha + constant * (1.f - alpha);
}

void EmitterHit::fill(ShadeContext& ctx, float time, const Pos& p, float w0, float w1, const Dir& n,
                      const Dir& g, const Pos& origin) const {
    ctx.session = session;
    ctx.time = time;
    ctx.rayType = ShadeContext::RAY_BASE;
    ctx.pathWeight = 1.f;
    ctx.rayStart = 0.f;
    ctx.rayEnd = std::numeric_limits<float>::infinity();
    ctx.primitive = primitive;
    ctx.material = material;
    ctx.group = group;
    ctx.instance = instance;
    const Dir toPoint = p - origin;
    const float distance = toPoint.length();
    ctx.position = Pos(Float4(p.x(), p.y(), p.z(), distance));
    ctx.shadingNormal = Dir(Float4(n.x(), n.y(), n.z(), w0));
    ctx.smoothNormal = ctx.shadingNormal;
    ctx.geometricNormal = Dir(Float4(g.x(), g.y(), g.z(), w1));
    for (int k = 0; k < 3; ++k) {
        ctx.mapIndexBase[k] = mapIndexBase[k];
    }
    ctx.backFace = 0;
    ctx.rayOrigin = origin;
    ctx.rayDirection = distance > 0.f ? toPoint / distance : -g;
}

} // namespace Detail

template <typename G, typename S>
void TexturedTriangleLight<G, S>::squareToTriangle(float u, float v, float& w1, float& w2) {
    const float s = std::sqrt(v);
    w1 = u * s;
    w2 = 1.f - s;
}

template <typename G, typename S>
void TexturedTriangleLight<G, S>::triangleToSquare(float w1, float w2, float& u, float& v) {
    const float s = std::clamp(1.f - w2, 0.f, 1.f);
    v = s * s;
    u = s > 0.f ? std::clamp(w1 / s, 0.f, 1.f) : 0.f;
}

template <typename G, typename S>
TexturedTriangleLight<G, S>::TexturedTriangleLight(const G& primitive, const S& sampler,
                                                   const Abstract::Primitive& source,
                                                   const GeometryGroup& group, SceneInstance& instance,
                                                   Abstract::Material& material, FrameContext& session,
                                                   const AnimatedType<Pos>& iesPosition, bool sharpnessFake)
    : TriangleLightProjection<G, S>(
          primitive, sampler,
          Rgb(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()),
          iesPosition, sharpnessFake) {
    m_hit.primitive = const_cast<Abstract::Primitive*>(&source);
    m_hit.material = &material;
    m_hit.group = const_cast<GeometryGroup*>(&group);
    m_hit.instance = &instance;
    m_hit.session = &session;
    for (int k = 0; k < 3; ++k) {
        m_hit.mapIndexBase[k] = primitive.mapIndexStart[k];
    }
    m_regions.tolerance = session.frameSettings().lights.enviroSubdivThreshold;
    buildTable(group);
}

template <typename G, typename S> void TexturedTriangleLight<G, S>::buildTable(const GeometryGroup&) {
    FrameContext& session = *m_hit.session;
    const Detail::TriangleAt t = this->at(0.5f);
    const Abstract::Camera* camera = session.camera();

    // Texels along a side: the triangle's longest edge over its smallest pixel footprint.
    const float longest = std::max({t.e1.length(), t.e2.length(), (t.e1 - t.e2).length()});
    const Pos centroid = t.p0 + (t.e1 + t.e2) / 3.f;
    float footprint = std::numeric_limits<float>::infinity();
    if (camera != nullptr) {
        for (const Pos& p : {t.p0, t.p1(), t.p2(), centroid}) {
            footprint = std::min(footprint, camera->pixelFootprint(0.5f, p, nullptr, 1.f));
        }
    }
    const float texturedRes = session.frameSettings().lights.texturedRes;
    const float wanted = std::trunc(texturedRes * longest / footprint + 0.5f);
    m_resolution =
        wanted >= float(MIN_RESOLUTION) ? int(std::min(wanted, float(MAX_RESOLUTION))) : MIN_RESOLUTION;
    const int res = m_resolution;

    // The camera's position: the distance the maps see and the origin of the texels' view rays.
    Pos eye = centroid + t.face;
    if (camera != nullptr) {
        const float time = 0.5f;
        const Vector2 film(0.f, 0.f);
        const Vector2 lens(0.f, 0.f);
        Float4 weight;
        CameraRay ray;
        camera->generateRays(&time, &film, &lens, 1, &weight, &ray);
        if (std::isfinite(ray.origin.x()) && std::isfinite(ray.origin.y()) && std::isfinite(ray.origin.z())) {
            eye = ray.origin;
        }
    }
    m_cameraDistance = (centroid - eye).length();

    Bitmap<Float4, 1> texels(res, res);
    Xorshift64StarRng rng;
    rng.seed(0x12345678u);
    LightShadeContext ctx;
    const float step = 1.f / float(res);
    for (int a = 0; a < res; ++a) {
        for (int b = 0; b < res; ++b) {
            const float r1 = rng.next1D();
            const float r2 = rng.next1D();
            const float v = (float(b) + r1) * step;
            const float u = (float(a) + r2) * step;
            float w1, w2;
            squareToTriangle(u, v, w1, w2);
            const float w0 = 1.f - w1 - w2;
            const Pos p = t.pointAt(w1, w2);
            float n1, n2;
            squareToTriangle(u + step, v + step, n1, n2);
            ctx.emissionTexelSpacing = (p - t.pointAt(n1, n2)).length();
            Pos origin = eye;
            if (camera != nullptr) {
                Float4 importance;
                Ray view;
                Vector2 filmPosition;
                camera->connectToPoint(importance, 0.5f, p, Vector2(0.5f, 0.5f), view, filmPosition);
                if (std::isfinite(view.origin.x()) && std::isfinite(view.origin.y()) &&
                    std::isfinite(view.origin.z())) {
                    origin = view.origin;
                }
            }
            m_hit.fill(ctx, 0.5f, p, w0, w1, t.normalAt(w1, w2), t.face, origin);
            // The maps see the camera's distance to the triangle, not to each texel.
            ctx.position.set(3, m_cameraDistance);
            texels(a, b) = finiteOrBlack(Detail::emissionAt(m_hit.material->properties.emission.color, ctx));
        }
    }

    m_totalWeight = m_regions.build(texels);
    if (!(m_totalWeight > 0.f)) {
        m_totalWeight = 0.f;
    }
    m_cellRegion.reallocate(res * res, false);
    m_cellRegion.fill(-1);
    for (int k = 0; k < m_regions.regionCount(); ++k) {
        const ImageRegion& region = m_regions.region(k);
        const int a0 = int(std::lround(region.x * float(res)));
        const int a1 = int(std::lround((region.x + region.width) * float(res)));
        const int b0 = int(std::lround(region.y * float(res)));
        const int b1 = int(std::lround((region.y + region.height) * float(res)));
        for (int a = std::max(a0, 0); a < std::min(a1, res); ++a) {
            for (int b = std::max(b0, 0); b < std::min(b1, res); ++b) {
                m_cellRegion[a * res + b] = k;
            }
        }
    }
    this->color = Rgb(m_totalWeight, m_totalWeight, m_totalWeight, m_totalWeight);
}

template <typename G, typename S> float TexturedTriangleLight<G, S>::power() const {
    float area;
    if constexpr (std::is_same_v<G, TransformedTriangle>) {
        area = this->primitive.area;
    } else {
        area = this->primitive.area.getValue(0.5f);
    }
    return float(M_PI) * m_totalWeight * area;
}

template <typename G, typename S>
typename TexturedTriangleLight<G, S>::TablePoint
TexturedTriangleLight<G, S>::pickPoint(const Vector2& r) const {
    const auto [region, inside] = m_regions.sample(clampUnitBelowOne(r.x));
    const float u = region->xAt(inside);
    const float v = region->yAt(clampUnitBelowOne(r.y));
    TablePoint point;
    squareToTriangle(u, v, point.w1, point.w2);
    point.color = region->color;
    return point;
}

template <typename G, typename S>
const Float4* TexturedTriangleLight<G, S>::regionColorAt(float u, float v) const {
    const int res = m_resolution;
    const int a = std::min(int(u * float(res)), res - 1);
    const int b = std::min(int(v * float(res)), res - 1);
    const std::int32_t k = m_cellRegion[std::max(a, 0) * res + std::max(b, 0)];
    return k >= 0 ? &m_regions.region(k).color : nullptr;
}

template <typename G, typename S>
float TexturedTriangleLight<G, S>::areaDensity(const Float4& c, float area) const {
    return channelMean(c) / (area * m_totalWeight);
}

template <typename G, typename S>
void TexturedTriangleLight<G, S>::weightsOf(const Detail::TriangleAt& t, const Pos& p, float& w0, float& w1) {
    const Dir q = p - t.p0;
    const float a11 = dot(t.e1, t.e1);
    const float a12 = dot(t.e1, t.e2);
    const float a22 = dot(t.e2, t.e2);
    const float b1 = dot(q, t.e1);
    const float b2 = dot(q, t.e2);
    const float d = 1.f / (a11 * a22 - a12 * a12);
    w1 = (b1 * a22 - b2 * a12) * d;
    const float w2 = (b2 * a11 - b1 * a12) * d;
    w0 = 1.f - w1 - w2;
}

template <typename G, typename S>
Rgb TexturedTriangleLight<G, S>::emittedRadiance(float time, const Pos& point, const Dir& normal,
                                                 const Pos& receiver) const {
    const Rgb none(0.f, 0.f, 0.f, 0.f);
    const DirectionValue value = this->emissionTowards(time, point, normal, receiver);
    if (!value.emits() || !(m_totalWeight > 0.f)) {
        return none;
    }
    const Detail::TriangleAt t = this->at(time);
    if (!t.isValid()) {
        return none;
    }
    float w0, w1;
    weightsOf(t, point, w0, w1);
    w0 = std::clamp(w0, 0.f, 1.f);
    w1 = std::clamp(w1, 0.f, 1.f);
    ShadeContext ctx;
    m_hit.fill(ctx, time, point, w0, w1, normal, t.face, receiver);
    // The view ray leaves the light towards the receiver.
    ctx.rayOrigin = point;
    ctx.rayDirection = Detail::directionTo(point, receiver);
    const Rgb emitted = Detail::emissionAt(m_hit.material->properties.emission.color, ctx);

    // The density with which the rectangles draw the point.
    float u, v;
    triangleToSquare(w1, std::clamp(1.f - w0 - w1, 0.f, 1.f), u, v);
    const Float4* region = regionColorAt(u, v);
    const float pdf = region != nullptr
                          ? Detail::solidAngleDensity(point, t.face, receiver, areaDensity(*region, t.area))
                          : 0.f;
    Rgb out = emitted * value.factor;
    out.set(3, pdf);
    return out;
}

template <typename G, typename S>
int TexturedTriangleLight<G, S>::sampleIllumination(const LightSampleBatch& batch, int count) const {
    if (!(m_totalWeight > 0.f)) {
        return 0;
    }
    const Detail::TriangleAt t = this->at(batch.time);
    if (!t.isValid()) {
        return 0;
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const TablePoint point = pickPoint(batch.randoms[i]);
        const Pos y = t.pointAt(point.w1, point.w2);
        if (batch.excludes(y - batch.position)) {
            continue;
        }
        const Dir n = this->usesVertexNormals
                          ? Detail::bendNormal(t.normalAt(point.w1, point.w2), t.face, y, batch)
                          : t.face;
        const DirectionValue value = this->emissionTowards(batch.time, y, n, batch.position);
        if (!value.emits()) {
            continue;
        }
        const float pdf =
            Detail::solidAngleDensity(y, t.face, batch.position, areaDensity(point.color, t.area));
        batch.points[kept] = y;
        Rgb radiance(point.color * value.factor);
        radiance.set(3, pdf);
        batch.radianceAndPdf[kept] = radiance;
        batch.flags[kept] = this->flags;
        ++kept;
    }
    return kept;
}

template <typename G, typename S>
void TexturedTriangleLight<G, S>::sampleEmission(float time, const Vector2& pointRandom,
                                                 const Vector2& directionRandom,
                                                 LightEmissionSample& sample) const {
    const Detail::TriangleAt t = this->at(time);
    if (!t.isValid() || !(m_totalWeight > 0.f)) {
        sample = LightEmissionSample();
        sample.position = this->center;
        sample.normal = Dir(0.f, 0.f, 1.f);
        sample.direction = Dir(0.f, 0.f, 1.f);
        sample.radiance = Rgb(0.f, 0.f, 0.f, 0.f);
        return;
    }
    const TablePoint point = pickPoint(pointRandom);
    sample.position = t.pointAt(point.w1, point.w2);
    sample.normal = this->usesVertexNormals ? t.normalAt(point.w1, point.w2) : t.face;
    sample.firstPdf = areaDensity(point.color, t.area);
    const DirectionSample d = this->sampler.sampleDirection(time, directionRandom, sample.normal);
    sample.direction = d.direction;
    sample.radiance = Rgb(point.color * d.factor);
    sample.secondPdf = d.pdf;
}

template <typename G, typename S>
Rgb TexturedTriangleLight<G, S>::emissionPdf(float time, const Ray& ray, const Dir& normal, float& firstPdf,
                                             float& secondPdf) const {
    const Detail::TriangleAt t = this->at(time);
    const DirectionValue value = this->sampler.evalDirection(time, ray.direction, normal);
    float pdfArea = 0.f;
    Rgb emitted(0.f, 0.f, 0.f, 0.f);
    if (t.isValid() && m_totalWeight > 0.f) {
        float w0, w1;
        weightsOf(t, ray.origin, w0, w1);
        w0 = std::clamp(w0, 0.f, 1.f);
        w1 = std::clamp(w1, 0.f, 1.f);
        float u, v;
        triangleToSquare(w1, std::clamp(1.f - w0 - w1, 0.f, 1.f), u, v);
        if (const Float4* region = regionColorAt(u, v)) {
            pdfArea = areaDensity(*region, t.area);
        }
        if (value.emits()) {
            ShadeContext ctx;
            const Pos viewer = ray.origin + ray.direction;
            m_hit.fill(ctx, time, ray.origin, w0, w1, normal, t.face, viewer);
            ctx.rayOrigin = ray.origin;
            ctx.rayDirection = ray.direction;
            emitted = Detail::emissionAt(m_hit.material->properties.emission.color, ctx) * value.factor;
        }
    }
    const bool emits = pdfArea > 0.f && value.emits();
    secondPdf = emits ? value.pdf : 0.f;
    firstPdf = pdfArea;
    return emits ? emitted : Rgb(0.f, 0.f, 0.f, 0.f);
}

template class TexturedTriangleLight<TransformedTriangle, CosineDirSampler>;
template class TexturedTriangleLight<TransformedTriangle, GonioSampler>;
template class TexturedTriangleLight<TransformedTriangle, PowerCosSampler>;
template class TexturedTriangleLight<TransformedAnimatedTriangle, CosineDirSampler>;
template class TexturedTriangleLight<TransformedAnimatedTriangle, GonioSampler>;
template class TexturedTriangleLight<TransformedAnimatedTriangle, PowerCosSampler>;

} // namespace Velmix
