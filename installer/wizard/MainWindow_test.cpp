// The wizard on a display (suite InstallerWindowTest, run under a virtual one), driven as a user
// drives it: pointer and keyboard through the X server, on the controls where they are drawn. Only
// the toolkit's message boxes and folder dialog are answered through the modal hook. What the
// pages show is read back from the screen; with VELMIX_WIZARD_SHOTS set to a folder, every page
// checked is also saved there as a picture. Without a display the built installer runs as a
// user without one runs it: the wizard refuses to start, the headless run installs.

#include "installer/wizard/testing/RealInput.h"

#include "installer/wizard/MainWindow.h"

#include "installer/testing/InstallerTesting.h"
#include "installer/wizard/ContentWindow.h"
#include "installer/wizard/Widgets.h"

#include "base/platform/gui/WindowTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <sys/wait.h>

#include <wx/dirdlg.h>
#include <wx/imagpng.h>
#include <wx/msgdlg.h>

namespace Velmix::Installer {
namespace {

using namespace Testing;
using Velmix::Testing::DialogAnswer;
using Velmix::Testing::pumpEvents;
using Velmix::Testing::pumpUntil;

/// The screen behind the frame: whatever the frame's shape cuts away shows in this colour.
const wxColour CUT_AWAY(255, 0, 255);
/// Radius of the frame's rounded corners, the only parts of it that are cut away.
constexpr int CORNER = 12;

int channelDistance(const wxImage& image, int x, int y, const wxColour& colour) {
    return std::max({std::abs(image.GetRed(x, y) - colour.Red()), std::abs(image.GetGreen(x, y) - colour.Green()),
                     std::abs(image.GetBlue(x, y) - colour.Blue())});
}

/// Every shown window below the window, parents before their children.
void collectShown(wxWindow* window, std::vector<wxWindow*>& shown) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsShown() && !child->IsTopLevel()) {
            shown.push_back(child);
            collectShown(child, shown);
        }
    }
}

