#include "standalone/frameBuffers/BenchmarkDialogs.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/io/TextInputStream.h"
#include "base/platform/gui/NativeHandles.h"
#include "base/system/Shell.h"
#include "base/widgets/CustomButton.h"
#include "base/widgets/Skin.h"

#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace Velmix {

namespace {

constexpr int SUBMIT_RESULTS_ID = 1;
constexpr int COPY_ID = 2;

int scaled(double size) {
    return int(size * Utils::getFontScale());
}

/// The red circular mark with a cross beside an invalid address (20 x 20).
wxBitmap invalidMark() {
    wxBitmap bitmap(20, 20, 32);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxTRANSPARENT_BRUSH);
        dc.Clear();
        dc.SetBrush(wxBrush(wxColour(210, 30, 30)));
        dc.SetPen(wxPen(wxColour(210, 30, 30)));
        dc.DrawCircle(10, 10, 9);
        dc.SetPen(wxPen(*wxWHITE, 2));
        dc.DrawLine(6, 6, 14, 14);
        dc.DrawLine(14, 6, 6, 14);
    }
    return bitmap;
}

/// "*" matches any run of characters; every other pattern character itself.
bool wildcardMatch(const String& text, int t, const String& pattern, int p) {
    if (p == pattern.length()) {
        return t == text.length();
    }
    if (pattern[p] == u'*') {
        for (int k = t; k <= text.length(); ++k) {
            if (wildcardMatch(text, k, pattern, p + 1)) {
                return true;
            }
        }
        return false;
    }
    return t < text.length() && text[t] == pattern[p] && wildcardMatch(text, t + 1, pattern, p + 1);
}

CustomButton* skinnedButton(wxWindow* parent, const EnviroConfig& skin, int id, const char* label) {
    return new CustomButton(parent, skin, id, label, wxNullBitmap, wxNullBitmap, SharedPtr<Function<void()>>(),
                            CustomButton::PUSH, TilkBorderState::ENABLED);
}

} // namespace

bool isEmailValid(const String& email) {
    return email.isEmpty() || wildcardMatch(email, 0, u"*@*.*", 0);
}

SubmissionDialog::SubmissionDialog(wxWindow* parent, const EnviroConfig& skin)
    : wxDialog(parent, wxID_ANY, "Submit your results", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_skin(skin), m_invalidMark(invalidMark()), m_noMark(24, 24, 32) {
    SetDoubleBuffered(true);
    const int e = scaled(5);
    auto* main = new wxBoxSizer(wxVERTICAL);
    const auto boldText = [&](const char* text) {
        auto* label = new wxStaticText(this, wxID_ANY, text);
        label->SetFont(label->GetFont().Bold());
        main->Add(label, 0, wxALL, e);
    };
    const auto fieldRow = [&](wxTextCtrl*& field, wxStaticBitmap*& mark) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        field = new wxTextCtrl(this, wxID_ANY, "");
        field->SetMinSize(wxSize(scaled(250), scaled(24)));
        row->Add(field, 1, wxEXPAND | wxRIGHT, e);
        mark = new wxStaticBitmap(this, wxID_ANY, m_noMark);
        row->Add(mark, 0, wxEXPAND | wxLEFT | wxRIGHT, e);
        main->Add(row, 0, wxEXPAND | wxALL, e);
    };
    boldText("Please, tell us the (nick)name we should display in the leaderboard:");
    fieldRow(m_nameField, m_nameMark);
    main->AddSpacer(e);
    boldText("Optionally, enter your email to subscribe to our newsletter and get regular updates\n"
             "on Velmix Renderer development, upgrades, and special discounts.");
    fieldRow(m_emailField, m_emailMark);
    auto* note = new wxStaticText(this, wxID_ANY,
                                  "We hate spam. We won't share your email with anybody.\nYou can unsubscribe at any time.");
    wxFont small = note->GetFont();
    small.SetPointSize(int(small.GetPointSize() * 0.9));
    note->SetFont(small);
    main->Add(note, 0, wxLEFT | wxRIGHT | wxBOTTOM, e);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_submitButton = skinnedButton(this, skin, wxID_OK, "Submit");
    m_cancelButton = skinnedButton(this, skin, wxID_CANCEL, "Cancel");
    for (CustomButton* b : {m_submitButton, m_cancelButton}) {
        b->SetMinSize(wxSize(scaled(80), scaled(24)));
        buttons->Add(b, 0, wxALL, e);
    }
    main->Add(buttons, 0, wxALIGN_RIGHT | wxTOP | wxBOTTOM, e);
    SetSizerAndFit(main);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        if (event.GetId() == wxID_OK) {
            if (isEmailValid(email())) {
                EndModal(wxID_OK);
            }
        } else if (event.GetId() == wxID_CANCEL) {
            EndModal(wxID_CANCEL);
        } else {
            event.Skip();
        }
    });
    m_emailField->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { onEmailChanged(); });
    CentreOnParent(wxBOTH);
    Utils::applySkinRecursive(this, skin);
    m_emailField->MoveAfterInTabOrder(m_nameField);
    m_nameField->SetFocus();
}

