/*
 * Lays out the wizard's pages as sizers stacked in one vertical sizer and carries choices between
 * their controls and a shared InstallerConfig. The constructor makes the outer sizer alone;
 * build() must then run once before the other public methods, since it creates the controls they
 * dereference. It fills those controls from the configuration, and showPage() afterwards reveals
 * the page numbered by currentPage. On the selection page, readSelection() copies the controls
 * back into the configuration, while browse() updates a folder on both sides at once.
 */
#include "installer/wizard/ContentWindow.h"

#include "installer/Payload.h"
#include "installer/wizard/Widgets.h"

#include "base/widgets/CustomStaticText.h"

#include <algorithm>
#include <stdexcept>

#include <wx/dirdlg.h>

namespace Velmix::Installer {

namespace {

/// The maker's web site, before the links' paths.
const char* const LINK_SITE = "https://velmix.example";
/// Space between the host check boxes and below them: four columns fit the page's width.
constexpr int HOST_GAP = 8;

} // namespace

// Keeps a reference to the configuration, which must therefore outlive the window, but its own
// copy of the licence text. SetSizer hands m_main to the window, so nothing here deletes it.
ContentWindow::ContentWindow(wxWindow* parent, InstallerConfig& config, const wxString& licence)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL),
      m_config(config), m_licence(licence) {
    m_main = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_main);
    // A page fits the frame; only a theme or font far larger than the usual would need to scroll.
    SetScrollRate(10, 10);
}

// Opens the payload afresh on each call. An empty result from open() means no error, and the short
// circuit keeps a payload that failed to open from being asked about its builds, so failure counts
// as "no legacy build".
bool ContentWindow::payloadHoldsLegacyBuild() const {
    PayloadReader payload;
    return payload.open(m_config.payloadFile).empty() && payload.holdsLegacyBuild();
}

