/*
 * Declares the dialog, class descriptor and parameter block of a material that holds four
 * sub-materials and a displacement choice, and gives the host access to the slots. The static
 * block is built at load time, while the dialog template waits for the first instance. After that
 * the sub-material methods read and write the block directly and keep no copy. Slot i is the
 * parameter GI_MTL + i throughout, so the tables of labels, parameters and names share one order.
 */
#include "hostutils/RaySwitchMtl/RaySwitchMtl.h"

#include "host/app/Interface.h"
#include "host/objects/BlockClass.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix {

namespace {

constexpr int CLASS_INDEX = 21;


const char16_t* const ROW_LABELS[RaySwitchMtl::SLOT_COUNT] = {u"Global illumination:", u"Reflection:",
                                                               u"Refraction:", u"Directly visible:"};

void registerTemplate() {
    using R = RaySwitchMtl;
    Host::DialogTemplate t;
    t.id = R::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Ray Switcher Material";
    using namespace DialogRows;
    std::vector<Row> rows = {line({label(u"Different materials will be used for different ray types:")})};
    // Slot i gets control id IDC_SLOT + i, so 2101 to 2104. raySwitchMtlBlock binds its parameters
    // by the same sum, and both loops must keep the same slot order.
    for (int i = 0; i < R::SLOT_COUNT; ++i) {
        rows.push_back(line({label(ROW_LABELS[i], 76), mapButton(R::IDC_SLOT + i, 0, 11)}));
    }
    rows.push_back(line({label(u"Displacement from:", 76), list(R::IDC_DISPLACEMENT, 0, 60)}));
    LayOut(t, rows);
    Host::RegisterDialogTemplate(utilitiesModule(), t);
}

TableClassDesc<RaySwitchMtl> g_raySwitchMtlCd(u"Velmix", CLASS_INDEX);

// The function-local statics are initialized on the first call, so the rollout and the parameters
// are added once, however often the block is asked for.
Host::ParamBlockDesc2& raySwitchMtlBlock() {
    using R = RaySwitchMtl;
    static Host::ParamBlockDesc2 block(0, u"RaySwitchMtlPb", u"Rayswitchermtlpb", &g_raySwitchMtlCd,
                                       Host::P_AUTO_CONSTRUCT | Host::P_AUTO_UI | Host::P_VERSION, R::BLOCK_VERSION, 0);
    static const bool declared = [] {
        block.AddRollout(Host::ParamRollout{0, R::TEMPLATE, u"Velmix Ray Switcher Material", 0, 0, nullptr});
        // Row i is tied to control IDC_SLOT + i here, while the constructor and GetSubMtl reach it
        // as GI_MTL + i. Swapping two rows would show a material under the wrong label.
        const struct {
            Host::ParamID id;
            const char16_t* name;
            const char16_t* shown;
        } slots[R::SLOT_COUNT] = {{R::GI_MTL, u"giMtl", u"globalIlluminationMtl"},
                                  {R::REFLECT_MTL, u"reflectMtl", u"reflectionMtl"},
                                  {R::REFRACT_MTL, u"refractMtl", u"refractionMtl"},
                                  {R::DIRECT_MTL, u"directMtl", u"directlyVisibleMtl"}};
        for (int i = 0; i < R::SLOT_COUNT; ++i) {
            Host::ParamDef slot = Host::MakeParam(slots[i].id, slots[i].name, Host::TYPE_MTL, Host::PB2Value(),
                                                  Host::P_SUBANIM);
            slot.local_name = slots[i].shown;
            slot.ctrlType = Host::TYPE_MTLBUTTON;
            slot.ctrlIds = {R::IDC_SLOT + i};
            block.AddParam(slot);
        }
        Host::ParamDef source = Host::MakeParam(R::DISPLACEMENT_SOURCE, u"displacementSource", Host::TYPE_INT,
                                                Host::IntValue(0), Host::P_ANIMATABLE);
        source.local_name = u"displacementFrom";
        source.hasRange = true;
        // The values 0 to 3 are also the slot indices: 2 picks the refraction material, which
        // GetSubMtl(2) returns.
        source.range_low.i = 0;
        source.range_high.i = 3;
        source.ctrlType = Host::TYPE_INT_COMBOBOX;
        source.ctrlIds = {R::IDC_DISPLACEMENT};
        source.items = {{u"Global illumination mtl", 0}, {u"Reflection mtl", 1}, {u"Refraction mtl", 2},
                        {u"Directly visible mtl", 3}};
        source.tooltip = u"Selects which of the four materials will serve as a source of displacement";
        block.AddParam(source);
        return true;
    }();
    (void)declared;
    return block;
}

// Binding this reference runs raySwitchMtlBlock during static initialization; no other line here
// calls it.
const Host::ParamBlockDesc2& g_raySwitchMtlBlock = raySwitchMtlBlock();

} // namespace

ClassDescCommon* getRaySwitchMtlCd() { return &g_raySwitchMtlCd; }

RaySwitchMtl::RaySwitchMtl() {
    static const bool registered = (registerTemplate(), true);
    (void)registered;
    // The result is taken as an Animatable before it is narrowed to Mtl, so the second cast can
    // adjust the address to the derived object.
    auto* shared = static_cast<Host::Mtl*>(static_cast<Host::Animatable*>(utilityClassDesc(0)->Create(0)));
    // Without a host interface the material just goes unnamed; the slots are filled all the same.
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->AssignNewName(shared);
    }
    for (int i = 0; i < SLOT_COUNT; ++i) {
        pblock->SetValue(Host::ParamID(GI_MTL + i), 0, shared);
        pblock->GetDesc()->InvalidateUI();
    }
}

// A slot can lead back to this material, and the flag ends that recursion. The nested call returns
// without touching valid, because the outer call still narrows it by the block's own interval.
void RaySwitchMtl::Update(Host::TimeValue t, Host::Interval& valid) {
    if (m_updating) {
        return;
    }
    m_updating = true;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        if (Host::Mtl* sub = GetSubMtl(i)) {
            sub->Update(t, valid);
        }
    }
    m_updating = false;
    valid &= pblock->GetValidity(t);
}

Host::Mtl* RaySwitchMtl::GetSubMtl(int i) {
    // An index outside 0 to 3 gives null, the same answer as an empty slot, so Update needs a
    // single test.
    return i >= 0 && i < SLOT_COUNT ? pblock->GetMtl(Host::ParamID(GI_MTL + i), 0) : nullptr;
}

void RaySwitchMtl::SetSubMtl(int i, Host::Mtl* material) {
    if (i >= 0 && i < SLOT_COUNT) {
        pblock->SetValue(Host::ParamID(GI_MTL + i), 0, material);
        // The interface is invalidated after the write, so that an open rollout shows the new
        // material on its button.
        pblock->GetDesc()->InvalidateUI();
    }
}

Host::MSTR RaySwitchMtl::GetSubMtlSlotName(int i) {
    // These names are the host's and differ from the rollout's labels: slot 1 is "Reflect
    // override" here and "Reflection:" there.
    static const char16_t* const names[SLOT_COUNT] = {u"Global illumination", u"Reflect override",
                                                      u"Refract override", u"Direct override"};
    return i >= 0 && i < SLOT_COUNT ? Host::MSTR(names[i]) : Host::MSTR();
}

} // namespace Velmix
