/*
 * Produces one constant colour from four kinds of input: a swatch, an HDR triple, a colour
 * temperature or a hex string. The parameter block picks the method, and computeColor turns the
 * chosen input into linear RGB for both the rollout preview and Update. Update then applies the
 * multiplier and the alpha and caches the colour and its mean; the viewport image and the export
 * read that cache, so it has to be current before exporting. Changing a parameter that affects the
 * preview or the enabled controls invalidates the rollout, and the dialog procedure refreshes it
 * on the next paint message.
 */
#include "hostutils/ColorTex/ColorTex.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"
#include "base/xml/XmlWriterNode.h"
#include "host/objects/HostText.h"
#include "host/ui/HostWindows.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
using C = ColorTex;

constexpr int CLASS_INDEX = 14;

// Defined ahead of g_block, whose constructor takes its address; globals in one source file are
// constructed in the order of their definitions.
TableClassDesc<ColorTex> g_colorTexCd(TEXMAP_CAT_2D, CLASS_INDEX);

/// Repaints the open rollouts after a value that changes their enabled controls or preview.
class SolidAccessor : public PBAccessor {
public:
    // The cast gives null for a null owner or one of another class, and the block is tested too,
    // so a value set before the map has its block does nothing.
    void Set(PB2Value&, ReferenceMaker* owner, ParamID, int, TimeValue) override {
        if (auto* map = dynamic_cast<ColorTex*>(owner); map && map->pblock) {
            map->pblock->GetDesc()->InvalidateUI();
        }
    }
};

SolidAccessor g_accessor;

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

/// Enables the controls of the chosen method and shows the colour the method gives (before the
/// multiplier) in the preview swatch and as 8-bit sRGB values. Keeps no state: the swatch is
/// taken for the call and given back at once.
class ColorTexDlgProc : public ParamMap2UserDlgProc {
public:
    // All the work hangs on WM_PAINT, so the controls are brought up to date by repainting; other
    // messages are left alone.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (!block || message != WM_PAINT) {
            return 0;
        }
        const int method = block->GetInt(C::METHOD, t);
        MtlParams::enableControl(window, C::IDC_COLOR, method == C::SOLID);
        for (const int id : {int(C::IDC_HDR_R_EDIT), int(C::IDC_HDR_R_SPIN), int(C::IDC_HDR_G_EDIT),
                             int(C::IDC_HDR_G_SPIN), int(C::IDC_HDR_B_EDIT), int(C::IDC_HDR_B_SPIN)}) {
            MtlParams::enableControl(window, id, method == C::HDR);
        }
        MtlParams::enableControl(window, C::IDC_KELVIN_EDIT, method == C::KELVIN);
        MtlParams::enableControl(window, C::IDC_KELVIN_SPIN, method == C::KELVIN);
        MtlParams::enableControl(window, C::IDC_HEX_EDIT, method == C::HEX);
        // Only these two methods read the flag in computeColor; hex input is always gamma-decoded
        // and a temperature never is.
        MtlParams::enableControl(window, C::IDC_LINEAR, method == C::SOLID || method == C::HDR);
        // computeColor stops on an unknown method, so such a value leaves here first, with the
        // preview unchanged.
        if (method < C::SOLID || method > C::HEX) {
            return 0;
        }
        const AColor c = ColorTex::computeColor(block, t);
        const float clamped[3] = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
        if (IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(window, C::IDC_PREVIEW))) {
            // The swatch gets the linear value, rounded to the nearest byte, while the text below
            // gives the encoded one: a linear 0.5 is 128 here and 186 in the text.
            swatch->SetColor(RGB(int(clamped[0] * 255.f + 0.5f), int(clamped[1] * 255.f + 0.5f),
                                 int(clamped[2] * 255.f + 0.5f)));
            ReleaseIColorSwatch(swatch);
        }
        int srgb[3];
        for (int i = 0; i < 3; ++i) {
            // The exponent is 1/2.2, the inverse of the decoding in decoded(). The input is
            // already clamped, as a negative base would give NaN.
            srgb[i] = int(std::lround(clamp01(std::pow(clamped[i], 0.45454544f)) * 255.f));
        }
        SetDlgItemText(window, C::IDC_PREVIEW_TEXT,
                       toHost("sRGB 8bit values:\nR: " + toString(srgb[0]) + ", G: " + toString(srgb[1]) +
                              ", B: " + toString(srgb[2]))
                           .c_str());
        return 0;
    }
    void DeleteThis() override {}
};

ColorTexDlgProc g_dlgProc;