std::string describe(wxWindow* window) {
    return wxString(window->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
           window->GetLabel().utf8_string().substr(0, 40) + "\"";
}

std::string describe(const wxRect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

/// The licence that the build packs into the payload.
wxString packedLicence() {
    PayloadReader payload;
    EXPECT_EQ(payload.open(VELMIX_PAYLOAD_FILE), "");
    const PayloadEntry* entry = payload.find("LICENCE.txt");
    EXPECT_NE(entry, nullptr);
    std::string error;
    const auto bytes = entry ? payload.read(*entry, error) : std::nullopt;
    EXPECT_TRUE(bytes) << error;
    return bytes ? wxString::FromUTF8(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : wxString();
}

class InstallerWindowTest : public TemporaryMachineOn<WindowTestApp> {
protected:
    void SetUp() override {
        TemporaryMachineOn<WindowTestApp>::SetUp();
        if (headless()) {
            makeConfig();
            return;
        }
        ASSERT_TRUE(input.usable()) << "the display has no XTest extension";
        input.paintScreen(CUT_AWAY);
        makeConfig();
        answers.answer = [this](wxDialog* dialog) {
            if (auto* folders = dynamic_cast<wxDirDialog*>(dialog)) {
                folderTitles.push_back(folders->GetMessage().utf8_string());
                if (chosenFolder.empty()) {
                    return int(wxID_CANCEL);
                }
                // The toolkit's own dialog keeps the path it shows; the base keeps what GetPath answers.
                folders->wxDirDialogBase::SetPath(wxString::FromUTF8(chosenFolder));
                return int(wxID_OK);
            }
            const auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
            messages.push_back(box ? box->GetMessage().utf8_string() : std::string("?"));
            return box && (box->GetMessageDialogStyle() & wxYES_NO) ? cancelReply : int(wxID_OK);
        };
    }
    void TearDown() override {
        close();
        TemporaryMachineOn<WindowTestApp>::TearDown();
    }
    const char* noDisplayReason() const override { return nullptr; }
    static constexpr const char* PAGES = "the wizard's pages are drawn only on one";

    /// Runs the built installer with the options on this machine; its exit code, its output in out.
    int runInstaller(const std::string& options, std::string& out) {
        const fs::path log = root / "installer.txt";
        const int status = std::system(("'" + std::string(VELMIX_INSTALLER_EXE) + "' " + options + " > '" +
                                        log.string() + "' 2>&1").c_str());
        out = readFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// The configuration the program starts with on the temporary machine.
    void makeConfig() {
        config = InstallerConfig::withDefaults();
        config.payloadFile = makePayload();
    }

    /// Opens the wizard as the program does, at the frame's size or, as a window manager
    /// enlarges it, at another.
    void open(const wxSize& size = wxSize(600, 400)) {
        frame = new MainWindow(config, licence, [this](int code) { exitCode = code; });
        frame->Show();
        ASSERT_TRUE(pumpUntil([this] { return frame->IsShownOnScreen(); }));
        pumpEvents(100);
        input.focus(frame);
        if (size != frame->GetSize()) {
            input.resize(frame, size.x, size.y);
            ASSERT_TRUE(pumpUntil([&] { return frame->GetSize() == size; })) << describe(frame->GetRect());
            pumpEvents(100);
        }
    }
    void close() {
        if (frame) {
            frame->Destroy();
            frame = nullptr;
            pumpEvents(30);
        }
    }

    void click(wxWindow* window) {
        ASSERT_TRUE(window->IsShownOnScreen()) << describe(window);
        input.click(window);
    }
    void clickButton(int id) { click(frame->button(id)); }
    MyButton* browseButton(int item) {
        for (wxWindow* child : frame->content()->GetChildren()) {
            if (child->GetId() == itemBrowseId(item) && dynamic_cast<MyButton*>(child)) {
                return static_cast<MyButton*>(child);
            }
        }
        ADD_FAILURE() << "no Browse button for item " << item;
        return nullptr;
    }
    /// Clicks into the field, selects all it holds and types the text over it.
    void typeInto(wxTextCtrl* field, const std::string& text) {
        click(field);
        input.key(XK_a, true);
        input.type(text);
    }
    bool shown(int id) const { return frame->button(id)->IsShown(); }
    bool asked(const std::string& message) const {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    /// Every control shown lies inside its parent's client area and the frame, at no less than the
    /// size its text needs, is drawn (shows more than one colour) and is not cut away by the frame's
    /// shape; the frame itself is cut away only at its corners; the progress strip is filled to the
    /// page's fifth.
    void expectPageFitsAndIsDrawn(const std::string& name) {
        pumpEvents(150);
        const wxRect frameRect(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
        const wxImage shot = input.grab(frameRect);
        ASSERT_TRUE(shot.IsOk());
        if (const char* folder = std::getenv("VELMIX_WIZARD_SHOTS")) {
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
                wxImage::AddHandler(new wxPNGHandler);
            }
            shot.SaveFile(wxString::FromUTF8(std::string(folder) + "/" + name + ".png"), wxBITMAP_TYPE_PNG);
        }
        for (int y = 0; y < shot.GetHeight(); ++y) {
            for (int x = 0; x < shot.GetWidth(); ++x) {
                const bool corner = (x < CORNER || x >= shot.GetWidth() - CORNER) &&
                                    (y < CORNER || y >= shot.GetHeight() - CORNER);
                if (!corner && channelDistance(shot, x, y, CUT_AWAY) == 0) {
                    ADD_FAILURE() << name << ": the frame is cut away at " << x << "," << y;
                    y = shot.GetHeight();
                    break;
                }
            }
        }
        std::vector<wxWindow*> controls;
        collectShown(frame, controls);
        ASSERT_GE(controls.size(), 4u) << "the frame, its strip, the content and a button";
        for (wxWindow* control : controls) {
            const std::string what = name + ": " + describe(control);
            const wxRect rect = control->GetScreenRect();
            wxWindow* parent = control->GetParent();
            const wxRect parentArea(parent->ClientToScreen(wxPoint(0, 0)), parent->GetClientSize());
            EXPECT_TRUE(parentArea.Contains(rect)) << what << " at " << describe(rect) << ", outside "
                                                   << describe(parentArea);
            EXPECT_TRUE(frameRect.Contains(rect)) << what << " at " << describe(rect);
            if (dynamic_cast<wxCheckBox*>(control) || dynamic_cast<wxStaticTextBase*>(control) ||
                dynamic_cast<MyButton*>(control)) {
                const wxSize best = control->GetBestSize();
                EXPECT_GE(rect.width, best.x) << what << " is cut short";
                EXPECT_GE(rect.height, best.y) << what << " is cut short";
            }
            wxRect inShot = rect;
            inShot.Offset(-frameRect.GetPosition());
            inShot.Intersect(wxRect(shot.GetSize()));
            std::set<unsigned long> colours;
            int cutAway = 0;
            for (int y = inShot.y; y < inShot.GetBottom() + 1; ++y) {
                for (int x = inShot.x; x < inShot.GetRight() + 1; ++x) {
                    colours.insert((unsigned long)(shot.GetRed(x, y)) << 16 | shot.GetGreen(x, y) << 8 |
                                   shot.GetBlue(x, y));
                    cutAway += channelDistance(shot, x, y, CUT_AWAY) == 0;
                }
            }
            EXPECT_EQ(cutAway, 0) << what << " is cut away";
            if (dynamic_cast<ProgressBar*>(control)) {
                int filled = 0;
                for (int x = inShot.x; x < inShot.GetRight() + 1; ++x) {
                    filled += channelDistance(shot, x, inShot.y, wxColour(220, 79, 43)) <= 2;
                }
                EXPECT_NEAR(filled, inShot.width * (config.currentPage + 1) / 5, 2) << what;
            } else {
                EXPECT_GT(colours.size(), 1u) << what << " is not drawn";
            }
        }
    }

    /// The colour of a text's strokes: the pixel of the window farthest from the background.
    wxColour inkOf(wxWindow* window) {
        pumpEvents(50);
        const wxImage shot = input.grab(window->GetScreenRect());
        wxColour ink = BACKGROUND_COLOUR;
        int farthest = -1;
        for (int y = 0; y < shot.GetHeight(); ++y) {
            for (int x = 0; x < shot.GetWidth(); ++x) {
                const int d = channelDistance(shot, x, y, BACKGROUND_COLOUR);
                if (d > farthest) {
                    farthest = d;
                    ink = wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
                }
            }
        }
        return ink;
    }

    InstallerConfig config;
    wxString licence = "the licence";
    MainWindow* frame = nullptr;
    RealInput input;
    DialogAnswer answers;
    std::vector<std::string> messages;
    std::vector<std::string> folderTitles;
    std::string chosenFolder;
    int cancelReply = wxID_NO;
    int exitCode = -1;
};

std::string folderOf(const fs::path& path) {
    return path.string() + "/";
}

TEST_F(InstallerWindowTest, EveryPageFitsItsFrameAndIsDrawnAtItsSizeAndEnlarged) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    licence = packedLicence();
    for (const wxSize& size : {wxSize(600, 400), wxSize(840, 580)}) {
        const std::string tag = std::to_string(size.x) + "x" + std::to_string(size.y);
        SCOPED_TRACE(tag);
        makeConfig();
        for (int item : {NodeServer, Uninstaller, Standalone}) {
            config.itemFolders[item] = folderOf(prefix / tag);
        }
        open(size);
        expectPageFitsAndIsDrawn(tag + "-0-welcome");
        clickButton(ID_NEXT);
        expectPageFitsAndIsDrawn(tag + "-1-licence");
        click(frame->content()->eulaBox());
        ASSERT_TRUE(config.eulaAccepted);
        clickButton(ID_NEXT);
        expectPageFitsAndIsDrawn(tag + "-2-requirements");
        clickButton(ID_NEXT);
        ASSERT_EQ(config.currentPage, 3);
        expectPageFitsAndIsDrawn(tag + "-3-selection");
        clickButton(ID_NEXT);
        ASSERT_EQ(config.currentPage, 4);
        expectPageFitsAndIsDrawn(tag + "-4-finished");
        EXPECT_EQ(readFile(prefix / tag / "Standalone/bin/Velmix"), "normal bin/Velmix\n");
        close();
    }
}

TEST_F(InstallerWindowTest, APointerAndKeyboardInstallGoesWhereTheFinishedPageSays) {
    if (headless()) {
        // The same install from the command line: it says where everything went.
        std::string out;
        ASSERT_EQ(runInstaller("--headless --accept-eula --payload '" + config.payloadFile + "' --prefix '" +
                                   prefix.string() + "'",
                               out),
                  0)
            << out;
        EXPECT_NE(out.find("successfully installed"), std::string::npos) << out;
        EXPECT_EQ(readFile(prefix / "Standalone/bin/Velmix"), "normal bin/Velmix\n");
        EXPECT_EQ(readFile(host2017 / "plugins/Velmix2017.dlr"), "normal lib/libVelmixMax_Release.so\n");
        return;
    }
    const fs::path picked = root / "picked root";
    fs::create_directories(picked);
    chosenFolder = picked.string();
    open();
    EXPECT_FALSE(shown(ID_BACK));
    EXPECT_TRUE(shown(ID_NEXT));
    clickButton(ID_NEXT);
    EXPECT_EQ(config.currentPage, 1);

    // The licence gate: Next without the box ticked warns and stays; the box ticked, cleared and
    // ticked again by pointer and keyboard.
    clickButton(ID_NEXT);
    EXPECT_EQ(config.currentPage, 1);
    EXPECT_TRUE(asked("You need to accept the Velmix EULA to continue"));
    wxCheckBox* eula = frame->content()->eulaBox();
    click(eula);
    EXPECT_TRUE(config.eulaAccepted);
    input.key(XK_space);
    EXPECT_FALSE(config.eulaAccepted);
    EXPECT_FALSE(eula->GetValue());
    input.key(XK_space);
    EXPECT_TRUE(config.eulaAccepted);
    clickButton(ID_NEXT);
    EXPECT_EQ(config.currentPage, 2);
    clickButton(ID_NEXT);
    ASSERT_EQ(config.currentPage, 3);

    // The selection: the detected host versions ticked, one cleared; folders typed, one browsed
    // for; the clean-up box cleared and ticked again.
    ContentWindow* content = frame->content();
    for (int host = 0; host < HOST_COUNT; ++host) {
        const int year = FIRST_HOST_YEAR + host;
        EXPECT_EQ(content->itemCheckBox(host)->GetValue(), year == 2015 || year == 2017) << year;
    }
    click(content->itemCheckBox(2015 - FIRST_HOST_YEAR));
    EXPECT_FALSE(content->itemCheckBox(2015 - FIRST_HOST_YEAR)->GetValue());
    typeInto(content->itemFolder(Standalone), folderOf(prefix));
    typeInto(content->itemFolder(Uninstaller), folderOf(prefix / "tools"));
    click(content->itemCheckBox(NodeServer));
    EXPECT_FALSE(content->itemCheckBox(NodeServer)->GetValue());
    click(browseButton(NodeServer));
    EXPECT_EQ(folderTitles, std::vector<std::string>{"Choose the ROOT directory"});
    EXPECT_EQ(content->itemFolder(NodeServer)->GetValue().utf8_string(), chosenFolder);
    EXPECT_TRUE(content->itemCheckBox(NodeServer)->GetValue()) << "Browse ticks its item";
    click(content->cleanUpBox());
    EXPECT_FALSE(config.cleanUpPreviousVersions);
    input.key(XK_space);
    EXPECT_TRUE(config.cleanUpPreviousVersions);

    // Back reads the page back as it stands; Next again passes the requirements once more.
    clickButton(ID_BACK);
    EXPECT_EQ(config.currentPage, 2);
    EXPECT_EQ(config.itemFolders[Standalone], folderOf(prefix));
    EXPECT_EQ(config.itemFolders[Uninstaller], folderOf(prefix / "tools"));
    EXPECT_EQ(config.itemFolders[NodeServer], chosenFolder);
    EXPECT_FALSE(config.itemSelected[2015 - FIRST_HOST_YEAR]);
    clickButton(ID_NEXT);
    EXPECT_EQ(config.currentPage, 3);

    // Entering the last page installs, and the page says where everything went.
    clickButton(ID_NEXT);
    ASSERT_EQ(config.currentPage, 4);
    EXPECT_EQ(content->resultText()->GetValue().utf8_string(),
              std::string(SUCCESS_TEXT) + "\n\n3ds Max 2017: " + folderOf(host2017) + "\nGantrel: " +
                  folderOf(picked / "Gantrel") + "\nUninstaller: " + folderOf(prefix / "tools") +
                  "\nStandalone: " + folderOf(prefix / "Standalone"));
    EXPECT_EQ(readFile(prefix / "Standalone/bin/Velmix"), "normal bin/Velmix\n");
    EXPECT_EQ(readFile(prefix / "tools/bin/VelmixRemove"), "normal bin/VelmixRemove\n");
    EXPECT_EQ(readFile(picked / "Gantrel/bin/Gantrel"), "normal bin/Gantrel\n");
    EXPECT_EQ(readFile(host2017 / "plugins/Velmix2017.dlr"), "normal lib/libVelmixMax_Release.so\n");
    EXPECT_TRUE(listFiles(host2015).empty());
    EXPECT_FALSE(shown(ID_NEXT));
    EXPECT_FALSE(shown(ID_BACK));
    EXPECT_EQ(frame->button(ID_CANCEL)->labelText(), "Finish");
    const std::size_t askedBefore = messages.size();
    clickButton(ID_CANCEL);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(messages.size(), askedBefore) << "Finish does not ask";
}

TEST_F(InstallerWindowTest, AllSevenHostVersionsAreOfferedAndOnlyThoseTheRegistryKnowsInstall) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    // An empty registry store: no host version is known.
    writeFile(registryFile(), "");
    makeConfig();
    config.eulaAccepted = true;
    open();
    clickButton(ID_NEXT);
    clickButton(ID_NEXT);
    clickButton(ID_NEXT);
    ASSERT_EQ(config.currentPage, 3);
    ContentWindow* content = frame->content();
    for (int host = 0; host < HOST_COUNT; ++host) {
        wxCheckBox* box = content->itemCheckBox(host);
        EXPECT_TRUE(box->IsShownOnScreen()) << host;
        EXPECT_TRUE(box->IsEnabled()) << host;
        EXPECT_FALSE(box->GetValue()) << host;
        EXPECT_EQ(box->GetLabel(), wxString::Format("3ds Max %d", FIRST_HOST_YEAR + host));
    }

    // A version ticked that is not installed stops the run before anything is written.
    click(content->itemCheckBox(2013 - FIRST_HOST_YEAR));
    click(content->itemCheckBox(2016 - FIRST_HOST_YEAR));
    clickButton(ID_NEXT);
    EXPECT_EQ(config.currentPage, 3);
    EXPECT_TRUE(asked("3ds Max 2013 and 3ds Max 2016 are not installed on this computer, so their plug-ins cannot "
                      "be installed. Clear their boxes to continue."));
    EXPECT_TRUE(listFiles(root / "data").empty());
    EXPECT_TRUE(shown(ID_BACK));
    EXPECT_TRUE(shown(ID_NEXT));

    click(content->itemCheckBox(2013 - FIRST_HOST_YEAR));
    clickButton(ID_NEXT);
    EXPECT_EQ(config.currentPage, 3);
    EXPECT_TRUE(asked("3ds Max 2016 is not installed on this computer, so its plug-ins cannot be installed. Clear its "
                      "box to continue."));
    click(content->itemCheckBox(2016 - FIRST_HOST_YEAR));
    clickButton(ID_NEXT);
    ASSERT_EQ(config.currentPage, 4);
    EXPECT_EQ(content->resultText()->GetValue().utf8_string().rfind(SUCCESS_TEXT, 0), 0u);
    EXPECT_TRUE(fs::exists(root / "data/velmix/Standalone/bin/Velmix"));
}

TEST_F(InstallerWindowTest, TheWelcomeLinksAreDrawnInTheAccentColourAndLightenUnderThePointer) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    open();
    const auto& links = frame->content()->links();
    ASSERT_EQ(links.size(), 3u);
    const auto expectInk = [&](wxWindow* link, const wxColour& colour, const char* when) {
        const wxColour ink = inkOf(link);
        EXPECT_LE(std::max({std::abs(ink.Red() - colour.Red()), std::abs(ink.Green() - colour.Green()),
                            std::abs(ink.Blue() - colour.Blue())}),
                  6)
            << link->GetLabel().utf8_string() << " " << when << ": " << ink.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
    };
    for (wxWindow* link : links) {
        expectInk(link, LINK_COLOUR, "at rest");
        input.moveTo(link, wxPoint(4, link->GetClientSize().y / 2));
        expectInk(link, LINK_HOVER_COLOUR, "under the pointer");
        input.moveTo(frame, wxPoint(20, 300));
        expectInk(link, LINK_COLOUR, "after the pointer left");
    }
}

TEST_F(InstallerWindowTest, TheLicenceIsWrappedOnlyByItsField) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    licence = packedLicence();
    open();
    clickButton(ID_NEXT);
    ASSERT_EQ(config.currentPage, 1);
    wxTextCtrl* field = frame->content()->licenceText();
    const wxString text = field->GetValue();
    ASSERT_EQ(text, licence);

    // The rows as drawn: the first character at the left edge of each pixel row of the field,
    // scrolled through with the mouse wheel.
    std::set<long> starts;
    input.moveToCentre(field);
    for (int turn = 0; turn < 40; ++turn) {
        for (int y = 0; y < field->GetClientSize().y; y += 2) {
            long position = -1;
            if (field->HitTest(wxPoint(1, y), &position) == wxTE_HT_ON_TEXT && position >= 0) {
                starts.insert(position);
            }
        }
        if (starts.count(long(text.size()) - 1) || (!starts.empty() && text.find('\n', *starts.rbegin()) ==
                                                                           wxString::npos)) {
            break;
        }
        input.wheel(1);
    }
    ASSERT_GT(starts.size(), 5u);
    std::vector<long> rows(starts.begin(), starts.end());
    rows.push_back(long(text.size()));
    int wrapped = 0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const wxString row = text.Mid(std::size_t(rows[i]), std::size_t(rows[i + 1] - rows[i]));
        if (!row.EndsWith("\n")) {
            ++wrapped;
            continue;
        }
        // A line end of the text ends a sentence or a heading, or stands before an empty line.
        const wxString line = row.Strip(wxString::both);
        const bool beforeEmpty = text.Mid(std::size_t(rows[i + 1]), 1) == "\n" || i + 2 == rows.size();
        EXPECT_TRUE(line.empty() || beforeEmpty || wxString(".:;!?").Contains(line.Last()) || line.Upper() == line)
            << "a row broken off in a sentence: \"" << line.utf8_string() << "\"";
    }
    EXPECT_GT(wrapped, 0) << "the field wraps the long lines";
}

