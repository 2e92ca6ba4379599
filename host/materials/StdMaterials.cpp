/*
 * Implements the host's two built-in materials on top of parameter blocks: colours, amounts, maps
 * and switches live in pblock, and the accessors read or write single entries of it. Each class
 * builds its descriptor and block layout on the first call of classDesc(), and its constructor
 * then has that descriptor create the block the accessors rely on. Calls that take a channel or
 * slot index check it first, because it goes straight into a table parameter. Cloning gives the
 * new material a remapped copy of the block, not a shared one. The Standard material also
 * registers the dialog templates its rollouts refer to.
 */
#include "host/materials/StdMaterials.h"

#include "host/objects/ClassDesc.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/RollupWindow.h"

#include <memory>

namespace Velmix::Host {

namespace {

/// The specular level of the material's block.
class BlockShader : public Shader {
public:
    // Stores only the reference and reads nothing yet, so it can be built while the owner is still
    // under construction. It must not outlive the owner.
    explicit BlockShader(StdMat2& owner) : m_owner(owner) {}
    float GetSpecularLevel(TimeValue t) override {
        // Reads the block on every call instead of caching, so a value written by
        // SetSpecularLevelAt shows up at the next read. Without a block the level is 0.
        return m_owner.pblock ? m_owner.pblock->GetFloat(StdMat2::SPECULAR_LEVEL, t) : 0.f;
    }

private:
    StdMat2& m_owner;
};

// The position is the channel index: entry k labels row k of the Maps rollout, which edits entry k
// of the three map tables. Reordering the names would mislabel rows without any compile error.
const MCHAR* const CHANNEL_NAMES[STD_NUM_CHANNELS] = {u"Ambient",    u"Diffuse",    u"Specular",   u"Specular Level",
                                                      u"Glossiness", u"Self-Illum", u"Opacity",    u"Filter Color",
                                                      u"Bump",       u"Reflection", u"Refraction", u"Displacement"};

/// The layer's own templates of the Standard material's rollouts.
void registerTemplates() {
    using C = StdMat2;
    // Labels and frames use control id 0. The other ids must match the ctrlIds given to the
    // parameters in classDesc(), since that is the only link between a control and its value.
    DialogTemplate basic;
    basic.id = C::TEMPLATE_BASIC;
    basic.width = 220;
    basic.height = 112;
    basic.title = u"Basic Parameters";
    auto& b = basic.controls;
    b.push_back(MakeDialogControl(0, WC_BUTTON, u"Colours", 4, 2, 212, 56, BS_GROUPBOX));
    b.push_back(MakeDialogControl(0, WC_STATIC, u"Diffuse:", 10, 14, 60, 10));
    b.push_back(MakeDialogControl(C::IDC_DIFFUSE, COLORSWATCHWINDOWCLASS, u"", 74, 13, 40, 10));
    b.push_back(MakeDialogControl(0, WC_STATIC, u"Specular:", 10, 27, 60, 10));
    b.push_back(MakeDialogControl(C::IDC_SPECULAR, COLORSWATCHWINDOWCLASS, u"", 74, 26, 40, 10));
    b.push_back(MakeDialogControl(C::IDC_SELF_ILLUM_ON, WC_BUTTON, u"Self-Illum. colour", 10, 40, 80, 10, BS_AUTOCHECKBOX));
    b.push_back(MakeDialogControl(C::IDC_SELF_ILLUM_COLOR, COLORSWATCHWINDOWCLASS, u"", 94, 39, 20, 10));
    b.push_back(MakeDialogControl(0, WC_STATIC, u"Amount:", 124, 40, 40, 10));
    b.push_back(MakeDialogControl(C::IDC_SELF_ILLUM_EDIT, CUSTEDITWINDOWCLASS, u"", 164, 39, 36, 10));
    b.push_back(MakeDialogControl(C::IDC_SELF_ILLUM_SPIN, SPINNERWINDOWCLASS, u"", 201, 39, 8, 10));
    b.push_back(MakeDialogControl(0, WC_BUTTON, u"Specular Highlights", 4, 62, 212, 30, BS_GROUPBOX));
    b.push_back(MakeDialogControl(0, WC_STATIC, u"Glossiness:", 10, 75, 46, 10));
    b.push_back(MakeDialogControl(C::IDC_GLOSS_EDIT, CUSTEDITWINDOWCLASS, u"", 58, 74, 36, 10));
    b.push_back(MakeDialogControl(C::IDC_GLOSS_SPIN, SPINNERWINDOWCLASS, u"", 95, 74, 8, 10));
    b.push_back(MakeDialogControl(0, WC_STATIC, u"Level:", 118, 75, 40, 10));
    b.push_back(MakeDialogControl(C::IDC_LEVEL_EDIT, CUSTEDITWINDOWCLASS, u"", 164, 74, 36, 10));
    b.push_back(MakeDialogControl(C::IDC_LEVEL_SPIN, SPINNERWINDOWCLASS, u"", 201, 74, 8, 10));
    b.push_back(MakeDialogControl(0, WC_STATIC, u"Opacity:", 10, 98, 46, 10));
    b.push_back(MakeDialogControl(C::IDC_OPACITY_EDIT, CUSTEDITWINDOWCLASS, u"", 58, 97, 36, 10));
    b.push_back(MakeDialogControl(C::IDC_OPACITY_SPIN, SPINNERWINDOWCLASS, u"", 95, 97, 8, 10));
    RegisterDialogTemplate(nullptr, basic);

    DialogTemplate maps;
    maps.id = C::TEMPLATE_MAPS;
    maps.width = 220;
    // The header row plus 12 units per channel: 12 channels give 16 + 144 = 160. The last row
    // starts at 13 + 132 = 145 and ends at 155, so it still fits.
    maps.height = 16 + 12 * STD_NUM_CHANNELS;
    maps.title = u"Maps";
    auto& m = maps.controls;
    m.push_back(MakeDialogControl(0, WC_STATIC, u"Amount", 86, 2, 40, 10));
    m.push_back(MakeDialogControl(0, WC_STATIC, u"Map", 150, 2, 40, 10));
    for (int k = 0; k < STD_NUM_CHANNELS; ++k) {
        const int y = 13 + 12 * k;
        // Each kind of control has its own block of ids, 20 apart, which leaves room for the 12
        // channels. Row 8 (Bump) gets 308, 328, 348 and 368.
        m.push_back(MakeDialogControl(C::IDC_MAP_ENABLE + k, WC_BUTTON, CHANNEL_NAMES[k], 4, y, 78, 10, BS_AUTOCHECKBOX));
        m.push_back(MakeDialogControl(C::IDC_MAP_EDIT + k, CUSTEDITWINDOWCLASS, u"", 84, y, 28, 10));
        m.push_back(MakeDialogControl(C::IDC_MAP_SPIN + k, SPINNERWINDOWCLASS, u"", 113, y, 8, 10));
        m.push_back(MakeDialogControl(C::IDC_MAP + k, CUSTBUTTONWINDOWCLASS, u"None", 126, y, 90, 10));
    }
    RegisterDialogTemplate(nullptr, maps);
}

// Ties a float parameter to an edit field and spinner pair on rollout map. The edit id comes first
// in ctrlIds, and the table of map amounts keeps the same order.
void spinner(ParamDef& d, MapID map, int edit, int spin, float low, float high) {
    d.mapId = map;
    d.ctrlType = TYPE_SPINNER;
    d.ctrlIds = {edit, spin};
    d.hasRange = true;
    d.range_low.f = low;
    d.range_high.f = high;
}

} // namespace

Shader::~Shader() = default;

// Both statics are built once, on the first call. The block layout takes the address of desc, so
// desc has to be declared first; it is then also destroyed last. The lambda uses desc directly,
// because calling classDesc() inside it would re-enter the initialisation of block.
ClassDesc2& StdMat2::classDesc() {
    static SimpleClassDesc<StdMat2> desc(u"Standard", MATERIAL_CLASS_ID, STANDARD_MATERIAL_CID);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        // Registers the templates before the rollouts below name them by id.
        registerTemplates();
        auto b = std::make_unique<ParamBlockDesc2>(0, u"standard", u"Standard", &desc,
                                                   P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0);
        // The first number is the map id that parameters use to choose their rollout: 0 for Basic
        // Parameters, 1 for Maps.
        b->AddRollout(ParamRollout{0, TEMPLATE_BASIC, u"Basic Parameters", 0, 1, nullptr});
        b->AddRollout(ParamRollout{1, TEMPLATE_MAPS, u"Maps", 0, 2, nullptr});
        ParamDef diffuse = MakeParam(DIFFUSE, u"diffuse", TYPE_RGBA, ColorValue(0.5f, 0.5f, 0.5f), P_ANIMATABLE);
        diffuse.ctrlType = TYPE_COLORSWATCH;
        diffuse.ctrlIds = {IDC_DIFFUSE};
        b->AddParam(diffuse);
        ParamDef specular = MakeParam(SPECULAR, u"specular", TYPE_RGBA, ColorValue(0.9f, 0.9f, 0.9f), P_ANIMATABLE);
        specular.ctrlType = TYPE_COLORSWATCH;
        specular.ctrlIds = {IDC_SPECULAR};
        b->AddParam(specular);
        ParamDef selfColour = MakeParam(SELF_ILLUM_COLOR, u"selfIllumColor", TYPE_RGBA, ColorValue(0.f, 0.f, 0.f), P_ANIMATABLE);
        selfColour.ctrlType = TYPE_COLORSWATCH;
        selfColour.ctrlIds = {IDC_SELF_ILLUM_COLOR};
        b->AddParam(selfColour);
        // A plain switch without P_ANIMATABLE, which is why its setter takes no time and writes at
        // time 0.
        ParamDef selfOn = MakeParam(SELF_ILLUM_COLOR_ON, u"useSelfIllumColor", TYPE_BOOL, IntValue(0));
        selfOn.ctrlType = TYPE_SINGLECHECKBOX;
        selfOn.ctrlIds = {IDC_SELF_ILLUM_ON};
        b->AddParam(selfOn);
        ParamDef selfAmount = MakeParam(SELF_ILLUM_AMOUNT, u"selfIllumAmount", TYPE_PCNT_FRAC, FloatValue(0.f), P_ANIMATABLE);
        spinner(selfAmount, 0, IDC_SELF_ILLUM_EDIT, IDC_SELF_ILLUM_SPIN, 0.f, 100.f);
        b->AddParam(selfAmount);
        // Stored as a fraction but limited in percent: the default 0.1 stands for 10 within the
        // range 0 to 100.
        ParamDef gloss = MakeParam(GLOSSINESS, u"glossiness", TYPE_PCNT_FRAC, FloatValue(0.1f), P_ANIMATABLE);
        spinner(gloss, 0, IDC_GLOSS_EDIT, IDC_GLOSS_SPIN, 0.f, 100.f);
        b->AddParam(gloss);
        // The upper limit is 999 percent, so the stored level can go well above 1, unlike
        // glossiness and opacity.
        ParamDef level = MakeParam(SPECULAR_LEVEL, u"specularLevel", TYPE_PCNT_FRAC, FloatValue(0.f), P_ANIMATABLE);
        spinner(level, 0, IDC_LEVEL_EDIT, IDC_LEVEL_SPIN, 0.f, 999.f);
        b->AddParam(level);
        ParamDef opacity = MakeParam(OPACITY, u"opacity", TYPE_PCNT_FRAC, FloatValue(1.f), P_ANIMATABLE);
        spinner(opacity, 0, IDC_OPACITY_EDIT, IDC_OPACITY_SPIN, 0.f, 100.f);
        b->AddParam(opacity);
        ParamDef maps = MakeParam(MAPS, u"maps", TYPE_TEXMAP_TAB, PB2Value(), P_SUBANIM);
        // Fixes the table at one entry per channel. The accessors check an index only against
        // STD_NUM_CHANNELS, so the maps, switches and amounts tables all need this size.
        maps.tabSize = STD_NUM_CHANNELS;
        maps.mapId = 1;
        maps.ctrlType = TYPE_TEXMAPBUTTON;
        maps.subTexNo = 0;
        ParamDef enables = MakeParam(MAP_ENABLES, u"mapEnables", TYPE_BOOL_TAB, IntValue(1));
        enables.tabSize = STD_NUM_CHANNELS;
        enables.mapId = 1;
        enables.ctrlType = TYPE_SINGLECHECKBOX;
        ParamDef amounts = MakeParam(MAP_AMOUNTS, u"mapAmounts", TYPE_FLOAT_TAB, FloatValue(1.f));
        amounts.tabSize = STD_NUM_CHANNELS;
        amounts.mapId = 1;
        amounts.ctrlType = TYPE_SPINNER;
        // A float table has no percent type of its own here, so the dimension supplies it: the
        // default 1 corresponds to 100 in the range below.
        amounts.dim = stdPercentDim;
        amounts.hasRange = true;
        amounts.range_low.f = 0.f;
        amounts.range_high.f = 100.f;
        // Controls are listed in table order. Maps and switches take one id per entry, amounts
        // take two, so the amount of channel k uses positions 2k and 2k + 1.
        for (int k = 0; k < STD_NUM_CHANNELS; ++k) {
            maps.ctrlIds.push_back(IDC_MAP + k);
            enables.ctrlIds.push_back(IDC_MAP_ENABLE + k);
            amounts.ctrlIds.push_back(IDC_MAP_EDIT + k);
            amounts.ctrlIds.push_back(IDC_MAP_SPIN + k);
        }
        b->AddParam(maps);
        b->AddParam(enables);
        b->AddParam(amounts);
        return b;
    }();
    (void)block;
    return desc;
}

