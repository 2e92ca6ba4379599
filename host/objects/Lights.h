#pragma once
// Lights at render time: a light object makes a descriptor (ObjLightDesc) for one render, which
// the renderer updates for the frame and then asks, at each shading point, for the light that
// arrives there (Illuminate). The layer's standard lights: Omni (a point light), Free Spot (a
// cone along the light's -z axis with a hotspot and a falloff angle) and Directional (parallel
// light along -z, within a hotspot and falloff radius unless it overshoots). Each fades by its
// decay (none, inverse or inverse square beyond the decay start). The layer's photometric light
// (Photometric Light, of the host's photometric base class) is a point of uniform luminous
// intensity in candela: what arrives is its illuminance in lux, the intensity over the squared
// distance in metres (the scene's unit scale), in the light's colour.
//
// Every light has a shadow type (a reference): the user picks it from the list of the shadow-type
// classes in the light's General Parameters rollout (or a script sets it), and the type's own
// rollout shows below while the light is edited. The light is shadowed by the type's generator
// when its shadows are on (the host's global type instead while it uses the global settings). The
// layer's Shadow Map stands for the host's own shadow types: only the host's renderers render it,
// and its generator casts no shadow. A light made new has no shadow type.
//
// Thread rules: CreateLightDesc, Update and the Update... calls on the user-interface thread;
// Illuminate from any number of render threads at once (it only reads the descriptor, and the
// shadow generator's Sample only reads the generator).

#include "host/objects/BlockClass.h"
#include "host/objects/Object.h"

namespace Velmix::Host {

class RenderGlobalContext;
class ShadeContext;

/// What the renderer tells a light descriptor while it is updated.
class RendContext {
public:
    virtual ~RendContext();
    /// RENDPROG_CONTINUE to go on.
    virtual int Progress(int done, int total) const { return 1; }
    virtual Color GlobalLightLevel() const { return Color(1.f, 1.f, 1.f); }
};

// LightState::type.
constexpr int OMNI_LGT = 0;
constexpr int SPOT_LGT = 1;
constexpr int DIRECT_LGT = 2;

// Decay of the standard lights.
constexpr int DECAY_NONE = 0;
constexpr int DECAY_INV = 1;
constexpr int DECAY_INVSQ = 2;

// LightState::shape: the cross-section of a spot or directional light.
constexpr int RECT_LIGHT = 0;
constexpr int CIRCLE_LIGHT = 1;

/// A light's state at a time.
struct LightState {
    Matrix3 tm;
    int type = OMNI_LGT;
    Color color{1.f, 1.f, 1.f};
    float intens = 1.f;
    /// Spot: full cone angles in degrees; directional: radii in scene units.
    float hotsize = 43.f;
    float fallsize = 45.f;
    /// RECT_LIGHT or CIRCLE_LIGHT; width over height of a rectangular one.
    int shape = CIRCLE_LIGHT;
    float aspect = 1.f;
    BOOL overshoot = 0;
    int decay = DECAY_NONE;
    float decayStart = 40.f;
    BOOL on = 1;
    BOOL shadow = 0;
    BOOL ambientOnly = 0;
    BOOL affectDiffuse = 1;
    BOOL affectSpecular = 1;
    /// Attenuation ranges (scene units), each used only when switched on.
    BOOL useNearAtten = 0;
    float nearAttenStart = 0.f;
    float nearAttenEnd = 0.f;
    BOOL useAtten = 0;
    float attenStart = 0.f;
    float attenEnd = 0.f;
    /// Further flags a light may pass to the viewport.
    DWORD extra = 0;
};

/// A light the host adds to a render that has none of its own (Renderer::Open's default
/// lights).
struct DefaultLight {
    LightState ls;
    Matrix3 tm;
};

class ObjLightDesc {
public:
    explicit ObjLightDesc(INode* node) : inode(node) {}
    virtual ~ObjLightDesc();
    /// The nodes the light includes or excludes.
    virtual ExclList& GetExclList();
    /// Reads the light at t; 1 on success.
    virtual int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
                       BOOL shadowGeomChanged);
    /// Moves the light into the camera space the renderer names (lightPos).
    virtual int UpdateViewDepParams(const Matrix3& worldToCam);
    virtual void UpdateGlobalLightLevel(Color level) { globalLightLevel = level; }
    /// The light arriving at the shading point with the normal: its colour, the direction
    /// towards the light (camera space), the cosine with the normal and the diffuse factor.
    /// FALSE when no light arrives.
    virtual BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& colour, Point3& dir, float& dotNL,
                            float& diffuseCoef) = 0;

    INode* inode;
    LightState ls;
    /// The light's position in the renderer's camera space.
    Point3 lightPos;
    Matrix3 lightToWorld;
    Matrix3 worldToLight;
    Matrix3 lightToCam;
    Color globalLightLevel{1.f, 1.f, 1.f};

