/*
 * Builds the wizard's frame by hand-placed sizers and drawn background, and moves it through five
 * pages numbered 0 to 4. Buttons and boxes report to one command handler, which writes a setting
 * into the shared configuration or asks for the neighbouring page. The page switch first reads
 * back a selection page being left, then runs the gate of the page asked for, and stores the new
 * number only when the gate lets it through; a refusal leaves the old page standing. Entering page
 * 4 runs the installation inside that same call, and the error log it leaves decides both the text
 * shown and the exit code.
 */
#include "installer/wizard/MainWindow.h"

#include "installer/Deployment.h"
#include "installer/wizard/ContentWindow.h"
#include "installer/wizard/Widgets.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/icon.h>
#include <wx/region.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace Velmix::Installer {

// The configuration is kept by reference and shared with the child windows, so it must outlive the
// frame.
MainWindow::MainWindow(InstallerConfig& config, const wxString& licence, std::function<void(int)> exit)
    : wxFrame(nullptr, wxID_ANY, wxString("Velmix Renderer ") + INSTALLER_VERSION + " Installer", wxDefaultPosition,
              wxSize(600, 400), wxBORDER_NONE | wxFRAME_SHAPED),
      m_config(config), m_exit(std::move(exit)) {
    if (!m_exit) {
        // The default ignores the code. Destroy puts off deleting a top-level window until pending
        // events are done, so a button's own handler may call it.
        m_exit = [this](int) { Destroy(); };
    }
    // wxAutoBufferedPaintDC needs this style; onPaint then has to cover the whole client area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    setShape(wxSize(600, 400));
    setIcon();
    const wxSize screen = wxGetDisplaySize();
    // Centred across, with the window's middle a third of the way down: on a 1920 x 1080 screen
    // the corner lands at 660, 160.
    SetPosition(wxPoint(screen.x / 2 - 600 / 2, screen.y / 3 - 400 / 2));

    m_progress = new ProgressBar(this, m_config);
    m_content = new ContentWindow(this, m_config, licence);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Leaves the strip free in which onPaint draws the page title.
    column->AddSpacer(100);
    column->Add(m_progress, 0, wxEXPAND);
    column->AddSpacer(15);
    auto* contentRow = new wxBoxSizer(wxHORIZONTAL);
    contentRow->Add(m_content, 1, wxEXPAND);
    column->Add(contentRow, 1, wxEXPAND);
    column->AddSpacer(15);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer(1);
    const wxString labels[] = {wxString::FromUTF8("\u25c0 Back"), wxString::FromUTF8("Next \u25b6"), "Cancel"};
    for (int id = ID_BACK; id <= ID_CANCEL; ++id) {
        // Ids start at 1 and the arrays at 0, hence id - 1; the order of the ids is also the order
        // on screen.
        m_buttons[std::size_t(id - 1)] = new MyButton(this, id, labels[id - 1]);
        buttons->Add(m_buttons[std::size_t(id - 1)], 0, wxLEFT, 13);
    }
    column->Add(buttons, 0, wxEXPAND);
    column->AddSpacer(20);
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    // Keeps the controls clear of the 191-pixel band that onPaint draws; at 600 wide the column
    // gets 600 - 191 - 30 = 379.
    outer->AddSpacer(191);
    outer->Add(column, 1, wxEXPAND);
    outer->AddSpacer(30);
    SetSizer(outer);
    Layout();
    SetSize(wxSize(600, 400));
    Layout();
    m_content->build();

    // Command events travel up from the child controls, so one handler serves them all. Mouse
    // events do not, so onMouse hears of the frame's bare background and not of presses on
    // buttons.
    Bind(wxEVT_BUTTON, &MainWindow::onCommand, this);
    Bind(wxEVT_CHECKBOX, &MainWindow::onCommand, this);
    Bind(wxEVT_PAINT, &MainWindow::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, &MainWindow::onMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &MainWindow::onMouse, this);
    Bind(wxEVT_LEFT_UP, &MainWindow::onMouse, this);
    Bind(wxEVT_MOTION, &MainWindow::onMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &MainWindow::onCaptureLost, this);
    Bind(wxEVT_SIZE, &MainWindow::onSize, this);
    // Must follow build(): starting on page 3 makes setPage read the selection controls at once.
    setPage(m_config.currentPage);
}

