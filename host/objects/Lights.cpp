#include "base/geometry/MathConstants.h"
#include "host/objects/Lights.h"

#include "host/app/Interface.h"
#include "host/materials/ShadeContext.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Node.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostWindows.h"
#include "host/ui/ParamMap2.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Velmix::Host {

namespace {

constexpr float DEGREES = Math::PI / 180.f;

/// 1 inside the hotspot, 0 outside the falloff, a smooth step between (x grows outwards).
float coneFactor(float x, float hot, float fall) {
    if (x <= hot) {
        return 1.f;
    }
    if (x >= fall) {
        return 0.f;
    }
    const float s = (fall - x) / (fall - hot);
    return s * s * (3.f - 2.f * s);
}

class StandardLightDesc : public ObjLightDesc {
public:
    StandardLightDesc(INode* node, StandardLight* light) : ObjLightDesc(node), m_light(light) {}
    ~StandardLightDesc() override {
        if (m_shadows) {
            m_shadows->DeleteThis();
        }
    }
    ExclList& GetExclList() override { return m_light->GetExclList(); }
    int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
               BOOL shadowGeomChanged) override {
        ObjLightDesc::Update(t, rc, rgc, shadows, shadowGeomChanged);
        Interval valid = FOREVER;
        IParamBlock2* block = m_light->pblock;
        const Point3 c = m_light->GetRGBColor(t, valid);
        ls.tm = lightToWorld;
        ls.type = m_light->LightType();
        ls.color = Color(c.x, c.y, c.z);
        ls.intens = m_light->GetIntensity(t, valid);
        ls.on = m_light->GetUseLight();
        ls.shadow = m_light->GetShadow() && shadows;
        ls.affectDiffuse = m_light->GetAffectDiffuse();
        ls.affectSpecular = m_light->GetAffectSpecular();
        ls.decay = block->GetInt(StandardLight::DECAY_TYPE, t);
        ls.decayStart = block->GetFloat(StandardLight::DECAY_START, t);
        ls.hotsize = block->GetFloat(StandardLight::HOTSPOT, t);
        ls.fallsize = block->GetFloat(StandardLight::FALLOFF, t);
        ls.overshoot = block->GetInt(StandardLight::OVERSHOOT, t);
        m_inverseSquare = m_light->inverseSquareScale();
        // Directions in light space: the light shines along its -z axis.
        m_axis = Normalize(lightToWorld.VectorTransform(Point3(0.f, 0.f, -1.f)));
        if (ls.type == SPOT_LGT) {
            m_hot = std::cos(std::clamp(ls.hotsize, 0.f, 179.f) * 0.5f * DEGREES);
            m_fall = std::cos(std::clamp(ls.fallsize, 0.f, 179.f) * 0.5f * DEGREES);
        }
        if (m_shadows) {
            m_shadows->DeleteThis();
            m_shadows = nullptr;
        }
        if (ls.shadow) {
            ShadowType* type = nullptr;
            if (m_light->GetUseGlobal()) {
                Interface* host = GetCOREInterface();
                type = host ? host->GetGlobalShadowGenerator() : nullptr;
            } else {
                type = m_light->GetShadowGenerator();
            }
            m_shadows = type ? type->CreateShadowGenerator(m_light, this, 0) : nullptr;
            if (m_shadows) {
                Matrix3 tm = lightToWorld;
                m_shadows->Update(t, rc, rgc, tm, 1.f, 1.f, 0.f);
            }
        }
        return 1;
    }
    int UpdateViewDepParams(const Matrix3& worldToCam) override {
        ObjLightDesc::UpdateViewDepParams(worldToCam);
        m_axisCam = Normalize(worldToCam.VectorTransform(m_axis));
        if (m_shadows) {
            m_shadows->UpdateViewDepParams(worldToCam);
        }
        return 1;
    }
    BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& colour, Point3& dir, float& dotNL,
                    float& diffuseCoef) override {
        if (!ls.on) {
            return 0;
        }
        const Point3 p = sc.P();
        float factor = 1.f;
        float distance = 0.f;
        if (ls.type == DIRECT_LGT) {
            dir = m_axisCam * -1.f;
            if (!ls.overshoot) {
                // Distance from the beam's axis through the light.
                const Point3 offset = p - lightPos;
                const Point3 across = offset - m_axisCam * DotProd(offset, m_axisCam);
                factor = coneFactor(across.Length(), ls.hotsize, ls.fallsize);
            }
            distance = std::max(0.f, DotProd(p - lightPos, m_axisCam));
        } else {
            const Point3 toLight = lightPos - p;
            distance = toLight.Length();
            if (distance <= 0.f) {
                return 0;
            }
            dir = toLight * (1.f / distance);
            if (ls.type == SPOT_LGT && !ls.overshoot) {
                // The cosine of the angle off the axis, measured as it grows outwards.
                const float c = DotProd(dir * -1.f, m_axisCam);
                factor = coneFactor(-c, -m_hot, -m_fall);
            }
        }
        if (m_inverseSquare > 0.f && ls.type != DIRECT_LGT) {
            factor *= m_inverseSquare / (distance * distance);
        } else if (ls.decay != DECAY_NONE && distance > ls.decayStart && ls.decayStart > 0.f) {
            const float r = ls.decayStart / distance;
            factor *= ls.decay == DECAY_INV ? r : r * r;
        }
        dotNL = DotProd(normal, dir);
        if (dotNL <= 0.f || factor <= 0.f) {
            return 0;
        }
        diffuseCoef = dotNL;
        colour = ls.color * (ls.intens * globalLightLevel.r * factor);
        if (m_shadows && ls.shadow) {
            const float kept = m_shadows->Sample(sc, normal, colour);
            if (kept <= 0.f) {
                return 0;
            }
            colour = colour * kept;
        }
        return 1;
    }

