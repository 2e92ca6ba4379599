#pragma once
// The matte material for compositing into a photograph: the surface shows a backplate instead of
// its own shading, catches the scene's shadows and optionally its reflections, and says how it
// shows in the alpha channel. The renderer plug-in reads the block by ParamID and builds the
// core's shadow catcher; the material itself never shades.

#include "hostutils/ClassDescs/PluginClasses.h"

namespace Velmix {

struct ShadowCatcherMtlTraits {
    using Base = Host::Mtl;
    using Final = ShadowCatcherMtl;
    static ClassDescCommon* classDesc() { return getShadowCatcherMtlCd(); }
    static Array<TexmapSlot> texmapSlots();
};

class ShadowCatcherMtl : public TexmapTemplate<ShadowCatcherMtlTraits> {
public:
    /// Block version of this build; blocks saved with another version had a bump amount 4 times
    /// smaller.
    static constexpr int BLOCK_VERSION = 12345;

    enum Param : Host::ParamID {
        BACKPLATE_COLOR = 301,
        BACKPLATE_TEXMAP = 302,
        ALPHA_MODE = 303,
        SHADOW_AMOUNT = 304,
        REFLECT_LEVEL = 306,
        COLOR_REFLECT = 307,
        REFLECT_IOR = 308,
        REFLECT_GLOSSINESS = 309,
        PROJECTION_MODE = 310,
        PRESERVE_ASPECT_RATIO = 311,
        USE_ENVIRO_OFFSCREEN = 312,
        OFFSCREEN_COLOR = 313,
        OFFSCREEN_MAP = 350,
        FRESNEL_IOR_TEXMAP = 351,
        REFLECT_GLOSSINESS_TEXMAP = 352,
        BUMP = 353,
        REFLECT_COLOR_TEXMAP = 354,
        BUMP_AMOUNT = 355,
        PROJECT_REFLECTION_MAPS = 356,
    };

    enum Control : int {
        TEMPLATE = 21200,
        IDC_BACKPLATE_COLOR = 21201,
        IDC_BACKPLATE_MAP,
        IDC_PROJECTION_MODE,
        IDC_ALPHA_MODE,
        IDC_SHADOW_AMOUNT_EDIT,
        IDC_SHADOW_AMOUNT_SPIN,
        IDC_REFLECT_LEVEL_EDIT,
        IDC_REFLECT_LEVEL_SPIN,
        IDC_PROJECT_REFLECTION_MAPS,
        IDC_REFLECT_COLOR,
        IDC_REFLECT_COLOR_MAP,
        IDC_REFLECT_IOR_EDIT,
        IDC_REFLECT_IOR_SPIN,
        IDC_REFLECT_IOR_MAP,
        IDC_REFLECT_GLOSS_EDIT,
        IDC_REFLECT_GLOSS_SPIN,
        IDC_REFLECT_GLOSS_MAP,
        IDC_BUMP_EDIT,
        IDC_BUMP_SPIN,
        IDC_BUMP_MAP,
        IDC_USE_ENVIRO_OFFSCREEN,
        IDC_PRESERVE_ASPECT,
        IDC_OFFSCREEN_LABEL,
        IDC_OFFSCREEN_COLOR,
        IDC_OFFSCREEN_MAP,
    };

    Host::IOResult Load(Host::ILoad* iload) override;
    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    Host::Color GetAmbient(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    /// Grey of a third of the shadow amount.
    Host::Color GetDiffuse(int = 0, Host::BOOL = 0) override;
    Host::Color GetSpecular(int = 0, Host::BOOL = 0) override;
    float GetShininess(int = 0, Host::BOOL = 0) override;
    float GetShinStr(int = 0, Host::BOOL = 0) override;
    float GetXParency(int = 0, Host::BOOL = 0) override { return 0.f; }
    float GetSelfIllum(int mtlNum = 0, Host::BOOL backFace = 0) override;
    /// The backplate colour.
    Host::Color GetSelfIllumColor(int mtlNum = 0, Host::BOOL backFace = 0) override;
    void SetAmbient(Host::Color, Host::TimeValue) override;
    void SetDiffuse(Host::Color, Host::TimeValue) override {}
    void SetSpecular(Host::Color, Host::TimeValue) override;
    void SetShininess(float, Host::TimeValue) override;
};

} // namespace Velmix
