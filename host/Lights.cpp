#include "host/Lights.h"

#include "host/ClassDesc.h"
#include "host/Node.h"
#include "host/ShadeContext.h"

#include <memory>

namespace Velmix::Host {

namespace {

class OmniLightDesc : public ObjLightDesc {
public:
    OmniLightDesc(INode* node, OmniLight* light) : ObjLightDesc(node), m_light(light) {}
    ExclList& GetExclList() override { return m_light->GetExclList(); }
    int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
               BOOL shadowGeomChanged) override {
        ObjLightDesc::Update(t, rc, rgc, shadows, shadowGeomChanged);
        Interval valid = FOREVER;
        const Point3 c = m_light->GetRGBColor(t, valid);
        ls.color = Color(c.x, c.y, c.z);
        ls.intens = m_light->GetIntensity(t, valid);
        ls.on = m_light->GetUseLight();
        ls.shadow = m_light->GetShadow() && shadows;
        ls.affectDiffuse = m_light->GetAffectDiffuse();
        ls.affectSpecular = m_light->GetAffectSpecular();
        return 1;
    }
    BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& colour, Point3& dir, float& dotNL,
                    float& diffuseCoef) override {
        if (!ls.on) {
            return 0;
        }
        dir = Normalize(lightPos - sc.P());
        dotNL = DotProd(normal, dir);
        if (dotNL <= 0.f) {
            return 0;
        }
        diffuseCoef = dotNL;
        colour = ls.color * (ls.intens * globalLightLevel.r);
        return 1;
    }

private:
    OmniLight* m_light;
};

} // namespace

RendContext::~RendContext() = default;

ObjLightDesc::~ObjLightDesc() = default;

ExclList& ObjLightDesc::GetExclList() { return m_noExclusions; }

int ObjLightDesc::Update(TimeValue t, const RendContext&, RenderGlobalContext*, BOOL, BOOL) {
    if (inode) {
        lightToWorld = inode->GetObjTMAfterWSM(t);
        worldToLight = Inverse(lightToWorld);
    }
    lightToCam = lightToWorld;
    lightPos = lightToWorld.GetTrans();
    return 1;
}

int ObjLightDesc::UpdateViewDepParams(const Matrix3& worldToCam) {
    lightToCam = lightToWorld * worldToCam;
    lightPos = lightToCam.GetTrans();
    return 1;
}

ClassDesc2& OmniLight::classDesc() {
    static SimpleClassDesc<OmniLight> desc(u"Omni", LIGHT_CLASS_ID, OMNI_LIGHT_CID, u"Standard");
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"omni", u"Omni", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(COLOR, u"color", TYPE_RGBA, ColorValue(1.f, 1.f, 1.f), P_ANIMATABLE));
        b->AddParam(MakeParam(MULTIPLIER, u"multiplier", TYPE_FLOAT, FloatValue(1.f), P_ANIMATABLE));
        b->AddParam(MakeParam(ON, u"on", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(CAST_SHADOWS, u"castShadows", TYPE_BOOL, IntValue(0)));
        b->AddParam(MakeParam(USE_GLOBAL, u"useGlobalShadowSettings", TYPE_BOOL, IntValue(0)));
        b->AddParam(MakeParam(AFFECT_DIFFUSE, u"affectDiffuse", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(AFFECT_SPECULAR, u"affectSpecular", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(EXCLUDED, u"excludeList", TYPE_INODE_TAB));
        b->AddParam(MakeParam(EXCLUDE_FLAGS, u"excludeFlags", TYPE_INT,
                              IntValue(int(NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST))));
        b->AddParam(MakeParam(PROJECTOR_MAP, u"projectorMap", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        return b;
    }();
    (void)block;
    return desc;
}

OmniLight::OmniLight() { classDesc().MakeAutoParamBlocks(this); }

void OmniLight::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        WithParamBlock<GenLight>::SetReference(0, target);
    } else if (i == 1) {
        m_shadow = static_cast<ShadowType*>(TargetOfKind(target, SHADOW_TYPE_CLASS_ID));
    }
}

Point3 OmniLight::GetRGBColor(TimeValue t, Interval& valid) { return pblock->GetPoint3(COLOR, t); }

float OmniLight::GetIntensity(TimeValue t, Interval& valid) { return pblock->GetFloat(MULTIPLIER, t); }

ExclList& OmniLight::GetExclList() {
    m_exclusions = ExclList();
    m_exclusions.SetFlag(NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST, false);
    m_exclusions.SetFlag(ULONG(pblock->GetInt(EXCLUDE_FLAGS)));
    for (int i = 0; i < pblock->Count(EXCLUDED); ++i) {
        if (INode* node = pblock->GetINode(EXCLUDED, 0, i)) {
            m_exclusions.Append(node);
        }
    }
    return m_exclusions;
}

ObjLightDesc* OmniLight::CreateLightDesc(RenderGlobalContext*, INode* node, BOOL) { return new OmniLightDesc(node, this); }

ReferenceTarget* OmniLight::Clone(RemapDir& remap) {
    auto* copy = new OmniLight();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    copy->ReplaceReference(1, remap.CloneRef(m_shadow));
    BaseClone(this, copy, remap);
    return copy;
}

} // namespace Velmix::Host
