#pragma once
// The multi-map: a list of items (each a colour or a map) of which one is shown per shading point,
// picked by an integer key of the hit (primitive, material, instance, material id or a G-buffer
// id), optionally blended towards the average of all items and shifted in hue by random amounts
// drawn from the same key, so that many instances get varied looks from a few inputs. In the
// renderer's shading context the keys come from the core's scene, elsewhere from the host's
// context. Exported as the core's "Select" (without the seed and the hue shift).
//
// Thread rules: Update, the rollout and the accessor on the host's main thread; evaluation reads
// the cache only, from any number of threads.

#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

#include <cstdint>

namespace Velmix {

class MultiMapTex;
ClassDescCommon* getMultiMapTexCd();

struct MultiMapTexTraits {
    using Base = Host::Texmap;
    using Final = MultiMapTex;
    static ClassDescCommon* classDesc() { return getMultiMapTexCd(); }
    static Array<TexmapSlot> texmapSlots();
};

/// One item of the list: its map (or null) and colour, as the last Update read them.
struct MultiMapItem {
    Host::Texmap* map = nullptr;
    Host::AColor color{0.f, 0.f, 0.f, 1.f};
    float mono = 0.f;
};

class MultiMapTex : public TexmapTemplate<MultiMapTexTraits>,
                    public Contract::ExportableTexmap,
                    public Contract::MultiMapTexParams {
public:
    static constexpr int BLOCK_VERSION = 1983712;
    static constexpr int MIN_ITEMS = 2;
    static constexpr int MAX_ITEMS = 100;
    /// Rows of the rollout; the other entries are reached by script.
    static constexpr int SHOWN_ROWS = 15;

    enum Control : int {
        TEMPLATE = 5876,
        IDC_MODE = 5744,
        IDC_ITEMS_EDIT = 5746,
        IDC_ITEMS_SPIN = 5748,
        IDC_SEED_EDIT = 5751,
        IDC_SEED_SPIN = 5755,
        IDC_HUE_EDIT = 5753,
        IDC_HUE_SPIN = 5757,
        IDC_NOTE = 5849,
        IDC_MIX_EDIT = 5872,
        IDC_MIX_SPIN = 5874,
        IDC_BATCH_LOAD = 15786,
    };
    /// Per row of the rollout: its label, colour swatch and map button.
    static const int ROW_LABELS[SHOWN_ROWS];
    static const int ROW_SWATCHES[SHOWN_ROWS];
    static const int ROW_BUTTONS[SHOWN_ROWS];

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    /// The picked item's map's; never blended.
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;

    int NumSubTexmaps() override;
    Host::Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Host::Texmap* map) override;
    /// Asks for image files and makes one bitmap map per file (at most MAX_ITEMS) as the items
    /// from the first on, named "Subtex" and the item's index; the item count becomes the number
    /// of files (at least MIN_ITEMS). Returns the number of maps made; 0 when cancelled.
    int batchLoadTextures(Host::TimeValue t);
    Host::MSTR GetSubTexmapSlotName(int i) override;

    Host::BOOL SupportTexDisplay() override;
    std::uintptr_t GetActiveTexHandle(Host::TimeValue t, Host::TexHandleMaker& maker) override;
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    void copyCache(const MultiMapTex& from);

    /// The key of the point in the cached mode (see the file comment).
    std::uint64_t key(Host::ShadeContext& sc) const;
    /// The items as the last Update read them.
    const Array<MultiMapItem>& items() const { return m_items; }
    float mixMin() const { return m_mixMin; }
    float mixMax() const { return m_mixMax; }

    /// A pseudo-random number in [0, 1) of a key and a stream constant (23 bits).
    static float unitRandom(std::uint64_t key, std::uint32_t stream);
    /// c with its hue turned by up to amount x 180 degrees either way, drawn from key; value and
    /// saturation kept, alpha 1.
    static Host::AColor shiftHue(const Host::AColor& c, std::uint64_t key, float amount);

private:
    /// The item count the block asks for, within the declared range.
    int itemCount(Host::TimeValue t);

    Array<MultiMapItem> m_items;
    int m_mode = MATERIAL_ID;
    float m_mixMin = 0.f;
    float m_mixMax = 0.f;
    Host::AColor m_constantSum{0.f, 0.f, 0.f, 0.f};
    float m_constantMonoSum = 0.f;
    bool m_anyMap = false;
    float m_hueRandom = 0.f;
    std::uint64_t m_seedKey = 0;
};

} // namespace Velmix
