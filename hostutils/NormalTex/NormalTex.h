#pragma once
// The normal map: turns a tangent-space normal-map image (any map, normally a bitmap) into a bump
// perturbation, optionally adds a second, ordinary bump map, and shows itself as the colour-coded
// normal. Per-channel flips and a red/green swap adapt images of other tangent conventions; the
// display gamma can be put back on the input; the rollout warns when the image under the map
// seems loaded with an unsuitable gamma.
//
// Thread rules: Update, the rollout, the gamma check and the export run on the host's main
// thread; the evaluations only read what Update cached and run on every render thread at once.

#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

struct NormalTexTraits {
    using Base = Host::Texmap;
    using Final = NormalTex;
    static ClassDescCommon* classDesc() { return getNormalTexCd(); }
    static Array<TexmapSlot> texmapSlots();
};

class NormalTex : public TexmapTemplate<NormalTexTraits>,
                  public Contract::ExportableTexmap,
                  public Contract::NormalTexParams {
public:
    enum Control : int {
        TEMPLATE = 5507,
        IDC_MULTIPLIER_EDIT = 5097,
        IDC_MULTIPLIER_SPIN = 5098,
        IDC_NORMAL_MAP = 5099,
        IDC_ADD_GAMMA = 5739,
        IDC_GAMMA_WARNING = 5741,
        IDC_FLIP_GREEN = 5867,
        IDC_SWAP_RED_GREEN = 5869,
        IDC_FLIP_RED = 5871,
        IDC_BUMP_STRENGTH_EDIT = 16046,
        IDC_BUMP_STRENGTH_SPIN = 16047,
        IDC_BUMP_MAP = 16048,
        IDC_BUMP_ON = 16049,
    };

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    /// The viewport shows the map sampled over its unit UV square.
    Host::BOOL SupportTexDisplay() override { return 1; }
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    void copyCache(const NormalTex& from);

    /// The input colour after the gamma, the flips and the swap.
    Host::AColor decode(Host::ShadeContext& sc) const;

    /// The warning's state: the last check's answer, and whether it must be asked again.
    bool gammaWarning = false;
    bool gammaRecheck = true;

private:
    void exportBump(const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) const;
    void exportNormal(const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) const;

    Host::Texmap* m_inputMap = nullptr;
    float m_strength = 1.f;
    int m_mapChannel = 1;
    bool m_flipRed = false;
    bool m_flipGreen = false;
    bool m_swapRedGreen = false;
    float m_gammaExponent = 1.f;
    Host::Texmap* m_bumpMap = nullptr;
    float m_bumpStrength = 1.f;
};

} // namespace Velmix