private:
    StandardLight* m_light;
    ShadowGenerator* m_shadows = nullptr;
    Point3 m_axis{0.f, 0.f, -1.f};
    Point3 m_axisCam{0.f, 0.f, -1.f};
    float m_hot = 1.f;
    float m_fall = 1.f;
    float m_inverseSquare = 0.f;
};

/// Casts no shadow: depth maps are the host renderers' own.
class NoShadowGenerator : public ShadowGenerator {
public:
    int Update(TimeValue, const RendContext&, RenderGlobalContext*, Matrix3&, float, float, float) override { return 1; }
    float Sample(ShadeContext&, Point3&, Color&) override { return 1.f; }
};

using L = StandardLight;

/// The shadow-type classes the host knows, in the class directory's order.
std::vector<ClassDesc*> shadowTypeClasses() {
    std::vector<ClassDesc*> classes;
    ClassDirectory& directory = GetClassDirectory();
    for (int i = 0; i < directory.Count(); ++i) {
        ClassDesc* desc = directory.Get(i).desc;
        if (desc && desc->SuperClassID() == SHADOW_TYPE_CLASS_ID && desc->IsPublic()) {
            classes.push_back(desc);
        }
    }
    return classes;
}

/// The General Parameters rollout's own part: the list of shadow types, which shows the light's
/// type and gives it the one the user picks (disabled while the light takes the global settings).
class GeneralParamsDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        auto* light = block ? dynamic_cast<StandardLight*>(block->GetOwner()) : nullptr;
        if (!light) {
            return 0;
        }
        HWND list = GetDlgItem(window, L::IDC_SHADOW_TYPE);
        if (message == WM_INITDIALOG || message == WM_PAINT) {
            const std::vector<ClassDesc*> classes = shadowTypeClasses();
            SendMessage(list, CB_RESETCONTENT, 0, 0);
            int current = -1;
            ShadowType* type = light->GetShadowGenerator();
            for (std::size_t i = 0; i < classes.size(); ++i) {
                SendMessage(list, CB_ADDSTRING, 0, LPARAM(classes[i]->ClassName()));
                if (type && classes[i]->ClassID() == type->ClassID()) {
                    current = int(i);
                }
            }
            SendMessage(list, CB_SETCURSEL, WPARAM(current), 0);
            const BOOL own = light->GetUseGlobal() ? 0 : 1;
            if (IsWindowEnabled(list) != own) {
                EnableWindow(list, own);
            }
            return 0;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == L::IDC_SHADOW_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
            const std::vector<ClassDesc*> classes = shadowTypeClasses();
            const LRESULT chosen = SendMessage(list, CB_GETCURSEL, 0, 0);
            if (chosen < 0 || std::size_t(chosen) >= classes.size()) {
                return 0;
            }
            ShadowType* type = light->GetShadowGenerator();
            if (type && type->ClassID() == classes[std::size_t(chosen)]->ClassID()) {
                return 1;
            }
            auto* made = static_cast<Animatable*>(classes[std::size_t(chosen)]->Create(0));
            if (made && made->SuperClassID() == SHADOW_TYPE_CLASS_ID) {
                light->SetShadowGenerator(static_cast<ShadowType*>(made));
            } else if (made) {
                made->DeleteThis();
            }
            return 1;
        }
        return 0;
    }
    void DeleteThis() override {}
};

