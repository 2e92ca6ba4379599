#pragma once
// The colour mapper's gradient window: the gradient drawn across the client area with one marker
// per point along the bottom edge. A click on empty space adds a point, a click on a marker
// recolours it, dragging a marker moves it, a right click on a marker deletes it; the two end
// points (list indices 0 and 1) can be recoloured only. GradientEditor is that logic without a
// window; the window (a wxWidgets frame titled "Gradient control") opens with the map's rollout
// when the toolkit runs.
//
// Thread rules: the host's main thread only.

#include "base/geometry/Float4.h"
#include "host/ui/ParamMap2.h"

#include <cstdint>
#include <functional>
#include <vector>

class wxFrame;

namespace Velmix {

class ColorMapperTex;

class GradientEditor {
public:
    static constexpr int MARKER_WIDTH = 9;
    static constexpr int MARKER_HEIGHT = 12;

    /// Asks for a point's new colour (starting from its current one); false when cancelled.
    using ColorPicker = std::function<bool(Float4& color)>;

    void setMap(ColorMapperTex* map, Host::TimeValue t) {
        m_map = map;
        m_time = t;
    }
    ColorMapperTex* map() const { return m_map; }
    void setPicker(ColorPicker picker) { m_picker = std::move(picker); }

    /// The list index of the first marker (in position order) that holds the client point; -1.
    int hitTest(int x, int y, int width, int height) const;
    /// The left edge of a point's marker.
    static int markerLeft(float position, int width) { return int(float(width) * position - 4.f); }

    // The mouse, in client pixels of a width x height client area. Each returns whether the
    // gradient changed (the window repaints then).
    bool leftDown(int x, int y, int width, int height);
    bool mouseMove(int x, int y, bool leftButton, int width, int height);
    bool leftUp(int x, int y, int width, int height);
    bool rightDown(int x, int y, int width, int height);

    /// One scan line of the gradient, width pixels of red, green, blue bytes.
    std::vector<std::uint8_t> row(int width) const;

    int dragIndex() const { return m_dragIndex; }

private:
    /// Rebuilds the map's sorted points.
    void refresh();

    ColorMapperTex* m_map = nullptr;
    Host::TimeValue m_time = 0;
    ColorPicker m_picker;
    int m_downX = -1;
    int m_downY = -1;
    int m_dragIndex = -1;
    bool m_pickerOpen = false;
};

/// The rollout's procedure: opens the gradient window with the rollout and closes it with it. One
/// instance serves every colour-mapper rollout.
class ColorMapperDlgProc : public Host::ParamMap2UserDlgProc {
public:
    Host::INT_PTR DlgProc(Host::TimeValue t, Host::IParamMap2* map, Host::HWND window, Host::UINT message,
                          Host::WPARAM wParam, Host::LPARAM lParam) override;
    void DeleteThis() override {}

    /// The open window; null when none is open (or the toolkit does not run).
    wxFrame* window() const { return m_window; }
    GradientEditor& editor() { return m_editor; }
    /// Closes the window (also done when the rollout goes).
    void closeWindow();

private:
    void openWindow();

    GradientEditor m_editor;
    wxFrame* m_window = nullptr;
};

ColorMapperDlgProc& colorMapperDlgProc();

} // namespace Velmix
