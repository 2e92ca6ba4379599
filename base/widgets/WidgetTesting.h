#pragma once
// Test fixture of the widget cases: a shown frame with a panel that the widgets are made in and
// that records the events they send to it.

#include "base/platform/gui/WindowTestApp.h"
#include "base/platform/gui/WindowTesting.h"
#include "base/widgets/CustomSpinner.h"

#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>

namespace Velmix::Testing {

struct RecordedEvent {
    wxEventType type;
    int id;
    double value = 0.0;
    int integer = 0;
    std::intptr_t clientData = 0;
};

class WidgetTest : public WindowTestApp {
protected:
    const char* noDisplayReason() const override { return "a widget exists only in a window on one"; }
    void SetUp() override {
        WindowTestApp::SetUp();
        if (IsSkipped()) {
            return;
        }
        frame = new wxFrame(nullptr, wxID_ANY, "widgets", wxPoint(50, 50), wxSize(400, 300));
        parent = new wxPanel(frame, wxID_ANY);
        parent->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent& e) {
            events.push_back({e.GetEventType(), e.GetId(), e.GetValue()});
        });
        parent->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
            events.push_back({e.GetEventType(), e.GetId(), 0.0, e.GetInt(), std::intptr_t(e.GetClientData())});
        });
        parent->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { events.push_back({e.GetEventType(), e.GetId()}); });
        for (const auto& type : {WX_CUSTSPINNER_TEXT_TAB, WX_CUSTSPINNER_TEXT_TAB_BACKWARD}) {
            parent->Bind(type, [this](wxCommandEvent& e) { events.push_back({e.GetEventType(), e.GetId()}); });
        }
        frame->Show();
        pumpEvents(20);
    }
    void TearDown() override {
        if (frame) {
            frame->Destroy();
            pumpEvents(10);
            frame = nullptr;
        }
    }

    int countOf(wxEventType type) const {
        int n = 0;
        for (const RecordedEvent& e : events) {
            n += e.type == type;
        }
        return n;
    }

    wxFrame* frame = nullptr;
    wxPanel* parent = nullptr;
    std::vector<RecordedEvent> events;
};

} // namespace Velmix::Testing