GeneralParamsDlgProc g_generalParamsProc;

/// The General Parameters rollout; the multiplier's label names what it holds.
void registerGeneralTemplate(int templateId, const MCHAR* multiplierLabel) {
    DialogTemplate t;
    t.id = templateId;
    t.width = 160;
    t.height = 96;
    t.title = u"General Parameters";
    auto& c = t.controls;
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Light Type", 4, 2, 152, 24, BS_GROUPBOX));
    c.push_back(MakeDialogControl(L::IDC_ON, WC_BUTTON, u"On", 10, 12, 40, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(0, WC_BUTTON, u"Shadows", 4, 28, 152, 38, BS_GROUPBOX));
    c.push_back(MakeDialogControl(L::IDC_SHADOWS_ON, WC_BUTTON, u"On", 10, 38, 30, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(L::IDC_USE_GLOBAL, WC_BUTTON, u"Use Global Settings", 50, 38, 100, 10,
                                  BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(L::IDC_SHADOW_TYPE, WC_COMBOBOX, u"", 10, 51, 140, 60));
    c.push_back(MakeDialogControl(0, WC_STATIC, multiplierLabel, 10, 73, 60, 10));
    c.push_back(MakeDialogControl(L::IDC_MULTIPLIER_EDIT, CUSTEDITWINDOWCLASS, u"", 72, 72, 40, 10));
    c.push_back(MakeDialogControl(L::IDC_MULTIPLIER_SPIN, SPINNERWINDOWCLASS, u"", 113, 72, 8, 10));
    c.push_back(MakeDialogControl(L::IDC_COLOR, COLORSWATCHWINDOWCLASS, u"", 126, 72, 24, 10));
    RegisterDialogTemplate(nullptr, t);
}

ParamDef checkbox(ParamID id, const MCHAR* name, int def, int control) {
    ParamDef d = MakeParam(id, name, TYPE_BOOL, IntValue(def));
    d.ctrlType = TYPE_SINGLECHECKBOX;
    d.ctrlIds = {control};
    return d;
}

/// The parameters every light has: colour, multiplier (intensity), switches, lists and projector.
void addCommonParams(ParamBlockDesc2& b, const MCHAR* intensityName, float intensity, float lowest) {
    ParamDef colour = MakeParam(L::COLOR, u"color", TYPE_RGBA, ColorValue(1.f, 1.f, 1.f), P_ANIMATABLE);
    colour.ctrlType = TYPE_COLORSWATCH;
    colour.ctrlIds = {L::IDC_COLOR};
    b.AddParam(colour);
    ParamDef multiplier = MakeParam(L::MULTIPLIER, intensityName, TYPE_FLOAT, FloatValue(intensity), P_ANIMATABLE);
    multiplier.ctrlType = TYPE_SPINNER;
    multiplier.editType = EDITTYPE_FLOAT;
    multiplier.ctrlIds = {L::IDC_MULTIPLIER_EDIT, L::IDC_MULTIPLIER_SPIN};
    multiplier.hasRange = true;
    multiplier.range_low = FloatValue(lowest);
    multiplier.range_high = FloatValue(1e9f);
    b.AddParam(multiplier);
    b.AddParam(checkbox(L::ON, u"on", 1, L::IDC_ON));
    b.AddParam(checkbox(L::CAST_SHADOWS, u"castShadows", 0, L::IDC_SHADOWS_ON));
    b.AddParam(checkbox(L::USE_GLOBAL, u"useGlobalShadowSettings", 0, L::IDC_USE_GLOBAL));
    b.AddParam(MakeParam(L::AFFECT_DIFFUSE, u"affectDiffuse", TYPE_BOOL, IntValue(1)));
    b.AddParam(MakeParam(L::AFFECT_SPECULAR, u"affectSpecular", TYPE_BOOL, IntValue(1)));
    b.AddParam(MakeParam(L::EXCLUDED, u"excludeList", TYPE_INODE_TAB));
    b.AddParam(MakeParam(L::EXCLUDE_FLAGS, u"excludeFlags", TYPE_INT,
                         IntValue(int(NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST))));
    b.AddParam(MakeParam(L::PROJECTOR_MAP, u"projectorMap", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
}

template <typename T>
ClassDesc2& standardLightDesc(const MCHAR* name, Class_ID id, const MCHAR* blockName) {
    static SimpleClassDesc<T> desc(name, LIGHT_CLASS_ID, id, u"Standard");
    static const std::unique_ptr<ParamBlockDesc2> block = [&] {
        registerGeneralTemplate(L::TEMPLATE_GENERAL, u"Multiplier:");
        auto b = std::make_unique<ParamBlockDesc2>(0, blockName, name, &desc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0);
        b->AddRollout(ParamRollout{0, L::TEMPLATE_GENERAL, u"General Parameters", 0, 0, &g_generalParamsProc});
        addCommonParams(*b, u"multiplier", 1.f, -1e9f);
        b->AddParam(MakeParam(L::DECAY_TYPE, u"decayType", TYPE_INT, IntValue(DECAY_NONE)));
        b->AddParam(MakeParam(L::DECAY_START, u"decayStart", TYPE_FLOAT, FloatValue(40.f), P_ANIMATABLE));
        b->AddParam(MakeParam(L::HOTSPOT, u"hotspot", TYPE_FLOAT, FloatValue(43.f), P_ANIMATABLE));
        b->AddParam(MakeParam(L::FALLOFF, u"falloff", TYPE_FLOAT, FloatValue(45.f), P_ANIMATABLE));
        b->AddParam(MakeParam(L::OVERSHOOT, u"overshoot", TYPE_BOOL, IntValue(0)));
        return b;
    }();
    (void)block;
    return desc;
}

/// The light's own descriptor, for its automatic rollouts.
ClassDesc2* lightClassDesc(StandardLight& light) {
    return dynamic_cast<ClassDesc2*>(GetClassDirectory().FindClass(light.SuperClassID(), light.ClassID()));
}

} // namespace

RendContext::~RendContext() = default;

ShadowGenerator::~ShadowGenerator() = default;
ShadowParamDlg::~ShadowParamDlg() = default;

StandardLight::~StandardLight() {
    if (m_shadowDialog) {
        m_shadowDialog->DeleteThis();
    }
}

void StandardLight::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    if (m_editing) {
        return;
    }
    m_editing = ip;
    if (ClassDesc2* desc = lightClassDesc(*this)) {
        desc->BeginEditParams(ip, this, flags, prev);
    }
    showShadowRollout();
}

void StandardLight::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    if (!m_editing) {
        return;
    }
    m_editing = nullptr;
    showShadowRollout();
    if (ClassDesc2* desc = lightClassDesc(*this)) {
        desc->EndEditParams(ip, this, flags, next);
    }
}

void StandardLight::SetShadowGenerator(ShadowType* generator) {
    if (generator == m_shadow) {
        return;
    }
    // The rollout ends before its type may be deleted with the reference.
    if (m_shadowDialog) {
        m_shadowDialog->DeleteThis();
        m_shadowDialog = nullptr;
    }
    ReplaceReference(1, generator);
    showShadowRollout();
}

void StandardLight::showShadowRollout() {
    if (m_shadowDialog) {
        m_shadowDialog->DeleteThis();
        m_shadowDialog = nullptr;
    }
    if (m_editing && m_shadow) {
        m_shadowDialog = m_shadow->CreateShadowParamDlg(m_editing);
    }
}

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

void StandardLight::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        WithParamBlock<GenLight>::SetReference(0, target);
    } else if (i == 1) {
        m_shadow = static_cast<ShadowType*>(TargetOfKind(target, SHADOW_TYPE_CLASS_ID));
    }
}

