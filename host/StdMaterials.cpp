#include "host/StdMaterials.h"

#include "host/ClassDesc.h"

#include <memory>

namespace Velmix::Host {

namespace {

/// The specular level of the material's block.
class BlockShader : public Shader {
public:
    explicit BlockShader(StdMat2& owner) : m_owner(owner) {}
    float GetSpecularLevel(TimeValue t) override {
        return m_owner.pblock ? m_owner.pblock->GetFloat(StdMat2::SPECULAR_LEVEL, t) : 0.f;
    }

private:
    StdMat2& m_owner;
};

} // namespace

Shader::~Shader() = default;

ClassDesc2& StdMat2::classDesc() {
    static SimpleClassDesc<StdMat2> desc(u"Standard", MATERIAL_CLASS_ID, STANDARD_MATERIAL_CID);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"standard", u"Standard", &desc,
                                                   P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(DIFFUSE, u"diffuse", TYPE_RGBA, ColorValue(0.5f, 0.5f, 0.5f), P_ANIMATABLE));
        b->AddParam(MakeParam(SPECULAR, u"specular", TYPE_RGBA, ColorValue(0.9f, 0.9f, 0.9f), P_ANIMATABLE));
        b->AddParam(MakeParam(SELF_ILLUM_COLOR, u"selfIllumColor", TYPE_RGBA, ColorValue(0.f, 0.f, 0.f), P_ANIMATABLE));
        b->AddParam(MakeParam(SELF_ILLUM_COLOR_ON, u"useSelfIllumColor", TYPE_BOOL, IntValue(0)));
        b->AddParam(MakeParam(SELF_ILLUM_AMOUNT, u"selfIllumAmount", TYPE_PCNT_FRAC, FloatValue(0.f), P_ANIMATABLE));
        b->AddParam(MakeParam(GLOSSINESS, u"glossiness", TYPE_PCNT_FRAC, FloatValue(0.1f), P_ANIMATABLE));
        b->AddParam(MakeParam(SPECULAR_LEVEL, u"specularLevel", TYPE_PCNT_FRAC, FloatValue(0.f), P_ANIMATABLE));
        b->AddParam(MakeParam(OPACITY, u"opacity", TYPE_PCNT_FRAC, FloatValue(1.f), P_ANIMATABLE));
        ParamDef maps = MakeParam(MAPS, u"maps", TYPE_TEXMAP_TAB, PB2Value(), P_SUBANIM);
        maps.tabSize = STD_NUM_CHANNELS;
        b->AddParam(maps);
        ParamDef enables = MakeParam(MAP_ENABLES, u"mapEnables", TYPE_BOOL_TAB, IntValue(1));
        enables.tabSize = STD_NUM_CHANNELS;
        b->AddParam(enables);
        ParamDef amounts = MakeParam(MAP_AMOUNTS, u"mapAmounts", TYPE_FLOAT_TAB, FloatValue(1.f));
        amounts.tabSize = STD_NUM_CHANNELS;
        b->AddParam(amounts);
        return b;
    }();
    (void)block;
    return desc;
}

StdMat2::StdMat2() : m_shader(new BlockShader(*this)) { classDesc().MakeAutoParamBlocks(this); }

StdMat2::~StdMat2() { delete m_shader; }

Color StdMat2::GetDiffuseAt(TimeValue t) { return pblock->GetColor(DIFFUSE, t); }
Color StdMat2::GetSpecularAt(TimeValue t) { return pblock->GetColor(SPECULAR, t); }
Color StdMat2::GetSelfIllumColorAt(TimeValue t) { return pblock->GetColor(SELF_ILLUM_COLOR, t); }
BOOL StdMat2::GetSelfIllumColorOnAt(TimeValue t) { return pblock->GetInt(SELF_ILLUM_COLOR_ON, t); }
float StdMat2::GetSelfIllumAt(TimeValue t) { return pblock->GetFloat(SELF_ILLUM_AMOUNT, t); }
float StdMat2::GetShininessAt(TimeValue t) { return pblock->GetFloat(GLOSSINESS, t); }
float StdMat2::GetOpacityAt(TimeValue t) { return pblock->GetFloat(OPACITY, t); }
void StdMat2::SetDiffuseAt(const Color& c, TimeValue t) { pblock->SetValue(DIFFUSE, t, c); }
void StdMat2::SetSpecularAt(const Color& c, TimeValue t) { pblock->SetValue(SPECULAR, t, c); }
void StdMat2::SetSelfIllumColorAt(const Color& c, TimeValue t) { pblock->SetValue(SELF_ILLUM_COLOR, t, c); }
void StdMat2::SetSelfIllumColorOn(BOOL on) { pblock->SetValue(SELF_ILLUM_COLOR_ON, 0, on ? 1 : 0); }
void StdMat2::SetShininessAt(float v, TimeValue t) { pblock->SetValue(GLOSSINESS, t, v); }
void StdMat2::SetSpecularLevelAt(float v, TimeValue t) { pblock->SetValue(SPECULAR_LEVEL, t, v); }
void StdMat2::SetOpacityAt(float v, TimeValue t) { pblock->SetValue(OPACITY, t, v); }