// Does nothing for an empty size or the size shaped last, so repeated size events do not rebuild
// the region.
void MainWindow::setShape(const wxSize& size) {
    // Black marks what is cut out (here the rounded corners), at whatever size the window has.
    if (size.x <= 0 || size.y <= 0 || size == m_shapeSize) {
        return;
    }
    m_shapeSize = size;
    wxBitmap shape(size.x, size.y, 24);
    {
        // The inner block ends the DC's hold on the bitmap before the region is made from it.
        wxMemoryDC dc(shape);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetPen(*wxWHITE_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRoundedRectangle(0, 0, size.x, size.y, 12);
    }
    SetShape(wxRegion(shape, *wxBLACK));
}

void MainWindow::onSize(wxSizeEvent& event) {
    setShape(event.GetSize());
    // The event is not skipped, so the frame's built-in layout on resizing does not run and is
    // done here.
    Layout();
    Refresh();
}

void MainWindow::setIcon() {
    wxBitmap icon(32, 32, 24);
    {
        wxMemoryDC dc(icon);
        dc.SetBackground(wxBrush(ACCENT_COLOUR));
        dc.Clear();
        wxFont font = GetFont();
        font.SetPixelSize(wxSize(0, 24));
        font.MakeBold();
        dc.SetFont(font);
        dc.SetTextForeground(wxColour(30, 30, 30));
        const wxSize text = dc.GetTextExtent("V");
        dc.DrawText("V", (32 - text.x) / 2, (32 - text.y) / 2);
    }
    wxIcon windowIcon;
    windowIcon.CopyFromBitmap(icon);
    SetIcon(windowIcon);
}

namespace {

/// The success text of the last page, with the folder each installed item went into and then
/// the run's notices (files it kept, folders it left out).
wxString successText(const InstallerConfig& config) {
    std::string text = std::string(SUCCESS_TEXT) + "\n";
    // Each entry brings its own leading line break, which together with the one after the headline
    // leaves an empty line above the list.
    for (int item = 0; item < ITEM_COUNT; ++item) {
        if (config.itemSelected[item] && !config.itemFolders[item].empty()) {
            text += "\n" + itemLabel(item) + ": " + itemInstallFolder(item, config.itemFolders[item]);
        }
    }
    if (!config.noticeLog.empty()) {
        text += "\n\n" + std::string(NOTICES_HEADING) + "\n" + config.noticeLog;
    }
    return wxString::FromUTF8(text);
}

} // namespace

// Relies on the hosts being items 0 to HOST_COUNT - 1 and on setPage having read the boxes first.
// Gathers every such host, so one message names them all.
bool MainWindow::hostsKnown() {
    // A host version the registry store names no folder for has nowhere to take its plug-ins.
    std::vector<std::string> missing;
    for (int host = 0; host < HOST_COUNT; ++host) {
        if (m_config.itemSelected[host] && m_config.itemFolders[host].empty()) {
            missing.push_back(itemLabel(host));
        }
    }
    if (missing.empty()) {
        return true;
    }
    std::string names = missing[0];
    for (std::size_t i = 1; i < missing.size(); ++i) {
        // Three names A, B, C join as "A, B and C": only the last index meets i + 1 == size.
        names += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    const bool one = missing.size() == 1;
    wxMessageBox(wxString::FromUTF8(names + (one ? " is" : " are") + " not installed on this computer, so " +
                                    (one ? "its" : "their") + " plug-ins cannot be installed. Clear " +
                                    (one ? "its box" : "their boxes") + " to continue."),
                 "Warning", wxOK | wxICON_EXCLAMATION, this);
    return false;
}

// Only the 64-bit question can refuse the step; the running-process messages warn and let the user
// go on.
bool MainWindow::transitionToSelection() {
    if (!is64BitOs() &&
        wxMessageBox("Your system does not meet the minimal requirements. Velmix Renderer will probably not work. "
                     "Continue anyway?",
                     "Warning", wxOK | wxCANCEL, this) != wxOK) {
        return false;
    }
    if (isProcessRunning(HOST_PROCESS)) {
        wxMessageBox("3ds max appears to be running. To install Velmix correctly you should close all running 3ds max "
                     "instances now.",
                     "Warning", wxOK, this);
    }
    if (isProcessRunning(NODE_SERVER_PROCESS)) {
        wxMessageBox("Velmix Distributed Rendering Server appears to be running. To install Velmix correctly you should "
                     "close Distributed Rendering Server now.",
                     "Warning", wxOK, this);
    }
    return true;
}

void MainWindow::setPage(int page) {
    // currentPage is still the page being left, so edits are saved on Back as well as before the
    // host check and the installation.
    if (m_config.currentPage == 3) {
        m_content->readSelection();
    }
    for (MyButton* button : m_buttons) {
        button->Show();
    }
    switch (page) {
    case 0:
        button(ID_BACK)->Hide();
        break;
    case 1:
        break;
    case 2:
        if (!m_config.eulaAccepted) {
            wxMessageBox("You need to accept the Velmix EULA to continue", "Warning", wxOK | wxICON_EXCLAMATION, this);
            if (m_config.currentPage == 0) {
                // All buttons were just shown again, so a refusal on the welcome page has to hide
                // Back once more.
                button(ID_BACK)->Hide();
            }
            return;
        }
        break;
    case 3:
        // Asked only when coming from the requirements page, not when the wizard starts on page 3.
        if (m_config.currentPage == 2 && !transitionToSelection()) {
            return;
        }
        break;
    case 4: {
        if (!hostsKnown()) {
            return;
        }
        if (!is64BitOs()) {
            // Shares the log with the run's own errors: text in it after the run selects the error
            // page and exit code 1.
            m_config.errorLog += "Your computer does not meet the minimal requirements.\n";
        }
        {
            wxBusyCursor busy;
            runInstallation(m_config);
        }
        CustomTextControl* result = m_content->resultText();
        if (!m_config.errorLog.empty()) {
            result->SetValue(wxString::FromUTF8("There were errors during the install:\n\n" + m_config.errorLog));
            result->SetForegroundColour(ERROR_COLOUR);
        } else {
            result->SetValue(successText(m_config));
        }
        // With both hidden, no button can start the installation a second time.
        button(ID_NEXT)->Hide();
        button(ID_BACK)->Hide();
        button(ID_CANCEL)->SetLabelText("Finish");
        break;
    }
    default:
        throw std::logic_error("installer/wizard/MainWindow.cpp: no page " + std::to_string(page));
    }
    // Reached only past the gates; onPaint picks its title by this number.
    m_config.currentPage = page;
    m_content->showPage();
    Layout();
    Refresh();
}

void MainWindow::onCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == ID_BACK) {
        setPage(m_config.currentPage - 1);
    } else if (id == ID_NEXT) {
        setPage(m_config.currentPage + 1);
    } else if (id == ID_CANCEL) {
        // The page, not the label, tells Finish from Cancel.
        if (m_config.currentPage == 4) {
            m_exit(m_config.errorLog.empty() ? 0 : 1);
        } else if (wxMessageBox("Do you really want to cancel the installation?", "Confirmation",
                                wxYES_NO | wxICON_QUESTION, this) == wxYES) {
            m_exit(1);
        }
    } else if (id == ID_CLEAN_UP) {
        // This box and the licence box are stored at each click, while the page 3 items are also
        // collected by readSelection.
        m_config.cleanUpPreviousVersions = event.IsChecked();
    } else if (id == ID_EULA) {
        m_config.eulaAccepted = event.IsChecked();
    } else if (id >= itemBrowseId(FIRST_FOLDER_ITEM) && id < itemBrowseId(ITEM_COUNT)) {
        // Browse ids are taken to rise by one per item, so the distance from item 0's id is the
        // item index.
        m_content->browse(id - itemBrowseId(0));
    } else {
        event.Skip();
    }
}

