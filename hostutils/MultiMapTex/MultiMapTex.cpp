/*
 * Picks one colour or map from a list for a shading point, by reducing an integer key of the hit
 * modulo the item count. The parameter block holds the settings; Update copies them into cached
 * members and pre-sums the plain colours, so it must run before the Eval methods and exportMap,
 * which read that cache alone. EvalColor and EvalMono then pick an item, mix it towards the mean
 * of the items, and EvalColor may also turn the hue; pick, mix weight and hue all come from the
 * same key, so a point gives the same result each time. The dialog code above the class methods
 * edits the same block.
 */
#include "hostutils/MultiMapTex/MultiMapTex.h"

#include "base/common/Exception.h"
#include "base/geometry/RandomMath.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IShadeContext.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "host/ui/HostWindows.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/BitmapTex/BitmapTex.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/EnumNames.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace Velmix {

namespace {

using namespace Host;
using C = MultiMapTex;

constexpr int CLASS_INDEX = 23;

TableClassDesc<MultiMapTex> g_multiMapTexCd(TEXMAP_CAT_COMP, CLASS_INDEX);

/// Repaints the open rollouts after the mode changed, so that the row labels follow it.
class MultiMapAccessor : public PBAccessor {
public:
    void Set(PB2Value&, ReferenceMaker* owner, ParamID, int, TimeValue) override {
        // An owner of another class, or one that has no parameter block yet, has no rollout to
        // repaint and is skipped.
        if (auto* map = dynamic_cast<MultiMapTex*>(owner); map && map->pblock) {
            map->pblock->GetDesc()->InvalidateUI();
        }
    }
};

MultiMapAccessor g_accessor;

/// The label of row i: numbered from 1 in the material-id mode (ids count from 1), else from 0.
String rowNumber(int i, int mode) { return toString(mode == C::MATERIAL_ID ? i + 1 : i); }

/// Shows the rows of the items there are (at most the rollout's 15), numbers their labels by the
/// mode, shows the note while further items exist and enables the seed in the modes that use it.
/// Keeps no state.
class MultiMapTexDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        // The batch button belongs to no parameter, so its click is handled here by hand;
        // returning 1 marks the message as handled.
        if (block && message == WM_COMMAND && int(LOWORD(wParam)) == C::IDC_BATCH_LOAD) {
            if (auto* owner = dynamic_cast<MultiMapTex*>(block->GetOwner())) {
                owner->batchLoadTextures(t);
            }
            return 1;
        }
        if (!block || message != WM_PAINT) {
            return 0;
        }
        // Item count and mode are read afresh from the block at each paint, so a repaint is all
        // that is needed to bring the rows, note and seed controls up to date after a change.
        const int items = block->GetInt(C::ITEMS, t);
        const int mode = block->GetInt(C::MODE, t);
        const int shown = std::clamp(items, 0, int(C::SHOWN_ROWS));
        for (int i = 0; i < C::SHOWN_ROWS; ++i) {
            for (const int id : {C::ROW_LABELS[i], C::ROW_SWATCHES[i], C::ROW_BUTTONS[i]}) {
                // ShowWindow is called just for controls whose visibility differs from the wanted
                // one. With 6 items, rows 0 to 5 are shown and rows 6 to 14 hidden.
                if (HWND control = GetDlgItem(window, id); control && (IsWindowVisible(control) != 0) != (i < shown)) {
                    ShowWindow(control, i < shown ? SW_SHOW : SW_HIDE);
                }
            }
            SetDlgItemText(window, C::ROW_LABELS[i], toHost("Color/Map " + rowNumber(i, mode)).c_str());
        }
        if (HWND note = GetDlgItem(window, C::IDC_NOTE)) {
            ShowWindow(note, items > C::SHOWN_ROWS ? SW_SHOW : SW_HIDE);
        }
        // The comparison relies on the numbering of the modes: those that mix the seed into the
        // key come before MATERIAL_ID, and the id modes from there on ignore it. A new mode has to
        // keep this order, here and in key().
        MtlParams::enableControl(window, C::IDC_SEED_SPIN, mode < C::MATERIAL_ID);
        MtlParams::enableControl(window, C::IDC_SEED_EDIT, mode < C::MATERIAL_ID);
        return 0;
    }
    // The one instance is the static g_dlgProc, which serves each dialog and was not allocated on
    // the heap, so a request to delete it must do nothing.
    void DeleteThis() override {}
};

