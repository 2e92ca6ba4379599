#pragma once
// The stand-in for the host's Falloff map in a core render: the blend value comes from the
// plug-in's shade context and the core shading point behind it (the host's Falloff reads shading
// data of the host's own renderer); colour 1 and colour 2, each optionally mixed with a map by its
// amount, are blended through the mix curve and the output. Made only by the substitution pass
// from a host Falloff (fromHostFalloff), never offered to users.
//
// Thread rules: Update, conversion and cloning on the host's thread; EvalColor, EvalMono and
// EvalNormalPerturb read the state that Update filled, from any number of threads at once.

#include "host/materials/ProceduralMaps.h"
#include "host/materials/TextureMaps.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"

namespace Velmix {

class FalloffSubstituteTex;

struct FalloffTexTraits {
    using Base = Host::Texmap;
    using Final = FalloffSubstituteTex;
    static Host::ClassDesc2* classDesc();
    static Array<TexmapSlot> texmapSlots();
};

class FalloffSubstituteTex : public TexmapTemplate<FalloffTexTraits> {
public:
    static constexpr Host::Class_ID CLASS_ID{0x6ec3730c, 0x8b24c8a1};
    /// The ParamIDs are the host Falloff's.
    enum Param : Host::ParamID {
        COLOR1 = 0, MAP1_AMOUNT = 1, MAP1 = 2, MAP1_ON = 3, COLOR2 = 4, MAP2_AMOUNT = 5, MAP2 = 6, MAP2_ON = 7,
        TYPE = 8, DIRECTION = 9, NODE = 10, IOR_OVERRIDE = 11, IOR = 12, EXTRAPOLATE = 13, NEAR_DISTANCE = 14,
        FAR_DISTANCE = 15
    };
    static constexpr int OUTPUT_REF = 1;
    static constexpr int CURVE_REF = 2;

    FalloffSubstituteTex();

    /// A substitute with falloff's parameters (values and animation), its sub-maps (the same
    /// objects), and copies of its output and mix curve; parts falloff lacks keep the defaults.
    static FalloffSubstituteTex* fromHostFalloff(Host::Texmap* falloff);

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;

    /// The blend value at the point before the mix curve: 0 for a context that is not the
    /// plug-in's surface context.
    float falloff(Host::ShadeContext& sc) const;

    int NumRefs() override { return 3; }
    Host::RefTargetHandle getExtraReference(int i) override;
    void setExtraReference(int i, Host::RefTargetHandle target) override;
    Host::MSTR getExtraReferenceName(int i) override;

    Host::TextureOutput* output() const { return m_output; }
    Host::ICurveCtl* curve() const { return m_curve; }
    /// A clone is brought up to date at time 0.
    void copyCache(const FalloffSubstituteTex&);

private:
    struct State {
        Host::AColor color1{0.f, 0.f, 0.f, 1.f};
        Host::AColor color2{0.f, 0.f, 0.f, 1.f};
        Host::Texmap* map1 = nullptr;
        Host::Texmap* map2 = nullptr;
        float amount1 = 0.f;
        float amount2 = 0.f;
        int type = 0;
        int direction = 0;
        Host::INode* node = nullptr;
        Host::Point3 nodePosition{0.f, 0.f, 0.f};
        float nearDistance = 0.f;
        float farDistance = 0.f;
        bool iorOverride = false;
        float ior = 1.f;
        bool extrapolate = false;
        Host::TimeValue time = 0;
    };
    /// The mix curve's value for the blend value f.
    float mix(float f) const;
    Host::AColor colour(int i, Host::ShadeContext& sc) const;

    State m_state;
    Host::TextureOutput* m_output = nullptr;
    Host::ICurveCtl* m_curve = nullptr;
};

} // namespace Velmix
