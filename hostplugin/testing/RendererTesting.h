#pragma once
// A host with the renderer plug-in started in the test program itself (its entry points are
// linked in), for the plug-in's tests.

#include "host/app/FunctionPublishing.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/testing/RendererPlugin.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include <string>
#include <vector>

namespace Velmix::Testing {

class RendererFixture : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        ASSERT_TRUE(startRendererPlugin());
        ASSERT_NE(MaxEnvironment::get(), nullptr);
    }
    void TearDown() override {
        host->resetScene();
        host->ProcessEvents();
        stopRendererPlugin();
        HostFixture::TearDown();
    }
    /// The host's log lines so far (posted messages delivered first).
    std::vector<std::string> hostLog() {
        host->ProcessEvents();
        std::vector<std::string> lines;
        for (const Host::MSTR& line : host->logLines()) {
            lines.push_back(Host::fromHost(line).toUtf8());
        }
        return lines;
    }
    /// How many of the host's log lines contain text.
    int logged(const std::string& text) {
        int count = 0;
        for (const std::string& line : hostLog()) {
            count += line.find(text) != std::string::npos;
        }
        return count;
    }
    /// Calls a function the host publishes, the expression as a script writes it; the test fails
    /// when the call fails.
    void callFunction(const std::string& expression) {
        const Host::CallOutcome outcome = Host::CallPublishedFunction(Host::toHost(String::fromUtf8(expression)));
        ASSERT_TRUE(outcome.ok) << expression << ": " << Host::fromHost(outcome.text).toUtf8();
    }
    /// The same for one of fakehost's own functions ("createBox(...)").
    void call(const std::string& expression) { callFunction("fakehost." + expression); }
    /// A renderer made by the host through the class descriptor, current in the scene.
    VelmixMax* makeRenderer() {
        EXPECT_TRUE(host->assignRendererByName(u"VelmixRenderer"));
        return static_cast<VelmixMax*>(host->GetCurrentRenderer(false));
    }
};

} // namespace Velmix::Testing
