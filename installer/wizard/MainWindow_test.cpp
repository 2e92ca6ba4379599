#include "installer/wizard/MainWindow.h"

#include "installer/testing/InstallerTesting.h"
#include "installer/wizard/ContentWindow.h"
#include "installer/wizard/Widgets.h"

#include "base/platform/gui/WindowTestApp.h"
#include "base/platform/gui/WindowTesting.h"

#include <gtest/gtest.h>

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

namespace Velmix::Installer {
namespace {

using namespace Testing;
using Velmix::Testing::DialogAnswer;
using Velmix::Testing::pumpEvents;
using Velmix::Testing::sendMouse;

class InstallerWindowTest : public TemporaryMachineOn<WindowTestApp> {
protected:
    void SetUp() override {
        TemporaryMachineOn<WindowTestApp>::SetUp();
        if (IsSkipped()) {
            return;
        }
        config = InstallerConfig::withDefaults();
        config.payloadFile = makePayload();
        answers.answer = [this](wxDialog* dialog) {
            const auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
            messages.push_back(box ? box->GetMessage().utf8_string() : std::string("?"));
            return reply;
        };
    }
    void TearDown() override {
        if (frame) {
            frame->Destroy();
            pumpEvents(20);
        }
        TemporaryMachineOn<WindowTestApp>::TearDown();
    }