// Describes the rollout's dialog. The control ids here must match those the parameter definitions
// in ColorTexBlock are bound to, and the template id must match the one given to AddRollout.
void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Solid Color Texmap";
    using namespace DialogRows;
    const struct {
        const char16_t* label;
        int edit;
        int spin;
    } hdr[3] = {{u"R:", C::IDC_HDR_R_EDIT, C::IDC_HDR_R_SPIN},
                {u"G:", C::IDC_HDR_G_EDIT, C::IDC_HDR_G_SPIN},
                {u"B:", C::IDC_HDR_B_EDIT, C::IDC_HDR_B_SPIN}};
    // The radio button and the three label and spinner pairs add up to 70 + 3 * (8 + 33) = 193
    // units before gaps, which has to fit the dialog's 220.
    std::vector<Cell> hdrLine = {radio(C::IDC_RADIO_HDR, u"Solid HDR color:", 70)};
    for (const auto& channel : hdr) {
        hdrLine.push_back(label(channel.label, 8));
        hdrLine.push_back(spinner(channel.edit, channel.spin, 33));
    }
    LayOut(
        t,
        {group(u"Color input",
               {line({radio(C::IDC_RADIO_SOLID, u"Solid color:", 78), swatch(C::IDC_COLOR, 40, 11)}), line(hdrLine),
                line({radio(C::IDC_RADIO_KELVIN, u"Kelvin temp.:", 78),
                      spinner(C::IDC_KELVIN_EDIT, C::IDC_KELVIN_SPIN, 49)}),
                line({radio(C::IDC_RADIO_HEX, u"Hex color:", 78), edit(C::IDC_HEX_EDIT, 60)})}),
         group(u"Advanced", {line({label(u"Output multiplier:", 78), spinner(C::IDC_MULT_EDIT, C::IDC_MULT_SPIN, 49),
                                   space(0), label(u"Alpha:", 24), spinner(C::IDC_ALPHA_EDIT, C::IDC_ALPHA_SPIN, 39)}),
                             line({check(C::IDC_LINEAR, u"Input values are in linear color space")})}),
         group(u"Result color preview",
               {line({swatch(C::IDC_PREVIEW, 40, 18), space(6), label(C::IDC_PREVIEW_TEXT, u"", 0, 24)})})},
        Spacing{.cellGap = 1, .groupIndent = 2});
    RegisterDialogTemplate(utilitiesModule(), t);
}

