/*
 * Builds the modal assertion window and turns its buttons into an answer. ask creates the dialog
 * on the stack, runs its modal loop and then reads the stored choice. Button clicks pass through
 * choose, while closing the window goes straight to finish, which records the answer and ends the
 * loop. The crash and kill buttons end the process instead of answering.
 */
#include "base/common/AssertDialog.h"

#include "base/platform/gui/NativeHandles.h"
#include "base/system/Shell.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/generic/stattextg.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace Velmix {

const char AssertDialog::HELP_ADDRESS[] = "https://velmixrenderer.com/link/2010";

AssertDialog::AssertDialog(const String& text)
    : wxDialog(nullptr, wxID_ANY, "Velmix Assert dialog", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // The generic control has a window of its own, so it receives the click.
    m_label = new wxGenericStaticText(this, ID_LABEL,
                               wxString("An assertion in Velmix failed. Please send the message below to ") +
                                   HELP_ADDRESS + ", with the scene or description how to reproduce it:");
    m_label->SetForegroundColour(*wxBLACK);
    m_label->Wrap(570);
    m_label->SetCursor(wxCursor(wxCURSOR_HAND));
    m_label->Bind(wxEVT_LEFT_UP, [](wxMouseEvent&) { Utils::openInBrowser(String::fromUtf8(HELP_ADDRESS)); });

    m_text = new wxTextCtrl(this, wxID_ANY, toWxString(text), wxDefaultPosition, wxSize(570, 100),
                            wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> labels[] = {{ID_DISMISS, "Dismiss"},
                                                  {ID_IGNORE_ALL, "Dismiss+Ignore all"},
                                                  {ID_IGNORE_THIS, "Dismiss+Ignore this"},
                                                  {ID_CRASH, "Crash app (get dump)"},
                                                  {ID_KILL, "Kill app"}};
    for (const auto& [id, label] : labels) {
        buttons->Add(new wxButton(this, id, label, wxDefaultPosition, wxSize(110, -1)), 1, wxLEFT | wxRIGHT, 2);
    }
    // Button clicks are command events, which wxWidgets passes up from a button to its parent, so
    // one handler on the dialog serves all five and tells them apart by id.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { choose(event.GetId()); });
    // Closing the window counts as a dismissal.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(Detail::AssertChoice::DISMISS); });

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_label, 0, wxALL | wxEXPAND, 5);
    column->Add(m_text, 1, wxLEFT | wxRIGHT | wxEXPAND, 5);
    column->Add(buttons, 0, wxALL | wxEXPAND, 3);
    SetSizer(column);
    SetMinClientSize(wxSize(580, 180));
    // Fit derives the window size from the sizer and the minimum set above, and centring needs
    // that final size.
    Fit();
    Centre(wxBOTH);
}

void AssertDialog::choose(int id) {
    switch (id) {
    case ID_DISMISS: finish(Detail::AssertChoice::DISMISS); break;
    case ID_IGNORE_ALL: finish(Detail::AssertChoice::IGNORE_ALL); break;
    case ID_IGNORE_THIS: finish(Detail::AssertChoice::IGNORE_THIS); break;
    // Neither this call nor the next one returns, so these two cases need no break.
    case ID_CRASH: std::abort();
    case ID_KILL: std::quick_exit(1);
    default: break;
    }
}

void AssertDialog::finish(Detail::AssertChoice choice) {
    m_choice = choice;
    // EndModal is valid only while ShowModal runs; a dialog driven directly through choose just
    // records the answer. The return code is not read, as ask takes the result from choice().
    if (IsModal()) {
        EndModal(wxID_OK);
    }
}

bool AssertDialog::canShow() {
    // GetInstance is null while no application object exists, so it is tested before IsGUI is
    // called on it.
    return wxAppConsole::GetInstance() && wxAppConsole::GetInstance()->IsGUI() && wxIsMainThread();
}

Detail::AssertChoice AssertDialog::ask(const String& text) {
    wxBell();
    AssertDialog dialog(text);
    dialog.ShowModal();
    return dialog.choice();
}

} // namespace Velmix
