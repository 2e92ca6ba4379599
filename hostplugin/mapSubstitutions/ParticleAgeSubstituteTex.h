#pragma once
// The stand-in for the host's Particle Age map in a core render: the age and life span of the
// particle being shaded travel with the translated particle's instance data, which the plug-in's
// surface context carries; three colours or maps are blended by the relative age. Made only by
// the substitution pass from a host Particle Age map (fromHostParticleAge), never offered to
// users.
//
// Thread rules: Update, conversion and cloning on the host's thread; evaluation reads the state
// that Update filled, from any number of threads at once.

#include "host/materials/TextureMaps.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"

namespace Velmix {

class ParticleAgeSubstituteTex;

struct ParticleAgeSubstituteTexTraits {
    using Base = Host::Texmap;
    using Final = ParticleAgeSubstituteTex;
    static Host::ClassDesc2* classDesc();
    static Array<TexmapSlot> texmapSlots();
};

class ParticleAgeSubstituteTex : public TexmapTemplate<ParticleAgeSubstituteTexTraits> {
public:
    static constexpr Host::Class_ID CLASS_ID{0x7a0255bf, 0x65c10fd9};
    /// The ParamIDs are the host Particle Age map's.
    enum Param : Host::ParamID {
        COLOR1 = 0, COLOR2 = 1, COLOR3 = 2, MAP1 = 3, MAP2 = 4, MAP3 = 5, MAP1_ON = 6, MAP2_ON = 7, MAP3_ON = 8,
        AGE1 = 9, AGE2 = 10, AGE3 = 11
    };
    static constexpr int OUTPUT_REF = 1;

    ParticleAgeSubstituteTex();

    /// A substitute with map's colours, switches and ages (values and animation), its sub-maps
    /// (the same objects) and a copy of its output; parts map lacks keep the defaults.
    static ParticleAgeSubstituteTex* fromHostParticleAge(Host::Texmap* map);

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;

    int NumRefs() override { return 2; }
    Host::RefTargetHandle getExtraReference(int) override { return m_output; }
    void setExtraReference(int, Host::RefTargetHandle target) override {
        m_output = dynamic_cast<Host::TextureOutput*>(target);
    }
    Host::MSTR getExtraReferenceName(int) override { return u"Output"; }

    Host::TextureOutput* output() const { return m_output; }
    /// A clone is brought up to date at time 0.
    void copyCache(const ParticleAgeSubstituteTex&);

private:
    /// Colour i (0 to 2): map i's colour when it is set, else colour i.
    Host::AColor colour(int i, Host::ShadeContext& sc) const;

    Host::AColor m_colors[3] = {};
    float m_ages[3] = {};
    Host::Texmap* m_maps[3] = {};
    Host::TextureOutput* m_output = nullptr;
};

} // namespace Velmix
