#pragma once
// A host application in a private folder for the plug-in benchmarks, with the renderer plug-in
// started; the scene is reset, the plug-in stopped and the folder removed at the end.

#include "BenchSupport.h"

#include "host/app/HostApplication.h"
#include "host/objects/HostText.h"
#include "hostplugin/testing/RendererPlugin.h"
#include "hostplugin/testing/TestScenes.h"

#include <array>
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

/// The standard materials "Paint 0" .. "Paint 9" of the plug-in benchmarks' scenes, from blue to
/// red; node i takes material i % PAINTS.
constexpr int PAINTS = 10;
inline std::array<Host::Mtl*, PAINTS> paintMaterials() {
    std::array<Host::Mtl*, PAINTS> materials;
    for (int i = 0; i < PAINTS; ++i) {
        materials[std::size_t(i)] =
            Testing::standardMaterial(Host::toHost(String::fromUtf8("Paint " + std::to_string(i))).c_str(),
                                      Host::Color(0.1f * float(i), 0.5f, 1.f - 0.1f * float(i)));
    }
    return materials;
}

} // namespace Velmix::Bench
