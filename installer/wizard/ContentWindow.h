#pragma once
// The content area of the installer's frame: the five pages (welcome, licence, requirements,
// selection, result), built once, one shown at a time.

#include "installer/InstallerConfig.h"

#include <array>
#include <vector>

#include <wx/checkbox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

namespace Velmix::Installer {

class CustomStaticText;
class CustomTextControl;

/// Window identifiers of the pages' controls.
constexpr int ID_RESULT_TEXT = 5;
constexpr int ID_CLEAN_UP = 6;
constexpr int ID_EULA = 7;
constexpr int itemCheckBoxId(int item) { return 13 + item; }
constexpr int itemFolderId(int item) { return 1 + item; }
constexpr int itemBrowseId(int item) { return 18 + item; }
constexpr int FIRST_FOLDER_ITEM = NodeServer;

/// The last page's text until the run has ended without errors (then followed by the folders).
constexpr const char* SUCCESS_TEXT = "Velmix Renderer was successfully installed on your computer";
/// The line before the notices of a run that ended without errors, after the folders.
constexpr const char* NOTICES_HEADING = "Please note:";

class ContentWindow : public wxScrolledWindow {
public:
    ContentWindow(wxWindow* parent, InstallerConfig& config, const wxString& licence);

    void build();
    void showPage();
    /// The selection page's check boxes and folder fields into the configuration.
    void readSelection();
    /// Browse for the folder of a folder item; false when the dialog was cancelled.
    bool browse(int item);

    wxCheckBox* itemCheckBox(int item) const { return m_itemBoxes[std::size_t(item)]; }
    CustomTextControl* itemFolder(int item) const { return m_folders[std::size_t(item)]; }
    CustomTextControl* resultText() const { return m_result; }
    CustomTextControl* licenceText() const { return m_licenceText; }
    wxCheckBox* eulaBox() const { return m_eula; }
    wxCheckBox* cleanUpBox() const { return m_cleanUp; }
    CustomStaticText* summary() const { return m_summary; }
    const std::vector<wxWindow*>& links() const { return m_links; }

private:
    /// Whether the configuration's payload opens and holds the legacy build.
    bool payloadHoldsLegacyBuild() const;

    InstallerConfig& m_config;
    wxString m_licence;
    wxBoxSizer* m_main = nullptr;
    std::array<wxBoxSizer*, 5> m_pages{};
    std::array<wxCheckBox*, ITEM_COUNT> m_itemBoxes{};
    std::array<CustomTextControl*, ITEM_COUNT> m_folders{};
    CustomTextControl* m_result = nullptr;
    CustomTextControl* m_licenceText = nullptr;
    wxCheckBox* m_eula = nullptr;
    wxCheckBox* m_cleanUp = nullptr;
    CustomStaticText* m_summary = nullptr;
    std::vector<wxWindow*> m_links;
};

} // namespace Velmix::Installer
