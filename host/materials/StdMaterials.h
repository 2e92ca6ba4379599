#pragma once
// The host's own materials: the Standard material (StdMat2: diffuse, specular, glossiness,
// self-illumination and opacity, with a map, a switch and an amount per standard channel) and the
// Multi/Sub-Object material (sub-materials chosen by material id).
//
// Thread rules: the user-interface thread; values may be read from render threads while nothing
// writes.

#include "host/materials/MtlBase.h"
#include "host/objects/BlockClass.h"

namespace Velmix::Host {

// The Standard material's channels (its sub-map indices).
constexpr int ID_AM = 0;
constexpr int ID_DI = 1;
constexpr int ID_SP = 2;
constexpr int ID_SH = 3;
constexpr int ID_SS = 4;
constexpr int ID_SI = 5;
constexpr int ID_OP = 6;
constexpr int ID_FI = 7;
constexpr int ID_BU = 8;
constexpr int ID_RL = 9;
constexpr int ID_RR = 10;
constexpr int ID_DP = 11;
constexpr int STD_NUM_CHANNELS = 12;

/// The shading model of a Standard material.
class Shader {
public:
    virtual ~Shader();
    virtual float GetSpecularLevel(TimeValue t) = 0;
};

class StdMat2 : public WithParamBlock<Mtl> {
public:
    enum Param : ParamID {
        DIFFUSE = 1, SPECULAR, SELF_ILLUM_COLOR, SELF_ILLUM_COLOR_ON, SELF_ILLUM_AMOUNT, GLOSSINESS, SPECULAR_LEVEL,
        OPACITY, MAPS = 20, MAP_ENABLES, MAP_AMOUNTS
    };

    StdMat2();
    ~StdMat2() override;
    Class_ID ClassID() override { return STANDARD_MATERIAL_CID; }
    void GetClassName(MSTR& name) override { name = u"Standard"; }

    Color GetDiffuseAt(TimeValue t);
    Color GetSpecularAt(TimeValue t);
    Color GetSelfIllumColorAt(TimeValue t);
    /// Whether the self-illumination is a colour (else an amount).
    BOOL GetSelfIllumColorOnAt(TimeValue t);
    float GetSelfIllumAt(TimeValue t);
    /// Glossiness, 0 to 1.
    float GetShininessAt(TimeValue t);
    float GetOpacityAt(TimeValue t);
    void SetDiffuseAt(const Color& c, TimeValue t);
    void SetSpecularAt(const Color& c, TimeValue t);
    void SetSelfIllumColorAt(const Color& c, TimeValue t);
    void SetSelfIllumColorOn(BOOL on);
    void SetShininessAt(float v, TimeValue t);
    void SetSpecularLevelAt(float v, TimeValue t);
    void SetOpacityAt(float v, TimeValue t);
    /// The material's shading model; null for none.
    Shader* GetShader() { return m_shader; }
    /// The sub-map index of a standard channel id.
    int StdIDToChannel(long id) { return id >= 0 && id < STD_NUM_CHANNELS ? int(id) : -1; }
    float GetTexmapAmt(int channel, TimeValue t);
    void SetTexmapAmt(int channel, float amount, TimeValue t);
    void EnableMap(int channel, BOOL on);

    int NumSubTexmaps() override { return STD_NUM_CHANNELS; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* map) override;
    int SubTexmapOn(int i) override;
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = 0) override { return GetDiffuseAt(0); }
    ReferenceTarget* Clone(RemapDir& remap) override;
    /// The material editor's rollouts "Basic Parameters" and "Maps" (parameter maps).
    ParamDlg* CreateParamDlg(HWND editor, IMtlParams* params) override;

    static ClassDesc2& classDesc();
    /// Control ids of the rollouts' templates (the layer's own templates 1 and 2).
    enum Control : int {
        IDC_DIFFUSE = 101, IDC_SPECULAR, IDC_SELF_ILLUM_ON, IDC_SELF_ILLUM_COLOR, IDC_SELF_ILLUM_EDIT,
        IDC_SELF_ILLUM_SPIN, IDC_GLOSS_EDIT, IDC_GLOSS_SPIN, IDC_LEVEL_EDIT, IDC_LEVEL_SPIN, IDC_OPACITY_EDIT,
        IDC_OPACITY_SPIN,
        /// Maps rollout row k (channel k): enable 300 + k, amount edit 320 + k, spinner 340 + k, map 360 + k.
        IDC_MAP_ENABLE = 300, IDC_MAP_EDIT = 320, IDC_MAP_SPIN = 340, IDC_MAP = 360,
    };
    static constexpr int TEMPLATE_BASIC = 1;
    static constexpr int TEMPLATE_MAPS = 2;

private:
    Shader* m_shader;
};

/// Sub-materials by material id. Parameters: 1 the enable switches, 2 the materials, 3 their
/// material ids (one entry per slot each).
class MultiMtl : public WithParamBlock<Mtl> {
public:
    enum Param : ParamID { ENABLED = 1, MATERIALS = 2, IDS = 3 };

    MultiMtl();
    Class_ID ClassID() override { return MULTI_MATERIAL_CID; }
    void GetClassName(MSTR& name) override { name = u"Multi/Sub-Object"; }
    BOOL IsMultiMtl() override { return 1; }
    int NumSubMtls() override;
    Mtl* GetSubMtl(int i) override;
    void SetSubMtl(int i, Mtl* material) override;
    /// n slots; new slots are enabled and get their index as material id.
    void SetNumSubMtls(int n);
    ReferenceTarget* Clone(RemapDir& remap) override;

    static ClassDesc2& classDesc();
};

} // namespace Velmix::Host