TEST_F(InstallerWindowTest, BrowseTakesTheFolderChosenInTheDialogIntoTheInstall) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    config.eulaAccepted = true;
    config.currentPage = 3;
    for (int item : {NodeServer, Uninstaller, Standalone}) {
        config.itemFolders[item] = prefix.string();
    }
    open();
    ContentWindow* content = frame->content();

    // Cancelled: the folder and the switch stay as they were.
    click(content->itemCheckBox(Standalone));
    ASSERT_FALSE(content->itemCheckBox(Standalone)->GetValue());
    click(browseButton(Standalone));
    ASSERT_EQ(folderTitles.size(), 1u);
    EXPECT_EQ(folderTitles[0], "Choose the ROOT directory");
    EXPECT_EQ(content->itemFolder(Standalone)->GetValue().utf8_string(), prefix.string());
    EXPECT_FALSE(content->itemCheckBox(Standalone)->GetValue());

    // Chosen: a folder with a space, quotes and a $ lands in the field, ticks the item and is
    // where the install puts the standalone; the other items keep theirs.
    const fs::path picked = root / "picked 'root' $(x)";
    fs::create_directories(picked);
    chosenFolder = picked.string();
    click(browseButton(Standalone));
    ASSERT_EQ(folderTitles.size(), 2u);
    EXPECT_EQ(content->itemFolder(Standalone)->GetValue().utf8_string(), chosenFolder);
    EXPECT_TRUE(content->itemCheckBox(Standalone)->GetValue());
    EXPECT_EQ(config.itemFolders[Standalone], chosenFolder);
    EXPECT_EQ(config.itemFolders[NodeServer], prefix.string());

    clickButton(ID_NEXT);
    ASSERT_EQ(config.currentPage, 4);
    EXPECT_EQ(content->resultText()->GetValue().utf8_string().rfind(SUCCESS_TEXT, 0), 0u);
    EXPECT_EQ(readFile(picked / "Standalone/bin/Velmix"), "normal bin/Velmix\n");
    EXPECT_FALSE(fs::exists(prefix / "Standalone"));
}