// The shader gets a reference to this material before the block exists; it looks at pblock only
// when asked for a level.
StdMat2::StdMat2() : m_shader(new BlockShader(*this)) { classDesc().MakeAutoParamBlocks(this); }

// The material owns its shader. Deleting through the base pointer relies on the virtual destructor
// of Shader.
StdMat2::~StdMat2() { delete m_shader; }

ParamDlg* StdMat2::CreateParamDlg(HWND editor, IMtlParams* params) {
    return classDesc().CreateParamDlgs(editor, params, this);
}

// These accessors use pblock without a null check, so they need the block made in the constructor.
Color StdMat2::GetDiffuseAt(TimeValue t) { return pblock->GetColor(DIFFUSE, t); }
Color StdMat2::GetSpecularAt(TimeValue t) { return pblock->GetColor(SPECULAR, t); }
Color StdMat2::GetSelfIllumColorAt(TimeValue t) { return pblock->GetColor(SELF_ILLUM_COLOR, t); }
BOOL StdMat2::GetSelfIllumColorOnAt(TimeValue t) { return pblock->GetInt(SELF_ILLUM_COLOR_ON, t); }
float StdMat2::GetSelfIllumAt(TimeValue t) { return pblock->GetFloat(SELF_ILLUM_AMOUNT, t); }
float StdMat2::GetShininessAt(TimeValue t) { return pblock->GetFloat(GLOSSINESS, t); }
float StdMat2::GetOpacityAt(TimeValue t) { return pblock->GetFloat(OPACITY, t); }
void StdMat2::SetDiffuseAt(const Color& c, TimeValue t) { pblock->SetValue(DIFFUSE, t, c); }
void StdMat2::SetSpecularAt(const Color& c, TimeValue t) { pblock->SetValue(SPECULAR, t, c); }
void StdMat2::SetSelfIllumColorAt(const Color& c, TimeValue t) { pblock->SetValue(SELF_ILLUM_COLOR, t, c); }
void StdMat2::SetSelfIllumColorOn(BOOL on) { pblock->SetValue(SELF_ILLUM_COLOR_ON, 0, on ? 1 : 0); }
void StdMat2::SetShininessAt(float v, TimeValue t) { pblock->SetValue(GLOSSINESS, t, v); }
// There is no matching getter on the material: the level is read back through
// GetShader()->GetSpecularLevel().
void StdMat2::SetSpecularLevelAt(float v, TimeValue t) { pblock->SetValue(SPECULAR_LEVEL, t, v); }
void StdMat2::SetOpacityAt(float v, TimeValue t) { pblock->SetValue(OPACITY, t, v); }

