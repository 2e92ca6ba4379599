#pragma once
// Test support: a graphical wxWidgets application for the cases of one test suite, started only
// when a display is present (the window tests run under a virtual display); without one every case
// is skipped. Derive the suite's fixture from WindowTestApp.

#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/app.h>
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
        s_started = wxEntryStart(argc, argv);
    }

    static void TearDownTestSuite() {
        if (s_started) {
            wxEntryCleanup();
            s_started = false;
        }
    }

    void SetUp() override {
        if (!s_started) {
            GTEST_SKIP() << "no display";
        }
    }

    static inline bool s_started = false;
};

} // namespace Velmix
