/*
 * Drives the assertion window directly, by sending button events to a dialog that is never shown,
 * and through a failed assertion that opens it modally. In the modal case a queued call clicks a
 * button from inside the window's own event loop, so it is queued before the assertion fails.
 * Tests of the controls skip without a display; the others then check the headless behaviour.
 * Tear-down clears the window flag and the site table, which are process-wide.
 */
#include "base/common/AssertDialog.h"
#include "base/platform/gui/WindowTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>

namespace Velmix {
namespace {

// With a display the dialog is driven; without one (see WindowTestApp) a failed assertion goes to
// standard error instead.
class AssertDialogTest : public WindowTestApp {
protected:
    const char* noDisplayReason() const override { return nullptr; }
    static constexpr const char* DIALOG = "the dialog's controls exist only on one";
    void TearDown() override {
        Detail::unregisterAssertWindow();
        Detail::resetAssertState();
    }

    // Answers the next assertion window from inside its modal loop.
    static void answerNextWindow(int id, int* windowsSeen) {
        // ShowModal blocks its caller, so the click must be queued in advance; it runs when the
        // modal loop processes pending events. The counter is captured as a pointer and must
        // outlive the queued call.
        wxAppConsole::GetInstance()->CallAfter([id, windowsSeen] {
            for (wxWindow* window : wxTopLevelWindows) {
                if (auto* dialog = dynamic_cast<AssertDialog*>(window); dialog && dialog->IsModal()) {
                    ++*windowsSeen;
                    wxCommandEvent click(wxEVT_BUTTON, id);
                    dialog->GetEventHandler()->ProcessEvent(click);
                }
            }
        });
    }
};

TEST_F(AssertDialogTest, ShowsTheReportAndOneButtonPerChoice) {
    VELMIX_SKIP_WITHOUT_DISPLAY(DIALOG);
    AssertDialog dialog(u"File: a.cpp\nLine: 3\nCondition: x");
    EXPECT_EQ(dialog.GetTitle(), "Velmix Assert dialog");
    bool foundReport = false;
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* control = dynamic_cast<wxTextCtrl*>(child)) {
            foundReport = control->GetValue() == "File: a.cpp\nLine: 3\nCondition: x" && !control->IsEditable();
        }
    }
    EXPECT_TRUE(foundReport);
    const std::pair<int, const char*> buttons[] = {{AssertDialog::ID_DISMISS, "Dismiss"},
                                                   {AssertDialog::ID_IGNORE_ALL, "Dismiss+Ignore all"},
                                                   {AssertDialog::ID_IGNORE_THIS, "Dismiss+Ignore this"},
                                                   {AssertDialog::ID_CRASH, "Crash app (get dump)"},
                                                   {AssertDialog::ID_KILL, "Kill app"}};
    for (const auto& [id, label] : buttons) {
        auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
        ASSERT_NE(button, nullptr) << label;
        EXPECT_EQ(button->GetLabel(), label);
    }
    const wxSize client = dialog.GetClientSize();
    EXPECT_GE(client.x, 580);
    EXPECT_GE(client.y, 180);
}

TEST_F(AssertDialogTest, ButtonsGiveTheirChoices) {
    VELMIX_SKIP_WITHOUT_DISPLAY(DIALOG);
    // Crash and kill are left out because choosing them would end the test process.
    const std::pair<int, Detail::AssertChoice> cases[] = {
        {AssertDialog::ID_DISMISS, Detail::AssertChoice::DISMISS},
        {AssertDialog::ID_IGNORE_ALL, Detail::AssertChoice::IGNORE_ALL},
        {AssertDialog::ID_IGNORE_THIS, Detail::AssertChoice::IGNORE_THIS},
    };
    for (const auto& [id, expected] : cases) {
        AssertDialog dialog(u"text");
        wxCommandEvent click(wxEVT_BUTTON, id);
        // The dialog is not modal here, so finish only stores the choice, which can be read
        // straight afterwards.
        dialog.GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(dialog.choice(), expected) << id;
    }
}

TEST_F(AssertDialogTest, ShownOnlyOnTheMainThreadOfAGraphicalApplication) {
    EXPECT_EQ(AssertDialog::canShow(), !headless());
    bool fromWorker = true;
    // Starting from true shows that the worker really wrote false, and join makes that write
    // visible before the check.
    std::thread([&] { fromWorker = AssertDialog::canShow(); }).join();
    EXPECT_FALSE(fromWorker);
}

TEST_F(AssertDialogTest, FailedAssertionOpensTheWindowUntilTheSiteIsIgnored) {
    // Without this flag showReport would never open the window, and the standard error text would
    // carry an extra startup notice that the expected string below lacks.
    Detail::registerAssertWindow();
    if (headless()) {
        // The report goes to standard error, once per site, and the program goes on.
        ::testing::internal::CaptureStderr();
        assertImpl("w.cpp", 1, "shown", String(u"first"));
        assertImpl("w.cpp", 1, "shown", String(u"second"));
        // Only the first message appears: its report was answered with IGNORE_THIS, so the second
        // call finds the site ignored and returns before building a text.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Velmix Assert: File: w.cpp\nLine: 1\nCondition: shown\nfirst\n"
                  "(further failures of this assertion are not reported)\n");
        return;
    }
    int windowsSeen = 0;
    answerNextWindow(AssertDialog::ID_IGNORE_THIS, &windowsSeen);
    assertImpl("w.cpp", 1, "shown", String(u"first"));
    EXPECT_EQ(windowsSeen, 1);

    // Ignored now: no window opens (an open one would be answered and counted).
    answerNextWindow(AssertDialog::ID_DISMISS, &windowsSeen);
    assertImpl("w.cpp", 1, "shown", String(u"second"));
    // The ignored assertion ran no modal loop, so the queued click may still be pending. Running
    // it here, while windowsSeen is in scope, finds no modal dialog and leaves the count at 1.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    EXPECT_EQ(windowsSeen, 1);
}

} // namespace
} // namespace Velmix
