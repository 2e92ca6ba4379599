#pragma once
// The solid colour map: one constant colour and alpha, entered as a swatch colour, an unclamped
// HDR colour, a black-body temperature or a web hex text. Update computes it once; evaluation
// returns the cache, and the renderer plug-in reads the cache directly as a constant. Exported as
// the core's "Solid".
//
// Thread rules: Update, the rollout and the viewport image on the host's main thread; EvalColor,
// EvalMono and EvalNormalPerturb read the cache only, from any number of threads.

#include "host/ui/CustomControls.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

class ColorTex;
ClassDescCommon* getColorTexCd();

struct ColorTexTraits {
    using Base = Host::Texmap;
    using Final = ColorTex;
    static ClassDescCommon* classDesc() { return getColorTexCd(); }
    static Array<TexmapSlot> texmapSlots() { return {}; }
};

class ColorTex : public TexmapTemplate<ColorTexTraits>,
                 public Contract::ExportableTexmap,
                 public Contract::ColorTexParams {
public:
    static constexpr int BLOCK_VERSION = 1983712;

    /// Control ids of the rollout (template TEMPLATE).
    enum Control : int {
        TEMPLATE = 5519,
        IDC_HEX_EDIT = 5015,
        IDC_LINEAR = 5013,
        IDC_ALPHA_EDIT = 5393,
        IDC_ALPHA_SPIN = 5394,
        IDC_HDR_B_EDIT = 5395,
        IDC_HDR_B_SPIN = 5396,
        IDC_COLOR = 5397,
        IDC_HDR_G_EDIT = 5398,
        IDC_HDR_G_SPIN = 5399,
        IDC_MULT_EDIT = 5400,
        IDC_MULT_SPIN = 5401,
        IDC_HDR_R_EDIT = 5402,
        IDC_HDR_R_SPIN = 5403,
        IDC_KELVIN_EDIT = 5404,
        IDC_KELVIN_SPIN = 5405,
        IDC_RADIO_KELVIN = 5407,
        IDC_RADIO_SOLID = 5408,
        IDC_RADIO_HDR = 5409,
        IDC_RADIO_HEX = 5713,
        IDC_PREVIEW = 5719,
        IDC_PREVIEW_TEXT = 5803,
    };

    ColorTex();

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext&) override { return cachedColor; }
    float EvalMono(Host::ShadeContext&) override { return cachedMono; }
    Host::Point3 EvalNormalPerturb(Host::ShadeContext&) override { return Host::Point3(); }
    Host::BOOL SupportTexDisplay() override { return 1; }
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    void copyCache(const ColorTex& from);

    /// The input colour of the block's method at t, before the multiplier and the alpha (alpha 1).
    static Host::AColor computeColor(Host::IParamBlock2* block, Host::TimeValue t);
    /// Linear sRGB of a black body at temperature (kelvin), its largest channel 1; negative
    /// channels are 0. Temperatures outside 1000 to 50000 K are taken at the nearer end.
    static Host::AColor kelvinToRgb(float temperature);
    /// The colour of a web hex text (gamma-encoded digits, decoded with 2.2); pure red when the
    /// text is not six characters after removing "#", spaces and tabs.
    static Host::AColor hexToRgb(const String& text);

    /// The final colour (multiplier applied, alpha from the block) after Update; the renderer
    /// plug-in reads it directly.
    Host::AColor cachedColor{1.f, 1.f, 1.f, 1.f};
    float cachedMono = 1.f;
};

} // namespace Velmix
