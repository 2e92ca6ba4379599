#pragma once
// The sky map (VelmixSky): an environment map that shows the core's analytic sky. It owns no sky
// mathematics: Update turns the block into the core's SkyParams record, and the embedded core
// SkyShader, initialised again from that record (and, inside the product's renderer, from the
// scene's sun) at the first evaluation after an Update, gives the radiance of a direction. The
// renderer plug-in reads the record through Contract::SkySource; the scene export writes the
// shader's own map element.
//
// Thread rules: Update, Clone, the rollouts and the preview on the user-interface thread;
// EvalColor from any number of render threads at once: one of them initialises a new shader
// under the lock and publishes it, the others wait only while that is pending. A shader being
// read is never initialised again; the last KEPT_SHADERS shaders are kept, older ones freed.

#include "core/api/SkyShader.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/SunSkyContract.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmix {

struct SkyTexTraits {
    using Base = Host::Texmap;
    using Final = SkyTex;
    static ClassDescCommon* classDesc() { return getSkyTexCd(); }
    static Array<TexmapSlot> texmapSlots() { return {}; }
};

class SkyTex : public TexmapTemplate<SkyTexTraits>, public Contract::ExportableTexmap, public Contract::SkySource {
public:
    static constexpr int BLOCK_VERSION = 50;

    enum Param : Host::ParamID {
        TURBIDITY = 101,
        INTENSITY_MULTIPLIER = 102,
        GROUND_COLOR = 103,
        HORIZON_BLUR = 104,
        DELETED_105 = 105,
        DELETED_106 = 106,
        SKY_MODEL = 107,
        AFFECT_GROUND = 108,
        TILKFAKE_HORIZON_COLOR = 301,
        TILKFAKE_ZENITH_COLOR = 302,
        TILKFAKE_SUNDISK_AMOUNT = 303,
        TILKFAKE_SUNSIDE_AMOUNT = 304,
        TILKFAKE_SUNBLEED_AMOUNT = 306,
        TILKFAKE_SUN_FALLOFF = 307,
    };

    /// Dialogs and controls of the two rollouts.
    enum Control : int {
        MAIN_TEMPLATE = 5518,
        TILKFAKE_TEMPLATE = 5875,
        IDC_TILKFAKE_SUNBLEED_EDIT = 5117,
        IDC_TILKFAKE_SUNBLEED_SPIN = 5118,
        IDC_TILKFAKE_HORIZON = 5119,
        IDC_TILKFAKE_FALLOFF_EDIT = 5120,
        IDC_TILKFAKE_FALLOFF_SPIN = 5121,
        IDC_TILKFAKE_SUNDISK_EDIT = 5122,
        IDC_TILKFAKE_SUNDISK_SPIN = 5123,
        IDC_TILKFAKE_SUNSIDE_EDIT = 5124,
        IDC_TILKFAKE_SUNSIDE_SPIN = 5125,
        IDC_TILKFAKE_ZENITH = 5126,
        IDC_AFFECT_GROUND = 5336,
        IDC_GROUND_COLOR = 5337,
        IDC_HORIZON_BLUR_EDIT = 5338,
        IDC_HORIZON_BLUR_SPIN = 5339,
        IDC_SKY_MODEL = 5340,
        IDC_INTENSITY_EDIT = 5341,
        IDC_INTENSITY_SPIN = 5342,
        IDC_TURBIDITY_EDIT = 5343,
        IDC_TURBIDITY_SPIN = 5344,
    };

    SkyTex();
    ~SkyTex() override;

    /// Reads the record at t and marks the shader for initialisation at the next evaluation.
    void Update(Host::TimeValue t, Host::Interval& valid) override;
    /// The sky toward the view direction; the material editor's sample shows the upper hemisphere
    /// as a disc (the lower one mirrored into the corners) at a fifth of the radiance.
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;
    Host::BOOL IsOutputMeaningful(Host::ShadeContext&) override { return 1; }

    /// The core sky's map element for the record as the last Update read it.
    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }
    const SkyParams& skyParams() const override { return params; }

    /// The viewport's picture of the sky (the preview below), valid while the block is.
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) override;
    /// The whole sky at t as a 512 x 256 latitude-longitude picture at 0.03 of its radiance, for
    /// the scene's first sun: the top row the zenith, the bottom row the nadir, the left column
    /// looking along +y (rows of the image from the bottom, as viewport images are).
    std::unique_ptr<Host::ViewportImage> previewImage(Host::TimeValue t);
    static constexpr int PREVIEW_WIDTH = 512;
    static constexpr int PREVIEW_HEIGHT = 256;
    /// Shaders kept after an Update for evaluations that may still read them.
    static constexpr std::size_t KEPT_SHADERS = 64;

    /// A clone starts with the record and the shader of its source, to be initialised again.
    void copyCache(const SkyTex& from);

    /// The block's values at t into record (colours with a fourth component of 1).
    static void readSkyParams(Host::IParamBlock2* block, SkyParams& record, Host::TimeValue t);
    /// The direction the material editor's sample shows at (u, v).
    static Dir sampleDirection(float u, float v);

    /// The shader the evaluations read.
    const SkyShader& shader() const { return *m_current.load(std::memory_order_acquire); }
    SkyParams params;

private:
    /// Initialises a new shader and makes it the current one (the lock held).
    void publish(const Sun* sun);

    std::atomic<bool> m_dirty{true};
    std::mutex m_initLock;
    /// The current shader last; the ones before it may still be read by an evaluation.
    std::vector<std::unique_ptr<SkyShader>> m_shaders;
    std::atomic<const SkyShader*> m_current{nullptr};
};

} // namespace Velmix