    void open() {
        frame = new MainWindow(config, "the licence", [this](int code) { exitCode = code; });
        frame->Show();
        pumpEvents(50);
    }
    /// Presses and releases the drawn button, as the mouse does.
    void click(int id) {
        MyButton* button = frame->button(id);
        ASSERT_TRUE(button->IsShown()) << id;
        sendMouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5), 0, true);
        sendMouse(button, wxEVT_LEFT_UP, wxPoint(5, 5));
        pumpEvents(10);
    }
    void tick(wxCheckBox* box, bool value) {
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetInt(value ? 1 : 0);
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    bool shown(int id) const { return frame->button(id)->IsShown(); }

    InstallerConfig config;
    MainWindow* frame = nullptr;
    DialogAnswer answers;
    std::vector<std::string> messages;
    int reply = wxID_OK;
    int exitCode = -1;
};

TEST_F(InstallerWindowTest, ScriptedEventsDriveAFullInstall) {
    open();
    EXPECT_EQ(config.currentPage, 0);
    EXPECT_FALSE(shown(ID_BACK));
    EXPECT_TRUE(shown(ID_NEXT));
    click(ID_NEXT);
    EXPECT_EQ(config.currentPage, 1);

    // The licence gate: Next without the box ticked warns and stays.
    click(ID_NEXT);
    EXPECT_EQ(config.currentPage, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "You need to accept the Velmix EULA to continue");
    tick(frame->content()->eulaBox(), true);
    EXPECT_TRUE(config.eulaAccepted);
    click(ID_NEXT);
    EXPECT_EQ(config.currentPage, 2);
    click(ID_NEXT);
    EXPECT_EQ(config.currentPage, 3);

    // The selection: the detected host versions ticked; folders typed; read back on Back.
    ContentWindow* content = frame->content();
    EXPECT_TRUE(content->itemCheckBox(2015 - FIRST_HOST_YEAR)->GetValue());
    EXPECT_TRUE(content->itemCheckBox(2017 - FIRST_HOST_YEAR)->GetValue());
    EXPECT_FALSE(content->itemCheckBox(2016 - FIRST_HOST_YEAR)->GetValue());
    content->itemCheckBox(2015 - FIRST_HOST_YEAR)->SetValue(false);
    for (int item : {NodeServer, Uninstaller, Standalone}) {
        content->itemFolder(item)->SetValue(wxString::FromUTF8(prefix.string()));
    }
    click(ID_BACK);
    EXPECT_EQ(config.currentPage, 2);
    EXPECT_EQ(config.itemFolders[Standalone], prefix.string());
    EXPECT_FALSE(config.itemSelected[2015 - FIRST_HOST_YEAR]);
    click(ID_NEXT);
    EXPECT_EQ(config.currentPage, 3);

    // Entering the last page installs.
    click(ID_NEXT);
    EXPECT_EQ(config.currentPage, 4);
    EXPECT_EQ(content->resultText()->GetValue(), "Velmix Renderer was successfully installed on your computer");
    EXPECT_EQ(readFile(prefix / "Standalone/bin/Velmix"), "normal bin/Velmix\n");
    EXPECT_EQ(readFile(host2017 / "plugins/Velmix2017.dlr"), "normal lib/libVelmixMax_Release.so\n");
    EXPECT_TRUE(listFiles(host2015).empty());
    EXPECT_FALSE(shown(ID_NEXT));
    EXPECT_FALSE(shown(ID_BACK));
    EXPECT_EQ(frame->button(ID_CANCEL)->labelText(), "Finish");
    const std::size_t asked = messages.size();
    click(ID_CANCEL);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(messages.size(), asked); // Finish does not ask
}

TEST_F(InstallerWindowTest, BrowseTakesTheFolderChosenInTheDialogIntoTheInstall) {
    // The folder dialog is answered through the modal hook: a folder chosen, or cancelled.
    std::vector<std::string> titles;
    std::string chosen;
    answers.answer = [&](wxDialog* dialog) {
        auto* folderDialog = dynamic_cast<wxDirDialog*>(dialog);
        if (!folderDialog) {
            return int(wxID_CANCEL);
        }
        titles.push_back(folderDialog->GetMessage().utf8_string());
        if (chosen.empty()) {
            return int(wxID_CANCEL);
        }
        // The toolkit's own dialog keeps the path it shows; the base keeps what GetPath answers.
        folderDialog->wxDirDialogBase::SetPath(wxString::FromUTF8(chosen));
        return int(wxID_OK);
    };
    config.eulaAccepted = true;
    config.currentPage = 3;
    for (int item : {NodeServer, Uninstaller, Standalone}) {
        config.itemFolders[item] = prefix.string();
    }
    open();
    ContentWindow* content = frame->content();
    const auto browse = [&](int item) {
        MyButton* button = nullptr;
        for (wxWindow* child : content->GetChildren()) {
            if (child->GetId() == itemBrowseId(item) && dynamic_cast<MyButton*>(child)) {
                button = static_cast<MyButton*>(child);
            }
        }
        ASSERT_NE(button, nullptr) << item;
        sendMouse(button, wxEVT_LEFT_DOWN, wxPoint(5, 5), 0, true);
        sendMouse(button, wxEVT_LEFT_UP, wxPoint(5, 5));
        pumpEvents(10);
    };

    // Cancelled: the folder and the switch stay as they were.
    content->itemCheckBox(Standalone)->SetValue(false);
    browse(Standalone);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Choose the ROOT directory");
    EXPECT_EQ(content->itemFolder(Standalone)->GetValue().utf8_string(), prefix.string());
    EXPECT_FALSE(content->itemCheckBox(Standalone)->GetValue());

    // Chosen: a folder with a space, quotes and a $ lands in the field, ticks the item and is
    // where the install puts the standalone; the other items keep theirs.
    const fs::path picked = root / "picked 'root' $(x)";
    fs::create_directories(picked);
    chosen = picked.string();
    browse(Standalone);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(content->itemFolder(Standalone)->GetValue().utf8_string(), chosen);
    EXPECT_TRUE(content->itemCheckBox(Standalone)->GetValue());
    EXPECT_EQ(config.itemFolders[Standalone], chosen);
    EXPECT_EQ(config.itemFolders[NodeServer], prefix.string());

    click(ID_NEXT);
    EXPECT_EQ(config.currentPage, 4);
    EXPECT_EQ(content->resultText()->GetValue(), "Velmix Renderer was successfully installed on your computer");
    EXPECT_EQ(readFile(picked / "Standalone/bin/Velmix"), "normal bin/Velmix\n");
    EXPECT_FALSE(fs::exists(prefix / "Standalone"));
}

TEST_F(InstallerWindowTest, DraggingTheBackgroundMovesTheWindowAndButtonsDoNot) {
    open();
    const wxPoint start = frame->GetPosition();
    sendMouse(frame, wxEVT_MOTION, wxPoint(40, 50));
    sendMouse(frame, wxEVT_LEFT_DOWN, wxPoint(40, 50), 0, true);
    sendMouse(frame, wxEVT_MOTION, wxPoint(70, 30), 0, true);
    sendMouse(frame, wxEVT_LEFT_UP, wxPoint(70, 30));
    pumpEvents(50);
    EXPECT_EQ(frame->GetPosition(), start + wxPoint(30, -20));
    // A press on a button is the button's: the frame stays and the page moves on.
    const wxPoint moved = frame->GetPosition();
    click(ID_NEXT);
    EXPECT_EQ(frame->GetPosition(), moved);
    EXPECT_EQ(config.currentPage, 1);
    // Back on the welcome page hides Back again.
    click(ID_BACK);
    EXPECT_EQ(config.currentPage, 0);
    EXPECT_FALSE(shown(ID_BACK));
}

TEST_F(InstallerWindowTest, TheRequirementsPageSaysWhichBuildIsInstalled) {
    const struct {
        bool sse41;
        const char* summary;
        wxColour colour;
    } cases[] = {{true, "Your system can run the full-speed version of Velmix.", OK_COLOUR},
                 {false, "a 10-20% slower legacy build will be installed.", WARNING_COLOUR}};
    for (const auto& c : cases) {
        setCpuFeatureProbe([&] { return c.sse41; });
        config = InstallerConfig::withDefaults();
        EXPECT_EQ(config.legacyBuild, !c.sse41);
        open();
        const wxString text = frame->content()->summary()->GetLabel();
        EXPECT_NE(text.utf8_string().find(c.summary), std::string::npos) << text.utf8_string();
        EXPECT_EQ(frame->content()->summary()->GetForegroundColour(), c.colour);
        frame->Destroy();
        frame = nullptr;
        pumpEvents(20);
    }
    setCpuFeatureProbe({});
}

TEST_F(InstallerWindowTest, CancelAsksAndEndsWithACodeThatSaysSo) {
    open();
    reply = wxID_NO;
    click(ID_CANCEL);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Do you really want to cancel the installation?");
    EXPECT_EQ(exitCode, -1);
    reply = wxID_YES;
    click(ID_CANCEL);
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(fs::exists(root / "data" / "velmix"));
}

TEST_F(InstallerWindowTest, ErrorsOfTheRunAreShownInsteadOfTheSuccessText) {
    config.payloadFile = (root / "missing.vxp").string();
    config.eulaAccepted = true;
    config.currentPage = 3;
    open();
    click(ID_NEXT);
    EXPECT_EQ(config.currentPage, 4);
    const std::string text = frame->content()->resultText()->GetValue().utf8_string();
    EXPECT_EQ(text.rfind("There were errors during the install:\n\nCannot open the payload", 0), 0u) << text;
    EXPECT_EQ(frame->content()->resultText()->GetForegroundColour(), ERROR_COLOUR);
    click(ID_CANCEL);
    EXPECT_EQ(exitCode, 1);
}

} // namespace
} // namespace Velmix::Installer