float StdMat2::GetTexmapAmt(int channel, TimeValue t) {
    return channel >= 0 && channel < STD_NUM_CHANNELS ? pblock->GetFloat(MAP_AMOUNTS, t, channel) : 0.f;
}

void StdMat2::SetTexmapAmt(int channel, float amount, TimeValue t) {
    if (channel >= 0 && channel < STD_NUM_CHANNELS) {
        pblock->SetValue(MAP_AMOUNTS, t, amount, channel);
    }
}

void StdMat2::EnableMap(int channel, BOOL on) {
    if (channel >= 0 && channel < STD_NUM_CHANNELS) {
        pblock->SetValue(MAP_ENABLES, 0, on ? 1 : 0, channel);
    }
}

Texmap* StdMat2::GetSubTexmap(int i) {
    return i >= 0 && i < STD_NUM_CHANNELS ? pblock->GetTexmap(MAPS, 0, i) : nullptr;
}

void StdMat2::SetSubTexmap(int i, Texmap* map) {
    if (i >= 0 && i < STD_NUM_CHANNELS) {
        pblock->SetValue(MAPS, 0, map, i);
    }
}

int StdMat2::SubTexmapOn(int i) {
    return i >= 0 && i < STD_NUM_CHANNELS && pblock->GetInt(MAP_ENABLES, 0, i) != 0 ? 1 : 0;
}

ReferenceTarget* StdMat2::Clone(RemapDir& remap) {
    auto* copy = new StdMat2();
    *static_cast<MtlBase*>(copy) = *this;
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

ClassDesc2& MultiMtl::classDesc() {
    static SimpleClassDesc<MultiMtl> desc(u"Multi/Sub-Object", MATERIAL_CLASS_ID, MULTI_MATERIAL_CID);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"multi", u"Multi/Sub-Object", &desc,
                                                   P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(ENABLED, u"mapEnabled", TYPE_BOOL_TAB, IntValue(1)));
        b->AddParam(MakeParam(MATERIALS, u"materialList", TYPE_MTL_TAB, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(IDS, u"materialIDList", TYPE_INT_TAB));
        return b;
    }();
    (void)block;
    return desc;
}

MultiMtl::MultiMtl() { classDesc().MakeAutoParamBlocks(this); }

int MultiMtl::NumSubMtls() { return pblock ? pblock->Count(MATERIALS) : 0; }

Mtl* MultiMtl::GetSubMtl(int i) { return i >= 0 && i < NumSubMtls() ? pblock->GetMtl(MATERIALS, 0, i) : nullptr; }

void MultiMtl::SetSubMtl(int i, Mtl* material) {
    if (i >= 0 && i < NumSubMtls()) {
        pblock->SetValue(MATERIALS, 0, material, i);
    }
}

void MultiMtl::SetNumSubMtls(int n) {
    const int old = NumSubMtls();
    pblock->SetCount(ENABLED, n);
    pblock->SetCount(MATERIALS, n);
    pblock->SetCount(IDS, n);
    for (int i = old; i < n; ++i) {
        pblock->SetValue(ENABLED, 0, 1, i);
        pblock->SetValue(IDS, 0, i, i);
    }
}

ReferenceTarget* MultiMtl::Clone(RemapDir& remap) {
    auto* copy = new MultiMtl();
    *static_cast<MtlBase*>(copy) = *this;
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

} // namespace Velmix::Host
