/*
 * Declares the layered material's parameter block and rollout and maps the host's flat
 * sub-material and map numbers onto them. Sub-material 0 is the base parameter and 1 to 10 are
 * entries 0 to 9 of the layer table, while map numbers equal mask entries. The block is the one
 * store for materials, masks and amounts: the accessors read and write it directly, and the
 * setters then have the block's controls refreshed.
 */
#include "hostutils/LayeredMtl/LayeredMtl.h"

#include "host/app/Interface.h"
#include "host/objects/BlockClass.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix {

namespace {

constexpr int CLASS_INDEX = 26;


/// All controls are the parameter map's: the procedure answers no message itself.
class LayeredMtlDlgProc : public Host::ParamMap2UserDlgProc {
public:
    Host::INT_PTR DlgProc(Host::TimeValue, Host::IParamMap2*, Host::HWND, Host::UINT, Host::WPARAM, Host::LPARAM) override {
        return 0;
    }
    // Empty because the one instance is a namespace-scope object, which must not be deleted.
    void DeleteThis() override {}
};

void registerTemplate() {
    using L = LayeredMtl;
    Host::DialogTemplate t;
    t.id = L::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Layered Material";
    using namespace DialogRows;
    std::vector<Row> rows = {line({label(u"Base mtl:", 44), mapButton(L::IDC_BASE, 120, 11)}),
                             line({space(12), label(u"Layered mtl:", 100), label(u"Amount:", 37), label(u"Mask:")})};
    // The id ranges start 10 apart, so ten rows fill them exactly: the last row uses 2619, 2629,
    // 2639 and 2649. An eleventh layer button would take 2620, the id of the first amount edit.
    for (int i = 0; i < L::LAYER_COUNT; ++i) {
        rows.push_back(
            line({label(Host::toHost(toString(i) + ":").c_str(), 12), mapButton(L::IDC_LAYER + i, 100, 11),
                  spinner(L::IDC_AMOUNT_EDIT + i, L::IDC_AMOUNT_SPIN + i, 37, 11), mapButton(L::IDC_MASK + i, 0, 11)}));
    }
    LayOut(t, rows, Spacing{.side = 4});
    Host::RegisterDialogTemplate(utilitiesModule(), t);
}

TableClassDesc<LayeredMtl> g_layeredMtlCd(u"Velmix", CLASS_INDEX);
LayeredMtlDlgProc g_layeredMtlDlgProc;

// Both statics are initialised on the first call alone, so the parameters are added once however
// often this is called. The lambda can use the block without capturing it because the block has
// static storage.
Host::ParamBlockDesc2& layeredMtlBlock() {
    using L = LayeredMtl;
    static Host::ParamBlockDesc2 block(0, u"LayeredMtlPb", u"LayeredMtlPb", &g_layeredMtlCd,
                                       Host::P_AUTO_CONSTRUCT | Host::P_AUTO_UI | Host::P_VERSION, L::BLOCK_VERSION, 0);
    static const bool declared = [] {
        block.AddRollout(Host::ParamRollout{0, L::TEMPLATE, u"Velmix Layered Material", 0, 0, &g_layeredMtlDlgProc});
        Host::ParamDef base = Host::MakeParam(L::BASE_MTL, u"baseMtl", Host::TYPE_MTL, Host::PB2Value(), Host::P_SUBANIM);
        base.local_name = u"baseMtl";
        base.ctrlType = Host::TYPE_MTLBUTTON;
        base.ctrlIds = {L::IDC_BASE};
        Host::ParamDef layers =
            Host::MakeParam(L::LAYERS, u"layers", Host::TYPE_MTL_TAB, Host::PB2Value(), Host::P_SUBANIM);
        layers.local_name = u"layers";
        layers.tabSize = L::LAYER_COUNT;
        layers.ctrlType = Host::TYPE_MTLBUTTON;
        Host::ParamDef masks =
            Host::MakeParam(L::MIXMAPS, u"mixmaps", Host::TYPE_TEXMAP_TAB, Host::PB2Value(), Host::P_SUBANIM);
        masks.local_name = u"layerMasks";
        masks.tabSize = L::LAYER_COUNT;
        masks.ctrlType = Host::TYPE_TEXMAPBUTTON;
        masks.subTexNo = 0;
        Host::ParamDef amounts = Host::MakeParam(L::AMOUNTS, u"amounts", Host::TYPE_FLOAT_TAB, Host::FloatValue(1.f));
        amounts.local_name = u"layerAmounts";
        amounts.tabSize = L::LAYER_COUNT;
        amounts.ctrlType = Host::TYPE_SPINNER;
        amounts.dim = Host::stdPercentDim;
        // The range is in the percent the user sees, while the stored value is a fraction: the
        // default 1 shows as 100.
        amounts.hasRange = true;
        amounts.range_low.f = 0.f;
        amounts.range_high.f = 100.f;
        // A spinner takes two ids per table entry, so the amounts list alternates edit and
        // spinner: 2620, 2630, 2621, 2631 and so on. The two button lists take one id per entry.
        for (int i = 0; i < L::LAYER_COUNT; ++i) {
            layers.ctrlIds.push_back(L::IDC_LAYER + i);
            masks.ctrlIds.push_back(L::IDC_MASK + i);
            amounts.ctrlIds.push_back(L::IDC_AMOUNT_EDIT + i);
            amounts.ctrlIds.push_back(L::IDC_AMOUNT_SPIN + i);
        }
        block.AddParam(base);
        block.AddParam(layers);
        block.AddParam(masks);
        block.AddParam(amounts);
        return true;
    }();
    (void)declared;
    return block;
}

// The block is declared when the library loads, as every class's is.
const Host::ParamBlockDesc2& g_layeredMtlBlock = layeredMtlBlock();

} // namespace

