#include "core/scene/materials/NativeMtl.h"

#include "core/api/ExportText.h"
#include "core/api/IResourceManager.h"
#include "core/api/LogMessage.h"
#include "core/common/CoreLog.h"
#include "core/scene/materials/bsdf/LambertBsdf.h"
#include "core/scene/materials/bsdf/LobeMath.h"
#include "core/scene/materials/bsdf/ModularBsdf.h"
#include "core/scene/materials/maps/ProjMap.h"
#include "core/scene/materials/maps/ThinGlassMap.h"
#include "core/structs/Tracing.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"
#include "core/structs/FrameSettings.h"

#include "base/geometry/ColorSpaces.h"
#include "base/xml/XmlWriterNode.h"

#include <cmath>

namespace Velmix {

namespace {

/// The opaque limit: the float just below 1.
constexpr float OPAQUE = 0.99999899f;

/// White-balanced working colour (white stays white).
Rgb whiteNormalized(const Rgb& c) {
    return (linRGB2linWideRGBMatrix * c) * linRGB2linWideRGBWhiteScale();
}

} // namespace

NativeMtl::NativeMtl(const NativeMtlData& record, std::uint8_t shadowCatcherMode) : data(record) {
    // Values 4 to 7 stand for 0 to 3. Anything that is then not a known mode would leave the
    // material without a BSDF: it is rendered as Default instead.
    if (data.alphaMode >= 4) {
        data.alphaMode -= 4;
    }
    if (data.alphaMode < 0 || data.alphaMode > int(AlphaMode::Transparent)) {
        CoreLog::report(LogMessage(LogMessage::WARNING, u"Material \"" + data.name + u"\": alpha mode " +
                                                            toString(record.alphaMode) +
                                                            u" is unknown, Default is used instead."));
        data.alphaMode = int(AlphaMode::Default);
    }

    const float t = LobeMath::TWO_PI * data.reflect.anisoRotation.getAverage();
    const float c = std::cos(t);
    const float s = std::sin(t);
    anisotropyRotation = AffineTm(c, s, 0.f, 0.f, -s, c, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f);

    properties.emission = data.emission;

    const bool refraction = isPresent(data.refract.color);
    properties.opacity = data.opacity;
    if (data.refract.glassMode != int(GlassMode::Caustics) && refraction) {
        properties.opacity =
            ColorOrMap(Rgb(1.f, 1.f, 1.f), SharedPtr<Abstract::Map>(makeShared<ThinGlassMap>(data.opacity, *this)));
    }

    properties.visibleInMasks = data.visibleInMasks;
    properties.alphaMode = data.alphaMode;
    properties.gBufferId = data.gBufferId;
    properties.castsShadows = data.castsShadows;
    properties.portal = data.portal;
    properties.shadowCatcherMode = shadowCatcherMode;
    properties.opaqueShadowBlocker = !properties.opacity.hasMap() && properties.opacity.getAverage() >= OPAQUE &&
                                     properties.castsShadows && shadowCatcherMode == 0;
    properties.backgroundOverride = data.bgOverride;

    const auto& vol = data.volume;
    properties.mediumBoundary =
        (vol.attenuationDist > 1e-6f && (vol.attenuationColor.hasMap() || vol.attenuationColor.getAverage() < OPAQUE)) ||
        (LobeMath::anyPositive(vol.emissionColor) && vol.emissionDist > 1e-6f) ||
        (data.refract.glassMode != int(GlassMode::Thin) && refraction);
    properties.needsSpecialHandling = properties.mediumBoundary || properties.portal ||
                                      data.emission.color.hasMap() || data.emission.color.getAverage() >= 1e-6f;

    properties.meanCosine = vol.meanCosine;
    properties.refractIor = data.refract.ior;
    properties.reflectIor = data.reflect.ior;
    properties.volumeFlags = (vol.sssMode ? 1 : 0) | (vol.singleScatteringOnly ? 2 : 0);

    if (vol.attenuationDist > 1e-6f) {
        const float d = vol.attenuationDist;
        properties.attenuationColor = vol.attenuationColor;
        properties.attenuationDist = d;
        properties.scatteringAlbedo = vol.scatteringAlbedo;
        const Rgb remaining = max(whiteNormalized(vol.attenuationColor.getColor()), Rgb(1e-4f, 1e-4f, 1e-4f));
        Rgb coefficient;
        for (int i = 0; i < 3; ++i) {
            coefficient.set(i, std::max(0.f, -std::log(remaining[i]) / d));
        }
        properties.attenuationCoefficient = coefficient;
        properties.scatteringAlbedoWide = whiteNormalized(vol.scatteringAlbedo.getColor());
    }
    if (vol.emissionDist > 1e-6f) {
        properties.volumeEmission = (linRGB2linWideRGBMatrix * vol.emissionColor) / vol.emissionDist;
    }

    anisotropic = isPresent(data.reflect.color) &&
                  (data.reflect.anisotropy.hasMap() || std::fabs(data.reflect.anisotropy.getAverage() - 0.5f) >= 1e-4f);

    bool translucency;
    if (data.bsdfFlags & BsdfFlags::CLAMPED_SPLIT) {
        translucency = isPresent(data.translucency.color);
    } else {
        translucency = isPresent(data.translucency.level);
    }
    if (translucency || isPresent(data.reflect.color) || refraction) {
        bsdf = AutoPtr<Abstract::Bsdf>(new ModularBsdf(this));
    } else {
        bsdf = AutoPtr<Abstract::Bsdf>(new LambertBsdf(*this));
    }
}

Rgb NativeMtl::evalEmission(const IShadeContext& ctx) const {
    const MtlEmissionParams& emission = properties.emission;
    if (!emission.disableSampling) {
        return Rgb();
    }
    if (!emission.color.hasMap()) {
        return emission.color.getWideColor();
    }
    float alpha = 1.f;
    const Rgb c = emission.color.getMap()->evalColor(ctx, nullptr, alpha);
    return max(linRGB2linWideRGBMatrix * c, Rgb()) * alpha + emission.color.getWideColor() * (1.f - alpha);
}

Dir NativeMtl::bumpedNormal(const Dir& n, const Dir& b, float cosA, float sinA) {
    const Dir n3(n.asFloat4() & xyzMask());
    const Dir g = normalize(n3 + Dir(b.asFloat4() & xyzMask()));
    const float x = dot(g, n3);
    if (x >= cosA) {
        return g;
    }
    if (!(x > -0.999f)) {
        // Turned (almost) straight back, or no usable direction: keep the normal.
        return n3;
    }
    const Dir side = normalize(cross(n3, cross(g, n3)));
    return Dir(cosA * n3.asFloat4() + sinA * side.asFloat4());
}

void NativeMtl::applyBump(ShadeContext& ctx) const {
    if (!data.bump) {
        return;
    }
    const Dir b = data.bump->evalBump(ctx, nullptr);
    float cosA = 1.f;
    float sinA = 0.f;
    if (ctx.session) {
        ctx.session->tracing().normalLimit(cosA, sinA);
    }
    const float w = ctx.shadingNormal[3];
    ctx.shadingNormal = bumpedNormal(ctx.shadingNormal, b, cosA, sinA);
    ctx.shadingNormal.set(3, w);
}

int NativeMtl::iorDepthLimitFor(int maxRayDepth) {
    return std::max(7, int(0.75f * float(maxRayDepth)));
}

void NativeMtl::prepare(const FrameSettings& settings) {
    iorDepthLimit = iorDepthLimitFor(settings.shading.maxRayDepth);
}

namespace {

/// A value differs from the default one: another map, or another colour (exactly).
bool differs(const ColorOrMap& value, const ColorOrMap& standard) {
    const Rgb& a = value.getColor();
    const Rgb& b = standard.getColor();
    return value.getMap() != standard.getMap() || a.r() != b.r() || a.g() != b.g() || a.b() != b.b();
}

bool differs(float value, float standard) {
    return value < standard || value > standard;
}

String enumName(std::int32_t value, std::initializer_list<const char16_t*> names, std::int32_t first = 0) {
    const std::int32_t i = value - first;
    return i >= 0 && i < std::int32_t(names.size()) ? String(names.begin()[i]) : String(u"[ERROR]");
}

/// A colour/map child written by the resource manager (a colour, or a reference to the map).
void slot(IResourceManager& resources, XmlWriterNode& parent, const char16_t* name, const ColorOrMap& value,
          bool mono = false) {
    resources.exportMap(value, mono, parent.addChild(name));
}

/// The map alone as a colour/map child (black behind it).
void mapSlot(IResourceManager& resources, XmlWriterNode& parent, const char16_t* name,
             const SharedPtr<Abstract::Map>& map) {
    slot(resources, parent, name, ColorOrMap(Rgb(0.f, 0.f, 0.f), map));
}

/// The source of a shadow catcher's projection, or null when the value is not projected.
const ProjMap* projection(const ColorOrMap& value) {
    return dynamic_cast<const ProjMap*>(value.getMap().get());
}

ColorOrMap unprojected(const ColorOrMap& value) {
    const ProjMap* p = projection(value);
    return p != nullptr ? ColorOrMap(value.getColor(), p->getSource()) : value;
}

} // namespace

bool NativeMtl::exportXml(IResourceManager& resources, XmlWriterNode& node) const {
    const NativeMtlData d;
    if (properties.shadowCatcherMode != 0) {
        exportShadowCatcher(resources, node);
    } else {
        node.addAttribute(u"class", u"Native");
        slot(resources, node, u"diffuse", data.diffuse);
        const NativeMtlData::Reflect& r = data.reflect;
        if (differs(r.color, d.reflect.color)) {
            XmlWriterNode& reflect = node.addChild(u"reflect");
            slot(resources, reflect, u"color", r.color);
            slot(resources, reflect, u"ior", r.ior, true);
            slot(resources, reflect, u"glossiness", r.glossiness, true);
            if (differs(r.anisotropy, d.reflect.anisotropy)) {
                slot(resources, reflect, u"anisotropy", r.anisotropy, true);
            }
            if (differs(r.anisoRotation, d.reflect.anisoRotation)) {
                slot(resources, reflect, u"anisoRotation", r.anisoRotation, true);
            }
            if (r.bsdfType != d.reflect.bsdfType) {
                reflect.addChild(u"bsdfType", enumName(r.bsdfType, {u"Phong", u"Ward", u"Ashikhmin", u"Ggx"}));
            }
            if (r.anisotropyOrientationMode != d.reflect.anisotropyOrientationMode) {
                reflect.addChild(u"anisotropyOrientationMode", enumName(r.anisotropyOrientationMode, {u"Object", u"UVW"}));
            }
            if (r.anisotropyOrientationMappingChannel != d.reflect.anisotropyOrientationMappingChannel) {
                reflect.addChild(u"anisotropyOrientationMappingChannel", toString(r.anisotropyOrientationMappingChannel));
            }
        }
        const NativeMtlData::Refract& t = data.refract;
        if (differs(t.color, d.refract.color)) {
            XmlWriterNode& refract = node.addChild(u"refract");
            slot(resources, refract, u"color", t.color);
            slot(resources, refract, u"glossiness", t.glossiness, true);
            slot(resources, refract, u"ior", t.ior, true);
            if (t.glassMode != d.refract.glassMode) {
                refract.addChild(u"glassMode", enumName(t.glassMode, {u"Caustics", u"Thin", u"Hybrid"}));
            }
        }
        if (differs(data.translucency.color, d.translucency.color)) {
            XmlWriterNode& translucency = node.addChild(u"translucency");
            slot(resources, translucency, u"color", data.translucency.color);
            slot(resources, translucency, u"level", data.translucency.level, true);
        }
        exportEmission(resources, node);
        const NativeMtlData::Volume& v = data.volume;
        if (differs(v.attenuationDist, d.volume.attenuationDist) ||
            v.emissionColor.r() != d.volume.emissionColor.r() || v.emissionColor.g() != d.volume.emissionColor.g() ||
            v.emissionColor.b() != d.volume.emissionColor.b()) {
            XmlWriterNode& volume = node.addChild(u"volume");
            volume.addChild(u"attenuationDist", ExportText::number(v.attenuationDist));
            slot(resources, volume, u"attenuationColor", v.attenuationColor);
            volume.addChild(u"emissionColor", ExportText::rgb(v.emissionColor));
            if (differs(v.emissionDist, d.volume.emissionDist)) {
                volume.addChild(u"emissionDist", ExportText::number(v.emissionDist));
            }
            if (differs(v.scatteringAlbedo, d.volume.scatteringAlbedo)) {
                slot(resources, volume, u"scatteringAlbedo", v.scatteringAlbedo);
            }
            if (differs(v.meanCosine, d.volume.meanCosine)) {
                volume.addChild(u"meanCosine", ExportText::number(v.meanCosine));
            }
            if (v.sssMode != d.volume.sssMode) {
                volume.addChild(u"sssMode", ExportText::flag(v.sssMode));
            }
            if (v.singleScatteringOnly != d.volume.singleScatteringOnly) {
                volume.addChild(u"singleScatteringOnly", ExportText::flag(v.singleScatteringOnly));
            }
        }
        // The host's opacity, not the one the glass modes wrap it in.
        if (differs(data.opacity, d.opacity)) {
            slot(resources, node, u"opacity", data.opacity);
        }
        if (properties.alphaMode != d.alphaMode) {
            node.addChild(u"alphaMode", enumName(properties.alphaMode, {u"Default", u"Solid", u"Transparent"}));
        }
        if (data.portal != d.portal) {
            node.addChild(u"portal", ExportText::flag(data.portal));
        }
        if (data.castsShadows != d.castsShadows) {
            node.addChild(u"castsShadows", ExportText::flag(data.castsShadows));
        }
        if (data.bgOverride) {
            mapSlot(resources, node, u"bgOverride", data.bgOverride);
        }
        if (data.bsdfFlags != d.bsdfFlags) {
            node.addChild(u"bsdfFlags", toString(data.bsdfFlags));
        }
        // What the render elements see of the material: masks and its G-buffer id.
        if (data.visibleInMasks != d.visibleInMasks) {
            node.addChild(u"visibleInMasks", ExportText::flag(data.visibleInMasks));
        }
        if (data.gBufferId != d.gBufferId) {
            node.addChild(u"gBufferId", toString(data.gBufferId));
        }
    }
    if (data.bump) {
        mapSlot(resources, node, u"bump", data.bump);
    }
    return true;
}

void NativeMtl::exportEmission(IResourceManager& resources, XmlWriterNode& node) const {
    const MtlEmissionParams d;
    const MtlEmissionParams& e = data.emission;
    if (!differs(e.color, d.color)) {
        return;
    }
    XmlWriterNode& emission = node.addChild(u"emission");
    slot(resources, emission, u"color", e.color);
    if (differs(e.glossiness, d.glossiness)) {
        emission.addChild(u"glossiness", ExportText::number(e.glossiness));
    }
    if (e.twosided != d.twosided) {
        emission.addChild(u"twosided", ExportText::flag(e.twosided));
    }
    if (e.shadowcatcherIlluminator != d.shadowcatcherIlluminator) {
        emission.addChild(u"shadowcatcherIlluminator", ExportText::flag(e.shadowcatcherIlluminator));
    }
    if (e.disableSampling != d.disableSampling) {
        emission.addChild(u"disableSampling", ExportText::flag(e.disableSampling));
    }
    const ExcludedNodes& list = e.includeExclude;
    if (list.included || !list.nodes.isEmpty()) {
        XmlWriterNode& element = emission.addChild(u"includeExclude");
        for (const void* handle : list.nodes) {
            element.addChild(list.included ? u"included" : u"excluded",
                             ExportText::nodeName(std::uint64_t(reinterpret_cast<std::uintptr_t>(handle))));
        }
    }
    if (e.ies && !e.iesFile.isEmpty()) {
        XmlWriterNode& ies = emission.addChild(u"ies");
        ies.addChild(u"file", resources.exportFile(e.iesFile));
        ies.addChild(u"sharpnessFake", ExportText::flag(e.sharpnessFake));
        AffineTm tm = e.iesOrientation.getValue(0.5f);
        const Pos position = e.iesPosition.getValue(0.5f);
        for (int row = 0; row < 3; ++row) {
            tm.set(row, 3, position[row]);
        }
        ies.addChild(u"tm", ExportText::matrix(tm));
    }
}

void NativeMtl::exportShadowCatcher(IResourceManager& resources, XmlWriterNode& node) const {
    node.addAttribute(u"class", u"ShadowCatcher");
    constexpr std::int32_t FINAL_NO_ALPHA = 3;
    const std::int32_t shading =
        properties.alphaMode == std::int32_t(AlphaMode::Transparent) ? FINAL_NO_ALPHA : properties.shadowCatcherMode;
    node.addChild(u"shadingMode", enumName(shading, {u"Final", u"Composite", u"FinalNoAlpha"}, 1));

    const ColorOrMap& emission = data.emission.color;
    const NativeMtlData::Reflect& r = data.reflect;
    const ProjMap* projected = projection(emission);
    for (const ColorOrMap* c : {&r.color, &r.ior, &r.glossiness}) {
        projected = projected != nullptr ? projected : projection(*c);
    }
    node.addChild(u"projectAllMaps",
                  ExportText::flag(projection(r.color) || projection(r.ior) || projection(r.glossiness)));
    // A catcher whose maps show no projection was made without one: "None" keeps it so.
    node.addChild(u"projectionMode", projected != nullptr ? enumName(projected->getProjectionMode(),
                                                                       {u"Backplate", u"Environment", u"None"})
                                                          : String(u"None"));
    if (const ProjMap* p = projection(emission); p != nullptr && p->getRole() == ProjMap::ROLE_OVERRIDE) {
        slot(resources, node, u"offscreenOverride", p->getOffscreenOverride());
    }
    slot(resources, node, u"emission", unprojected(emission));
    if (r.color.hasMap() || r.color.getAverage() >= 1e-6f) {
        XmlWriterNode& reflect = node.addChild(u"reflect");
        slot(resources, reflect, u"color", unprojected(r.color));
        slot(resources, reflect, u"ior", unprojected(r.ior), true);
        slot(resources, reflect, u"glossiness", unprojected(r.glossiness), true);
    }
    // The amount the catcher was made with (the diffuse colour derived from it is clamped).
    node.addChild(u"shadowAmount", ExportText::number(shadowAmount));
}

} // namespace Velmix
