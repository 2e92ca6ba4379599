#pragma once
// The mix map: a top and a base layer (each a colour or a map, scaled by a multiplier and shifted
// by a contrast offset) combined by one of fourteen operations, the result blended back over the
// base layer by a mix amount (a constant or a map). Bump perturbations of the layers mix for the
// operations that have a meaning for vectors. Add, subtract, multiply and mix export to the core's
// mix map.
//
// Thread rules: Update, the rollout and the export run on the host's main thread; the
// evaluations only read what Update cached and run on every render thread at once.

#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

struct MixTexTraits {
    using Base = Host::Texmap;
    using Final = MixTex;
    static ClassDescCommon* classDesc() { return getMixTexCd(); }
    static Array<TexmapSlot> texmapSlots();
};

/// One layer's colour and alpha at a shading point, after its multiplier and offset.
struct MixLayer {
    float r = 0.f, g = 0.f, b = 0.f, alpha = 1.f;
};

class MixTex : public TexmapTemplate<MixTexTraits>, public Contract::ExportableTexmap, public Contract::MixTexParams {
public:
    enum Control : int {
        TEMPLATE = 5503,
        IDC_AMOUNT_EDIT = 5264,
        IDC_AMOUNT_SPIN = 5265,
        IDC_OFFSET_BOTTOM_EDIT = 5266,
        IDC_OFFSET_BOTTOM_SPIN = 5267,
        IDC_OFFSET_TOP_EDIT = 5268,
        IDC_OFFSET_TOP_SPIN = 5269,
        IDC_OPERATION = 5270,
        IDC_MULTIPLIER_BOTTOM_EDIT = 5271,
        IDC_MULTIPLIER_BOTTOM_SPIN = 5272,
        IDC_MULTIPLIER_TOP_EDIT = 5273,
        IDC_MULTIPLIER_TOP_SPIN = 5274,
        IDC_COLOR_BOTTOM = 5275,
        IDC_COLOR_TOP = 5276,
        IDC_TEXMAP_BOTTOM = 5277,
        IDC_TEXMAP_MIX = 5278,
        IDC_TEXMAP_TOP = 5279,
        IDC_TEXMAP_MIX_ON = 5735,
        IDC_TEXMAP_TOP_ON = 5736,
        IDC_TEXMAP_BOTTOM_ON = 5737,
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

    /// The clone's cache: this map's values, its own block's maps until its next Update.
    void copyCache(const MixTex& from);

    /// The operation's colour and alpha from the two layers (no amount blend). Stops on an
    /// operation outside the table.
    static MixLayer combine(int operation, const MixLayer& base, const MixLayer& top);

private:
    MixLayer layer(Host::Texmap* map, const Host::AColor& color, float multiplier, float offset,
                   Host::ShadeContext& sc) const;
    /// Writes one layer (its map, or colour, with multiplier and offset) into a "map" element.
    void exportLayer(const Contract::ChildMapExporter& exportChild, XmlWriterNode& map, Host::Texmap* texmap,
                     const Host::AColor& color, float multiplier, float offset) const;

    int m_operation = ADD;
    float m_amount = 1.f;
    float m_topMultiplier = 1.f;
    float m_baseMultiplier = 1.f;
    float m_topOffset = 0.f;
    float m_baseOffset = 0.f;
    Host::Texmap* m_topMap = nullptr;
    Host::Texmap* m_baseMap = nullptr;
    Host::Texmap* m_amountMap = nullptr;
    Host::AColor m_topColor{1.f, 1.f, 1.f, 1.f};
    Host::AColor m_baseColor{0.f, 0.f, 0.f, 1.f};
};

} // namespace Velmix
