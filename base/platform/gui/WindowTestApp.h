#pragma once
// Test support: a graphical wxWidgets application for the cases of one test suite, started only
// when a display is present (the window tests run under a virtual display). Without one a case
// checks what a user without a display gets (headless()), or skips with the reason the suite
// gives (noDisplayReason). Derive the suite's fixture from WindowTestApp.

#include "base/platform/gui/NoDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>

namespace Velmix {

class WindowTestApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) {
            return;
        }
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char name[] = "VelmixLib_tests";
        static char* argv[] = {name, nullptr};
        // Counted, so that the library's own start and stop (Lib::startup) inside the suite only
        // count along instead of starting the toolkit a second time (which leaks its modules).
        s_started = wxInitialize(argc, argv);
        // A failed toolkit check fails the case instead of opening a modal report no one closes.
        wxSetAssertHandler(failOnToolkitAssert);
    }

    static void failOnToolkitAssert(const wxString& file, int line, const wxString& function,
                                    const wxString& condition, const wxString& message) {
        ADD_FAILURE() << "toolkit check failed: " << file.utf8_string() << "(" << line << ") "
                      << function.utf8_string() << ": " << condition.utf8_string() << " " << message.utf8_string();
    }

    static void TearDownTestSuite() {
        if (s_started) {
            wxUninitialize();
            s_started = false;
        }
    }

    void SetUp() override {
        if (headless() && noDisplayReason()) {
            GTEST_SKIP() << "no display: " << noDisplayReason();
        }
    }

    /// No display: the graphical application did not start, as for a user without one.
    static bool headless() { return !s_started; }
    /// Why the suite's cases have no counterpart without a display; null when they check the
    /// headless path themselves.
    virtual const char* noDisplayReason() const { return "the window is drawn only on one"; }

    static inline bool s_started = false;
};

} // namespace Velmix