MultiMapTexDlgProc g_dlgProc;

// Builds the dialog layout in code and registers it under the id that the rollout in
// MultiMapTexBlock refers to. The control ids placed here must be the ones the parameters name
// there, or a parameter has no control to drive.
void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Multi Texmap";
    using namespace DialogRows;
    // Two columns of settings, each label, spinner and unit.
    std::vector<Row> rows = {
        line({pushButton(C::IDC_BATCH_LOAD, u"Batch load textures...", 100)}),
        line({label(u"Mode:", 44), list(C::IDC_MODE, 120, 60)}),
        line({label(u"Item count:", 44), spinner(C::IDC_ITEMS_EDIT, C::IDC_ITEMS_SPIN, 39), space(17),
              label(u"Seed:", 44), spinner(C::IDC_SEED_EDIT, C::IDC_SEED_SPIN, 39)}),
        line({label(u"Mix amount:", 44), spinner(C::IDC_MIX_EDIT, C::IDC_MIX_SPIN, 39), label(u"%", 8), space(7),
              label(u"Hue random:", 44), spinner(C::IDC_HUE_EDIT, C::IDC_HUE_SPIN, 39), label(u"%", 8)},
             3),
        line({label(u"Color/map slots:", 80)}),
    };
    // All 15 rows are laid out whatever the item count is; the dialog procedure hides the surplus
    // ones later.
    for (int i = 0; i < C::SHOWN_ROWS; ++i) {
        rows.push_back(line({label(C::ROW_LABELS[i], u"Color/Map", 54), swatch(C::ROW_SWATCHES[i], 30, 11),
                             mapButton(C::ROW_BUTTONS[i], 0, 11)}));
    }
    rows.push_back(line({label(C::IDC_NOTE, u"NOTE: further colors/maps are accessible via maxscript.")}));
    LayOut(t, rows, Spacing{.side = 4});
    RegisterDialogTemplate(utilitiesModule(), t);
}

