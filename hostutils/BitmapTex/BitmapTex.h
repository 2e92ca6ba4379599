#pragma once
// The product's image map: a file loaded through the core's image-texture cache (one decoded copy
// for every map on the file, reloaded when the file changes on disk) and sampled with the core's
// TextureShader, so that renders, previews, viewports and the XML export see the same filtering,
// gamma, tiling and crop. The rollout adds the file browser, drag and drop, the file buttons, the
// information box and the crop/place window (BitmapTexDialogs.cpp).
//
// References: 0 the parameter block, 1 the host's UV generator (kept in step with the block so
// that the host's viewports and the renderer's mapping export see the block's mapping).
//
// Thread rules: Update, the block's accessor, export, previews and the rollout run on the host's
// user-interface thread; EvalColor, EvalMono and EvalNormalPerturb run on any number of render
// threads at once and only read what Update cached. The file-changed notice may come from the
// cache's sweep thread: it only marks the map.

#include "core/api/ImageTextureObserver.h"
#include "core/api/TextureShader.h"
#include "core/api/UvMapper.h"
#include "host/materials/Bitmap.h"
#include "host/materials/ViewportShaders.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/ImageGamma.h"
#include "hostutils/contract/MapParams.h"

#include <atomic>

namespace Velmix::Host {
class StdTexoutGen;
class StdUVGen;
} // namespace Velmix::Host

namespace Velmix {

class BitmapTex;
ClassDescCommon* getBitmapTexCd();

struct BitmapTexTraits {
    using Base = Host::Texmap;
    using Final = BitmapTex;
    static ClassDescCommon* classDesc() { return getBitmapTexCd(); }
    static Array<TexmapSlot> texmapSlots();
};

class BitmapTex : public TexmapTemplate<BitmapTexTraits>,
                  public Abstract::ImageTextureObserver,
                  public Contract::ExportableTexmap,
                  public Contract::BitmapTexParams {
public:
    static constexpr int BLOCK_VERSION = 47347;

    /// Controls of the rollout (template TEMPLATE).
    enum Control : int {
        TEMPLATE = 5877,
        IDC_LOAD_MAP = 5754,
        IDC_CHANNEL_EDIT = 5757,
        IDC_CHANNEL_SPIN = 5759,
        IDC_OFFSET_V_EDIT = 5234,
        IDC_OFFSET_V_SPIN = 5236,
        IDC_TILING_U_EDIT = 5238,
        IDC_TILING_U_SPIN = 5240,
        IDC_TILING_V_EDIT = 5242,
        IDC_TILING_V_SPIN = 5244,
        IDC_ENVIRO_MODE = 5765,
        IDC_BLUR_EDIT = 5766,
        IDC_BLUR_SPIN = 5769,
        IDC_OFFSET_U_EDIT = 5771,
        IDC_OFFSET_U_SPIN = 5773,
        IDC_RELOAD = 5775,
        IDC_TILING_MODE_U = 5777,
        IDC_TILING_MODE_V = 5778,
        IDC_INTERPOLATION = 5779,
        IDC_CLIP_U_EDIT = 5780,
        IDC_CLIP_U_SPIN = 5781,
        IDC_REAL_WORLD = 5782,
        IDC_ALPHA_SOURCE = 5783,
        IDC_MONO_OUTPUT = 5784,
        IDC_RGB_OUTPUT = 5786,
        IDC_CLIP_W_EDIT = 5787,
        IDC_ANGLE_EDIT = 5788,
        IDC_ANGLE_SPIN = 5789,
        IDC_CLIP_W_SPIN = 5790,
        IDC_FILENAME = 5791,
        IDC_CLIP_V_EDIT = 5792,
        IDC_CLIP_V_SPIN = 5793,
        IDC_CLIP_H_EDIT = 5794,
        IDC_CLIP_H_SPIN = 5795,
        IDC_CLIP_ON = 5796,
        IDC_CROP = 5797,
        IDC_PLACE = 5798,
        IDC_LABEL_U = 5799,
        IDC_LABEL_V = 5800,
        IDC_LABEL_TILING = 5801,
        IDC_VIEW_IMAGE = 5802,
        IDC_INFO = 5885,
    };

    BitmapTex();
    ~BitmapTex() override;

    // Host operations.
    void GetClassName(Host::MSTR& name) override;
    int NumSubs() override { return 1; }
    Host::Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
    int NumRefs() override { return 2; }
    Host::IOResult Load(Host::ILoad* iload) override;
    void Update(Host::TimeValue t, Host::Interval& valid) override;
    void Reset() override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;
    Host::BOOL SupportTexDisplay() override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) override;
    Host::UVGen* GetTheUVGen() override;
    Host::RefTargetHandle getExtraReference(int i) override;
    void setExtraReference(int i, Host::RefTargetHandle target) override;
    Host::MSTR getExtraReferenceName(int i) override { return u"UVGen"; }
    Host::BOOL SetDlgThing(Host::ParamDlg* dlg) override;
    /// The viewport shader's parameter source (IParameterTranslator), the loaded image's gamma
    /// (Contract::ImageGammaInterface), else the template's answer.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override;
    using Host::Animatable::GetInterface;
    /// The image file (for a render's files), then the references' files.
    void EnumAuxFiles(Host::AssetEnumCallback& callback, Host::DWORD flags) override;

