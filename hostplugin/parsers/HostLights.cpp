/*
 * Lets the host's lights and atmospheric effects take part in the core's shading. A MaxLight
 * checks the shadow type and prepares the host's light descriptor when it is constructed; its
 * illuminate() then asks that descriptor for colour and direction at each shading point and
 * weights the core's BSDF with them. DefaultLight does the same from a stored position and colour,
 * without the host. MaxAtmospheric updates its effect once and then hands it ray segments to
 * shade. Colours returned by the host are converted to the core's wide colour space, and results
 * that are not finite are replaced before the core sees them.
 */
#include "hostplugin/parsers/HostLights.h"

#include "base/geometry/ColorSpaces.h"
#include "base/geometry/MathConstants.h"
#include "core/api/BBox.h"
#include "core/api/IShadeContext.h"
#include "host/app/Interface.h"
#include "host/materials/Atmospherics.h"
#include "host/materials/MtlBase.h"
#include "host/objects/HostText.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/velmixApi/LightShadeContext.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/PluginContract.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Velmix {

namespace {


/// The class of the product's shadow type, the only one whose shadows the core can trace.
constexpr Host::Class_ID PRODUCT_SHADOWS = Contract::utilityClassId(u"VelmixShadows");

Rgb toWorking(const Host::Color& c) { return linRGB2linWideRGBMatrix * Rgb(c.r, c.g, c.b, 1.f); }

// Masks the fourth component away first, so a position or a difference of positions can be passed
// as it is.
float length3(const Float4& v) { return Dir(v & xyzMask()).length(); }

bool finite3(const Rgb& c) { return std::isfinite(c.r()) && std::isfinite(c.g()) && std::isfinite(c.b()); }

} // namespace

// Adds the node and, if it heads a closed or open group, its members, going down into nested
// groups. Children that are merely linked to the head are left out: a head with members A and B
// and a linked C adds the head, A and B. A null node is ignored, and duplicates are not filtered.
void addNodeWithGroupMembers(ExcludedNodes& list, Host::INode* node) {
    if (!node) {
        return;
    }
    list.nodes.reallocate(list.nodes.size() + 1, true);
    list.nodes[list.nodes.size() - 1] = node;
    if (node->IsGroupHead() || node->IsOpenGroupHead()) {
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            Host::INode* child = node->GetChildNode(i);
            if (child && (child->IsGroupMember() || child->IsOpenGroupMember())) {
                addNodeWithGroupMembers(list, child);
            }
        }
    }
}

MaxLight::MaxLight(Host::GenLight* light, Host::INode* node, RenderParams* renderParams, float multiplier)
    : m_node(node), m_light(light), m_params(renderParams), m_multiplier(multiplier),
      m_affectDiffuse(light->GetAffectDiffuse() != 0), m_affectSpecular(light->GetAffectSpecular() != 0) {
    const Host::TimeValue t = renderParams->time;
    if (light->GetShadow()) {
        Host::ShadowType* generator = nullptr;
        // With global settings on, the light's own shadow type is ignored and the host's global
        // one is checked instead.
        if (light->GetUseGlobal()) {
            Host::Interface* host = Host::GetCOREInterface();
            generator = host ? host->GetGlobalShadowGenerator() : nullptr;
        } else {
            generator = light->GetShadowGenerator();
        }
        // A missing shadow type only costs the light its shadows, so construction goes on after
        // the warning. Interactive renders skip the message but behave the same.
        if (!generator && !renderParams->interactive) {
            // The host has no shadow type to give: the light lights, but casts no shadow.
            logObjectWarning(node, 51,
                             String(light->GetUseGlobal() ? "The light's shadows are on with 'Use Global Settings', "
                                                            "which name no shadow type"
                                                          : "The light's shadows are on without a shadow type") +
                                 ", so it renders without shadows. Set its shadow type to VelmixShadows (and turn "
                                 "'Use Global Settings' off), or turn its shadows off.\nOffending light: " +
                                 Host::fromHost(node->GetName()),
                             "Select object");
        }
        // A foreign shadow type ends construction before a descriptor is created, interactive or
        // not; only the error message depends on the mode.
        if (generator && generator->ClassID() != PRODUCT_SHADOWS) {
            if (!renderParams->interactive) {
                logObjectError(node, 11,
                               "You need to either set shadows to VelmixShadows or disable them for all "
                               "default/photometric 3ds Max lights.\nOffending light: " +
                                   Host::fromHost(node->GetName()),
                               "Select object");
            }
            return;
        }
    }
    // The projector map must have its files loaded and be updated to the render time before the
    // descriptor is created and evaluated.
    if (Host::Texmap* projector = light->GetProjMap()) {
        Host::Interval valid = Host::FOREVER;
        projector->LoadMapFiles(t);
        projector->Update(t, valid);
    }
    m_desc = light->CreateLightDesc(renderParams, node, 0);
    if (!m_desc) {
        return;
    }
    const Host::RendContext rendContext;
    m_desc->Update(t, rendContext, renderParams, 1, 1);
    m_desc->UpdateViewDepParams(Host::Matrix3());
    // White at full strength, so the host's global level leaves the light's own colour unchanged.
    m_desc->UpdateGlobalLightLevel(Host::Color(1.f, 1.f, 1.f));
    const Host::ExclList& exclusions = m_desc->GetExclList();
    // The list restricts illumination, shadow casting or both, as its flags say.
    const bool included = exclusions.TestFlag(Host::NT_INCLUDE) != 0;
    // One host list can fill two of ours. If only the illumination flag is set, includeExclude
    // gets the nodes and shadowCasters stays as it was; with both flags set, both get the same
    // nodes and the same include or exclude meaning.
    for (const auto& [flag, list] : {std::pair{Host::NT_AFFECT_ILLUM, &includeExclude},
                                     std::pair{Host::NT_AFFECT_SHADOWCAST, &shadowCasters}}) {
        if (exclusions.TestFlag(flag)) {
            list->included = included;
            for (int i = 0; i < exclusions.Count(); ++i) {
                addNodeWithGroupMembers(*list, exclusions[i]);
            }
        }
    }
}