// Declares the parameters and ties them to the dialog controls. Defaults and ranges here concern
// the user interface and new maps; code that reads the item count clamps it again.
struct MultiMapTexBlock {
    ParamBlockDesc2 desc{0, u"MultiMapTexPb", u"MultiMapTex paramblock2", &g_multiMapTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    MultiMapTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Multi Texmap", 0, 0, &g_dlgProc});
        // The numbers paired with the names are the stored mode values that key() switches on, so
        // changing one alters what existing scenes mean.
        ParamDef d = comboBox(C::MODE, u"mode", C::MATERIAL_ID, 0, 5, C::IDC_MODE,
                              {{u"Primitive", 0},
                               {u"Material", 1},
                               {u"Instance", 2},
                               {u"Material ID", 3},
                               {u"Material GBuffer ID", 4},
                               {u"Object GBuffer ID", 5}},
                              u"mode");
        // Changing the mode changes the first row number, so this parameter alone carries the
        // accessor that repaints the rollout.
        d.accessor = &g_accessor;
        desc.AddParam(d);
        d = MakeParam(C::ITEMS, u"items", TYPE_INT, IntValue(6), P_ANIMATABLE);
        d.local_name = u"numberOfItems";
        d.ctrlType = TYPE_SPINNER;
        d.ctrlIds = {C::IDC_ITEMS_EDIT, C::IDC_ITEMS_SPIN};
        d.hasRange = true;
        d.range_low.i = C::MIN_ITEMS;
        d.range_high.i = C::MAX_ITEMS;
        desc.AddParam(d);
        d = MakeParam(C::TEXMAPS, u"texmaps", TYPE_TEXMAP_TAB, PB2Value(), P_SUBANIM);
        // The table is fixed at MAX_ITEMS entries instead of growing with the item count. Any
        // index below 100 is therefore valid, and lowering the count keeps the maps of the items
        // beyond it.
        d.flags &= ~P_VARIABLE_SIZE;
        d.tabSize = C::MAX_ITEMS;
        d.local_name = u"Texmaps";
        d.ctrlType = TYPE_TEXMAPBUTTON;
        // The table has 100 entries but just 15 buttons, which are bound in order to entries 0 to
        // 14.
        d.ctrlIds.assign(std::begin(C::ROW_BUTTONS), std::end(C::ROW_BUTTONS));
        desc.AddParam(d);
        d = MakeParam(C::COLORS, u"colors", TYPE_RGBA_TAB, ColorValue(0.f, 0.f, 0.f), P_ANIMATABLE);
        // Same fixed size as the map table, since Update reads both with one index.
        d.flags &= ~P_VARIABLE_SIZE;
        d.tabSize = C::MAX_ITEMS;
        d.local_name = u"Colors";
        d.ctrlType = TYPE_COLORSWATCH;
        d.ctrlIds.assign(std::begin(C::ROW_SWATCHES), std::end(C::ROW_SWATCHES));
        desc.AddParam(d);
        // The value is stored as a fraction while the spinner shows percent: 25 in the dialog is
        // read as 0.25 by Update.
        d = spinner(C::MIX_AMOUNT, u"mixAmount", TYPE_PCNT_FRAC, 0.f, 0.f, 100.f, C::IDC_MIX_EDIT, C::IDC_MIX_SPIN,
                    u"mixAmount");
        desc.AddParam(withTooltip(d, u"Non-zero values enable random tinting of the colors. When enabled, the output "
                                     u"color is randomly mixed with the average color computed from all input slots."));
        d = MakeParam(C::SEED, u"seed", TYPE_INT, IntValue(0), P_ANIMATABLE);
        d.local_name = u"randomSeed";
        d.ctrlType = TYPE_SPINNER;
        d.ctrlIds = {C::IDC_SEED_EDIT, C::IDC_SEED_SPIN};
        d.hasRange = true;
        d.range_low.i = 0;
        d.range_high.i = 9999;
        desc.AddParam(d);
        d = spinner(C::HUE_RANDOM, u"hueRandom", TYPE_PCNT_FRAC, 0.f, 0.f, 100.f, C::IDC_HUE_EDIT, C::IDC_HUE_SPIN,
                    u"hueRandom");
        desc.AddParam(withTooltip(d, u"Controls randomization of the result color hue. The value specifies max "
                                     u"distance from the original hue (in range of 0-100%). 0 disables randomization "
                                     u"and 100% means that the hue is fully randomized."));
    }
};

std::uint64_t hashOf64(std::uint64_t v) { return RandomMath::hashWord64(v); }

// Widens through the signed 64-bit type, so a negative id is sign-extended: -1 becomes
// 0xFFFFFFFFFFFFFFFF. The keys are unsigned, so the later remainder is still a valid index.
std::uint64_t widened(int v) { return std::uint64_t(std::int64_t(v)); }

} // namespace

// Entry i of the three tables names the controls of one row. The ids are not consecutive, so they
// have to be looked up and cannot be computed from the first.
const int MultiMapTex::ROW_LABELS[SHOWN_ROWS] = {5848, 5834, 5835, 5836, 5837, 5838, 5839, 5840,
                                                 5841, 5842, 5843, 5844, 5845, 5846, 5847};
const int MultiMapTex::ROW_SWATCHES[SHOWN_ROWS] = {5816, 5743, 5833, 5804, 5805, 5806, 5807, 5808,
                                                   5809, 5810, 5811, 5812, 5813, 5814, 5815};