Point3 StandardLight::GetRGBColor(TimeValue t, Interval&) { return pblock->GetPoint3(COLOR, t); }

float StandardLight::GetIntensity(TimeValue t, Interval&) { return pblock->GetFloat(MULTIPLIER, t); }

void StandardLight::SetDecay(int type, float start) {
    pblock->SetValue(DECAY_TYPE, 0, type);
    pblock->SetValue(DECAY_START, 0, start);
}

void StandardLight::SetHotspotAndFalloff(float hotspot, float falloff) {
    pblock->SetValue(HOTSPOT, 0, hotspot);
    pblock->SetValue(FALLOFF, 0, falloff);
}

ExclList& StandardLight::GetExclList() {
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

void StandardLight::SetExclusionList(ExclList& list) {
    pblock->SetValue(EXCLUDE_FLAGS, 0, int(list.Flags()));
    pblock->SetCount(EXCLUDED, 0);
    for (int i = 0; i < list.Count(); ++i) {
        INode* node = list[i];
        pblock->Append(EXCLUDED, 1, &node);
    }
}

RefResult StandardLight::EvalLightState(TimeValue t, Interval& valid, LightState* state) {
    if (!state || !pblock) {
        return REF_FAIL;
    }
    const Point3 c = GetRGBColor(t, valid);
    state->type = LightType();
    state->color = Color(c.x, c.y, c.z);
    state->intens = GetIntensity(t, valid);
    state->on = GetUseLight();
    state->shadow = GetShadow();
    state->affectDiffuse = GetAffectDiffuse();
    state->affectSpecular = GetAffectSpecular();
    state->decay = pblock->GetInt(DECAY_TYPE, t);
    state->decayStart = pblock->GetFloat(DECAY_START, t);
    state->hotsize = pblock->GetFloat(HOTSPOT, t);
    state->fallsize = pblock->GetFloat(FALLOFF, t);
    state->overshoot = pblock->GetInt(OVERSHOOT, t);
    valid &= pblock->GetValidity(t);
    return REF_SUCCEED;
}

ObjLightDesc* StandardLight::CreateLightDesc(RenderGlobalContext*, INode* node, BOOL) {
    return new StandardLightDesc(node, this);
}

ReferenceTarget* StandardLight::Clone(RemapDir& remap) {
    StandardLight* copy = makeEmpty();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    copy->ReplaceReference(1, remap.CloneRef(m_shadow));
    BaseClone(this, copy, remap);
    return copy;
}

ClassDesc2& PhotometricLight::classDesc() {
    static SimpleClassDesc<PhotometricLight> desc(u"Photometric Light", LIGHT_CLASS_ID, PHOTOMETRIC_POINT_LIGHT_CID,
                                                  u"Photometric");
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        registerGeneralTemplate(L::TEMPLATE_PHOTOMETRIC, u"Intensity (cd):");
        auto b = std::make_unique<ParamBlockDesc2>(0, u"photometric", u"Photometric Light", &desc,
                                                   P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0);
        b->AddRollout(ParamRollout{0, L::TEMPLATE_PHOTOMETRIC, u"General Parameters", 0, 0, &g_generalParamsProc});
        addCommonParams(*b, u"intensity", 1500.f, 0.f);
        return b;
    }();
    (void)block;
    return desc;
}

