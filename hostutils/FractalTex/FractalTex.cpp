/*
 * Builds the map's dialog, parameter block and class descriptor during static initialisation, then
 * evaluates an escape-time fractal from plain numbers cached in the map. Update reads the
 * parameter block into those members, so it has to run before an evaluation can show a changed
 * parameter. A shading call goes through monoAt to the UV generator, which calls back into
 * FractalTexSampler with the coordinates it chose, and the sampler asks fractalValue for the grey
 * level. The viewport bitmap calls Update itself and then fractalValue directly, so the
 * generator's offset and tiling do not show in it.
 */
#include "hostutils/FractalTex/FractalTex.h"

#include "base/common/Exception.h"
#include "host/materials/ShadeContext.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/MtlParams/ParamDecl.h"
#include "hostutils/PluginTemplate/DialogRows.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix {

namespace {

using namespace Host;
using C = FractalTex;

constexpr int CLASS_INDEX = 28;

TableClassDesc<FractalTex> g_fractalTexCd(TEXMAP_CAT_2D, CLASS_INDEX);

void registerTemplate() {
    DialogTemplate t;
    t.id = C::TEMPLATE;
    t.width = 217;
    t.title = u"Velmix Fractal Map";
    using namespace DialogRows;
    // One labelled spinner row; the shared label width of 44 lines up the spinners inside the
    // group boxes.
    const auto value = [](const MCHAR* text, int edit, int spin) {
        return line({label(text, 44), spinner(edit, spin)});
    };
    // The two halves' group boxes keep room between them.
    LayOut(t,
           {line({list(C::IDC_TYPE, 100, 60), space(4), label(u"Iterations:", 44),
                  spinner(C::IDC_ITERATIONS_EDIT, C::IDC_ITERATIONS_SPIN)}),
            line({column(100, {group(u"Mandelbrot", {value(u"Power factor:", C::IDC_POWER_EDIT, C::IDC_POWER_SPIN)})}),
                  space(4),
                  column(0, {group(u"Julia", {value(u"Real:", C::IDC_JULIA_REAL_EDIT, C::IDC_JULIA_REAL_SPIN),
                                              value(u"Imaginary:", C::IDC_JULIA_IMAGINARY_EDIT,
                                                    C::IDC_JULIA_IMAGINARY_SPIN)})})}),
            line({column(100, {group(u"Mandelrect", {value(u"S:", C::IDC_S_EDIT, C::IDC_S_SPIN),
                                                     value(u"R:", C::IDC_R_EDIT, C::IDC_R_SPIN),
                                                     value(u"F:", C::IDC_F_EDIT, C::IDC_F_SPIN)})}),
                  space(0)})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

// Fills the descriptor in its constructor, so defining g_block is enough to set up both parameters
// and dialog. g_block has to stay below g_fractalTexCd: objects in one source file are constructed
// in order of definition, and desc takes that descriptor's address.
struct FractalTexBlock {
    ParamBlockDesc2 desc{0,
                         u"VelmixFractalMapPb",
                         u"Paramblock for FractalMap",
                         &g_fractalTexCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION,
                         C::BLOCK_VERSION,
                         0};
    FractalTexBlock() {
        using namespace MtlParams;
        desc.AddRollout(ParamRollout{0, C::TEMPLATE, u"Velmix Fractal Map", 0, 0, nullptr});
        ParamDef uvGen = MakeParam(C::UV_GEN, u"uvGen", TYPE_REFTARG, PB2Value(), P_OWNERS_REF);
        // Ties the parameter to the map's reference 1, the index getExtraReference and
        // setExtraReference answer to. The map holds the generator, the block does not, so the two
        // numbers must change together.
        uvGen.refno = 1;
        uvGen.local_name = u"uvgen";
        desc.AddParam(uvGen);
        // The list values 0, 1 and 2 are the Type enumerators that fractalValue switches on.
        desc.AddParam(comboBox(C::TYPE, u"type", 0, 0, 2, C::IDC_TYPE,
                               {{u"Mandelbrot set", 0}, {u"2D Mandelbox", 1}, {u"Julia set", 2}}, u"type"));
        ParamDef d = MakeParam(C::ITERATIONS, u"iterations", TYPE_INT, IntValue(100), P_ANIMATABLE);
        d.local_name = u"iterations";
        d.ctrlType = TYPE_SPINNER;
        d.editType = EDITTYPE_INT;
        d.ctrlIds = {C::IDC_ITERATIONS_EDIT, C::IDC_ITERATIONS_SPIN};
        d.hasRange = true;
        // Update clamps to the same 1 to 999, so a new range has to be entered in both places.
        d.range_low.i = 1;
        d.range_high.i = 999;
        desc.AddParam(d);
        desc.AddParam(spinner(C::POWER, u"power", TYPE_FLOAT, 2.f, -99.f, 99.f, C::IDC_POWER_EDIT, C::IDC_POWER_SPIN,
                              u"mandelbrotPowerFactor", 0));
        desc.AddParam(spinner(C::MANDELRECT_S, u"mandelrectS", TYPE_FLOAT, 2.f, -99.f, 99.f, C::IDC_S_EDIT,
                              C::IDC_S_SPIN, u"mandelrectS", 0));
        // The lower bound stays above zero because fractalValue divides by this value.
        desc.AddParam(spinner(C::MANDELRECT_R, u"mandelrectR", TYPE_FLOAT, 0.5f, 0.001f, 1.f, C::IDC_R_EDIT,
                              C::IDC_R_SPIN, u"mandelrectR", 0));
        desc.AddParam(spinner(C::MANDELRECT_F, u"mandelrectF", TYPE_FLOAT, 1.f, 0.1f, 10.f, C::IDC_F_EDIT,
                              C::IDC_F_SPIN, u"mandelrectF", 0));
        // The defaults here are repeated as fallbacks in Update and as member initialisers in the
        // class; keep the three in step.
        desc.AddParam(spinner(C::JULIA_REAL, u"juliaRealConstant", TYPE_FLOAT, -0.74543f, -2.f, 2.f,
                              C::IDC_JULIA_REAL_EDIT, C::IDC_JULIA_REAL_SPIN, u"juliaReal", 0));
        desc.AddParam(spinner(C::JULIA_IMAGINARY, u"juliaImaginaryConstant", TYPE_FLOAT, -0.11301f, -2.f, 2.f,
                              C::IDC_JULIA_IMAGINARY_EDIT, C::IDC_JULIA_IMAGINARY_SPIN, u"juliaImaginary", 0));
        registerTemplate();
    }
};

FractalTexBlock g_block;

/// The UV generator's dialog of the map dialog made last.
ParamDlg* g_uvGenDlg = nullptr;

/// A value the block's ranges would have kept out, from a damaged file or a script: the default.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

ClassDescCommon* getFractalTexCd() { return &g_fractalTexCd; }

FractalTex::FractalTex() { ReplaceReference(1, new StdUVGen()); }

RefTargetHandle FractalTex::getExtraReference(int i) { return i == 1 ? m_uvGen : nullptr; }

// A target of another class is stored as null, which keeps the static_cast valid. m_uvGen can
// therefore be null, and the evaluation, update and reset code tests for it.
void FractalTex::setExtraReference(int i, RefTargetHandle target) {
    if (i == 1) {
        m_uvGen = target && target->ClassID() == STDUV_CID ? static_cast<StdUVGen*>(target) : nullptr;
    }
}

MSTR FractalTex::getExtraReferenceName(int i) {
    if (i != 1) {
        VELMIX_STOP();
    }
    return u"UVGen";
}

UVGen* FractalTex::GetTheUVGen() { return m_uvGen; }

ParamDlg* FractalTex::CreateParamDlg(HWND editor, IMtlParams* params) {
    auto* dialog = static_cast<IAutoMParamDlg*>(g_fractalTexCd.CreateParamDlgs(editor, params, this));
    if (m_uvGen && dialog) {
        if (ParamDlg* uvDialog = m_uvGen->CreateParamDlg(editor, params)) {
            // Remembered so that SetDlgThing can recognise this dialog when the editor switches to
            // another map.
            g_uvGenDlg = uvDialog;
            dialog->AddDlg(uvDialog);
        }
    }
    g_fractalTexCd.RestoreRolloutState();
    return dialog;
}

BOOL FractalTex::SetDlgThing(ParamDlg* dlg) {
    // Before a generator dialog has been made g_uvGenDlg is null as well, so without the first
    // test a null argument would match and be dereferenced.
    if (dlg && dlg == g_uvGenDlg) {
        dlg->SetThing(m_uvGen);
        return 1;
    }
    return 0;
}

// Without a parameter block the cached values stay as they were. The same validity interval is
// passed to the generator and to each parameter read.
void FractalTex::Update(TimeValue t, Interval& valid) {
    if (m_uvGen) {
        m_uvGen->Update(t, valid);
    }
    if (!pblock) {
        return;
    }
    const auto readFloat = [&](ParamID id, float fallback) {
        float v = fallback;
        pblock->GetValue(id, t, v, valid);
        return finiteOr(v, fallback);
    };
    int type = MANDELBROT;
    pblock->GetValue(TYPE, t, type, valid);
    // Keeps the switch in fractalValue on its three known cases: a stored 7 becomes 2, the Julia
    // set.
    m_type = std::clamp(type, 0, 2);
    int iterations = 100;
    pblock->GetValue(ITERATIONS, t, iterations, valid);
    // At least 1, because fractalValue divides by the limit.
    m_iterations = std::clamp(iterations, 1, 999);
    m_power = readFloat(POWER, 2.f);
    m_f = readFloat(MANDELRECT_F, 1.f);
    m_s = readFloat(MANDELRECT_S, 2.f);
    m_r = readFloat(MANDELRECT_R, 0.5f);
    m_juliaReal = readFloat(JULIA_REAL, -0.74543f);
    m_juliaImaginary = readFloat(JULIA_IMAGINARY, -0.11301f);
    // Selects the cheaper quadratic loop: 2.0005 counts as two, 2.01 takes the general formula.
    m_powerIsTwo = std::fabs(2.f - m_power) < 0.001f;
}

void FractalTex::Reset() {
    TexmapTemplate<FractalTexTraits>::Reset();
    // Resetting the block leaves the generator in place with its settings, so it is reset
    // separately.
    if (m_uvGen) {
        m_uvGen->Reset();
    }
}

ReferenceTarget* FractalTex::Clone(RemapDir& remap) {
    auto* copy = static_cast<FractalTex*>(TexmapTemplate<FractalTexTraits>::Clone(remap));
    // The cached values are copied too, so the clone gives the same grey levels before its own
    // first Update. A new cached member has to be added here.
    copy->m_type = m_type;
    copy->m_iterations = m_iterations;
    copy->m_power = m_power;
    copy->m_powerIsTwo = m_powerIsTwo;
    copy->m_r = m_r;
    copy->m_s = m_s;
    copy->m_f = m_f;
    copy->m_juliaReal = m_juliaReal;
    copy->m_juliaImaginary = m_juliaImaginary;
    return copy;
}

// Counts the steps n that a point completes without escaping and returns n / limit. The step that
// escapes is not counted: for c = (1, 0) and power 2, z goes to 1 (n = 1) and then to 2, where 4
// >= 4 stops the loop, so a limit of 100 gives 0.01.
float FractalTex::fractalValue(float u, float v) const {
    const int limit = m_iterations;
    int n = 0;
    switch (m_type) {
    case MANDELBROT: {
        // The UV square covers -2 to 2 on both axes: u = 0.75 gives cx = 1.
        const float cx = 4.f * u - 2.f;
        const float cy = 4.f * v - 2.f;
        float zx = 0.f, zy = 0.f;
        if (m_powerIsTwo) {
            // The main cardioid and the period-2 bulb are inside.
            const float a = cx - 0.25f;
            const float q = a * a + cy * cy;
            // Points in these two regions never escape and would run to the full limit, so they
            // return early. For c = 0, a = -0.25 and q = 0.0625, so the left side is about -0.012,
            // below 0. The bulb is the circle of radius 0.25 around -1. Both shapes hold only for
            // power 2, hence their place in this branch.
            if ((q + a) * q < 0.25f * cy * cy || (cx + 1.f) * (cx + 1.f) + cy * cy < 0.0625f) {
                return 1.f;
            }
            while (n < limit) {
                // Held in x because the next line still needs the old zx.
                const float x = zx * zx - zy * zy + cx;
                zy = 2.f * zx * zy + cy;
                zx = x;
                if (zx * zx + zy * zy >= 4.f) {
                    break;
                }
                ++n;
            }
        } else {
            while (n < limit) {
                // Raises z to a real power in polar form: the length is raised to m_power and the
                // angle multiplied by it. With a positive power the first step from z = 0 gives z
                // = c.
                const float theta = std::atan2(zy, zx);
                const float m = std::pow(std::sqrt(zx * zx + zy * zy), m_power);
                zx = cx + m * std::cos(m_power * theta);
                zy = cy + m * std::sin(m_power * theta);
                // A value that is not finite never compares as escaped: the point counts as inside.
                if (zx * zx + zy * zy >= 4.f) {
                    break;
                }
                ++n;
            }
        }
        break;
    }
    case MANDELRECT: {
        const float cx = 8.f * u - 4.f;
        const float cy = 8.f * v - 4.f;
        // Starts at c rather than 0, since a step from 0 would only lead to c.
        float zx = cx, zy = cy;
        // Reflects a coordinate at the nearer of the borders -1 and 1: 1.5 becomes 0.5, -3 becomes
        // 1, and values between the borders stay.
        const auto fold = [](float x) { return x > 1.f ? 2.f - x : x < -1.f ? -2.f - x : x; };
        while (n < limit) {
            zx = fold(zx) * m_f;
            zy = fold(zy) * m_f;
            const float r2 = zx * zx + zy * zy;
            // The order of the tests matters: lengths below m_r are scaled by a constant, those
            // from there up to 1 are inverted, and longer ones pass unchanged. For z = (0.5, 0)
            // and m_r = 0.5, r2 = 0.25 is not below 0.25, so z is divided by 0.25 and becomes 2.
            if (r2 < m_r * m_r) {
                zx /= m_r;
                zy /= m_r;
            } else if (r2 < 1.f) {
                zx /= r2;
                zy /= r2;
            }
            zx = cx + m_s * zx;
            zy = cy + m_s * zy;
            if (zx * zx + zy * zy >= 1000.f) {
                break;
            }
            ++n;
        }
        break;
    }
    case JULIA: {
        // Here the point is the starting z and the constant is the same for the whole image. The
        // start itself is not tested, only the result of each step.
        float zx = 4.f * u - 2.f;
        float zy = 4.f * v - 2.f;
        while (n < limit) {
            const float x = zx * zx - zy * zy + m_juliaReal;
            zy = 2.f * zx * zy + m_juliaImaginary;
            zx = x;
            if (zx * zx + zy * zy >= 4.f) {
                break;
            }
            ++n;
        }
        break;
    }
    default:
        VELMIX_STOP();
    }
    return float(n) / float(limit);
}

AColor FractalTexSampler::Sample(ShadeContext& sc, float u, float v) {
    const float g = SampleMono(sc, u, v);
    return AColor(g, g, g, 1.f);
}

AColor FractalTexSampler::SampleFilter(ShadeContext& sc, float u, float v, float, float) { return Sample(sc, u, v); }

float FractalTexSampler::SampleMono(ShadeContext&, float u, float v) { return m_map.fractalValue(u, v); }

float FractalTexSampler::SampleMonoFilter(ShadeContext&, float u, float v, float, float) {
    return m_map.fractalValue(u, v);
}

// A map without a generator has no coordinates to sample at and evaluates to 0.
float FractalTex::monoAt(ShadeContext& sc) { return m_uvGen ? m_uvGen->EvalUVMapMono(sc, &m_sampler, 1) : 0.f; }

AColor FractalTex::EvalColor(ShadeContext& sc) {
    if (!sc.doMaps) {
        return AColor(0.f, 0.f, 0.f, 1.f);
    }
    const float g = monoAt(sc);
    return AColor(g, g, g, 1.f);
}

float FractalTex::EvalMono(ShadeContext& sc) { return sc.doMaps ? monoAt(sc) : 0.f; }

// Update overwrites the cached values with those at t, so this belongs on the main thread like
// Update itself.
ViewportImage* FractalTex::GetVPDisplayDIB(TimeValue t, TexHandleMaker&, Interval& valid, BOOL, int, int) {
    valid = FOREVER;
    Update(t, valid);
    const int n = VIEWPORT_SIZE;
    auto image = std::make_unique<ViewportImage>();
    image->width = n;
    image->height = n;
    image->pixels.resize(std::size_t(n) * std::size_t(n));
    for (int j = 0; j < n; ++j) {
        // Row 0 is the top, so v falls as j grows: j = 0 gives about 0.9995 and j = 1023 about
        // 0.0005.
        const float v = 1.f - (float(j) + 0.5f) / float(n);
        for (int i = 0; i < n; ++i) {
            // 16-bit grey levels, as the host's 64-bit bitmaps hold them.
            const float g = float(int(fractalValue(float(i) / float(n), v) * 65535.f)) / 65535.f;
            image->pixels[std::size_t(j) * std::size_t(n) + std::size_t(i)] = AColor(g, g, g, 1.f);
        }
    }
    // Ownership passes to the caller, who has to delete the image.
    return image.release();
}

} // namespace Velmix