const int MultiMapTex::ROW_BUTTONS[SHOWN_ROWS] = {5785, 5826, 5745, 5747, 5749, 5752, 5756, 5761,
                                                  5827, 5768, 5828, 5829, 5830, 5831, 5832};

namespace {
// After the row tables, which its declarations read.
MultiMapTexBlock g_block;
} // namespace

ClassDescCommon* getMultiMapTexCd() { return &g_multiMapTexCd; }

// All 100 slots refer to the one table parameter and differ by their index in it. The names here
// count from 0; GetSubTexmapSlotName gives the ones that follow the mode.
Array<TexmapSlot> MultiMapTexTraits::texmapSlots() {
    Array<TexmapSlot> slots(MultiMapTex::MAX_ITEMS, TexmapSlot());
    for (int i = 0; i < MultiMapTex::MAX_ITEMS; ++i) {
        slots[i].name = "Color " + toString(i);
        slots[i].mapParam = MultiMapTex::TEXMAPS;
    }
    return slots;
}

int MultiMapTex::itemCount(TimeValue t) {
    // A script may store any number; the list always has between 2 and 100 items.
    return std::clamp(pblock->GetInt(ITEMS, t), int(MIN_ITEMS), int(MAX_ITEMS));
}

// Refills the whole cache from the block and narrows valid by each value read, so that the host
// knows when the cache is out of date.
void MultiMapTex::Update(TimeValue t, Interval& valid) {
    pblock->GetValue(MODE, t, m_mode, valid);
    int requested = MIN_ITEMS;
    pblock->GetValue(ITEMS, t, requested, valid);
    const int n = std::clamp(requested, int(MIN_ITEMS), int(MAX_ITEMS));
    m_items.reallocate(n, true);
    float m = 0.f;
    pblock->GetValue(MIX_AMOUNT, t, m, valid);
    // The mix amount m becomes a range of weights whose middle is m, as wide as fits in 0 to 1.
    // For m = 0.25 the range is 0 to 0.5, for 0.75 it is 0.5 to 1, and for 0 or 1 it shrinks to
    // that single value.
    m_mixMin = std::max(2.f * m - 1.f, 0.f);
    m_mixMax = std::min(2.f * m, 1.f);
    // The sums are added to below, so they must restart from zero or each Update would pile onto
    // the last.
    m_constantSum = AColor(0.f, 0.f, 0.f, 0.f);
    m_constantMonoSum = 0.f;
    m_anyMap = false;
    int seed = 0;
    pblock->GetValue(SEED, t, seed, valid);
    m_seedKey = widened(seed);
    // Seed 0 keeps the key 0, and XOR with 0 changes nothing: in primitive mode with 6 items, face
    // 8 then picks item 2. Any other seed is scrambled first so that near seeds give unrelated
    // picks.
    if (m_seedKey != 0) {
        m_seedKey = RandomMath::jenkinsMix(std::uint32_t(seed), 0x000ABCDEu, 0x9E3779B9u);
    }
    for (int i = 0; i < n; ++i) {
        MultiMapItem& item = m_items[i];
        AColor c;
        pblock->GetValue(COLORS, t, c, valid, i);
        item.color = AColor(c.r, c.g, c.b, 1.f);
        item.mono = c.r * 0.33333334f + c.g * 0.33333334f + c.b * 0.33333334f;
        // Cleared before the read so that no pointer from an earlier Update can linger in a reused
        // item.
        item.map = nullptr;
        pblock->GetValue(TEXMAPS, t, item.map, valid, i);
        if (item.map) {
            m_anyMap = true;
        } else {
            // Items without a map are the same at each point, so they are summed once here;
            // EvalColor adds the mapped ones. With plain reds 0.3 and 0.6 and one map the stored
            // red is 0.9; where the map gives 0.6, the mean is 1.5 / 3 = 0.5.
            m_constantSum = AColor(m_constantSum.r + item.color.r, m_constantSum.g + item.color.g,
                                   m_constantSum.b + item.color.b, m_constantSum.a + item.color.a);
            m_constantMonoSum += item.mono;
        }
    }
    // A map in several items is updated once.
    for (int i = 0; i < n; ++i) {
        Texmap* map = m_items[i].map;
        bool seen = false;
        for (int k = 0; k < i && !seen; ++k) {
            seen = m_items[k].map == map;
        }
        if (map && !seen) {
            map->Update(t, valid);
        }
    }
    pblock->GetValue(HUE_RANDOM, t, m_hueRandom, valid);
    valid &= Validity(t);
}

