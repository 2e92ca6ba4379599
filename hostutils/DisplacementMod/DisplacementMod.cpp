/*
 * Declares the displacement modifier to the host: its class descriptor, its parameter block and
 * the rollout that edits it. The block ties each parameter to a control id, and the dialog
 * template creates controls with the same ids, so the two must change together. While the rollout
 * is open, the dialog procedure greys out controls whose switch is off. BeginEditParams registers
 * the template before the base class opens the rollout, and EndEditParams undoes the display
 * notification sent at the start.
 */
#include "hostutils/DisplacementMod/DisplacementMod.h"

#include "host/objects/BlockClass.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/PluginTemplate/DialogRows.h"

#include <limits>

namespace Velmix {

namespace {

using namespace DisplacementModUi;

// Used as the limit in both directions, so the spinners accept values of any size, negative levels
// included.
constexpr float INF = std::numeric_limits<float>::infinity();

class DisplacementModCd : public ClassDescCommon {
public:
    DisplacementModCd()
        : ClassDescCommon(u"Velmix", u"VelmixDisplacementMod", Host::OSM_CLASS_ID,
                          Contract::utilityClassId(u"VelmixDisplacementMod")) {}
    // The conversion to Animatable happens before the pointer becomes void*, so whoever receives
    // it must cast it back to Animatable first.
    void* Create(Host::BOOL) override { return static_cast<Host::Animatable*>(new DisplacementMod()); }
};

void enableControl(Host::HWND dialog, int id, bool on) {
    Host::HWND control = Host::GetDlgItem(dialog, id);
    // Calls EnableWindow only when the state really changes. This runs on each paint, and an
    // unconditional call could cause another repaint every time. A control that is not found is
    // skipped.
    if (control && (Host::IsWindowEnabled(control) != 0) != on) {
        Host::EnableWindow(control, on ? 1 : 0);
    }
}

/// The water-level spinner follows its switch, the map button the custom map source.
class DisplacementModDlgProc : public Host::ParamMap2UserDlgProc {
public:
    Host::INT_PTR DlgProc(Host::TimeValue t, Host::IParamMap2* map, Host::HWND dialog, Host::UINT message,
                          Host::WPARAM, Host::LPARAM) override {
        Host::IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        // Syncing on paint picks up changes from any source, such as a script or an animated
        // switch, as soon as the dialog is redrawn. The values are read at time t because both
        // parameters can be animated.
        if (message == Host::WM_PAINT && block) {
            const bool water = block->GetInt(DM_USE_WATER_LEVEL, t) != 0;
            enableControl(dialog, WATER_EDIT, water);
            enableControl(dialog, WATER_SPIN, water);
            // Source 1 is the custom map; with 0 the map comes from the material and the button
            // has no use.
            enableControl(dialog, MAP, block->GetInt(DM_MAP_SOURCE, t) == 1);
        }
        // Zero leaves the message to its normal handling, so the dialog is still painted.
        return 0;
    }
    // Empty because the procedure is a static object that must not be deleted.
    void DeleteThis() override {}
};

DisplacementModDlgProc g_dlgProc;

// Lays out the controls that the parameter block refers to by id. A control missing here would
// leave its parameter without a way to edit it.
void registerTemplate() {
    Host::DialogTemplate d;
    d.id = TEMPLATE;
    d.width = 160;
    d.title = u"Velmix Displacement";
    using namespace DialogRows;
    LayOut(d, {line({label(u"Min Level:", 80), spinner(MIN_EDIT, MIN_SPIN, 59)}),
               line({label(u"Max Level:", 80), spinner(MAX_EDIT, MAX_SPIN, 59)}),
               line({check(USE_WATER_LEVEL, u"Water Level:", 80), spinner(WATER_EDIT, WATER_SPIN, 59)}),
               group(u"Displacement map", {line({radio(FROM_MATERIAL, u"Get from material", 120, Host::WS_GROUP)}),
                                           line({radio(CUSTOM, u"Custom:", 120)}), line({mapButton(MAP)})})});
    Host::RegisterDialogTemplate(utilitiesModule(), d);
}

// Must stay above the block object, whose constructor hands this descriptor's address to the host.
DisplacementModCd g_displacementModCd;

// Builds an animatable spinner parameter with no practical limits. World-typed values are edited
// in scene units, others as plain numbers.
Host::ParamDef spinner(Host::ParamID id, const Host::MCHAR* name, int type, const Host::MCHAR* display, float def,
                       int edit, const Host::MCHAR* tooltip) {
    Host::ParamDef d = Host::MakeParam(id, name, type, Host::FloatValue(def), Host::P_ANIMATABLE);
    d.local_name = display;
    d.ctrlType = Host::TYPE_SPINNER;
    d.editType = type == Host::TYPE_WORLD ? Host::EDITTYPE_UNIVERSE : Host::EDITTYPE_FLOAT;
    // The spinner's id is taken to be the edit field's id plus one, so each pair of ids passed
    // here has to be consecutive.
    d.ctrlIds = {edit, edit + 1};
    d.hasRange = true;
    d.range_low.f = -INF;
    d.range_high.f = INF;
    d.tooltip = tooltip;
    return d;
}

constexpr const Host::MCHAR* WATER_TOOLTIP =
    u"Displacement cutoff threshold.\n\nAny microtriangles with displacement texture value below this level are "
    u"removed.";

struct DisplacementModBlock {
    Host::ParamBlockDesc2 desc{0,
                               u"DisplacementModPb",
                               u"Displacement Mod PB",
                               &g_displacementModCd,
                               Host::P_AUTO_CONSTRUCT | Host::P_AUTO_UI | Host::P_VERSION,
                               1983712,
                               0};
    DisplacementModBlock() {
        using namespace Host;
        desc.AddRollout(ParamRollout{0, TEMPLATE, u"Velmix Displacement", 0, 1, &g_dlgProc});
        ParamDef map = MakeParam(DM_TEXMAP, u"texmap", TYPE_TEXMAP, PB2Value(), P_SUBANIM);
        map.local_name = u"displacementMap";
        map.ctrlType = TYPE_TEXMAPBUTTON;
        map.ctrlIds = {MAP};
        // Places the map in sub-texture slot 0.
        map.subTexNo = 0;
        desc.AddParam(map);
        // A plain float rather than a world distance, because it is compared with the texture's
        // value. The levels below are distances and use the world type.
        desc.AddParam(spinner(DM_WATER_LEVEL, u"waterLevel", TYPE_FLOAT, u"waterLevel", 0.5f, WATER_EDIT, WATER_TOOLTIP));
        desc.AddParam(spinner(DM_LEVEL_MIN, u"levelMin", TYPE_WORLD, u"minLevel", 0.f, MIN_EDIT,
                              u"Displacement distance applied to areas with black (0.0) texture. Measured in "
                              u"world-space units."));
        desc.AddParam(spinner(DM_LEVEL_MAX, u"levelMax", TYPE_WORLD, u"maxLevel", 1.f, MAX_EDIT,
                              u"Strength of the displacement effect. It is the world-space displacement distance "
                              u"applied to areas with white (1.0) texture."));
        // Off by default, so the water-level spinner starts greyed out.
        ParamDef water = MakeParam(DM_USE_WATER_LEVEL, u"useWaterLevel", TYPE_BOOL, IntValue(0), P_ANIMATABLE);
        water.local_name = u"useWaterLevel";
        water.ctrlType = TYPE_SINGLECHECKBOX;
        water.ctrlIds = {USE_WATER_LEVEL};
        water.tooltip = WATER_TOOLTIP;
        desc.AddParam(water);
        ParamDef source = MakeParam(DM_MAP_SOURCE, u"mapSource", TYPE_INT, IntValue(1), P_ANIMATABLE);
        source.local_name = u"displacementMapSource";
        source.hasRange = true;
        source.range_low.i = 0;
        source.range_high.i = 1;
        source.ctrlType = TYPE_RADIO;
        // The position in this list is the stored value: FROM_MATERIAL is 0 and CUSTOM is 1. The
        // default of 1 means the map button starts enabled.
        source.ctrlIds = {FROM_MATERIAL, CUSTOM};
        desc.AddParam(source);
    }
};

DisplacementModBlock g_displacementModBlock;

} // namespace

ClassDescCommon* getDisplacementModCd() { return &g_displacementModCd; }

void DisplacementMod::BeginEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* prev) {
    // Without an interface there is no current time to ask for, so time 0 is used. The
    // notification covers just that one moment.
    const Host::TimeValue now = ip ? ip->GetTime() : 0;
    NotifyDependents(Host::Interval(now, now), Host::PART_ALL, Host::REFMSG_MOD_DISPLAY_ON);
    registerTemplate();
    PluginTemplate::BeginEditParams(ip, flags, prev);
}

void DisplacementMod::EndEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* next) {
    const Host::TimeValue now = ip ? ip->GetTime() : 0;
    // Balances the display-on message from BeginEditParams; without it dependents would go on
    // treating the modifier as being edited.
    NotifyDependents(Host::Interval(now, now), Host::PART_ALL, Host::REFMSG_MOD_DISPLAY_OFF);
    PluginTemplate::EndEditParams(ip, flags, next);
}

} // namespace Velmix