    // Operations other code calls through the class.
    /// The full path of the file parameter at t; empty for no file, the null asset or a file
    /// the host cannot find.
    virtual String getResolvedFileName(Host::TimeValue t);
    /// The gamma the sampler uses (the image's own when automatic); 0 when nothing is loaded.
    virtual float getEffectiveGamma();

    // Export.
    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override;

    /// The image's file changed on disk: the next Update reads it again.
    void textureChanged(IImageTexture* texture) override;

    /// Marks the file for reading at the next Update and tells the dependents.
    void requestReload();
    /// Sets the file parameter and updates the map at the host's time.
    void setFileName(const String& path);
    /// Writes the block's mapping into the UV generator.
    void syncUvGen();
    /// The map's image as the sampler shows it (the crop's size unless ignoreCrop), width pixels
    /// wide keeping the aspect (native size when width <= 0); null when nothing is loaded. The
    /// caller deletes it.
    Host::Bitmap* renderPreviewBitmap(Host::TimeValue t, Host::Interval& valid, int width, bool ignoreCrop);
    /// The host's bitmap browser for the file parameter (nothing in quiet mode).
    void browseForFile();
    /// Opens the resolved file with its program, or shows it in the file manager.
    void openFile();
    void revealFile();
    /// Takes the cached state of source (after a clone): shares its image without reloading.
    void copyStateFrom(const BitmapTex& source);
    void copyCache(const BitmapTex& source) { copyStateFrom(source); }

    /// The last load's result as the rollout shows it.
    const String& infoText() const { return m_infoText; }
    const String& displayName() const { return m_displayName; }
    bool isLoaded() const { return m_loaded; }
    bool isReloadPending() const { return m_reloadPending.load(); }
    const TextureShader& textureShader() const { return m_shader; }
    const SharedPtr<IImageTexture>& image() const { return m_image; }

    /// One parameter of the host's viewport bitmap shader by its name (any case): the file, the
    /// UV generator's mapping, the crop; false without a UV generator or for another name.
    bool GetParameterValue(Host::TimeValue t, const Host::MCHAR* name, void* value, Host::ShaderParameterType type);

    /// Runs the parameter's partner rules (the accessor; value is the new value).
    void onParamSet(Host::ParamID id, Host::PB2Value& value, Host::TimeValue t);

    Host::IMtlParams* mtlParams = nullptr;
    Host::IAutoMParamDlg* paramDialog = nullptr;
    bool isNewMap = true;
    bool texDisplayRequested = false;

private:
    void updateUvMapper(Host::TimeValue t);
    void configureShader(Host::TimeValue t);
    /// The mapping written into the UV generator; override replaces one parameter's stored value
    /// (a value the block is about to store).
    void syncUvGenWith(Host::ParamID overrideId, const Host::PB2Value* overrideValue);
    void dropImage();
    /// The UVW and its footprint of a host context that is not the renderer's.
    bool hostUvw(Host::ShadeContext& sc, Pos& uvw, Dir& footprint) const;
    /// The sampler's colour at the point with alpha; invalid when outside the texture.
    Rgb sample(Host::ShadeContext& sc, bool& invalid) const;

    SharedPtr<IImageTexture> m_image;
    TextureShader m_shader;
    String m_infoText;
    Host::TextureOutput* m_output = nullptr;
    int m_alphaSource = 2;
    int m_monoChannelOutput = 0;
    int m_rgbChannelOutput = 0;
    bool m_loaded = false;
    std::atomic<bool> m_reloadPending{true};
    UvMapper m_mapper;
    String m_displayName;
    Host::StdUVGen* m_uvGen = nullptr;

    class ParameterTranslator : public Host::IParameterTranslator {
    public:
        explicit ParameterTranslator(BitmapTex* map) : m_map(map) {}
        bool GetParameterValue(Host::TimeValue t, const Host::MCHAR* name, void* value,
                               Host::ShaderParameterType type) override {
            return m_map->GetParameterValue(t, name, value, type);
        }

    private:
        BitmapTex* m_map;
    };
    ParameterTranslator m_translator{this};

    /// The loaded image's file and gamma, for the checks of either plug-in (nothing while no image
    /// is loaded).
    class ImageGamma : public Contract::ImageGammaInterface {
    public:
        explicit ImageGamma(BitmapTex* map) : m_map(map) {}
        Host::MSTR getResolvedFileName(Host::TimeValue t) override;
        float getEffectiveGamma() override { return m_map->getEffectiveGamma(); }

    private:
        BitmapTex* m_map;
    };
    ImageGamma m_imageGamma{this};
};

} // namespace Velmix