// Turns the hit into the number that decides the item and seeds the random draws. Renderer data is
// used where there is some, and the host's context fills in otherwise.
std::uint64_t MultiMapTex::key(ShadeContext& sc) const {
    const IShadeContext* core = renderSurfacePointOf(sc);
    // Scene data of the renderer is used for surface hits alone; any other kind of hit goes the
    // same way as a context without a renderer point.
    if (core && core->getHitKind() != IShadeContext::HIT_KIND_SURFACE) {
        core = nullptr;
    }
    const std::uint64_t mtlNum = widened(sc.mtlNum);
    switch (m_mode) {
    case PRIMITIVE:
        return widened(sc.FaceNumber()) ^ m_seedKey;
    case MATERIAL: {
        if (!core) {
            return mtlNum ^ m_seedKey;
        }
        if (core->getMaterial() != nullptr) {
            // The key is a hash of the material's name, so equally named materials pick the same
            // item. Each 16-bit unit is fed low byte first, which keeps the result independent of
            // the machine's byte order.
            RandomMath::ByteHash64 hash;
            for (const char16_t unit : hitMaterialName(*core)) {
                hash.add(std::uint8_t(unit & 0xFF));
                hash.add(std::uint8_t(unit >> 8));
            }
            return hash.h ^ m_seedKey;
        }
        return hashOf64(mtlNum) ^ m_seedKey;
    }
    case INSTANCE: {
        std::uint64_t instance = widened(sc.NodeID());
        RenderHitKeys keys;
        if (core && renderHitKeysOf(sc, keys)) {
            instance = keys.instanceKey;
        }
        // The seed goes in before the hash, so changing it reshuffles the picks of all instances,
        // and neighbouring ids do not get neighbouring items.
        return hashOf64(m_seedKey ^ instance);
    }
    case MATERIAL_ID:
        // Used unhashed and unseeded so that the user can predict the item: number 0 picks index
        // 0, which the dialog labels 1. Numbers past the last item wrap round, so with 6 items 7
        // picks index 1.
        return mtlNum;
    case MATERIAL_GBUFFER_ID: {
        const Optional<std::int32_t> id = core ? hitMaterialGBufferId(*core) : Optional<std::int32_t>();
        return id ? widened(id.get()) : mtlNum;
    }
    case OBJECT_GBUFFER_ID: {
        RenderHitKeys keys;
        if (core && renderHitKeysOf(sc, keys)) {
            return widened(keys.gbufferId);
        }
        // Without renderer keys there is no object id to read, so the face number stands in.
        return widened(sc.FaceNumber());
    }
    default:
        VELMIX_STOP();
    }
}

float MultiMapTex::unitRandom(std::uint64_t key, std::uint32_t stream) {
    // Both halves of the key take part. The stream constant separates draws made from one key, so
    // mix weight and hue shift do not share a number.
    const std::uint32_t x = RandomMath::jenkinsMix(std::uint32_t(key), std::uint32_t(key >> 32), stream);
    // The top 23 bits become the mantissa of a float in [1, 2), and subtracting 1 gives [0, 1).
    // For x = 0x80000000 the float is 1.5 and the result 0.5.
    return std::bit_cast<float>((x >> 9) | 0x3F800000u) - 1.f;
}

