#pragma once
// The "Stats" page of the frame-buffer window's sidebar: the running render's times, scene sizes,
// cache figures and throughput, refreshed once a second while a render runs and shown page, and
// once more when the render ends. Rates per second come from the difference between two
// refreshes; a refresh in the same millisecond as the one before, or after the statistics were
// reset, shows "---" for them.
//
// Thread rules: the user-interface thread; the statistics are read without a lock while render
// workers update them.

#include "core/ui/VfbWindow/SidebarWidgets.h"

#include <cstdint>

#include <wx/timer.h>

class wxFlexGridSizer;

namespace Velmix {

class CustomStaticText;
class ICore;
class IStats;
class Stats;
class VfbFrame;

class StatsTab : public MyTabControl {
public:
    enum Slot : int {
        SCENE_PARSING = 0,
        GEOMETRY = 1,
        GI_PRECOMP = 2,
        RENDERING = 4,
        DENOISING = 5,
        TOTAL = 6,
        REMAINING = 7,
        PRIMITIVES_UNIQUE = 8,
        PRIMITIVES_INSTANCED = 9,
        GEOMETRY_GROUPS = 10,
        INSTANCES = 11,
        LIGHTS = 13,
        HD_RECORDS = 14,
        HD_SUCCESS = 15,
        PASSES = 16,
        RAYS_TOTAL = 17,
        RAYS_ACTUAL = 18,
        SAMPLES_ACTUAL = 19,
        RAYS_PER_SAMPLE = 20,
        NOISE = 21,
        REFRESH_TIME = 22,
        SLOT_COUNT = 23,
    };

    StatsTab(VfbFrame* frame, ICore* core);
    ~StatsTab() override;

    /// Reads the statistics and rewrites every value but the refresh time.
    void update();
    void onTimer(wxTimerEvent& event);
    /// The text of a value slot.
    wxString value(int slot) const;
    /// The label of a value slot; null for a slot without a row.
    wxWindow* valueLabel(int slot) const;
    /// Zeroes the rate baseline (every render start).
    void resetRates();
    void setRefreshTime(int milliseconds) { m_refreshTimeMs = milliseconds; }

private:
    void addRow(wxFlexGridSizer* grid, const String& label, int slot);

    VfbFrame* m_frame;
    wxTimer m_timer;
    IStats* m_stats;
    CustomStaticText* m_values[SLOT_COUNT] = {};
    std::uint64_t m_lastRays = 0;
    std::uint64_t m_lastSamples = 0;
    std::int64_t m_lastClock = 0;
    int m_refreshTimeMs = 0;
};

} // namespace Velmix