String SubmissionDialog::nickname() const {
    return fromWxString(m_nameField->GetValue());
}

String SubmissionDialog::email() const {
    return fromWxString(m_emailField->GetValue());
}

void SubmissionDialog::onEmailChanged() {
    const bool valid = isEmailValid(email());
    m_emailMarked = !valid;
    m_emailMark->SetBitmap(valid ? m_noMark : m_invalidMark);
    m_submitButton->state.set(TilkBorderState::ENABLED, valid);
    m_submitButton->Refresh();
    Refresh();
}

BenchmarkResultDialog::BenchmarkResultDialog(wxWindow* parent, const EnviroConfig& skin, const FilePath& reportFile,
                                             double cpuSpeedGHz)
    : wxDialog(parent, wxID_ANY, toWxString(String(Benchmark::NAME) + u" Result"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP),
      m_skin(skin), m_cpuSpeedGHz(cpuSpeedGHz), m_settings(Benchmark::Settings::read()) {
    bool readable = true;
    try {
        Io::TextInputStream in(reportFile, 1);
        m_reportText = Benchmark::reportToShare(in.readAll());
    } catch (const Exception&) {
        // Shown instead of the result: the render went well, its report is gone.
        readable = false;
    }
    m_resultText = readable ? Benchmark::buildBenchmarkText(m_reportText, m_cpuSpeedGHz)
                            : "Benchmark report could not be read: " + reportFile.nativeStr();
    m_reporter = makeFunction<void(const Benchmark::Outcome&)>([this](const Benchmark::Outcome& outcome) {
        if (outcome.success) {
            wxMessageBox("Done!\nThe result has been successfully submitted to our server.", "Success",
                         wxICON_INFORMATION | wxOK | wxCENTRE, this);
            if (!m_settings.resultsPage.isEmpty()) {
                Utils::openInBrowser(m_settings.resultsPage);
            }
        } else {
            wxMessageBox(toWxString(outcome.text), "Error submitting the result.", wxICON_ERROR | wxOK | wxCENTRE,
                         this);
        }
    });

    const int border = scaled(5);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, toWxString(m_resultText), wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL),
               0, wxALIGN_CENTER_HORIZONTAL | wxALL, border);
    CustomButton* copy = skinnedButton(this, skin, COPY_ID, "Copy to clipboard");
    CustomButton* submitResults = skinnedButton(this, skin, SUBMIT_RESULTS_ID, "Submit results");
    for (CustomButton* b : {copy, submitResults}) {
        b->SetMinSize(wxSize(scaled(120), scaled(24)));
        sizer->Add(b, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, border);
    }
    submitResults->state.set(TilkBorderState::ENABLED, readable);
    auto* forum = new wxHyperlinkCtrl(this, wxID_ANY, toWxString(String(Benchmark::NAME) + u" - Forum Thread"),
                                      toWxString(m_settings.forumThread.isEmpty() ? String(u" ") : m_settings.forumThread));
    forum->Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) { Utils::openInBrowser(m_settings.forumThread); });
    sizer->Add(forum, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, border);
    SetSize(wxSize(scaled(330), scaled(225)));
    SetMinSize(wxSize(scaled(330), scaled(225)));
    SetSizer(sizer);
    Layout();
    m_asker = makeFunction<Optional<std::pair<String, String>>()>([this]() -> Optional<std::pair<String, String>> {
        SubmissionDialog dialog(this, m_skin);
        if (dialog.ShowModal() != wxID_OK) {
            return {};
        }
        return std::make_pair(dialog.nickname(), dialog.email());
    });
    Bind(wxEVT_BUTTON, [this, readable](wxCommandEvent& event) {
        if (event.GetId() == SUBMIT_RESULTS_ID && readable) {
            requestSubmission();
        } else if (event.GetId() == COPY_ID) {
            copyToClipboard();
        } else {
            event.Skip();
        }
    });
    CentreOnParent(wxBOTH);
    Utils::applySkinRecursive(this, skin);
}

void BenchmarkResultDialog::requestSubmission() {
    // Nothing is asked of the user for a submission that cannot go out.
    if (const Optional<String> reason = Benchmark::submissionUnavailable(m_settings)) {
        if (m_reporter) {
            (*m_reporter)(Benchmark::Outcome{false, reason.get()});
        }
        return;
    }
    if (!m_asker) {
        return;
    }
    if (const Optional<std::pair<String, String>> details = (*m_asker)()) {
        submit(details.get().first, details.get().second);
    }
}

void BenchmarkResultDialog::submit(const String& nickname, const String& email) {
    const Benchmark::Outcome outcome = Benchmark::submit(m_settings, m_reportText, m_cpuSpeedGHz, nickname, email);
    if (m_reporter) {
        (*m_reporter)(outcome);
    }
}

bool BenchmarkResultDialog::copyToClipboard() {
    if (!wxTheClipboard->Open()) {
        return false;
    }
    wxTheClipboard->SetData(new wxTextDataObject(toWxString(Benchmark::buildBenchmarkText(m_reportText, m_cpuSpeedGHz))));
    wxTheClipboard->Close();
    return true;
}

} // namespace Velmix
