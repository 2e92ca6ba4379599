#pragma once
// Test support of the installer and the uninstaller: a temporary machine (home, configuration
// and data folders, two host-version folders known to the registry store) and a small payload
// whose normal and legacy files differ.

#include "installer/Payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace Velmix::Installer::Testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

/// Every file below the folder, relative to it, sorted.
inline std::vector<std::string> listFiles(const fs::path& folder) {
    std::vector<std::string> files;
    if (fs::exists(folder)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_directory()) {
                files.push_back(fs::relative(entry.path(), folder).generic_string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// A temporary machine: $HOME, $XDG_CONFIG_HOME (with the registry store) and $XDG_DATA_HOME in a
/// fresh folder, and the host versions 2015 and 2017 installed in folders of their own.
template <typename Base = ::testing::Test>
class TemporaryMachineOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        char pattern[] = "/tmp/velmix-installer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        fs::create_directories(root / "home");
        host2015 = root / "hosts" / "host 2015";
        host2017 = root / "hosts" / "host 2017";
        fs::create_directories(host2015);
        fs::create_directories(host2017);
        writeFile(registryFile(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3zuRev\\17.0]\n\"Installdir\" = sz \"" +
                                      host2015.string() + "\"\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3zuRev\\19.0]\n"
                                      "\"Installdir\" = sz \"" + host2017.string() + "\"\n");
        prefix = root / "prefix";
    }

    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code error;
        if (!root.empty()) {
            fs::remove_all(root, error);
        }
        Base::TearDown();
    }

    fs::path registryFile() const { return root / "config" / "velmix" / "registry"; }

    /// A payload of the layout the build packs, with short texts as contents; the legacy build's
    /// files say "legacy".
    std::string makePayload() {
        const fs::path source = root / "payload-source";
        PayloadWriter writer;
        const auto add = [&](const std::string& name, const std::string& content) {
            writeFile(source / name, content);
            writer.add(name, (source / name).string());
        };
        for (const char* build : {"normal", "legacy"}) {
            for (const char* file : {"bin/Velmix", "bin/VelmixDrRender", "bin/Gantrel", "bin/VelmixRemove",
                                     "lib/libVelmix_Release.so", "lib/libVelmixLib_Release.so",
                                     "lib/libVelmixMax_Release.so", "lib/libVelmixMaxUtils_Release.so"}) {
                add(std::string(build) + "/" + file, std::string(build) + " " + file + "\n");
            }
        }
        add("normal/samples/quick.conf", "passes 16\n");
        add("normal/samples/cornell/cornell.scn", "<scene/>\n");
        add("LICENCE.txt", "the licence\n");
        const std::string file = (root / "payload.vxp").string();
        writer.write(file);
        return file;
    }

    fs::path root, host2015, host2017, prefix;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

using TemporaryMachine = TemporaryMachineOn<>;

} // namespace Velmix::Installer::Testing