void ContentWindow::build() {
    // The floors keep the wrapping width and the licence height usable when the window has not
    // been given its real size yet: a 20 x 20 client area yields 300 and 200.
    const int width = std::max(GetClientSize().x, 300);
    const int height = std::max(GetClientSize().y, 200);
    SetBackgroundColour(BACKGROUND_COLOUR);
    SetForegroundColour(TEXT_COLOUR);
    // The loop variable is a reference to the pointer, so the assignment fills m_pages itself; a
    // plain copy would leave its entries null.
    for (wxBoxSizer*& page : m_pages) {
        page = new wxBoxSizer(wxVERTICAL);
    }

    // Welcome.
    m_pages[0]->Add(new CustomStaticText(this, wxString::FromUTF8("Welcome to the Velmix Renderer ") +
                                                   INSTALLER_VERSION + " installer.\nVelmix Renderer for Linux x86-64."),
                    0, wxEXPAND);
    m_pages[0]->AddSpacer(10);
    static const struct {
        const char* label;
        const char* path;
    } LINKS[] = {{"Velmix homepage", "/link/2007"}, {"Main features", "/link/2008"}, {"Facebook page", "/link/2009"}};
    for (const auto& link : LINKS) {
        auto* button = new CustomTextButton(this, wxID_ANY, String::fromUtf8(link.label),
                                            String::fromUtf8(std::string(LINK_SITE) + link.path));
        button->SetFont(smallFont(button));
        button->setNormalColour(LINK_COLOUR);
        button->setHoverColour(LINK_HOVER_COLOUR);
        button->setVisitedColour(LINK_COLOUR);
        // The list borrows the buttons; as children of this window they are destroyed with it.
        m_links.push_back(button);
        m_pages[0]->Add(button, 0, wxEXPAND);
    }

    // Licence.
    m_pages[1]->Add(new CustomStaticText(this, "To continue, you must agree to the terms of Velmix EULA:"), 0, wxEXPAND);
    m_pages[1]->AddSpacer(10);
    m_licenceText = new CustomTextControl(this, wxID_ANY, m_licence, wxTE_MULTILINE | wxTE_READONLY | wxBORDER_NONE,
                                          wxSize(200, 200));
    m_licenceText->SetBackgroundColour(wxColour(40, 40, 40));
    m_licenceText->SetForegroundColour(TEXT_COLOUR);
    m_eula = new CustomCheckBox(this, ID_EULA, "I accept the terms and conditions.", m_config.eulaAccepted);
    // The text claims the height left by the check box and a 40 pixel margin, but at least 60.
    // With a height of 200 and a box 20 high that is 140; the -1 leaves the width to the sizer.
    m_licenceText->SetMinSize(wxSize(-1, std::max(60, height - m_eula->GetBestSize().y - 40)));
    m_pages[1]->Add(m_licenceText, 2, wxEXPAND);
    m_pages[1]->Add(m_eula, 0, wxTOP, 3);
    m_pages[1]->AddStretchSpacer(1);

    // Requirements.
    m_pages[2]->Add(new CustomStaticText(this, "Hardware and software requirements:"));
    const bool is64 = is64BitOs();
    const bool sse41 = hasSse41();
    // The caller picks the colour of a "NO": a missing 64-bit system is shown as an error, a
    // missing SSE4.1 as a warning, because a legacy build may still serve such a CPU.
    const auto row = [this](const char* label, bool ok, const wxColour& noColour) {
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        box->Add(new CustomStaticText(this, label));
        auto* verdict = new CustomStaticText(this, ok ? "OK" : "NO");
        verdict->SetForegroundColour(ok ? OK_COLOUR : noColour);
        box->Add(verdict);
        m_pages[2]->Add(box, 0, wxEXPAND);
    };
    row("64bit operating system: ", is64, ERROR_COLOUR);
    row("SSE4.1-enabled CPU: ", sse41, WARNING_COLOUR);
    // The order matters: a system that is not 64-bit outranks any CPU verdict. The two legacy
    // cases follow m_config.legacyBuild, and the payload is opened just when that flag is set, to
    // tell a slower installation from one whose needed build is absent.
    if (!is64) {
        m_summary = new CustomStaticText(this, "Your system does not meet the minimal requirements to run Velmix "
                                               "Renderer. You can still attempt to install it, but will probably not work");
        m_summary->SetForegroundColour(ERROR_COLOUR);
    } else if (m_config.legacyBuild && payloadHoldsLegacyBuild()) {
        m_summary = new CustomStaticText(this, "Your system can run Velmix, but because your CPU does not support SSE "
                                               "4.1 instruction set a 10-20% slower legacy build will be installed.");
        m_summary->SetForegroundColour(WARNING_COLOUR);
    } else if (m_config.legacyBuild) {
        m_summary = new CustomStaticText(this, "Your CPU does not support SSE 4.1 instruction set, and the legacy build "
                                               "that Velmix needs without it is not in this package.");
        m_summary->SetForegroundColour(ERROR_COLOUR);
    } else {
        m_summary = new CustomStaticText(this, "Your system can run the full-speed version of Velmix.");
        m_summary->SetForegroundColour(OK_COLOUR);
    }
    m_summary->Wrap(width);
    m_pages[2]->Add(m_summary, 0, wxEXPAND);
    const auto warning = [this, width](const char* text) {
        auto* line = new CustomStaticText(this, text);
        line->SetForegroundColour(WARNING_COLOUR);
        line->Wrap(width);
        m_pages[2]->AddSpacer(10);
        m_pages[2]->Add(line, 0, wxEXPAND);
    };
    // Both process checks are made once, while the pages are built; showing the page again does
    // not repeat them.
    if (isProcessRunning(HOST_PROCESS)) {
        warning("Warning: 3ds Max is running - close all 3ds Max instances before continuing");
    }
    if (isProcessRunning(NODE_SERVER_PROCESS)) {
        warning("Warning: Distributed Rendering server is running - close it before continuing");
    }

    // Selection.
    m_pages[3]->Add(new CustomStaticText(this, "Please select 3ds Max plugins and utilities to install:"), 0,
                    wxBOTTOM, 10);
    auto* hosts = new wxGridSizer(4, HOST_GAP, HOST_GAP);
    // Hosts and folder items share m_itemBoxes and the item numbering. Together the two loops must
    // fill every entry, because readSelection() dereferences them all. Host 0 gets the label
    // FIRST_HOST_YEAR, host 1 the year after.
    for (int host = 0; host < HOST_COUNT; ++host) {
        m_itemBoxes[host] = new CustomCheckBox(this, itemCheckBoxId(host),
                                               wxString::Format("3ds Max %d", FIRST_HOST_YEAR + host),
                                               m_config.itemSelected[host]);
        hosts->Add(m_itemBoxes[host]);
    }
    m_pages[3]->Add(hosts, 0, wxBOTTOM, HOST_GAP);
    // Column 1, the folder field, takes the spare width, while the check box and button columns
    // keep their own.
    auto* folders = new wxFlexGridSizer(3, 0, 0);
    folders->AddGrowableCol(1, 1);
    for (int item = FIRST_FOLDER_ITEM; item < ITEM_COUNT; ++item) {
        // Each spacer occupies one grid cell, so a gap between rows takes three; fewer would shift
        // the next item's controls into the wrong columns.
        if (item != FIRST_FOLDER_ITEM) {
            folders->AddSpacer(5);
            folders->AddSpacer(5);
            folders->AddSpacer(5);
        }
        m_itemBoxes[item] = new CustomCheckBox(this, itemCheckBoxId(item), wxString::FromUTF8(itemLabel(item)),
                                               m_config.itemSelected[item]);
        folders->Add(m_itemBoxes[item], 0, wxALIGN_CENTER_VERTICAL);
        // The field draws its thin frame itself (the toolkit's frame would double it).
        m_folders[item] =
            new CustomTextControl(this, itemFolderId(item), wxString::FromUTF8(m_config.itemFolders[item]), 0);
        m_folders[item]->SetBackgroundColour(BACKGROUND_COLOUR);
        m_folders[item]->SetForegroundColour(TEXT_COLOUR);
        folders->Add(m_folders[item], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        folders->Add(new MyButton(this, itemBrowseId(item), "Browse"), 0, wxEXPAND | wxLEFT, 5);
    }
    m_pages[3]->Add(folders, 1, wxEXPAND);
    m_cleanUp = new CustomCheckBox(this, ID_CLEAN_UP, "Clean up previous versions", m_config.cleanUpPreviousVersions);
    m_pages[3]->Add(m_cleanUp);

    // Result.
    m_result = new CustomTextControl(this, ID_RESULT_TEXT, SUCCESS_TEXT, wxTE_MULTILINE | wxTE_READONLY | wxBORDER_NONE);
    m_result->SetForegroundColour(OK_COLOUR);
    m_result->SetBackgroundColour(BACKGROUND_COLOUR);
    m_pages[4]->Add(m_result, 1, wxEXPAND);

    // All pages join the same sizer with equal proportion and are visible at this point;
    // showPage() has to hide the others before one page gets the whole area.
    for (wxBoxSizer* page : m_pages) {
        m_main->Add(page, 1, wxEXPAND);
    }
}

// Shows the page whose index equals currentPage and hides the rest: with 2, m_pages[2] appears and
// 0, 1, 3 and 4 vanish. An index outside the array would hide them all.
void ContentWindow::showPage() {
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        m_main->Show(m_pages[i], int(i) == m_config.currentPage, true);
    }
    // Returns to the top, as the previous page may have been scrolled, then recomputes the
    // scrollable size, which depends on the visibility just set.
    Scroll(0, 0);
    FitInside();
    m_main->Layout();
}