private:
    ExclList m_noExclusions;
};

/// What the layer's lights share: their parameter block, their General Parameters rollout, their
/// shadow type and illumination.
class StandardLight : public WithParamBlock<GenLight> {
public:
    /// MULTIPLIER is the photometric light's intensity in candela.
    enum Param : ParamID {
        COLOR = 1, MULTIPLIER, ON, CAST_SHADOWS, USE_GLOBAL, AFFECT_DIFFUSE, AFFECT_SPECULAR, EXCLUDED, EXCLUDE_FLAGS,
        PROJECTOR_MAP, DECAY_TYPE, DECAY_START, HOTSPOT, FALLOFF, OVERSHOOT
    };
    /// The General Parameters rollout: the light's switch, its shadows' switch, whether they take
    /// the host's global settings, the list of shadow types, the multiplier (the photometric
    /// light's intensity) and the colour.
    enum Control : int {
        TEMPLATE_GENERAL = 7100,
        TEMPLATE_PHOTOMETRIC = 7101,
        IDC_ON = 7110,
        IDC_SHADOWS_ON = 7111,
        IDC_USE_GLOBAL = 7112,
        IDC_SHADOW_TYPE = 7113,
        IDC_MULTIPLIER_EDIT = 7114,
        IDC_MULTIPLIER_SPIN = 7115,
        IDC_COLOR = 7116,
    };

    /// OMNI_LGT, SPOT_LGT or DIRECT_LGT.
    virtual int LightType() const = 0;
    ObjLightDesc* CreateLightDesc(RenderGlobalContext* context, INode* node, BOOL forceShadowBuffer = 0) override;
    /// Built from the block's node list and flags.
    ExclList& GetExclList() override;
    /// Writes the block's node list and flags.
    void SetExclusionList(ExclList& list) override;

    BOOL GetUseLight() override { return pblock->GetInt(ON); }
    void SetUseLight(int on) override { pblock->SetValue(ON, 0, on ? 1 : 0); }
    int GetShadow() override { return pblock->GetInt(CAST_SHADOWS); }
    void SetShadow(int on) override { pblock->SetValue(CAST_SHADOWS, 0, on ? 1 : 0); }
    int GetUseGlobal() override { return pblock->GetInt(USE_GLOBAL); }
    ShadowType* GetShadowGenerator() override { return m_shadow; }
    /// The light's shadow type (null: none); while the light is edited its rollout follows.
    void SetShadowGenerator(ShadowType* generator) override;
    Texmap* GetProjMap() override { return pblock->GetTexmap(PROJECTOR_MAP); }
    BOOL GetAffectDiffuse() override { return pblock->GetInt(AFFECT_DIFFUSE); }
    BOOL GetAffectSpecular() override { return pblock->GetInt(AFFECT_SPECULAR); }
    Point3 GetRGBColor(TimeValue t, Interval& valid) override;
    float GetIntensity(TimeValue t, Interval& valid) override;
    void SetRGBColor(TimeValue t, const Point3& colour) override { pblock->SetValue(COLOR, t, colour); }
    void SetIntensity(TimeValue t, float intensity) override { pblock->SetValue(MULTIPLIER, t, intensity); }
    /// DECAY_NONE, DECAY_INV or DECAY_INVSQ from start (scene units) on.
    void SetDecay(int type, float start);
    /// Spot: full angles in degrees; directional: radii.
    void SetHotspotAndFalloff(float hotspot, float falloff);
    void SetOvershoot(BOOL on) override { pblock->SetValue(OVERSHOOT, 0, on ? 1 : 0); }
    int Type() override { return LightType(); }
    float GetHotspot(TimeValue t) override { return pblock->GetFloat(HOTSPOT, t); }
    float GetFallsize(TimeValue t) override { return pblock->GetFloat(FALLOFF, t); }
    BOOL GetOvershoot() override { return pblock->GetInt(OVERSHOOT); }
    /// The block's values at t, the transform left to the caller.
    RefResult EvalLightState(TimeValue t, Interval& valid, LightState* state) override;

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override {
        return i == 0 ? static_cast<ReferenceTarget*>(pblock) : i == 1 ? static_cast<ReferenceTarget*>(m_shadow) : nullptr;
    }
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    /// The command panel shows the General Parameters rollout, then that of the light's shadow type.
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    ~StandardLight() override;