void MainWindow::onPaint(wxPaintEvent&) {
    // The page's background (drawn, not loaded): a dark field with the product's band on the left, darker per page.
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(BACKGROUND_COLOUR));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.GradientFillLinear(wxRect(0, 0, 191, size.y), ACCENT_COLOUR, wxColour(120, 40, 20), wxSOUTH);
    dc.SetTextForeground(wxColour(30, 30, 30));
    wxFont font = GetFont();
    font.SetPixelSize(wxSize(0, 20));
    font.MakeBold();
    dc.SetFont(font);
    dc.DrawText("Velmix", 20, 40);
    dc.DrawText("Renderer", 20, 64);
    static const char* const TITLES[] = {"Welcome", "Licence", "Requirements", "Selection", "Finished"};
    font.SetPixelSize(wxSize(0, 16));
    dc.SetFont(font);
    dc.SetTextForeground(TEXT_COLOUR);
    // The clamp keeps the index within the five titles.
    dc.DrawText(TITLES[std::clamp(m_config.currentPage, 0, 4)], 191 + 5, 60);
}

void MainWindow::onMouse(wxMouseEvent& event) {
    if (event.LeftDown() || event.LeftDClick()) {
        // The grabbed point is where the press is: the pointer need not have moved over the
        // window before (a window opened under a resting pointer).
        m_grab = event.GetPosition();
        // A quick second press arrives as a double click instead of a press, so both start a drag.
        // The capture keeps motion coming when the pointer outruns the window.
        m_dragging = true;
        if (!HasCapture()) {
            CaptureMouse();
        }
    } else if (event.LeftUp()) {
        if (m_dragging) {
            m_dragging = false;
            if (HasCapture()) {
                ReleaseMouse();
            }
        }
    } else if (event.Dragging() && m_dragging) {
        // Positions are relative to the window, so m_grab stays fixed during a drag: grabbed at
        // 40, 150 with the pointer now at 70, 130, the window moves by 30, -20 and the pointer is
        // over the grabbed point again.
        Move(GetPosition() + (event.GetPosition() - m_grab));
    } else if (!m_dragging) {
        m_grab = event.GetPosition();
    }
}

void MainWindow::onCaptureLost(wxMouseCaptureLostEvent&) {
    // The capture is already gone, so only the flag is cleared; calling ReleaseMouse here would be
    // an error.
    m_dragging = false;
}

} // namespace Velmix::Installer