// Overwrites the configuration's selection with what the controls hold now. The licence and
// clean-up boxes are not read here.
void ContentWindow::readSelection() {
    for (int item = 0; item < ITEM_COUNT; ++item) {
        m_config.itemSelected[item] = m_itemBoxes[item]->GetValue();
        // Hosts have no folder field, so reading one for them would dereference null.
        if (item >= FIRST_FOLDER_ITEM) {
            m_config.itemFolders[item] = m_folders[item]->GetValue().utf8_string();
        }
    }
}

// Accepts folder items alone and throws std::logic_error for a host or an out-of-range number,
// before any array is indexed. Cancelling leaves configuration and controls untouched.
bool ContentWindow::browse(int item) {
    if (item < FIRST_FOLDER_ITEM || item >= ITEM_COUNT) {
        throw std::logic_error("installer/wizard/ContentWindow.cpp: no folder item " + std::to_string(item));
    }
    // The dialog starts from the configuration's folder, so text typed into the field counts here
    // once readSelection() has stored it.
    wxDirDialog dialog(GetParent(), "Choose the ROOT directory", wxString::FromUTF8(m_config.itemFolders[item]));
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    m_config.itemFolders[item] = dialog.GetPath().utf8_string();
    // Choosing a folder also ticks its item. The tick reaches m_config.itemSelected through
    // readSelection(), whereas the folder is already stored.
    m_itemBoxes[item]->SetValue(true);
    m_folders[item]->SetValue(dialog.GetPath());
    GetParent()->Refresh();
    return true;
}

} // namespace Velmix::Installer
