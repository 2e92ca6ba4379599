#include "standalone/maps/PatternMaps.h"

#include "standalone/maps/MapReading.h"
#include "standalone/maps/UvMapperReader.h"
#include "standalone/maps/ValueConversion.h"
#include "standalone/parsers/ParserState.h"

#include "core/api/ExportText.h"

#include "base/common/Exception.h"
#include "base/geometry/GradientNoise.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"
#include "base/xml/XmlWriterNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Velmix {

namespace {

using F = XmlValidatorFlags;
using GradientNoise::fade;
using GradientNoise::grad;

struct Permutation {
    int p[512];
    Permutation() {
        for (int i = 0; i < 512; ++i) {
            p[i] = GradientNoise::PERMUTATION[i & 255];
        }
    }
};

float lerp(float t, float a, float b) {
    return (1.f - t) * a + t * b;
}

/// Coordinates beyond this have no usable cell (and could not be converted to one).
constexpr float MAX_COORDINATE = 1e15f;

} // namespace

// ---- checker ----

SharedPtr<Abstract::Map> CheckerMap::parse(ParserState&, const XmlValidator& validator,
                                           const XmlReaderNode& map, const SharedPtr<UvMapper>& mapper) {
    validator.validateChildren(map, {{u"size", 1, 1, F::LEAF | F::FLOAT}, {u"uvMap", 0, 1, F::COMPOUND}});
    validator.validateNode(map, F::COMPOUND);
    SharedPtr<CheckerMap> result = makeShared<CheckerMap>(mapper);
    readChild(map, u"size", result->m_size);
    return SharedPtr<Abstract::Map>(std::move(result));
}

float CheckerMap::checker(const Pos& uvw, float size) {
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        // The processor's rounding: halfway cases go to the even neighbour.
        sum += std::nearbyint(double(2.f * size * uvw[axis] + 0.5f));
    }
    if (!std::isfinite(sum)) {
        return 0.f;
    }
    return std::fmod(std::fabs(sum), 2.0) == 0.0 ? 1.f : 0.f;
}

Rgb CheckerMap::evalColor(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    const float v = checker(m_mapper->computeUvw(ctx), m_size);
    return Rgb(v, v, v);
}

float CheckerMap::evalMono(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    return checker(m_mapper->computeUvw(ctx), m_size);
}

// ---- gradient ----

SharedPtr<Abstract::Map> GradientMap::parse(ParserState&, const XmlValidator& validator,
                                            const XmlReaderNode& map, const SharedPtr<UvMapper>& mapper) {
    validator.validateChildren(map, {
                                        {u"mode", 1, 1, F::LEAF | F::TEXT},
                                        {u"uvMap", 0, 1, F::COMPOUND},
                                    });
    validator.validateNode(map, F::COMPOUND);
    SharedPtr<GradientMap> result = makeShared<GradientMap>(mapper);
    const XmlReaderNode& mode = *map.getChild(u"mode");
    result->m_mode = readEnumOrFail<Mode>(validator, mode, unknownModeMessage<Mode>(mode));
    return SharedPtr<Abstract::Map>(std::move(result));
}

float GradientMap::evalMono(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    const Pos c = m_mapper->computeUvw(ctx);
    switch (m_mode) {
    case U:
        return c.x();
    case V:
        return c.y();
    case RADIAL: {
        const float du = c.x() - 0.5f;
        const float dv = c.y() - 0.5f;
        return std::sqrt(du * du + dv * dv);
    }
    default:
        VELMIX_STOP();
    }
}

Rgb GradientMap::evalColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    const float v = evalMono(ctx, cache, alpha);
    return Rgb(v, v, v);
}

// ---- noise ----

const int (&NoiseMap::permutation())[512] {
    static const Permutation table;
    return table.p;
}

SharedPtr<Abstract::Map> NoiseMap::parse(ParserState&, const XmlValidator& validator,
                                         const XmlReaderNode& map, const SharedPtr<UvMapper>& mapper) {
    validator.validateChildren(map, {
                                        {u"type", 1, 1, F::LEAF | F::TEXT},
                                        {u"size", 1, 1, F::LEAF | F::FLOAT},
                                        {u"levels", 0, 1, F::LEAF | F::FLOAT},
                                        {u"uvMap", 0, 1, F::COMPOUND},
                                        {u"phase", 0, 1, F::LEAF | F::FLOAT},
                                    });
    validator.validateNode(map, F::COMPOUND);
    SharedPtr<NoiseMap> result = makeShared<NoiseMap>(mapper);
    const XmlReaderNode& type = *map.getChild(u"type");
    result->m_type = readEnumOrFail<Type>(validator, type, unknownModeMessage<Type>(type));
    readChild(map, u"size", result->m_size);
    readChild(map, u"levels", result->m_levels);
    readChild(map, u"phase", result->m_phase);
    switch (result->m_type) {
    case CELLULAR:
        static_cast<UvMapper&>(result->m_cellular) = *mapper;
        result->m_cellular.scale = result->m_size;
        result->m_cellular.offset = 0.f;
        break;
    case PERLIN:
        break;
    default:
        VELMIX_STOP();
    }
    return SharedPtr<Abstract::Map>(std::move(result));
}

