#pragma once
// The front/back map: one colour or map on the front side of a surface, another on its back, for
// single-sided geometry that shows two faces. In a render the core tells the side; in the
// material editor's preview the left half (u below 0.5) is the front. It has no export of its
// own: a scene export writes the exporter's red for it.
//
// Thread rules: Update on the host's main thread; evaluation reads the cache only, from any
// number of threads.

#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

class FrontBackTex;
ClassDescCommon* getFrontBackTexCd();

struct FrontBackTexTraits {
    using Base = Host::Texmap;
    using Final = FrontBackTex;
    static ClassDescCommon* classDesc() { return getFrontBackTexCd(); }
    static Array<TexmapSlot> texmapSlots() { return {{u"Front map", 102, 100}, {u"Back map", 103, 101}}; }
};

class FrontBackTex : public TexmapTemplate<FrontBackTexTraits>, public Contract::FrontBackTexParams {
public:
    static constexpr int BLOCK_VERSION = 1983712;

    enum Control : int {
        TEMPLATE = 5499,
        IDC_BACK_COLOR = 5127,
        IDC_BACK_MAP = 5128,
        IDC_BACK_MAP_ON = 5129,
        IDC_FRONT_COLOR = 5130,
        IDC_FRONT_MAP = 5131,
        IDC_FRONT_MAP_ON = 5132,
    };

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    /// The cache, and both maps again from the block (whatever their switches).
    void copyCache(const FrontBackTex& from);

    /// Whether the point shows the back side (see the file comment).
    static bool backSide(Host::ShadeContext& sc);

private:
    Host::Texmap* m_maps[2] = {};
    Host::Color m_colors[2] = {Host::Color(0.7f, 0.3f, 0.3f), Host::Color(0.3f, 0.7f, 0.3f)};
    float m_monos[2] = {};
};

} // namespace Velmix