struct ColorTexBlock {
    ParamBlockDesc2 desc{0, u"VelmixColorPb", u"Velmix Solid Color texmap pblock", &g_colorTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, C::BLOCK_VERSION, 0};
    // The one definition d is reused, and each assignment replaces it whole, so the accessor and
    // other extras have to be set again for every parameter.
    ColorTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Solid Color Texmap", 0, 0, &g_dlgProc});
        ParamDef d = MakeParam(C::METHOD, u"method", TYPE_INT, IntValue(0), P_ANIMATABLE);
        d.local_name = u"colorInputType";
        d.hasRange = true;
        d.range_low.i = 0;
        d.range_high.i = 3;
        d.ctrlType = TYPE_RADIO;
        d.ctrlIds = {C::IDC_RADIO_SOLID, C::IDC_RADIO_HDR, C::IDC_RADIO_KELVIN, C::IDC_RADIO_HEX};
        // Matched by position with ctrlIds: the second button, HDR, stores 1. These values must
        // agree with the method enumerators that computeColor switches on.
        d.radioValues = {0, 1, 2, 3};
        d.accessor = &g_accessor;
        desc.AddParam(d);
        d = swatch(C::COLOR, u"color", 1.f, 1.f, 1.f, C::IDC_COLOR, u"solidColor");
        d.accessor = &g_accessor;
        desc.AddParam(d);
        d = MakeParam(C::COLOR_HDR, u"colorHdr", TYPE_POINT3, ColorValue(1.f, 1.f, 1.f), P_ANIMATABLE);
        d.local_name = u"solidHdrColor";
        d.ctrlType = TYPE_SPINNER;
        d.editType = EDITTYPE_FLOAT;
        // One edit and spinner pair per component, in the order red, green, blue.
        d.ctrlIds = {C::IDC_HDR_R_EDIT, C::IDC_HDR_R_SPIN, C::IDC_HDR_G_EDIT,
                     C::IDC_HDR_G_SPIN, C::IDC_HDR_B_EDIT, C::IDC_HDR_B_SPIN};
        d.hasRange = true;
        // Practically unbounded, so that values above 1 and below 0 can be entered; decoded() is
        // written to cope with the negative ones.
        d.range_low = ColorValue(-1e30f, -1e30f, -1e30f);
        d.range_high = ColorValue(1e30f, 1e30f, 1e30f);
        d.accessor = &g_accessor;
        desc.AddParam(withTooltip(d, u"Same as solid color, but with spinners allowing to set values higher than 1 or "
                                     u"lower than 0"));
        // These limits are repeated in kelvinToRgb, and the default is its fallback; change them
        // together.
        d = spinner(C::TEMPERATURE, u"temperature", TYPE_FLOAT, 6500.f, 1000.f, 50000.f, C::IDC_KELVIN_EDIT,
                    C::IDC_KELVIN_SPIN, u"kelvinTemp");
        d.accessor = &g_accessor;
        desc.AddParam(d);
        PB2Value hexDefault;
        hexDefault.s = u"#FFFFFF";
        d = MakeParam(C::HEX_COLOR, u"hexColor", TYPE_STRING, hexDefault, P_ANIMATABLE);
        d.local_name = u"hexColor";
        d.ctrlType = TYPE_EDITBOX;
        d.ctrlIds = {C::IDC_HEX_EDIT};
        d.accessor = &g_accessor;
        desc.AddParam(withTooltip(d, u"Web hex color input (in form of #rrggbb). Leading pound character is optional."));
        d = checkbox(C::INPUT_IS_LINEAR, u"inputIsLinear", true, C::IDC_LINEAR, u"inputvaluesAreInLinearColorSpace");
        d.accessor = &g_accessor;
        desc.AddParam(withTooltip(d, u"When unchecked, the input is assumed to be in gamma-corrected sRGB space, and "
                                     u"gamma will be removed from it"));
        // The multiplier and the alpha carry no accessor, because the preview shows the colour
        // before either is applied.
        d = spinner(C::MULTIPLIER, u"multiplier", TYPE_FLOAT, 1.f, 0.f, 9999.f, C::IDC_MULT_EDIT, C::IDC_MULT_SPIN,
                    u"outputMultiplier");
        desc.AddParam(withTooltip(d, u"Multiplies the result by a constant number."));
        d = spinner(C::ALPHA, u"alpha", TYPE_FLOAT, 1.f, 0.f, 1.f, C::IDC_ALPHA_EDIT, C::IDC_ALPHA_SPIN, u"alpha");
        desc.AddParam(withTooltip(d, u"Texture alpha to output. When used with VelmixMtl, values lower than 1 will "
                                     u"cause the texture output to be mixed with the corresponding color slot."));
    }
};

ColorTexBlock g_block;

/// Gamma 2.2 removed; a negative HDR component keeps its sign (a power of it would be NaN).
float decoded(float v) { return v < 0.f ? -std::pow(-v, 2.2f) : std::pow(v, 2.2f); }

// Alpha is passed through unchanged. As an example, 0.5 decodes to about 0.218 and -0.5 to about
// -0.218.
AColor gammaDecoded(AColor c) {
    c.r = decoded(c.r);
    c.g = decoded(c.g);
    c.b = decoded(c.b);
    return c;
}

bool isHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that passed isHexDigit; any other gives a meaningless number. For 'b' the
// result is 1 + 10 = 11.
int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c >= 'a' && c <= 'f' ? c - 'a' : c - 'A') + 10;
}

} // namespace

ClassDescCommon* getColorTexCd() { return &g_colorTexCd; }

ColorTex::ColorTex() = default;

// Infinities and NaN are replaced by 6500 before the clamp can see them, since std::clamp would
// hand a NaN straight through.
AColor ColorTex::kelvinToRgb(float temperature) {
    // Below the range the black-body formula loses its colour (NaN) and above it no longer
    // changes: the parameter's range bounds it.
    const float kelvin = std::isfinite(temperature) ? std::clamp(temperature, 1000.f, 50000.f) : 6500.f;
    // Negative channels (blue below about 1900 K) are no colour a surface or light can have.
    const Rgb c = blackbodyLinRgbNormalised(kelvin, Rgb(1.f, 1.f, 1.f));
    return AColor(c.r(), c.g(), c.b(), 1.f);
}