// Converts to hue, saturation and value, turns the hue and converts back. Example: (1, 0, 0.5) has
// hue 330; with amount 0.5 and a draw of 0.75 it turns by 45 degrees to 15, which gives (1, 0.25,
// 0).
AColor MultiMapTex::shiftHue(const AColor& c, std::uint64_t key, float amount) {
    const float r = unitRandom(key, 0xDEADBEEFu);
    const float high = std::max({c.r, c.g, c.b});
    const float low = std::min({c.r, c.g, c.b});
    const float delta = high - low;
    float hue = 0.f;
    // A grey has no hue, and dividing by its zero delta must be avoided; it keeps hue 0 and, with
    // zero saturation, comes out unchanged.
    if (delta != 0.f) {
        if (high == c.r) {
            hue = 60.f * std::fmod((c.g - c.b) / delta, 6.f);
        } else if (high == c.g) {
            hue = 60.f * (c.b - c.r) / delta + 120.f;
        } else {
            hue = 60.f * (c.r - c.g) / delta + 240.f;
        }
    }
    // std::fmod keeps the sign of its argument, so a negative hue needs a full turn added: -30
    // becomes 330.
    const auto wrap = [](float h) {
        h = std::fmod(h, 360.f);
        return h < 0.f ? h + 360.f : h;
    };
    hue = wrap(hue);
    const float saturation = high != 0.f ? delta / high : 0.f;
    const float value = high;
    hue += (2.f * r - 1.f) * 180.f * amount;
    if (hue < 0.f) {
        hue += 360.f;
    } else if (hue > 360.f) {
        hue -= 360.f;
    }
    // Exactly 360 passes the test above and is brought to 0 here, so the sector choice below gets
    // a hue under 360.
    hue = wrap(hue);
    const float k = value * saturation;
    const float x = k * (1.f - std::fabs(std::fmod(hue / 60.f, 2.f) - 1.f));
    const float m = value - k;
    float rgb[3];
    if (hue < 60.f) {
        rgb[0] = k, rgb[1] = x, rgb[2] = 0.f;
    } else if (hue < 120.f) {
        rgb[0] = x, rgb[1] = k, rgb[2] = 0.f;
    } else if (hue < 180.f) {
        rgb[0] = 0.f, rgb[1] = k, rgb[2] = x;
    } else if (hue < 240.f) {
        rgb[0] = 0.f, rgb[1] = x, rgb[2] = k;
    } else if (hue < 300.f) {
        rgb[0] = x, rgb[1] = 0.f, rgb[2] = k;
    } else {
        rgb[0] = k, rgb[1] = 0.f, rgb[2] = x;
    }
    return AColor(rgb[0] + m, rgb[1] + m, rgb[2] + m, 1.f);
}

AColor MultiMapTex::EvalColor(ShadeContext& sc) {
    const int n = m_items.size();
    if (n == 0) {
        // Not updated yet: nothing to pick from.
        return AColor(0.f, 0.f, 0.f, 1.f);
    }
    const std::uint64_t d = key(sc);
    // The remainder is taken in unsigned 64-bit arithmetic before narrowing, so the index lies
    // between 0 and n - 1 for any key.
    const int index = int(d % std::uint64_t(n));
    const MultiMapItem& picked = m_items[index];
    AColor c = picked.map ? picked.map->EvalColor(sc) : picked.color;
    // A mix amount of 0 skips the block, which saves evaluating all the other maps at each point.
    if (m_mixMax > 0.000001f) {
        AColor sum = m_constantSum;
        if (m_anyMap) {
            for (int i = 0; i < n; ++i) {
                if (m_items[i].map) {
                    // The picked map's colour is already known and is reused, so it is not
                    // evaluated twice.
                    const AColor v = i == index ? c : m_items[i].map->EvalColor(sc);
                    sum = AColor(sum.r + v.r, sum.g + v.g, sum.b + v.b, sum.a + v.a);
                }
            }
        }
        const float inv = 1.f / float(n);
        const float r = unitRandom(d, 0x0B123458u);
        // Draws a weight evenly between the two limits: at mix amount 0.25 a draw of 0.5 gives
        // 0.25. The picked colour keeps the share 1 - w.
        const float w = (1.f - r) * m_mixMin + r * m_mixMax;
        c = AColor(w * sum.r * inv + (1.f - w) * c.r, w * sum.g * inv + (1.f - w) * c.g,
                   w * sum.b * inv + (1.f - w) * c.b, w * sum.a * inv + (1.f - w) * c.a);
    }
    if (m_hueRandom > 0.000001f) {
        // Comes last, so the mixed colour is what gets turned. It also sets alpha to 1, whereas
        // without it the mixed or picked alpha passes through.
        c = shiftHue(c, d, m_hueRandom);
    }
    return c;
}