ClassDescCommon* getLayeredMtlCd() { return &g_layeredMtlCd; }

LayeredMtl::LayeredMtl() {
    // The template goes to the module's list once the library is loaded.
    static const bool registered = (registerTemplate(), true);
    (void)registered;
    // Descriptor 0 of the utility classes must make a material: the casts do not check the type at
    // run time.
    auto* base = static_cast<Host::Mtl*>(static_cast<Host::Animatable*>(utilityClassDesc(0)->Create(0)));
    // Without a running host the material keeps the name it was created with.
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->AssignNewName(base);
    }
    pblock->SetValue(BASE_MTL, 0, base);
    pblock->GetDesc()->InvalidateUI();
}

void LayeredMtl::Update(Host::TimeValue t, Host::Interval& valid) {
    // Reached again when the material holds itself, directly or through other materials. The inner
    // call returns without touching the interval, which the outer call completes.
    if (m_updating) {
        return;
    }
    m_updating = true;
    for (int i = 0; i < NumSubMtls(); ++i) {
        if (Host::Mtl* sub = GetSubMtl(i)) {
            sub->Update(t, valid);
        }
    }
    m_updating = false;
    // Narrows the interval by the block's own validity, on top of what the sub-materials left of
    // it.
    valid &= pblock->GetValidity(t);
}

Host::Mtl* LayeredMtl::GetSubMtl(int i) {
    if (i == 0) {
        return pblock->GetMtl(BASE_MTL, 0);
    }
    // Slot 4 reads table entry 3; a number outside 0 to 10 gives null.
    return i >= 1 && i <= LAYER_COUNT ? pblock->GetMtl(LAYERS, 0, i - 1) : nullptr;
}

void LayeredMtl::SetSubMtl(int i, Host::Mtl* material) {
    if (i == 0) {
        pblock->SetValue(BASE_MTL, 0, material);
    } else if (i >= 1 && i <= LAYER_COUNT) {
        // A number outside 0 to 10 writes nothing.
        pblock->SetValue(LAYERS, 0, material, i - 1);
    }
    pblock->GetDesc()->InvalidateUI();
}

Host::MSTR LayeredMtl::GetSubMtlSlotName(int i) {
    // Slot 3 is called "Layer 2".
    return i == 0 ? Host::MSTR(u"Base material") : Host::toHost("Layer " + toString(i - 1));
}

Host::Texmap* LayeredMtl::GetSubTexmap(int i) {
    return i >= 0 && i < LAYER_COUNT ? pblock->GetTexmap(MIXMAPS, 0, i) : nullptr;
}

void LayeredMtl::SetSubTexmap(int i, Host::Texmap* map) {
    // Map numbers are table entries as they stand, without the shift the sub-materials have;
    // others are ignored.
    if (i >= 0 && i < LAYER_COUNT) {
        pblock->SetValue(MIXMAPS, 0, map, i);
        pblock->GetDesc()->InvalidateUI();
    }
}

Host::MSTR LayeredMtl::GetSubTexmapSlotName(int i) { return Host::toHost("Mask " + toString(i)); }

} // namespace Velmix