// Marks, spaces and tabs are dropped wherever they stand. Anything that does not leave six
// characters, the empty string included, gives opaque red.
AColor ColorTex::hexToRgb(const String& text) {
    String digits;
    for (const char16_t c : text) {
        if (c != '#' && c != ' ' && c != '\t') {
            digits += String(&c, 1);
        }
    }
    digits.trim();
    if (digits.length() != 6) {
        return AColor(1.f, 0.f, 0.f, 1.f);
    }
    // Blue digits first, red last, so that the number's low byte is red.
    std::swap(digits[0], digits[4]);
    // With the swap above, "FF8000" becomes "0080FF": the low byte is FF for red, then 80 for
    // green and 00 for blue. After decoding, green is about 0.22.
    std::swap(digits[1], digits[5]);
    // Six hex digits fill 24 bits at most, so the sum cannot overflow.
    std::uint32_t value = 0;
    for (int i = 0; i < digits.length() && isHexDigit(digits[i]); ++i) {
        value = value * 16 + std::uint32_t(hexValue(digits[i]));
    }
    const Point3 channels = WireColorToPoint3(value);
    const AColor encoded(channels.x, channels.y, channels.z, 1.f);
    return gammaDecoded(encoded);
}

// Static and free of the cache, so the dialog can call it with just a block. The multiplier is
// left out, alpha is 1 for every method, and the validity collected in scratch is dropped because
// Update takes that of the whole block.
AColor ColorTex::computeColor(IParamBlock2* block, TimeValue t) {
    Interval scratch = FOREVER;
    int method = 0;
    block->GetValue(METHOD, t, method, scratch);
    switch (method) {
    case SOLID:
    case HDR: {
        AColor c(1.f, 1.f, 1.f, 1.f);
        if (method == SOLID) {
            Color solid;
            block->GetValue(COLOR, t, solid, scratch);
            c = AColor(solid.r, solid.g, solid.b, 1.f);
        } else {
            Point3 hdr;
            block->GetValue(COLOR_HDR, t, hdr, scratch);
            c = AColor(hdr.x, hdr.y, hdr.z, 1.f);
        }
        int linear = 1;
        block->GetValue(INPUT_IS_LINEAR, t, linear, scratch);
        // With the flag off the input counts as gamma-encoded and is decoded, so the result is
        // linear either way.
        return linear ? c : gammaDecoded(c);
    }
    case KELVIN: {
        float temperature = 6500.f;
        block->GetValue(TEMPERATURE, t, temperature, scratch);
        return kelvinToRgb(temperature);
    }
    case HEX: {
        const MCHAR* text = nullptr;
        block->GetValue(HEX_COLOR, t, text, scratch);
        // A null string is treated as empty, which hexToRgb answers with red.
        return hexToRgb(text ? String(text) : String());
    }
    default:
        VELMIX_STOP();
    }
}

// Fills the cache that the viewport image, the export and copyCache read.
void ColorTex::Update(TimeValue t, Interval& valid) {
    AColor c = computeColor(pblock, t);
    const float multiplier = pblock->GetFloat(MULTIPLIER, t);
    c = AColor(c.r * multiplier, c.g * multiplier, c.b * multiplier, c.a * multiplier);
    // Replaces the scaled alpha, so the multiplier affects the colour only.
    c.a = pblock->GetFloat(ALPHA, t);
    cachedColor = c;
    // The mean is taken after the multiplier: (1, 0.5, 0) times 2 caches (2, 1, 0) and a mono
    // value of 1.
    cachedMono = c.r * 0.33333334f + c.g * 0.33333334f + c.b * 0.33333334f;
    // Narrows the caller's interval to that of the whole block, so a change in any parameter, even
    // one the method does not use, limits it.
    valid &= pblock->GetValidity(t);
}

ViewportImage* ColorTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker&, Interval& valid, BOOL, int, int) {
    // Starts from the widest interval because Update only narrows what it is given; the caller's
    // incoming value is discarded.
    valid = FOREVER;
    Update(t, valid);
    auto* image = new ViewportImage();
    // One pixel is enough for a constant colour, whatever size was asked for.
    image->width = 1;
    image->height = 1;
    image->pixels.assign(1, AColor(cachedColor.r, cachedColor.g, cachedColor.b, 0.f));
    return image;
}

ParamDlg* ColorTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    // Has to come before the base class builds the rollout, which refers to this template by its
    // id.
    registerTemplate();
    return TexmapTemplate<ColorTexTraits>::CreateParamDlg(editor, params);
}

bool ColorTex::exportMap(IResourceManager&, const Contract::ChildMapExporter&, XmlWriterNode& element) {
    element.addAttribute("class", "Solid");
    // Writes the colour from the last Update, so the multiplier is already included; the alpha is
    // not written.
    element.setValue(toString(cachedColor.r) + " " + toString(cachedColor.g) + " " + toString(cachedColor.b));
    element.addAttribute("originalMapClass", "ColorTex");
    return true;
}

// Copies both values together, as the mono value is derived from the colour; the parameters are
// not evaluated again.
void ColorTex::copyCache(const ColorTex& from) {
    cachedColor = from.cachedColor;
    cachedMono = from.cachedMono;
}

} // namespace Velmix