    /// The factor k of the light's fall-off k / d^2 with the distance d in scene units; 0 for a
    /// light that fades by its decay settings instead.
    virtual float inverseSquareScale() const { return 0.f; }

protected:
    /// A new light of the same class.
    virtual StandardLight* makeEmpty() const = 0;

private:
    /// Ends the shadow type's rollout and, while the light is edited, opens that of the current type.
    void showShadowRollout();

    ShadowType* m_shadow = nullptr;
    ShadowParamDlg* m_shadowDialog = nullptr;
    /// The command panel while the light is edited.
    IObjParam* m_editing = nullptr;
    ExclList m_exclusions;
};

class OmniLight : public StandardLight {
public:
    OmniLight();
    int LightType() const override { return OMNI_LGT; }
    Class_ID ClassID() override { return OMNI_LIGHT_CID; }
    void GetClassName(MSTR& name) override { name = u"Omni"; }
    static ClassDesc2& classDesc();

protected:
    StandardLight* makeEmpty() const override { return new OmniLight(); }
};

class SpotLight : public StandardLight {
public:
    SpotLight();
    int LightType() const override { return SPOT_LGT; }
    Class_ID ClassID() override { return FSPOT_LIGHT_CID; }
    void GetClassName(MSTR& name) override { name = u"Free Spot"; }
    static ClassDesc2& classDesc();

protected:
    StandardLight* makeEmpty() const override { return new SpotLight(); }
};

class DirectionalLight : public StandardLight {
public:
    DirectionalLight();
    int LightType() const override { return DIRECT_LGT; }
    Class_ID ClassID() override { return DIR_LIGHT_CID; }
    void GetClassName(MSTR& name) override { name = u"Directional"; }
    static ClassDesc2& classDesc();

protected:
    StandardLight* makeEmpty() const override { return new DirectionalLight(); }
};

/// A photometric point light of uniform distribution; MULTIPLIER holds its intensity in candela.
class PhotometricLight : public StandardLight {
public:
    PhotometricLight();
    int LightType() const override { return OMNI_LGT; }
    Class_ID ClassID() override { return PHOTOMETRIC_POINT_LIGHT_CID; }
    /// Of the host's photometric base class too.
    BOOL IsSubClassOf(Class_ID id) override { return id == ClassID() || id == PHOTOMETRIC_LIGHT_CID ? 1 : 0; }
    void GetClassName(MSTR& name) override { name = u"Photometric Light"; }
    /// 1 / (metres per scene unit)^2: the intensity over the squared distance in metres.
    float inverseSquareScale() const override;
    static ClassDesc2& classDesc();

protected:
    StandardLight* makeEmpty() const override { return new PhotometricLight(); }
};

/// The host's own depth-map shadows; its generator casts no shadow.
class ShadowMapType : public ShadowType {
public:
    Class_ID ClassID() override { return SHADOW_MAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Shadow Map"; }
    ShadowGenerator* CreateShadowGenerator(LightObject* light, ObjLightDesc* desc, ULONG flags) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    static ClassDesc2& classDesc();
};

} // namespace Velmix::Host
