#pragma once
// Test support: the core library started for the cases of one suite, with its graphical
// application when a display is present (the window cases run under a virtual display). Without
// one a case checks what a user without a display gets (headless()), or skips with the reason
// the suite gives (noDisplayReason). A failed toolkit check fails the case. Derive the suite's
// fixture from CoreWindowTestApp and name the suite ...WindowTest.

#include "base/platform/gui/NativeHandles.h"
#include "base/platform/gui/WindowTesting.h"
#include "base/system/Lib.h"
#include "core/api/ICore.h"
#include "core/ui/ErrorWindow.h"

#include <gtest/gtest.h>

#include <wx/debug.h>

namespace Velmix::Testing {

class CoreWindowTestApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A program whose tests all run with the library started (a global test environment)
        // keeps it; otherwise the suite starts and stops it.
        s_ownsLibrary = Lib::startupCount() == 0;
        if (s_ownsLibrary) {
            ICore::initLib(ApplicationId::HOST);
        }
        s_started = true;
        if (!isGuiRunning()) {
            return;
        }
        wxSetAssertHandler(failOnToolkitAssert);
    }

    static void TearDownTestSuite() {
        if (s_started) {
            ErrorWindow::close();
            pumpEvents(20);
            if (s_ownsLibrary) {
                ICore::shutdownLib();
            }
            s_started = false;
        }
    }

    void SetUp() override {
        if (headless() && noDisplayReason()) {
            GTEST_SKIP() << "no display: " << noDisplayReason();
        }
    }

    /// No display: the graphical application did not start, as for a user without one.
    static bool headless() { return !isGuiRunning(); }
    /// Why the suite's cases have no counterpart without a display; null when they check the
    /// headless path themselves.
    virtual const char* noDisplayReason() const { return "the window has no counterpart without one"; }

    static void failOnToolkitAssert(const wxString& file, int line, const wxString& function,
                                    const wxString& condition, const wxString& message) {
        ADD_FAILURE() << "toolkit check failed: " << file.utf8_string() << "(" << line << ") "
                      << function.utf8_string() << ": " << condition.utf8_string() << " " << message.utf8_string();
    }

    static inline bool s_started = false;
    static inline bool s_ownsLibrary = false;
};

} // namespace Velmix::Testing
