#pragma once
// Render effects of the host: SpecialFX (the base of atmospherics and render elements) and
// Atmospheric, which shades the segments of rays through the scene, with the layer's Fog.
//
// Thread rules: Update on the user-interface thread before a render; Shade from any number of
// render threads at once.

#include "host/objects/Animatable.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostMath.h"

namespace Velmix::Host {

class ShadeContext;

class SpecialFX : public ReferenceTarget {
public:
    /// Whether the effect works at t.
    virtual BOOL Active(TimeValue t) { return 1; }
    virtual MSTR GetName() {
        MSTR name;
        GetClassName(name);
        return name;
    }
    /// Brings the effect up to date for a render at t.
    virtual void Update(TimeValue t, Interval& valid) {}
};

class Atmospheric : public SpecialFX {
public:
    SClass_ID SuperClassID() override { return ATMOSPHERIC_CLASS_ID; }
    /// The segment from p0 to p1 (camera space of sc): adds the light the medium scatters
    /// towards the ray to colour and multiplies trans by the segment's transmission. isBG: the
    /// segment leaves the scene.
    virtual void Shade(ShadeContext& sc, const Point3& p0, const Point3& p1, Color& colour, Color& trans,
                       BOOL isBG = 0) = 0;
};

/// Uniform fog: a colour and an extinction per scene unit.
class FogAtmospheric : public Atmospheric {
public:
    FogAtmospheric() = default;
    FogAtmospheric(const Color& colour, float density) : m_colour(colour), m_density(density) {}
    Class_ID ClassID() override { return FOG_CID; }
    void GetClassName(MSTR& name) override { name = u"Fog"; }
    void Shade(ShadeContext& sc, const Point3& p0, const Point3& p1, Color& colour, Color& trans,
               BOOL isBG = 0) override;
    ReferenceTarget* Clone(RemapDir& remap) override { return new FogAtmospheric(m_colour, m_density); }
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
    /// The class's descriptor, registered with the layer's built-in classes.
    static ClassDesc2& classDesc();

private:
    Color m_colour{0.5f, 0.5f, 0.5f};
    float m_density = 0.01f;
};

} // namespace Velmix::Host