TEST_F(InstallerWindowTest, DraggingTheBackgroundMovesTheWindowAndButtonsDoNot) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    // The frame opens under the resting pointer: the press is the first the frame hears of it.
    const wxSize screen = wxGetDisplaySize();
    const wxPoint start(screen.x / 2 - 600 / 2, screen.y / 3 - 400 / 2);
    input.moveTo(start + wxPoint(40, 150));
    open();
    ASSERT_EQ(frame->GetPosition(), start);
    input.press();
    input.moveTo(start + wxPoint(70, 130));
    input.release();
    EXPECT_TRUE(pumpUntil([&] { return frame->GetPosition() == start + wxPoint(30, -20); }))
        << frame->GetPosition().x << "," << frame->GetPosition().y;

    // A press on a button is the button's: the frame stays and the page moves on, also when the
    // pointer is released outside the button.
    const wxPoint moved = frame->GetPosition();
    MyButton* next = frame->button(ID_NEXT);
    input.moveToCentre(next);
    input.press();
    input.moveTo(frame, wxPoint(300, 150));
    input.release();
    EXPECT_EQ(frame->GetPosition(), moved);
    EXPECT_EQ(config.currentPage, 1);
    // Back on the welcome page hides Back again.
    clickButton(ID_BACK);
    EXPECT_EQ(config.currentPage, 0);
    EXPECT_FALSE(shown(ID_BACK));
}

