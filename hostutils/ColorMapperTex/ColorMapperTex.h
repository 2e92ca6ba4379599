#pragma once
// The colour-mapper map: re-colours its input map through a gradient. The input's mean of red,
// green and blue (clamped to [0, 1]) is looked up in a list of gradient points (colour, position)
// kept in the parameter block, interpolating between neighbours. The points are edited in the
// gradient window (GradientWindow.h). The map has no export to the core.
//
// Thread rules: the point edits and the window's drawing run on the host's main thread under the
// map's lock; Update rebuilds the sorted entries on that thread; EvalColor reads them on every
// render thread at once.

#include "base/geometry/Float4.h"
#include "hostutils/ClassDescs/PluginClasses.h"

#include <mutex>
#include <vector>

namespace Velmix {

struct ColorMapperTexTraits {
    using Base = Host::Texmap;
    using Final = ColorMapperTex;
    static ClassDescCommon* classDesc() { return getColorMapperTexCd(); }
    static Array<TexmapSlot> texmapSlots();
};

/// One gradient point: its colour (red, green, blue, 0), position and index in the point list.
struct GradientEntry {
    Float4 color;
    float position = 0.f;
    int index = 0;
};

class ColorMapperTex : public TexmapTemplate<ColorMapperTexTraits> {
public:
    enum Param : Host::ParamID { INTERPOLATION_TYPE = 10, POINTS = 20, INPUT_MAP = 111 };
    enum Control : int { TEMPLATE = 5497, IDC_INTERPOLATION = 5102, IDC_INPUT_MAP = 5105 };

    ColorMapperTex();

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext&) override { return Host::Point3(1.f, 0.f, 0.f); }
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) override;
    void Reset() override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    void copyCache(const ColorMapperTex& from);

    /// The gradient's colour at x over the sorted entries: the last point's colour at or beyond
    /// it, the first point's below the first, black without points.
    Float4 gradientColor(float x) const;
    /// Two points: black at 0 (index 0) and white at 1 (index 1).
    void setDefaultGradient();

    // Point edits (the gradient window's); an index at or beyond the count is ignored.
    void addPoint(float position, const Float4& color, Host::TimeValue t);
    void removePoint(int index);
    void setPointColor(int index, const Float4& color, Host::TimeValue t);
    void setPointPosition(int index, float position, Host::TimeValue t);

    /// The entries sorted by position, as the last Update built them.
    const std::vector<GradientEntry>& entries() const { return m_entries; }
    /// Held by the edits and while the window paints.
    std::mutex& lock() { return m_lock; }

private:
    int m_interpolationType = 1;
    std::vector<GradientEntry> m_entries;
    Host::Texmap* m_inputMap = nullptr;
    std::mutex m_lock;
};

} // namespace Velmix