// An index outside 0 to 11 reads as amount 0, and the setters below ignore it. StdIDToChannel
// returns -1 for an unknown id, so its result can be passed on unchecked.
float StdMat2::GetTexmapAmt(int channel, TimeValue t) {
    return channel >= 0 && channel < STD_NUM_CHANNELS ? pblock->GetFloat(MAP_AMOUNTS, t, channel) : 0.f;
}

void StdMat2::SetTexmapAmt(int channel, float amount, TimeValue t) {
    if (channel >= 0 && channel < STD_NUM_CHANNELS) {
        pblock->SetValue(MAP_AMOUNTS, t, amount, channel);
    }
}

void StdMat2::EnableMap(int channel, BOOL on) {
    if (channel >= 0 && channel < STD_NUM_CHANNELS) {
        pblock->SetValue(MAP_ENABLES, 0, on ? 1 : 0, channel);
    }
}

Texmap* StdMat2::GetSubTexmap(int i) {
    return i >= 0 && i < STD_NUM_CHANNELS ? pblock->GetTexmap(MAPS, 0, i) : nullptr;
}

void StdMat2::SetSubTexmap(int i, Texmap* map) {
    if (i >= 0 && i < STD_NUM_CHANNELS) {
        pblock->SetValue(MAPS, 0, map, i);
    }
}

