// A render whose scene names files the host cannot find reports them in the error window, and the
// report's link opens the host's asset-tracking window on them. Runs under a virtual display;
// without one the report goes to the host's log alone.

#include "base/platform/gui/NativeHandles.h"
#include "base/platform/gui/WindowTesting.h"
#include "core/api/SettingIds.h"
#include "core/ui/ErrorWindow.h"
#include "host/scene/AssetTracking.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"

#include <wx/textctrl.h>

namespace Velmix {
namespace {

using namespace Testing;

class HostErrorWindowTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        host->setQuiet(false);
        renderer = makeRenderer();
        renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
        host->SetRendWidth(16);
        host->SetRendHeight(12);
        camera = addCamera(*host, u"Cam", Host::Point3(0, -80, 0), Host::Point3(0, 0, 0));
    }
    void TearDown() override {
        ErrorWindow::close();
        pumpEvents(10);
        Host::TheAssetTracking().SetDialogVisibility(false);
        host->setQuiet(true);
        RendererFixture::TearDown();
    }
    /// No display: the graphical application did not start, as for a user without one.
    static bool headless() { return !std::getenv("DISPLAY") || !isGuiRunning(); }
    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
};

TEST_F(HostErrorWindowTest, TheMissingFilesErrorOpensAssetTracking) {
    call("createSphere(\"Ball\", 20)");
    call("createStandardMaterial(\"Ball\", [0.8, 0.2, 0.1], \"gone/wood.png\")");
    ASSERT_TRUE(host->RenderOneFrame(0, camera));
    if (headless()) {
        pumpEvents(20);
        // The error, with the files it names, reaches the host's log as an error.
        EXPECT_EQ(logged("[error]: VELMIX ERROR: Required asset file(s) could not be located: gone/wood.png"), 1)
            << ::testing::PrintToString(hostLog());
        EXPECT_EQ(ErrorWindow::instance(), nullptr);
        EXPECT_FALSE(Host::TheAssetTracking().IsDialogVisible());
        return;
    }
    int row = -1;
    ASSERT_TRUE(pumpUntil([this, &row] {
        host->ProcessEvents();
        ErrorWindow* window = ErrorWindow::instance();
        for (int i = 0; window && i < window->rowCount(); ++i) {
            if (window->rowMessage(i).code == 37) {
                row = i;
            }
        }
        return row >= 0;
    })) << "no error 37 in the error window; the host's log: " << ::testing::PrintToString(hostLog());
    ErrorWindow& window = *ErrorWindow::instance();
    EXPECT_EQ(window.rowMessage(row).text, String("Required asset file(s) could not be located:\ngone/wood.png\n"));
    EXPECT_EQ(window.rowMessage(row).type, LogMessage::ERROR);
    const auto [start, end] = window.attachmentRange(row);
    wxTextCtrl* text = window.rowText(row);
    EXPECT_EQ(text->GetRange(start, end), wxString::FromUTF8("Open Asset Tracking \xc2\xbb"));
    window.Raise();
    pumpEvents(50);
    EXPECT_FALSE(Host::TheAssetTracking().IsDialogVisible());
    // The user clicks the link.
    const wxPoint at = text->PositionToCoords(start + 2) + wxPoint(2, 4);
    sendMouse(text, wxEVT_LEFT_DOWN, at, 0, true);
    sendMouse(text, wxEVT_LEFT_UP, at);
    pumpEvents(20);
    ASSERT_TRUE(Host::TheAssetTracking().IsDialogVisible());
    const auto& listed = Host::TheAssetTracking().ListedFiles();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].file, Host::MSTR(u"gone/wood.png"));
    EXPECT_FALSE(listed[0].found);
}

} // namespace
} // namespace Velmix
