#pragma once
// A host application in a private folder for the plug-in benchmarks, with the renderer plug-in
// started; the scene is reset, the plug-in stopped and the folder removed at the end.

#include "BenchSupport.h"

#include "host/HostApplication.h"
#include "hostplugin/testing/RendererPlugin.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Velmix::Bench {

struct PluginBenchHost {
    explicit PluginBenchHost(const std::string& folderName) {
        folder = std::filesystem::path(tempPath(folderName));
        std::filesystem::create_directories(folder);
        Host::HostApplication::Options options;
        options.configDirectory = FilePath(String::fromUtf8(folder.string())) / "plugcfg";
        options.output = nullptr;
        host = std::make_unique<Host::HostApplication>(options);
        started = Testing::startRendererPlugin();
    }
    ~PluginBenchHost() {
        host->resetScene();
        host->ProcessEvents();
        if (started) {
            Testing::stopRendererPlugin();
        }
        host.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::unique_ptr<Host::HostApplication> host;
    /// Whether the plug-in started (and whatever the benchmark needed besides).
    bool started = false;
};

} // namespace Velmix::Bench
