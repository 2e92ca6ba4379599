#pragma once
// The ambient-occlusion map: blends an occluded and an unoccluded input (colours or maps) by the
// occlusion at the shading point, which the core's AoShader traces inside a render. On the
// material editor's sample object it shows a substitute (unoccluded in the middle of the UV
// square, occluded at its border); anywhere else the occluded input.
//
// Thread rules: Update, the rollout and the export run on the host's main thread; EvalColor only
// reads what Update cached, calls the shader's const eval and writes the context's own cache
// entry, on every render thread at once.

#include "core/api/AoShader.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"

namespace Velmix {

struct AoTexTraits {
    using Base = Host::Texmap;
    using Final = AoTex;
    static ClassDescCommon* classDesc() { return getAoTexCd(); }
    static Array<TexmapSlot> texmapSlots();
};

class AoTex : public TexmapTemplate<AoTexTraits>, public Contract::ExportableTexmap {
public:
    enum Param : Host::ParamID {
        COLOR_OCCLUDED = 0,
        COLOR_UNOCCLUDED = 1,
        SAMPLES_COUNT = 2,
        MAX_DISTANCE = 3,
        COLOR_SPREAD = 4,
        RAY_DIRECTIONALITY = 5,
        INVERT = 6,
        TEXMAP_OCCLUDED = 10,
        TEXMAP_UNOCCLUDED = 11,
        TEXMAP_DISTANCE = 12,
        EXCLUDE_MODE = 13,
        EXCLUDE_LIST = 14,
        INCLUDE_MODE = 15,
        TEXMAP_OCCLUDED_ON = 16,
        TEXMAP_UNOCCLUDED_ON = 17,
        TEXMAP_DISTANCE_ON = 18,
        DIRECTION_OFFSETS = 19,
    };
    enum Control : int {
        TEMPLATE = 5495,
        IDC_COLOR_OCCLUDED = 5030,
        IDC_COLOR_UNOCCLUDED = 5032,
        IDC_INCLUDE_EXCLUDE = 5034,
        IDC_NO_EXCLUDES = 5036,
        IDC_DIRECTIONALITY_EDIT = 5038,
        IDC_DIRECTIONALITY_SPIN = 5040,
        IDC_SPREAD_EDIT = 5042,
        IDC_SPREAD_SPIN = 5044,
        IDC_INVERT = 5046,
        IDC_DISTANCE_EDIT = 5048,
        IDC_DISTANCE_SPIN = 5050,
        IDC_SAMPLES_EDIT = 5052,
        IDC_SAMPLES_SPIN = 5054,
        IDC_TEXMAP_OCCLUDED = 5056,
        IDC_TEXMAP_UNOCCLUDED = 5058,
        IDC_TEXMAP_DISTANCE = 5059,
        IDC_USE_LIST = 5060,
        IDC_SAME_ONLY = 5061,
        IDC_OTHER_ONLY = 5062,
        IDC_TEXMAP_DISTANCE_ON = 5707,
        IDC_TEXMAP_UNOCCLUDED_ON = 5708,
        IDC_TEXMAP_OCCLUDED_ON = 5709,
        IDC_OFFSET_X_EDIT = 5856,
        IDC_OFFSET_X_SPIN = 5857,
        IDC_OFFSET_Y_EDIT = 5858,
        IDC_OFFSET_Y_SPIN = 5859,
        IDC_OFFSET_Z_EDIT = 5860,
        IDC_OFFSET_Z_SPIN = 5861,
    };

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext&) override { return Host::Point3(); }
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    void copyCache(const AoTex& from);

    /// The occlusion exponent of a colour spread x: 1 / (20 x^2 + 1) from 0 up, 20 |x^5| + 1 below.
    static float occlusionExponent(float spread);
    const AoShader& shader() const { return m_shader; }

private:
    AoShader m_shader;
    Host::AColor m_colorOccluded{0.f, 0.f, 0.f, 1.f};
    Host::AColor m_colorUnoccluded{1.f, 1.f, 1.f, 1.f};
    Host::Texmap* m_occludedMap = nullptr;
    Host::Texmap* m_unoccludedMap = nullptr;
    Host::Texmap* m_distanceMap = nullptr;
    float m_maxDistance = 100.f;
};

} // namespace Velmix
