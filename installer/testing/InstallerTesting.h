#pragma once
// Test support of the installer and the uninstaller: a temporary machine (home, configuration
// and data folders, two host-version folders known to the registry store) and a small payload
// whose normal and legacy files differ.

#include "installer/Payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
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

/// Every entry below a folder (links not followed) with what it is: type, permission bits and
/// content hash or link target. Taken before and after a hostile case, the two lists show what the
/// case changed.
using FileList = std::map<std::string, std::string>;

inline FileList takeFileList(const fs::path& folder) {
    FileList list;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) {
            continue;
        }
        std::ostringstream what;
        what << std::oct << (info.st_mode & 07777) << ' ';
        if (S_ISREG(info.st_mode)) {
            what << "file " << sha256OfFile(it->path().string());
        } else if (S_ISLNK(info.st_mode)) {
            what << "link " << fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            what << "folder";
        } else {
            what << "special " << (info.st_mode & S_IFMT);
        }
        list[it->path().string()] = what.str();
    }
    return list;
}

/// The entries added, removed or changed between two lists, except below the allowed folders.
inline std::vector<std::string> changesOutside(const FileList& before, const FileList& after,
                                               const std::vector<fs::path>& allowed) {
    const auto isAllowed = [&](const std::string& path) {
        return std::any_of(allowed.begin(), allowed.end(), [&](const fs::path& folder) {
            const std::string prefix = folder.string() + "/";
            return path == folder.string() || path.rfind(prefix, 0) == 0;
        });
    };
    std::vector<std::string> changes;
    for (const auto& [path, what] : before) {
        const auto now = after.find(path);
        if (!isAllowed(path) && (now == after.end() || now->second != what)) {
            changes.push_back((now == after.end() ? "removed " : "changed ") + path);
        }
    }
    for (const auto& [path, what] : after) {
        if (!isAllowed(path) && !before.count(path)) {
            changes.push_back("added " + path);
        }
    }
    return changes;
}

/// A temporary machine: $HOME, $TMPDIR and the XDG folders ($XDG_CONFIG_HOME with the registry
/// store) in a fresh folder, and the host versions 2015 and 2017 installed in folders of their own.
template <typename Base = ::testing::Test>
class TemporaryMachineOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        char pattern[] = "/tmp/velmix-installer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        const std::pair<const char*, const char*> privateFolders[] = {
            {"HOME", "home"},        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
            {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"}, {"TMPDIR", "tmp"}};
        for (const auto& [name, folder] : privateFolders) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::setenv(name, (root / folder).c_str(), 1);
        }
        fs::create_directories(root / "home");
        fs::create_directories(root / "tmp");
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
    /// The store's folder: the store, its lock file and its temporary files.
    fs::path storeFolder() const { return registryFile().parent_path(); }

    /// The hostile cases' check: nothing below the machine's folder changed since before, except
    /// below the allowed folders (where the installation was told to work).
    void expectNothingChangedOutside(const FileList& before, const std::vector<fs::path>& allowed) {
        EXPECT_EQ(changesOutside(before, takeFileList(root), allowed), std::vector<std::string>{});
    }

    /// A payload of the layout the build packs, with short texts as contents; the legacy build's
    /// files say "legacy".
    /// The builds given are packed (the full-speed "normal" and the "legacy" one); modes sets the
    /// permission bits of entries by their path.
    std::string makePayload(const std::vector<std::string>& builds = {"normal", "legacy"},
                            const std::map<std::string, fs::perms>& modes = {}) {
        const fs::path source = root / "payload-source";
        fs::remove_all(source);
        PayloadWriter writer;
        const auto add = [&](const std::string& name, const std::string& content) {
            writeFile(source / name, content);
            if (const auto mode = modes.find(name); mode != modes.end()) {
                fs::permissions(source / name, mode->second);
            }
            writer.add(name, (source / name).string());
        };
        for (const std::string& build : builds) {
            for (const char* file : {"bin/Velmix", "bin/VelmixDrRender", "bin/Gantrel", "bin/VelmixRemove",
                                     "lib/libVelmix_Release.so", "lib/libVelmixLib_Release.so",
                                     "lib/libVelmixMax_Release.so", "lib/libVelmixMaxUtils_Release.so"}) {
                add(build + "/" + file, build + " " + file + "\n");
            }
        }
        add("normal/samples/quick.conf", "passes 16\n");
        add("normal/samples/cornell/cornell.scn", "<scene/>\n");
        add("LICENCE.txt", "the licence\n");
        std::string name = "payload";
        for (const std::string& build : builds) {
            name += "-" + build;
        }
        const std::string file = (root / (name + ".vxp")).string();
        writer.write(file);
        return file;
    }

    fs::path root, host2015, host2017, prefix;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

using TemporaryMachine = TemporaryMachineOn<>;

} // namespace Velmix::Installer::Testing
