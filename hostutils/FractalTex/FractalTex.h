#pragma once
// The fractal map (VelmixFractal2D): a 2D map that paints an escape-time fractal over its UV
// square as a grey level, the share of the iteration limit that a point survives: the Mandelbrot
// set of any real power, a two-dimensional mandelbox ("Mandelrect") or a Julia set. Its UV
// coordinates come from a standard UV generator it owns (reference 1), so offsets, tiling and
// mapping channels work as in the host's own 2D maps. No scene export: the renderer evaluates it
// through the host's map interface.
//
// Thread rules: Update on the host's main thread; the evaluations read only the values Update
// cached and are safe on many render threads at once.

#include "host/materials/TextureMaps.h"
#include "hostutils/ClassDescs/PluginClasses.h"

namespace Velmix {

struct FractalTexTraits {
    using Base = Host::Texmap;
    using Final = FractalTex;
    static ClassDescCommon* classDesc() { return getFractalTexCd(); }
    static Array<TexmapSlot> texmapSlots() { return {}; }
};

class FractalTex;

/// What the UV generator samples: the map's grey level at the coordinates it chose.
class FractalTexSampler : public Host::MapSampler {
public:
    explicit FractalTexSampler(const FractalTex& map) : m_map(map) {}
    /// The grey level as an opaque grey (the map evaluates only mono values through its sampler).
    Host::AColor Sample(Host::ShadeContext& sc, float u, float v) override;
    Host::AColor SampleFilter(Host::ShadeContext& sc, float u, float v, float du, float dv) override;
    /// The grey level at (u, v); the filter widths are ignored.
    float SampleMono(Host::ShadeContext& sc, float u, float v) override;
    float SampleMonoFilter(Host::ShadeContext& sc, float u, float v, float du, float dv) override;

private:
    const FractalTex& m_map;
};

class FractalTex : public TexmapTemplate<FractalTexTraits> {
public:
    static constexpr int BLOCK_VERSION = 1983712;
    /// The viewport bitmap's edge in pixels.
    static constexpr int VIEWPORT_SIZE = 1024;

    enum Param : Host::ParamID {
        TYPE = 0,
        ITERATIONS = 1,
        POWER = 2,
        MANDELRECT_S = 3,
        MANDELRECT_R = 4,
        MANDELRECT_F = 5,
        JULIA_REAL = 6,
        JULIA_IMAGINARY = 7,
        /// The map's reference 1, the UV generator, for scripts.
        UV_GEN = 666,
    };
    enum Type : int { MANDELBROT = 0, MANDELRECT = 1, JULIA = 2 };
    enum Control : int {
        TEMPLATE = 5017,
        IDC_ITERATIONS_EDIT = 5133,
        IDC_ITERATIONS_SPIN = 5134,
        IDC_TYPE = 5135,
        IDC_JULIA_IMAGINARY_EDIT = 5146,
        IDC_JULIA_IMAGINARY_SPIN = 5147,
        IDC_JULIA_REAL_EDIT = 5148,
        IDC_JULIA_REAL_SPIN = 5149,
        IDC_POWER_EDIT = 5224,
        IDC_POWER_SPIN = 5226,
        IDC_F_EDIT = 5227,
        IDC_F_SPIN = 5228,
        IDC_R_EDIT = 5229,
        IDC_R_SPIN = 5230,
        IDC_S_EDIT = 5231,
        IDC_S_SPIN = 5232,
    };

    FractalTex();

    /// The UV generator's update, then the parameters at t into the cached values.
    void Update(Host::TimeValue t, Host::Interval& valid) override;
    void Reset() override;
    Host::ReferenceTarget* Clone(Host::RemapDir& remap) override;
    int NumRefs() override { return 2; }
    Host::RefTargetHandle getExtraReference(int i) override;
    void setExtraReference(int i, Host::RefTargetHandle target) override;
    Host::MSTR getExtraReferenceName(int i) override;
    Host::UVGen* GetTheUVGen() override;
    /// The map's rollout, then the UV generator's own dialog added to it (when it has one).
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;
    /// Hands the UV generator to its dialog.
    Host::BOOL SetDlgThing(Host::ParamDlg* dlg) override;

    /// (g, g, g, 1) for the grey level g at the context's UV; black when maps are off.
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext&) override { return Host::Point3(); }
    /// The UV square from 0 to 1, VIEWPORT_SIZE pixels on each side, rows from the top.
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceW = 0, int forceH = 0) override;

    /// The grey level at UV (u, v) from the cached values, in [0, 1].
    float fractalValue(float u, float v) const;

private:
    float monoAt(Host::ShadeContext& sc);

    Host::StdUVGen* m_uvGen = nullptr;
    FractalTexSampler m_sampler{*this};
    int m_type = MANDELBROT;
    int m_iterations = 100;
    float m_power = 2.f;
    bool m_powerIsTwo = true;
    float m_r = 0.5f;
    float m_s = 2.f;
    float m_f = 1.f;
    float m_juliaReal = -0.74543f;
    float m_juliaImaginary = -0.11301f;
};

} // namespace Velmix