// Reports only the switch: a channel that is enabled but has no map still gives 1, so callers must
// test GetSubTexmap as well.
int StdMat2::SubTexmapOn(int i) {
    return i >= 0 && i < STD_NUM_CHANNELS && pblock->GetInt(MAP_ENABLES, 0, i) != 0 ? 1 : 0;
}

// The constructor gives the copy its own shader, bound to the copy. Assigning only the MtlBase
// part leaves m_shader alone; copying that pointer would make both destructors delete one shader.
ReferenceTarget* StdMat2::Clone(RemapDir& remap) {
    auto* copy = new StdMat2();
    *static_cast<MtlBase*>(copy) = *this;
    // Replaces the default block from the constructor with a clone of this material's block, made
    // through remap.
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

ClassDesc2& MultiMtl::classDesc() {
    static SimpleClassDesc<MultiMtl> desc(u"Multi/Sub-Object", MATERIAL_CLASS_ID, MULTI_MATERIAL_CID);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        // Has no P_AUTO_UI and no rollouts, unlike the Standard material's block. The three tables
        // are parallel: entry i of each describes slot i.
        auto b = std::make_unique<ParamBlockDesc2>(0, u"multi", u"Multi/Sub-Object", &desc,
                                                   P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(ENABLED, u"mapEnabled", TYPE_BOOL_TAB, IntValue(1)));
        b->AddParam(MakeParam(MATERIALS, u"materialList", TYPE_MTL_TAB, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(IDS, u"materialIDList", TYPE_INT_TAB));
        return b;
    }();
    (void)block;
    return desc;
}

MultiMtl::MultiMtl() { classDesc().MakeAutoParamBlocks(this); }

// The length of the materials table is the slot count; a missing block counts as no slots.
int MultiMtl::NumSubMtls() { return pblock ? pblock->Count(MATERIALS) : 0; }

// i is a slot index, not a material id. The range test also covers a missing block, because the
// count is then 0.
Mtl* MultiMtl::GetSubMtl(int i) { return i >= 0 && i < NumSubMtls() ? pblock->GetMtl(MATERIALS, 0, i) : nullptr; }

void MultiMtl::SetSubMtl(int i, Mtl* material) {
    if (i >= 0 && i < NumSubMtls()) {
        pblock->SetValue(MATERIALS, 0, material, i);
    }
}

// Resizes the three tables together so that a slot has an entry in each. Going from 2 to 5 slots
// enables slots 2, 3 and 4 and gives them ids 2, 3 and 4; existing slots keep their settings, and
// shrinking skips the loop.
void MultiMtl::SetNumSubMtls(int n) {
    // Must be read before the resizing, since the count comes from the materials table itself.
    const int old = NumSubMtls();
    pblock->SetCount(ENABLED, n);
    pblock->SetCount(MATERIALS, n);
    pblock->SetCount(IDS, n);
    for (int i = old; i < n; ++i) {
        pblock->SetValue(ENABLED, 0, 1, i);
        pblock->SetValue(IDS, 0, i, i);
    }
}

ReferenceTarget* MultiMtl::Clone(RemapDir& remap) {
    auto* copy = new MultiMtl();
    *static_cast<MtlBase*>(copy) = *this;
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

} // namespace Velmix::Host