float NoiseMap::gradientNoise(const Pos& p) {
    std::int64_t cell[3];
    float f[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float x = p[axis];
        if (!(std::fabs(x) < MAX_COORDINATE)) {
            return 0.f;
        }
        const std::int64_t whole = std::int64_t(x);
        // Down from whole numbers at or below 0 as well: the noise is the same either way.
        cell[axis] = x > 0.f ? whole : whole - 1;
        f[axis] = x - float(cell[axis]);
    }
    const int(&P)[512] = permutation();
    const int X = int(cell[0] & 255);
    const int Y = int(cell[1] & 255);
    const int Z = int(cell[2] & 255);
    const int A = P[Z] + Y;
    const int AA = P[A] + X;
    const int AB = P[A + 1] + X;
    const int B = P[Z + 1] + Y;
    const int BA = P[B] + X;
    const int BB = P[B + 1] + X;
    const float fx = f[0];
    const float fy = f[1];
    const float fz = f[2];
    const float g000 = grad(P[AA], fx, fy, fz);
    const float g100 = grad(P[AA + 1], fx - 1.f, fy, fz);
    const float g010 = grad(P[AB], fx, fy - 1.f, fz);
    const float g110 = grad(P[AB + 1], fx - 1.f, fy - 1.f, fz);
    const float g001 = grad(P[BA], fx, fy, fz - 1.f);
    const float g101 = grad(P[BA + 1], fx - 1.f, fy, fz - 1.f);
    const float g011 = grad(P[BB], fx, fy - 1.f, fz - 1.f);
    const float g111 = grad(P[BB + 1], fx - 1.f, fy - 1.f, fz - 1.f);
    const float sx = fade(fx);
    const float sy = fade(fy);
    const float sz = fade(fz);
    const float y0 = lerp(sy, lerp(sx, g000, g100), lerp(sx, g010, g110));
    const float y1 = lerp(sy, lerp(sx, g001, g101), lerp(sx, g011, g111));
    return lerp(sz, y0, y1);
}

float NoiseMap::fractal(Pos p, float levels) {
    float sum = 0.f;
    float amplitude = 1.f;
    // The octave index is compared with levels itself, not its integer part.
    for (int i = 0; float(i) < levels && i < MAX_OCTAVES; ++i) {
        sum += gradientNoise(p) * amplitude;
        p = Pos(p.asFloat4() * 2.f);
        amplitude *= 0.5f;
    }
    const float fraction = levels - std::floor(levels);
    if (fraction > 0.f) {
        sum += gradientNoise(p) * (fraction * amplitude);
    }
    return (sum + 1.f) * 0.5f;
}

float NoiseMap::evalNoise(const IShadeContext& ctx) const {
    switch (m_type) {
    case CELLULAR:
        return m_cellular.eval(ctx);
    case PERLIN: {
        const Pos uvw = m_mapper->computeUvw(ctx);
        return fractal(Pos(uvw.x() / m_size, uvw.y() / m_size, uvw.z() / m_size), m_levels);
    }
    default:
        VELMIX_STOP();
    }
}

Rgb NoiseMap::evalColor(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    const float v = evalNoise(ctx);
    return Rgb(v, v, v);
}

float NoiseMap::evalMono(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    return evalNoise(ctx);
}

bool CheckerMap::exportXml(IResourceManager&, XmlWriterNode& node) const {
    node.addAttribute(u"class", u"checker");
    node.addChild(u"size", ExportText::number(m_size));
    writeUvMapper(*m_mapper, node);
    return true;
}

bool GradientMap::exportXml(IResourceManager&, XmlWriterNode& node) const {
    node.addAttribute(u"class", u"gradient");
    node.addChild(u"mode", enumToString<Mode>(m_mode));
    writeUvMapper(*m_mapper, node);
    return true;
}

bool NoiseMap::exportXml(IResourceManager&, XmlWriterNode& node) const {
    node.addAttribute(u"class", u"noise");
    node.addChild(u"type", enumToString<Type>(m_type));
    node.addChild(u"size", ExportText::number(m_size));
    if (m_levels != 1.f) {
        node.addChild(u"levels", ExportText::number(m_levels));
    }
    if (m_phase != 0.f) {
        node.addChild(u"phase", ExportText::number(m_phase));
    }
    writeUvMapper(*m_mapper, node);
    return true;
}

} // namespace Velmix