// The descriptor made in the constructor belongs to this object.
MaxLight::~MaxLight() { delete m_desc; }

// Sets the outputs to no light and full transmission first, so each early return leaves a valid
// result. Entries 0 and 1 of the BSDF follow the light's diffuse switch, entries 2 and 3 its
// specular switch.
void MaxLight::illuminate(const IShadeContext& context, Rgb (&light)[4], Rgb& transmission) const {
    transmission = Rgb(1.f, 1.f, 1.f, 1.f);
    for (Rgb& c : light) {
        c = Rgb(0.f, 0.f, 0.f, 0.f);
    }
    if (!m_desc) {
        return;
    }
    Host::Point3 normal;
    if (context.getHitKind() == IShadeContext::HIT_KIND_SURFACE) {
        normal = toPoint3(context.getShadingNormal());
    } else {
        // No surface: face the light, so that the host's own cosine is 1.
        const Host::Point3 d = m_desc->lightPos - toPoint3(context.getPosition());
        const float squared = Host::DotProd(d, d);
        // At the light's own position there is no direction to face. The reciprocal square root of
        // 0 is infinite and would turn the zero vector into NaN, so a fixed normal is used.
        if (squared == 0.f) {
            normal = Host::Point3(0.f, 0.f, 1.f);
        } else {
            // The instruction is an approximation with a relative error of up to about 0.0004, so
            // the normal is only nearly of unit length.
            normal = d * _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(squared)));
        }
    }
    LightShadeContext host(context, nullptr, *m_params);
    Host::Color colour(0.f, 0.f, 0.f);
    Host::Point3 dir(0.f, 0.f, 0.f);
    float dotNL = 0.f, diffuseCoef = 0.f;
    const Host::BOOL lit = m_desc->Illuminate(host, normal, colour, dir, dotNL, diffuseCoef);
    const Rgb c = toWorking(colour);
    // Unlit, non-finite or practically black results (average below 1e-6) end here, with the
    // transmission still white.
    if (!lit || !finite3(c) || (c.r() + c.g() + c.b()) * (1.f / 3.f) < 1e-6f) {
        return;
    }
    // Must be read after Illuminate(), because the host context collects the shadow transmission
    // during that call.
    const float* kept = host.shadow.transmission;
    transmission = Rgb(kept[0], kept[1], kept[2], kept[3]);
    Rgb b[4];
    float s = 0.f;
    context.evalBsdf(Dir(dir.x, dir.y, dir.z), b, s);
    if (!m_affectDiffuse) {
        b[0] = b[1] = Rgb(0.f, 0.f, 0.f, 0.f);
    }
    if (!m_affectSpecular) {
        b[2] = b[3] = Rgb(0.f, 0.f, 0.f, 0.f);
    }
    if (s > 1e-6f) {
        // The host's dotNL and diffuseCoef take no part in this product: it is the BSDF value
        // times the converted colour, pi and the light's multiplier.
        const Float4 k = c.asFloat4() * Float4(Math::PI * m_multiplier);
        for (int i = 0; i < 4; ++i) {
            light[i] = Rgb(b[i].asFloat4() * k);
        }
    }
}

