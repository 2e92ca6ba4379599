/*
 * Colours a particle by its age relative to its life span, blending between three colours or maps.
 * Conversion fills a new substitute from a host map, and Update then samples the parameter block
 * into plain members, which EvalColor only reads. Update must therefore run before the first
 * evaluation and after a parameter change; a clone does it for itself in copyCache. EvalColor
 * takes the age from the instance data behind the shade context, picks the age interval, evaluates
 * just the colours that interval needs and passes the result through the output.
 */
#include "hostplugin/mapSubstitutions/ParticleAgeSubstituteTex.h"

#include "host/materials/ShadeContext.h"
#include "host/objects/BlockClass.h"
#include "hostplugin/mapSubstitutions/SubstituteClassDesc.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxShadeContext.h"

#include <limits>
#include <memory>

namespace Velmix {

namespace {

using Host::AColor;

/// The parameters copied from a host Particle Age map; the map parameters travel as sub-maps.
constexpr Host::ParamID COPIED_PARAMS[] = {0, 1, 2, 6, 7, 8, 9, 10, 11};

// Alpha is set to 1 rather than blended, so a map's own alpha never reaches the result; opaque
// does the same for a single colour.
AColor blend(const AColor& a, const AColor& b, float t) {
    return AColor(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.f);
}

AColor opaque(const AColor& c) { return AColor(c.r, c.g, c.b, 1.f); }

} // namespace

// Both statics are built once, on the first call. The descriptor comes first because the block
// description is given its address.
Host::ClassDesc2* ParticleAgeSubstituteTexTraits::classDesc() {
    static SubstituteClassDesc<ParticleAgeSubstituteTex> desc(u"VelmixParticleAge", ParticleAgeSubstituteTex::CLASS_ID);
    static const std::unique_ptr<Host::ParamBlockDesc2> block = [] {
        using namespace Host;
        using P = ParticleAgeSubstituteTex;
        auto b = std::make_unique<ParamBlockDesc2>(0, u"VelmixParticleAgePb", u"VelmixParticleAgePb", &desc,
                                                   P_AUTO_CONSTRUCT, 0, 0);
        // The defaults are the host Particle Age map's, for the parameters a converted map lacks.
        b->AddParam(MakeParam(P::COLOR1, u"color1", TYPE_RGBA, ColorValue(1, 1, 1), P_ANIMATABLE));
        b->AddParam(MakeParam(P::COLOR2, u"color2", TYPE_RGBA, ColorValue(1, 0, 0), P_ANIMATABLE));
        b->AddParam(MakeParam(P::COLOR3, u"color3", TYPE_RGBA, ColorValue(1, 1, 0), P_ANIMATABLE));
        b->AddParam(MakeParam(P::MAP1, u"map1", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(P::MAP2, u"map2", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(P::MAP3, u"map3", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(P::MAP1_ON, u"map1Enabled", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(P::MAP2_ON, u"map2Enabled", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(P::MAP3_ON, u"map3Enabled", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(P::AGE1, u"age1", TYPE_FLOAT, FloatValue(0.f), P_ANIMATABLE));
        b->AddParam(MakeParam(P::AGE2, u"age2", TYPE_FLOAT, FloatValue(50.f), P_ANIMATABLE));
        b->AddParam(MakeParam(P::AGE3, u"age3", TYPE_FLOAT, FloatValue(100.f), P_ANIMATABLE));
        return b;
    }();
    (void)block;
    return &desc;
}

Array<TexmapSlot> ParticleAgeSubstituteTexTraits::texmapSlots() {
    using P = ParticleAgeSubstituteTex;
    return {{u"map1", P::MAP1, P::MAP1_ON}, {u"map2", P::MAP2, P::MAP2_ON}, {u"map3", P::MAP3, P::MAP3_ON}};
}

// The default output serves until a conversion replaces it with a copy of the host map's.
ParticleAgeSubstituteTex::ParticleAgeSubstituteTex() { ReplaceReference(OUTPUT_REF, new Host::StdTexoutGen()); }

ParticleAgeSubstituteTex* ParticleAgeSubstituteTex::fromHostParticleAge(Host::Texmap* map) {
    auto* substitute = new ParticleAgeSubstituteTex();
    for (int i = 0; i < 3 && i < map->NumSubTexmaps(); ++i) {
        substitute->SetSubTexmap(i, map->GetSubTexmap(i));
    }
    Host::ReferenceTarget* output = map->NumRefs() > 1 ? map->GetReference(1) : nullptr;
    // The type is checked before the reference is replaced, because setExtraReference would turn
    // an object of another type into a null output and lose the default.
    if (dynamic_cast<Host::TextureOutput*>(output)) {
        if (Host::ReferenceTarget* copy = Host::CloneRefHierarchy(output)) {
            substitute->ReplaceReference(OUTPUT_REF, copy);
        }
    }
    Host::ReferenceTarget* block = map->NumRefs() > 0 ? map->GetReference(0) : nullptr;
    if (block && block->SuperClassID() == Host::PARAMETER_BLOCK2_CLASS_ID && substitute->pblock) {
        for (Host::ParamID id : COPIED_PARAMS) {
            substitute->pblock->Assign(id, static_cast<Host::IParamBlock2*>(block), id);
        }
    }
    return substitute;
}

// The cache is computed anew from the clone's own parameter block: copying m_maps would leave the
// clone pointing at the source's maps.
void ParticleAgeSubstituteTex::copyCache(const ParticleAgeSubstituteTex&) {
    Host::Interval valid = Host::FOREVER;
    Update(0, valid);
}

void ParticleAgeSubstituteTex::Update(Host::TimeValue t, Host::Interval& valid) {
    if (!pblock) {
        return;
    }
    valid &= pblock->GetValidity(t);
    if (m_output) {
        m_output->Update(t, valid);
    }
    // Adding i to the first id relies on the colours, ages, maps and switches each having
    // consecutive ParamIDs.
    for (int i = 0; i < 3; ++i) {
        const Host::Color c = pblock->GetColor(Host::ParamID(COLOR1 + i), t);
        m_colors[i] = AColor(c.r, c.g, c.b, 1.f);
        // Ages are percentages in the parameters and fractions here: 50 becomes 0.5.
        m_ages[i] = pblock->GetFloat(Host::ParamID(AGE1 + i), t) * 0.01f;
        // A switched-off map is stored as null, so colour falls back to the plain colour and the
        // map is not updated either.
        m_maps[i] = pblock->GetInt(Host::ParamID(MAP1_ON + i), t) ? pblock->GetTexmap(Host::ParamID(MAP1 + i), t) : nullptr;
        if (m_maps[i]) {
            m_maps[i]->Update(t, valid);
        }
    }
}

AColor ParticleAgeSubstituteTex::colour(int i, Host::ShadeContext& sc) const {
    return m_maps[i] ? m_maps[i]->EvalColor(sc) : m_colors[i];
}

AColor ParticleAgeSubstituteTex::EvalColor(Host::ShadeContext& sc) {
    auto* context = dynamic_cast<MaxShadeContext*>(&sc);
    if (!context) {
        return AColor(0.f, 0.f, 0.f, 1.f);
    }
    auto* data = dynamic_cast<MaxInstanceData*>(context->core().getInstanceData());
    // Missing instance data counts as age 0 of life span 0, which the next test treats as no
    // particle.
    const Host::TimeValue age = data ? data->particleAge : 0;
    const Host::TimeValue lifeSpan = data ? data->particleLifeSpan : 0;
    AColor c;
    if (lifeSpan == 0 && age == 0) {
        // Not a particle.
        c = opaque(colour(0, sc));
    } else {
        float a;
        if (age < 0 || lifeSpan < 0) {
            a = 0.f;
        } else if (lifeSpan > 0) {
            a = float(age) / float(lifeSpan);
        } else {
            // Infinity is below no age limit, so the last colour is chosen.
            a = std::numeric_limits<float>::infinity();
        }
        // The strict comparisons also guard the divisions: a blend is reached only when a lies at
        // or above the lower age and below the upper one, so the divisor is positive. With ages 0,
        // 0.5 and 1, an age of 1200 in 4800 gives a = 0.25 and the weight 0.25 / 0.5 = 0.5 between
        // colours 1 and 2.
        if (a < m_ages[0]) {
            c = opaque(colour(0, sc));
        } else if (a < m_ages[1]) {
            c = blend(colour(0, sc), colour(1, sc), (a - m_ages[0]) / (m_ages[1] - m_ages[0]));
        } else if (a < m_ages[2]) {
            c = blend(colour(1, sc), colour(2, sc), (a - m_ages[1]) / (m_ages[2] - m_ages[1]));
        } else {
            c = opaque(colour(2, sc));
        }
    }
    return m_output ? m_output->Filter(c) : c;
}

Host::Point3 ParticleAgeSubstituteTex::EvalNormalPerturb(Host::ShadeContext&) { return Host::Point3(0.f, 0.f, 0.f); }

} // namespace Velmix