// Follows the same steps as EvalColor with single numbers, and has no hue step. It must use the
// same key and stream constant, or a point's mono value would be mixed by another weight than its
// colour.
float MultiMapTex::EvalMono(ShadeContext& sc) {
    const int n = m_items.size();
    if (n == 0) {
        return 0.f;
    }
    const std::uint64_t d = key(sc);
    const int index = int(d % std::uint64_t(n));
    const MultiMapItem& picked = m_items[index];
    float v = picked.map ? picked.map->EvalMono(sc) : picked.mono;
    if (m_mixMax > 0.000001f) {
        float sum = m_constantMonoSum;
        if (m_anyMap) {
            for (int i = 0; i < n; ++i) {
                if (m_items[i].map) {
                    sum += i == index ? v : m_items[i].map->EvalMono(sc);
                }
            }
        }
        const float r = unitRandom(d, 0x0B123458u);
        const float w = (1.f - r) * m_mixMin + r * m_mixMax;
        v = w * sum / float(n) + (1.f - w) * v;
    }
    return v;
}

Point3 MultiMapTex::EvalNormalPerturb(ShadeContext& sc) {
    const int n = m_items.size();
    if (n == 0) {
        return Point3();
    }
    const MultiMapItem& picked = m_items[int(key(sc) % std::uint64_t(n))];
    return picked.map ? picked.map->EvalNormalPerturb(sc) : Point3();
}

// This call carries no time, so the host's current time is used, or 0 without a host interface.
int MultiMapTex::NumSubTexmaps() {
    Interface* host = GetCOREInterface();
    return itemCount(host ? host->GetTime() : 0);
}

Texmap* MultiMapTex::GetSubTexmap(int i) {
    // The limit is the table size and not the item count, so maps beyond the current count can
    // still be reached by index.
    return i >= 0 && i < MAX_ITEMS ? pblock->GetTexmap(TEXMAPS, 0, i) : nullptr;
}

void MultiMapTex::SetSubTexmap(int i, Texmap* map) {
    if (i >= 0 && i < MAX_ITEMS) {
        pblock->SetValue(TEXMAPS, 0, map, i);
        pblock->GetDesc()->InvalidateUI();
    }
}

int MultiMapTex::batchLoadTextures(TimeValue t) {
    std::vector<MSTR> files = AskForFiles(u"Batch load textures", u"All files (*.*)|*.*");
    if (files.empty()) {
        return 0;
    }
    Interface* host = GetCOREInterface();
    const auto warn = [host](const String& text) {
        if (LogSys* log = host ? host->Log() : nullptr) {
            log->LogEntry(SYSLOG_WARN, 0, u"VelmixMultiMap", u"%s", toHost(text).c_str());
        }
    };
    if (files.size() > std::size_t(MAX_ITEMS)) {
        warn("Batch load: " + toString(int(files.size())) + " files chosen, the first " + toString(int(MAX_ITEMS)) +
             " are loaded (the map holds at most " + toString(int(MAX_ITEMS)) + " items)");
        // Cutting the list here keeps the item count and the slot indices below within the table.
        files.resize(std::size_t(MAX_ITEMS));
    }
    // With one file the count is still 2, so item 1 shows whatever its slot held before; slots
    // past the chosen files are not cleared.
    pblock->SetValue(ITEMS, t, std::max(int(files.size()), int(MIN_ITEMS)));
    int made = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto* bitmap = static_cast<Animatable*>(CreateInstance(TEXMAP_CLASS_ID, getBitmapTexCd()->ClassID()));
        // The cast checks that the created object really is a BitmapTex; an object of another
        // class is deleted at once, as nothing else holds it.
        auto* map = dynamic_cast<BitmapTex*>(bitmap);
        if (!map) {
            if (bitmap) {
                bitmap->DeleteThis();
            }
            warn("Batch load: the bitmap map class is not available; no files were loaded");
            break;
        }
        map->setFileName(fromHost(files[i]));
        map->SetName(toHost("Subtex" + toString(int(i))));
        SetSubTexmap(int(i), map);
        ++made;
    }
    pblock->GetDesc()->InvalidateUI();
    return made;
}

