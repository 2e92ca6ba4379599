#pragma once
// The ray-switch map: a colour or map per kind of ray reaching the point (global illumination,
// reflection, refraction, direct visibility from the camera). In a render the core gives the ray
// kind; in the material editor's preview the object shows four vertical strips, one per kind.
// Exported as the core's "RaySwitcher".
//
// Thread rules: Update on the host's main thread; evaluation reads the cache only, from any
// number of threads.

#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

class RaySwitchTex;
ClassDescCommon* getRaySwitchTexCd();

struct RaySwitchTexTraits {
    using Base = Host::Texmap;
    using Final = RaySwitchTex;
    static ClassDescCommon* classDesc() { return getRaySwitchTexCd(); }
    static Array<TexmapSlot> texmapSlots() {
        return {{u"Global illumination", 110}, {u"Reflect override", 111}, {u"Refract override", 112},
                {u"Direct override", 113}};
    }
};

class RaySwitchTex : public TexmapTemplate<RaySwitchTexTraits>,
                     public Contract::ExportableTexmap,
                     public Contract::RaySwitchTexParams {
public:
    static constexpr int BLOCK_VERSION = 1983712;
    enum Control : int {
        TEMPLATE = 5512,
        IDC_GI_COLOR = 5311,
        IDC_GI_MAP = 5312,
        IDC_DIRECT_COLOR = 5313,
        IDC_DIRECT_MAP = 5314,
        IDC_REFLECT_COLOR = 5315,
        IDC_REFLECT_MAP = 5316,
        IDC_REFRACT_COLOR = 5317,
        IDC_REFRACT_MAP = 5318,
    };

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;
    Host::BOOL SupportTexDisplay() override;
    std::uintptr_t GetActiveTexHandle(Host::TimeValue t, Host::TexHandleMaker& maker) override;
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    void copyCache(const RaySwitchTex& from);

    /// The ray kind of the point (see the file comment); always one of the four.
    static int rayKind(Host::ShadeContext& sc);

private:
    /// The map the viewport shows: the first of global illumination, direct, reflection and
    /// refraction that is set; null for none.
    Host::Texmap* viewportMap();

    Host::Texmap* m_maps[KIND_COUNT] = {};
    Host::Color m_colors[KIND_COUNT];
    float m_monos[KIND_COUNT] = {};
};

} // namespace Velmix