PhotometricLight::PhotometricLight() { classDesc().MakeAutoParamBlocks(this); }

float PhotometricLight::inverseSquareScale() const {
    Interface* host = GetCOREInterface();
    const double metres = host ? host->GetMasterScale(UNITS_METERS) : 1.0;
    return std::isfinite(metres) && metres > 0.0 ? float(1.0 / (metres * metres)) : 1.f;
}

ClassDesc2& OmniLight::classDesc() { return standardLightDesc<OmniLight>(u"Omni", OMNI_LIGHT_CID, u"omni"); }
ClassDesc2& SpotLight::classDesc() { return standardLightDesc<SpotLight>(u"Free Spot", FSPOT_LIGHT_CID, u"spot"); }
ClassDesc2& DirectionalLight::classDesc() {
    return standardLightDesc<DirectionalLight>(u"Directional", DIR_LIGHT_CID, u"directional");
}

OmniLight::OmniLight() { classDesc().MakeAutoParamBlocks(this); }
SpotLight::SpotLight() { classDesc().MakeAutoParamBlocks(this); }
DirectionalLight::DirectionalLight() { classDesc().MakeAutoParamBlocks(this); }

ShadowGenerator* ShadowMapType::CreateShadowGenerator(LightObject*, ObjLightDesc*, ULONG) { return new NoShadowGenerator(); }

ReferenceTarget* ShadowMapType::Clone(RemapDir& remap) {
    auto* copy = new ShadowMapType();
    BaseClone(this, copy, remap);
    return copy;
}

ClassDesc2& ShadowMapType::classDesc() {
    static SimpleClassDesc<ShadowMapType> desc(u"Shadow Map", SHADOW_TYPE_CLASS_ID, SHADOW_MAP_CID, u"Standard");
    return desc;
}

} // namespace Velmix::Host
