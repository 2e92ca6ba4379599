#include "core/ui/VfbWindow/tabs/StatsTab.h"

#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "base/platform/gui/NativeHandles.h"
#include "base/widgets/CustomStaticText.h"
#include "core/api/ICore.h"
#include "core/api/IStats.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/ui/VfbWindow/VfbFrame.h"
#include "core/ui/VfbWindow/tabs/PostProcessTab.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include <wx/sizer.h>

namespace Velmix {

namespace {

// One decimal in the user's locale (its decimal separator).
String oneDecimal(double value) {
    std::ostringstream out;
    try {
        out.imbue(std::locale(""));
    } catch (const std::exception&) {
        out.imbue(std::locale::classic());
    }
    out << std::fixed << std::setprecision(1) << value;
    return String::fromUtf8(out.str());
}

String timeText(int milliseconds) {
    return Str::getTime(milliseconds, u':', Utils::isDevelopmentEnviro() ? 2 : 0);
}

} // namespace

StatsTab::StatsTab(VfbFrame* frame, ICore* core)
    : MyTabControl(frame, u"Stats"), m_frame(frame), m_timer(this, 0), m_stats(core->getStats()) {
    SetMinSize(wxSize(200, -1));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(10);
    struct Row {
        const char16_t* label;
        int slot;
    };
    struct Section {
        const char16_t* title;
        int space;
        std::initializer_list<Row> rows;
    };
    const Section sections[] = {
        {u"Times",
         0,
         {{u"Estimated remaining:", REMAINING},
          {u"Scene parsing:", SCENE_PARSING},
          {u"Geometry:", GEOMETRY},
          {u"GI precomp:", GI_PRECOMP},
          {u"Rendering:", RENDERING},
          {u"Denoising:", DENOISING},
          {u"TOTAL elapsed:", TOTAL}}},
        {u"Scene",
         15,
         {{u"Primitives uniq.:", PRIMITIVES_UNIQUE},
          {u"Primitives inst.:", PRIMITIVES_INSTANCED},
          {u"Geometry groups:", GEOMETRY_GROUPS},
          {u"Instances:", INSTANCES},
          {u"Lights (groups):", LIGHTS}}},
        {u"GI caches", 15, {{u"HD records:", HD_RECORDS}, {u"HD success rate:", HD_SUCCESS}}},
        {u"Performance",
         15,
         {{u"Passes total:", PASSES},
          {u"Noise level:", NOISE},
          {u"Rays/s total:", RAYS_TOTAL},
          {u"Rays/s actual:", RAYS_ACTUAL},
          {u"Sampl/s act.:", SAMPLES_ACTUAL},
          {u"Rays/sample:", RAYS_PER_SAMPLE},
          {u"VFB refresh time:", REFRESH_TIME}}},
    };
    for (const Section& section : sections) {
        addSectionHeader(this, sizer, section.title, section.space);
        auto* grid = new wxFlexGridSizer(2, 0, 0);
        for (const Row& row : section.rows) {
            addRow(grid, row.label, row.slot);
        }
        grid->AddGrowableCol(1);
        sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    }
    sizer->AddStretchSpacer(10);
    SetSizerAndFit(sizer);
    Bind(wxEVT_TIMER, &StatsTab::onTimer, this);
    m_timer.Start(1000, wxTIMER_CONTINUOUS);
}

StatsTab::~StatsTab() {
    m_timer.Stop();
}

void StatsTab::addRow(wxFlexGridSizer* grid, const String& label, int slot) {
    grid->Add(new CustomStaticText(this, wxID_ANY, label, 0), 1, 0);
    // A new value keeps the cell's size (the label would shrink to its text, away from the right
    // edge, until the next layout).
    m_values[slot] =
        new CustomStaticText(this, wxID_ANY, String(), wxALIGN_RIGHT | wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
    grid->Add(m_values[slot], 1, wxEXPAND);
}

wxString StatsTab::value(int slot) const {
    return m_values[slot] ? m_values[slot]->GetLabel() : wxString();
}

wxWindow* StatsTab::valueLabel(int slot) const {
    return m_values[slot];
}

void StatsTab::resetRates() {
    m_lastRays = 0;
    m_lastSamples = 0;
    m_lastClock = 0;
}

void StatsTab::onTimer(wxTimerEvent&) {
    if (!IsShownOnScreen()) {
        return;
    }
    Freeze();
    m_values[REFRESH_TIME]->SetLabel(wxString::Format("%dms", m_refreshTimeMs));
    if (m_frame->isRendering()) {
        update();
    }
    Thaw();
}

void StatsTab::update() {
    const std::uint64_t previousRays = m_lastRays;
    const std::uint64_t previousSamples = m_lastSamples;
    const std::int64_t previousClock = m_lastClock;
    m_lastClock = steadyMilliseconds();
    m_lastRays = m_stats->getCounter(IStats::RAYS);
    m_lastSamples = m_stats->getCounter(IStats::SAMPLES);
    int stage[IStats::STAGE_COUNT] = {};
    int total = 0;
    for (int s = 1; s < IStats::STAGE_COUNT; ++s) {
        stage[s] = m_stats->getStageTime(s);
        total += stage[s];
    }
    const auto counter = [this](int id) { return m_stats->getCounter(id); };
    const auto set = [this](int slot, const String& text) { m_values[slot]->SetLabel(toWxString(text)); };

    set(SCENE_PARSING, timeText(stage[IStats::STAGE_SCENE_PARSING]));
    set(GEOMETRY, timeText(stage[IStats::STAGE_DISPLACEMENT] + stage[IStats::STAGE_GEOMETRY]));
    set(GI_PRECOMP, timeText(stage[IStats::STAGE_SECONDARY_GI] + stage[IStats::STAGE_PRIMARY_GI]));
    set(RENDERING, timeText(stage[IStats::STAGE_RENDERING]));
    set(DENOISING, timeText(stage[IStats::STAGE_DENOISING]));
    set(TOTAL, timeText(total));
    const auto* stats = dynamic_cast<const Stats*>(m_stats);
    const int remaining = stats ? stats->getEstimatedRemaining() : 0;
    set(REMAINING, remaining < 1 ? String(u"---") : timeText(remaining));
    set(PRIMITIVES_UNIQUE, Str::getFormatted(counter(IStats::UNIQUE_PRIMITIVES)));
    set(PRIMITIVES_INSTANCED, Str::getFormatted(counter(IStats::PRIMITIVES)));
    set(GEOMETRY_GROUPS, Str::getFormatted(counter(IStats::GEOMETRY_GROUPS)));
    set(INSTANCES, Str::getFormatted(counter(IStats::INSTANCES)));
    set(LIGHTS, Str::getFormatted(counter(IStats::LIGHT_SHADERS) + counter(IStats::LIGHTS)) + u" (" +
                    Str::getFormatted(counter(IStats::LIGHT_GROUPS)) + u")");
    set(HD_RECORDS, Str::getFormatted(counter(IStats::UHD_RECORDS)));
    const std::uint64_t interpolations = counter(IStats::UHD_INTERPOLATIONS);
    const std::uint64_t rejected = counter(IStats::UHD_REJECTED);
    set(HD_SUCCESS, oneDecimal(100.f * float(interpolations - rejected) / float(interpolations + 1)));
    set(PASSES, Str::getFormatted(counter(IStats::PASSES)));
    const std::uint64_t rays = counter(IStats::RAYS);
    const std::uint64_t samples = counter(IStats::SAMPLES);
    const int traceTime = stage[IStats::STAGE_LIGHTS] + stage[IStats::STAGE_SECONDARY_GI] +
                          stage[IStats::STAGE_PRIMARY_GI] + stage[IStats::STAGE_RENDERING];
    set(RAYS_TOTAL, Str::getFormatted(std::uint64_t(std::uint32_t(float(rays) * 1000.f / float(std::max(1, traceTime))))));
    const std::int64_t elapsed = m_lastClock - previousClock;
    // No time between two refreshes, or counters that went back (a reset): no rate to show.
    if (elapsed <= 0 || m_lastRays < previousRays) {
        set(RAYS_ACTUAL, u"---");
    } else {
        set(RAYS_ACTUAL, Str::getFormatted((m_lastRays - previousRays) * 1000 / std::uint64_t(elapsed)));
    }
    if (elapsed <= 0 || m_lastSamples < previousSamples) {
        set(SAMPLES_ACTUAL, u"---");
    } else {
        set(SAMPLES_ACTUAL, Str::getFormatted((m_lastSamples - previousSamples) * 1000 / std::uint64_t(elapsed)));
    }
    set(RAYS_PER_SAMPLE, samples == 0 ? String(u"---") : oneDecimal(float(rays) / float(samples)));
    const std::uint64_t noise = counter(IStats::NOISE_LEVEL);
    set(NOISE, noise == ~std::uint64_t(0) ? String(u"N/A") : oneDecimal(double(noise) * 0.1) + u" %");
}

} // namespace Velmix