// The build the processor needs, and whether the payload holds it.
TEST_F(InstallerWindowTest, TheRequirementsPageSaysWhichBuildIsInstalled) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    const struct {
        bool sse41;
        std::vector<std::string> builds;
        const char* summary;
        wxColour colour;
    } cases[] = {{true, {"normal", "legacy"}, "Your system can run the full-speed version of Velmix.", OK_COLOUR},
                 {true, {"normal"}, "Your system can run the full-speed version of Velmix.", OK_COLOUR},
                 {false, {"normal", "legacy"}, "a 10-20% slower legacy build will be installed.", WARNING_COLOUR},
                 {false, {"normal"}, "the legacy build that Velmix needs without it is not in this package.",
                  ERROR_COLOUR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sse41 ? "SSE4.1, " : "no SSE4.1, ") + std::to_string(c.builds.size()) + " builds");
        setCpuFeatureProbe([&] { return c.sse41; });
        makeConfig();
        config.payloadFile = makePayload(c.builds);
        config.eulaAccepted = true;
        EXPECT_EQ(config.legacyBuild, !c.sse41);
        open();
        clickButton(ID_NEXT);
        clickButton(ID_NEXT);
        ASSERT_EQ(config.currentPage, 2);
        CustomStaticText* summary = frame->content()->summary();
        // The text as written: its wrapping breaks lines at spaces.
        std::string text = summary->GetLabel().utf8_string();
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_NE(text.find(c.summary), std::string::npos) << text;
        EXPECT_EQ(text.find("will be installed") != std::string::npos, !c.sse41 && c.builds.size() == 2) << text;
        const wxColour ink = inkOf(summary);
        EXPECT_LE(std::max({std::abs(ink.Red() - c.colour.Red()), std::abs(ink.Green() - c.colour.Green()),
                            std::abs(ink.Blue() - c.colour.Blue())}),
                  6)
            << ink.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
        close();
    }
    setCpuFeatureProbe({});
}

