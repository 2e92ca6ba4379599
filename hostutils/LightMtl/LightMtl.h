#pragma once
// The emissive material: a colour or map times an intensity that lights the scene (or only shows
// as a backdrop), with its own visibility switches, an opacity map, a directionality and an
// include/exclude list of the objects it lights. The renderer plug-in reads the block by ParamID
// and builds the core's emissive material; the material itself never shades.

#include "hostutils/ClassDescs/PluginClasses.h"

namespace Velmix {

struct LightMtlTraits {
    using Base = Host::Mtl;
    using Final = LightMtl;
    static ClassDescCommon* classDesc() { return getLightMtlCd(); }
    static Array<TexmapSlot> texmapSlots();
};

class LightMtl : public TexmapTemplate<LightMtlTraits> {
public:
    /// Block version of this build; blocks saved with another version turn the legacy flags on.
    static constexpr int BLOCK_VERSION = 12845;

    enum Param : Host::ParamID {
        AFFECT_ALPHA = 100,
        INTENSITY = 110,
        TEXMAP = 111,
        TEXMAP_ON = 112,
        COLOR = 113,
        VISIBLE_REFL = 122,
        VISIBLE_DIRECT = 123,
        VISIBLE_REFRACT = 124,
        OPACITY_TEXMAP = 150,
        OPACITY_TEXMAP_ON = 151,
        OCCLUDE_OTHER = 161,
        EMIT_LIGHT = 162,
        DIRECTIONALITY = 163,
        EXCLUDE_LIST = 164,
        EXCLUDE_LIST_INCLUDE = 165,
        VISIBLE_IN_MASKS = 166,
        SHADOWCATCHER_ILLUMINATOR = 167,
        TWOSIDED_EMISSION = 168,
        LEGACY_MODE = 169,
        LEGACY_REFLECTION = 170,
    };

    /// Control ids of the rollout (template TEMPLATE).
    enum Control : int {
        TEMPLATE = 21100,
        IDC_INTENSITY_EDIT = 21101,
        IDC_INTENSITY_SPIN,
        IDC_COLOR,
        IDC_TEXMAP,
        IDC_TEXMAP_ON,
        IDC_OPACITY_ON,
        IDC_OPACITY_MAP,
        IDC_EMIT_LIGHT,
        IDC_OCCLUDE_OTHER,
        IDC_TWOSIDED,
        IDC_SHADOWCATCHER_ILLUMINATOR,
        IDC_DIRECTIONALITY_EDIT,
        IDC_DIRECTIONALITY_SPIN,
        IDC_INCLUDE_EXCLUDE,
        IDC_VISIBLE_DIRECT,
        IDC_AFFECT_ALPHA,
        IDC_VISIBLE_REFL,
        IDC_VISIBLE_IN_MASKS,
        IDC_VISIBLE_REFRACT,
        IDC_LEGACY_MODE,
    };

    Host::IOResult Load(Host::ILoad* iload) override;
    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    Host::Color GetAmbient(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    Host::Color GetDiffuse(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    Host::Color GetSpecular(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    float GetShininess(int = 0, Host::BOOL = 0) override { return 0.f; }
    float GetShinStr(int = 0, Host::BOOL = 0) override { return 0.f; }
    float GetXParency(int = 0, Host::BOOL = 0) override { return 0.f; }
    float GetSelfIllum(int mtlNum = 0, Host::BOOL backFace = 0) override;
    /// Black while a switched-on map is set; else colour times the intensity (never negative).
    Host::Color GetSelfIllumColor(int mtlNum = 0, Host::BOOL backFace = 0) override;
    void SetAmbient(Host::Color, Host::TimeValue) override;
    void SetDiffuse(Host::Color, Host::TimeValue) override {}
    void SetSpecular(Host::Color, Host::TimeValue) override;
    void SetShininess(float, Host::TimeValue) override;
};

/// The exclusion-list button's text: "N object(s) included..." or "... excluded...".
Host::MSTR exclusionListLabel(Host::IParamBlock2* block, Host::ParamID listParam, Host::ParamID includeParam);

} // namespace Velmix
