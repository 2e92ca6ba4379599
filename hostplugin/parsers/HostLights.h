#pragma once
// The core's light and volume shaders over the host's own lights and effects: MaxLight lets a
// host standard or photometric light compute its illumination through its light descriptor and
// weights it by the material's BSDF; DefaultLight is a point light for the default lights of a
// material-editor render; MaxAtmospheric runs a host atmospheric effect over ray segments.
//
// Thread rules: built on the host thread during translation; illuminate and shade are called by
// the core's workers at once for different points. They only read their members and build their
// host contexts on their own stacks, so they take no lock.

#include "base/geometry/Float4.h"
#include "core/api/LightShader.h"
#include "core/api/VolumeShader.h"
#include "host/objects/HostTypes.h"

namespace Velmix {

namespace Host {
class Atmospheric;
class GenLight;
class INode;
class ObjLightDesc;
} // namespace Host

class RenderParams;

class MaxLight : public Abstract::LightShader {
public:
    /// Photometric lights are weighted by 1/33 against the standard ones.
    static constexpr float PHOTOMETRIC_MULTIPLIER = 1.f / 33.f;

    MaxLight(Host::GenLight* light, Host::INode* node, RenderParams* renderParams, float multiplier);
    ~MaxLight() override;

    void illuminate(const IShadeContext& context, Rgb (&light)[4], Rgb& transmission) const override;

    /// Null when the light contributes nothing (its shadow generator is refused).
    Host::ObjLightDesc* descriptor() const { return m_desc; }
    Host::INode* node() const { return m_node; }

private:
    Host::INode* m_node;
    Host::GenLight* m_light;
    Host::ObjLightDesc* m_desc = nullptr;
    RenderParams* m_params;
    float m_multiplier;
    bool m_affectDiffuse;
    bool m_affectSpecular;
};

/// A point light of a material-editor render.
class DefaultLight : public Abstract::LightShader {
public:
    /// colour: in the core's working space.
    DefaultLight(const Pos& position, const Rgb& colour) : m_position(position), m_colour(colour) {}
    void illuminate(const IShadeContext& context, Rgb (&light)[4], Rgb& transmission) const override;

private:
    Pos m_position;
    Rgb m_colour;
};

class MaxAtmospheric : public Abstract::VolumeShader {
public:
    /// Brings the effect up to date for the render's time.
    MaxAtmospheric(Host::Atmospheric* atmospheric, RenderParams* renderParams);
    void shade(const IShadeContext& context, const Pos& from, const Pos& to, Rgb& radiance,
               Rgb& transmission) const override;

private:
    Host::Atmospheric* m_atmospheric;
    RenderParams* m_params;
};

/// Adds every node of the list, and for group heads the members of the group, recursively.
void addNodeWithGroupMembers(ExcludedNodes& list, Host::INode* node);

} // namespace Velmix
