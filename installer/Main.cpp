// VelmixInstaller: the installer's wizard, or with --headless its command-line run (Headless.h).

#include "installer/Deployment.h"
#include "installer/Headless.h"
#include "installer/Payload.h"
#include "installer/wizard/MainWindow.h"

#include "base/system/Lib.h"

#include <cstdint>
#include <iostream>

#include <wx/app.h>
#include <wx/image.h>

namespace {

using namespace Velmix::Installer;

class MyApp : public wxApp {
public:
    // Returns true even when the payload cannot be opened or has no licence entry: that costs only
    // the licence text, and the window opens with the fallback sentence instead.
    bool OnInit() override {
        Velmix::Lib::startup();
        wxInitAllImageHandlers();
        m_config = InstallerConfig::withDefaults();
        m_config.payloadFile = defaultPayloadFile();
        const std::string error = applyOptions(std::vector<std::string>(argv.GetArguments().begin() + 1,
                                                                        argv.GetArguments().end()) , m_config);
        // Only the payload option means anything to the wizard; other options are for --headless.
        (void)error;
        wxString licence = "The licence text could not be read from the payload.";
        PayloadReader payload;
        if (payload.open(m_config.payloadFile).empty()) {
            if (const PayloadEntry* entry = payload.find("LICENCE.txt")) {
                std::string readError;
                if (auto bytes = payload.read(*entry, readError)) {
                    licence = wxString::FromUTF8(reinterpret_cast<const char*>(bytes->data()), bytes->size());
                }
            }
        }
        // The callback ends the run: it stores the code, then destroys the top window, and
        // wxWidgets leaves its main loop once the last top-level window is gone. The frame is
        // deleted by that Destroy, so nothing here owns it.
        auto* frame = new MainWindow(m_config, licence, [this](int code) {
            m_exitCode = code;
            if (wxWindow* top = GetTopWindow()) {
                top->Destroy();
            }
        });
        frame->Show();
        SetTopWindow(frame);
        return true;
    }

    int OnRun() override {
        // The loop's own result is dropped; wxEntry hands the value returned below back to main,
        // where it becomes the exit status.
        wxApp::OnRun();
        return m_exitCode;
    }

    int OnExit() override {
        Velmix::Lib::shutdown();
        return m_exitCode;
    }

private:
    InstallerConfig m_config;
    // Stays 1 unless the window calls back with a code, so a wizard that is closed without doing
    // so does not report success.
    int m_exitCode = 1;
};

} // namespace

// Defines the factory wxEntry needs to create the application but no main, because main below
// picks the mode before the toolkit starts.
wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
    if (wantsHeadless(argc, argv)) {
        // Without the toolkit: the headless run needs no display.
        return runHeadless(argc, argv);
    }
    return wxEntry(argc, argv);
}