// A point light without falloff: the distance is used only to normalise the direction. It casts no
// shadow, so the transmission stays white.
void DefaultLight::illuminate(const IShadeContext& context, Rgb (&light)[4], Rgb& transmission) const {
    transmission = Rgb(1.f, 1.f, 1.f, 1.f);
    for (Rgb& c : light) {
        c = Rgb(0.f, 0.f, 0.f, 0.f);
    }
    if (context.getPrimitive() != nullptr && context.isBackFace()) {
        return;
    }
    const Float4 d = (m_position.asFloat4() - context.getPosition().asFloat4()) & xyzMask();
    const float length = length3(d);
    // Written as a negation so that a NaN length is refused along with 0.
    if (!(length > 0.f)) {
        return;
    }
    Rgb b[4];
    float pdf = 0.f;
    context.evalBsdf(Dir(d / Float4(length)), b, pdf);
    const Float4 k = m_colour.asFloat4() * Float4(Math::PI);
    for (int i = 0; i < 4; ++i) {
        light[i] = Rgb(b[i].asFloat4() * k);
    }
}

MaxAtmospheric::MaxAtmospheric(Host::Atmospheric* atmospheric, RenderParams* renderParams)
    : m_atmospheric(atmospheric), m_params(renderParams) {
    Host::Interval valid = Host::NEVER;
    atmospheric->Update(renderParams->time, valid);
}

void MaxAtmospheric::shade(const IShadeContext& context, const Pos& from, const Pos& to, Rgb& radiance,
                           Rgb& transmission) const {
    Host::Color colour(0.f, 0.f, 0.f);
    Host::Color hostTransmission(1.f, 1.f, 1.f);
    if (context.getHitKind() == IShadeContext::HIT_KIND_NONE) {
        MaxBgShadeContext host(context, nullptr, *m_params);
        Pos end = to;
        // For rays of any type but 0 that hit nothing, the segment is extended past its end by 100
        // times the scene's diagonal plus the ray origin's distance from the world origin. With a
        // diagonal of 50 and a distance of 10 that is 6000 units.
        if (context.getRayType() != 0) {
            const BBox bounds = context.getSceneBounds();
            const Float4 along = (to.asFloat4() - from.asFloat4()) & xyzMask();
            const float length = length3(along);
            // A segment of length 0 has no direction to extend along and would divide by zero
            // below, so its end stays where it is.
            if (length > 0.f) {
                const float reach =
                    (length3(bounds.maximum - bounds.minimum) + length3(context.getRay().origin.asFloat4())) * 100.f;
                end = Pos(to.asFloat4() + along * Float4(reach / length));
            }
        }
        m_atmospheric->Shade(host, toPoint3(from), toPoint3(end), colour, hostTransmission, 1);
    } else {
        MaxShadeContext host(context, nullptr, *m_params);
        m_atmospheric->Shade(host, toPoint3(from), toPoint3(to), colour, hostTransmission, 0);
    }
    // Host results never reach the core non-finite: no light, no attenuation instead.
    const Rgb light = toWorking(Host::Color(std::max(colour.r, 0.f), std::max(colour.g, 0.f), std::max(colour.b, 0.f)));
    // The clamp above removes negative channels but lets NaN through, since std::max returns its
    // first argument when the comparison fails. This check catches it.
    radiance = finite3(light) ? Rgb(light.r(), light.g(), light.b(), 1.f) : Rgb(0.f, 0.f, 0.f, 1.f);
    // White stays white: a grey transmission attenuates every channel alike.
    const Rgb wide = toWorking(hostTransmission);
    const Rgb& white = linRGB2linWideRGBWhiteScale();
    const Rgb kept(white.r() * wide.r(), white.g() * wide.g(), white.b() * wide.b(), 1.f);
    // Comparisons with NaN are false, so NaN counts as outside too. One bad channel discards the
    // whole transmission and is not clamped: with red at 1.2, green and blue become 1 as well.
    const auto inUnit = [](float v) { return v >= 0.f && v <= 1.f; };
    if (inUnit(kept.r()) && inUnit(kept.g()) && inUnit(kept.b())) {
        transmission = kept;
    } else {
        transmission = Rgb(1.f, 1.f, 1.f, 1.f);
    }
}

} // namespace Velmix