TEST_F(InstallerWindowTest, CancelAsksAndEndsWithACodeThatSaysSo) {
    if (headless()) {
        // The wizard cannot open: the toolkit says the display is missing, the code is not 0
        // and nothing is installed.
        std::string out;
        EXPECT_NE(runInstaller("--payload '" + config.payloadFile + "'", out), 0) << out;
        EXPECT_NE(out.find("DISPLAY"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(prefix));
        EXPECT_FALSE(fs::exists(root / "data" / "velmix"));
        return;
    }
    open();
    cancelReply = wxID_NO;
    clickButton(ID_CANCEL);
    EXPECT_TRUE(asked("Do you really want to cancel the installation?"));
    EXPECT_EQ(exitCode, -1);
    cancelReply = wxID_YES;
    clickButton(ID_CANCEL);
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(fs::exists(root / "data" / "velmix"));
}

// What the run had to say without failing follows the folders on the Finished page: here the
// legacy folders that "Unpack all files" leaves out of a payload without the legacy build.
TEST_F(InstallerWindowTest, TheFinishedPageListsTheRunsNoticesAfterTheFolders) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    config.payloadFile = makePayload({"normal"});
    config.itemSelected.fill(false);
    config.itemSelected[UnpackAll] = true;
    config.itemFolders[UnpackAll] = (root / "unpack").string();
    config.eulaAccepted = true;
    config.currentPage = 3;
    open();
    clickButton(ID_NEXT);
    ASSERT_EQ(config.currentPage, 4);
    const std::string text = frame->content()->resultText()->GetValue().utf8_string();
    EXPECT_EQ(text.rfind(SUCCESS_TEXT, 0), 0u) << text;
    const std::size_t folder = text.find(itemLabel(UnpackAll) + ": " + (root / "unpack").string());
    const std::size_t heading = text.find(NOTICES_HEADING);
    ASSERT_NE(folder, std::string::npos) << text;
    ASSERT_NE(heading, std::string::npos) << text;
    EXPECT_LT(folder, heading);
    EXPECT_NE(text.find("Unpack all files: The payload holds no legacy build", heading), std::string::npos) << text;
    EXPECT_NE(text.find("\"Standalone - legacy\"", heading), std::string::npos) << text;
    EXPECT_EQ(text.substr(heading + std::string(NOTICES_HEADING).size() + 1), config.noticeLog);
    EXPECT_TRUE(fs::exists(root / "unpack/Standalone/bin/Velmix"));
    clickButton(ID_CANCEL);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(InstallerWindowTest, ErrorsOfTheRunAreShownInsteadOfTheSuccessText) {
    VELMIX_SKIP_WITHOUT_DISPLAY(PAGES);
    config.payloadFile = (root / "missing.vxp").string();
    config.eulaAccepted = true;
    config.currentPage = 3;
    open();
    clickButton(ID_NEXT);
    ASSERT_EQ(config.currentPage, 4);
    const std::string text = frame->content()->resultText()->GetValue().utf8_string();
    EXPECT_EQ(text.rfind("There were errors during the install:\n\nCannot open the payload", 0), 0u) << text;
    EXPECT_EQ(frame->content()->resultText()->GetForegroundColour(), ERROR_COLOUR);
    clickButton(ID_CANCEL);
    EXPECT_EQ(exitCode, 1);
}

} // namespace
} // namespace Velmix::Installer