MSTR MultiMapTex::GetSubTexmapSlotName(int i) {
    Interface* host = GetCOREInterface();
    const int mode = pblock->GetInt(MODE, host ? host->GetTime() : 0);
    return toHost("Color " + rowNumber(i, mode));
}

// The viewport methods show a single map: the first one present among the items answers for the
// whole list, and plain colours are passed over.
BOOL MultiMapTex::SupportTexDisplay() {
    for (int i = 0; i < NumSubTexmaps(); ++i) {
        if (Texmap* map = GetSubTexmap(i)) {
            return map->SupportTexDisplay();
        }
    }
    return 0;
}

std::uintptr_t MultiMapTex::GetActiveTexHandle(TimeValue t, TexHandleMaker& maker) {
    for (int i = 0; i < NumSubTexmaps(); ++i) {
        if (Texmap* map = GetSubTexmap(i)) {
            return map->GetActiveTexHandle(t, maker);
        }
    }
    return 0;
}

ViewportImage* MultiMapTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker& maker, Interval& valid, BOOL mono,
                                            int forceWidth, int forceHeight) {
    for (int i = 0; i < NumSubTexmaps(); ++i) {
        if (Texmap* map = GetSubTexmap(i)) {
            return map->GetVPDisplayDIB(t, maker, valid, mono, forceWidth, forceHeight);
        }
    }
    // With no map to show, the empty answer does not depend on time.
    valid = FOREVER;
    return nullptr;
}

ParamDlg* MultiMapTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    // The template must be registered before the base class builds the rollouts, which look it up
    // by its id.
    registerTemplate();
    return TexmapTemplate<MultiMapTexTraits>::CreateParamDlg(editor, params);
}

// Writes the values cached by the last Update, not the block. Items go out in list order, because
// their position is what a key selects, and each passes both its map, which may be null, and its
// colour.
bool MultiMapTex::exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) {
    element.addAttribute("class", "Select");
    element.addChild("mixMin", toString(m_mixMin));
    element.addChild("mixMax", toString(m_mixMax));
    element.addAttribute("originalMapClass", "MultiMapTex");
    // A mode outside the table is written as "[ERROR]"; the export goes on.
    element.addChild("mode", multiMapModeName(m_mode));
    for (const MultiMapItem& item : m_items) {
        exportChild(item.map, Rgb(item.color.r, item.color.g, item.color.b), element.addChild("item").addChild("map"));
    }
    return true;
}

// Takes over the results of another map's Update without running it. The sums and the any-map flag
// are copied and not recomputed, so this map's block must already hold the same items.
void MultiMapTex::copyCache(const MultiMapTex& from) {
    m_items = from.m_items;
    m_mode = from.m_mode;
    m_mixMin = from.m_mixMin;
    m_mixMax = from.m_mixMax;
    m_constantSum = from.m_constantSum;
    m_constantMonoSum = from.m_constantMonoSum;
    m_anyMap = from.m_anyMap;
    m_hueRandom = from.m_hueRandom;
    m_seedKey = from.m_seedKey;
    for (int i = 0; i < m_items.size(); ++i) {
        // The copied pointers are those of the source's maps; they are replaced by this map's own,
        // so the block has to be filled before this call.
        m_items[i].map = GetSubTexmap(i);
    }
}

} // namespace Velmix
