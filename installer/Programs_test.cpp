// The built installer and uninstaller with the payload the build packs, as a user runs them.

#include "installer/Deployment.h"
#include "installer/InstallMarker.h"
#include "installer/testing/InstallerTesting.h"

#include "base/system/Registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace Velmix::Installer {
namespace {

using namespace Testing;

class InstallerProgramTest : public TemporaryMachine {
protected:
    /// Runs the shell command with the machine's environment; its exit code, output in out.
    int run(const std::string& command, std::string* out = nullptr) {
        const fs::path log = root / "log.txt";
        const int status = std::system((command + " > '" + log.string() + "' 2>&1").c_str());
        if (out) {
            *out = readFile(log);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string installer(const std::string& options) {
        return std::string(VELMIX_INSTALLER_EXE) + " --headless --accept-eula --payload '" + VELMIX_PAYLOAD_FILE + "' " +
               options;
    }
};

TEST_F(InstallerProgramTest, InstallsThePayloadByteExactAndRemovesExactlyThat) {
    PayloadReader payload;
    ASSERT_EQ(payload.open(VELMIX_PAYLOAD_FILE), "");
    std::string out;
    ASSERT_EQ(run(installer("--prefix '" + prefix.string() + "'"), &out), 0) << out;
    EXPECT_NE(out.find("successfully installed"), std::string::npos) << out;

    // Every file each folder's record names is the payload's entry, and the build's own file.
    const struct {
        fs::path folder;
        std::size_t files;
    } folders[] = {{prefix, 2}, {prefix / "Gantrel", 4}, {prefix / "Standalone", 4}, {host2015, 4}, {host2017, 4}};
    for (const auto& folder : folders) {
        const std::optional<InstallMarker> marker = InstallMarker::readFrom(folder.folder.string());
        ASSERT_TRUE(marker) << folder.folder;
        EXPECT_GE(marker->files.size(), folder.files) << folder.folder;
        for (const InstallMarker::File& file : marker->files) {
            EXPECT_EQ(sha256OfFile((folder.folder / file.path).string()), file.sha256) << folder.folder / file.path;
        }
    }
    const std::string bin = fs::path(VELMIX_INSTALLER_EXE).parent_path().string();
    const std::string lib = (fs::path(bin).parent_path() / "lib").string();
    const std::pair<fs::path, std::string> sameBytes[] = {
        {prefix / "Standalone/bin/Velmix", bin + "/Velmix"},
        {prefix / "Standalone/lib/libVelmix_Release.so", lib + "/libVelmix_Release.so"},
        {prefix / "Gantrel/bin/Gantrel", bin + "/Gantrel"},
        {prefix / "bin/VelmixRemove", VELMIX_REMOVE_EXE},
        {host2015 / "plugins/Velmix2015.dlr", lib + "/libVelmixMax_Release.so"},
        {host2017 / "plugins/VelmixUtils2017.dlt", lib + "/libVelmixMaxUtils_Release.so"},
    };
    for (const auto& [installed, built] : sameBytes) {
        const std::string bytes = readFile(installed);
        EXPECT_FALSE(bytes.empty()) << installed;
        EXPECT_TRUE(bytes == readFile(built)) << installed << " differs from " << built;
    }
    EXPECT_EQ(readFile(prefix / "Standalone/samples/quick.conf"),
              readFile(fs::path(VELMIX_TEST_DATA_DIR).parent_path() / "samples/quick.conf"));
    EXPECT_EQ(run("'" + (prefix / "Standalone/bin/Velmix").string() + "' --help", &out), 0) << out;
    for (const char16_t* value : {GANTREL_PATH_VALUE, STANDALONE_PATH_VALUE, UNINSTALLER_PATH_VALUE, REFERRAL_VALUE}) {
        EXPECT_TRUE(WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, value).hasValue());
    }

    // The installed uninstaller, quiet: the user's file stays with its folder, all else goes.
    writeFile(prefix / "Standalone/my scene.scn", "the user's");
    writeFile(host2015 / "host.bin", "the host's");
    EXPECT_EQ(run("'" + (prefix / "bin/VelmixRemove").string() + "' /QUIET", &out), 0) << out;
    EXPECT_NE(out.find("was removed from this computer."), std::string::npos) << out;
    EXPECT_EQ(listFiles(prefix), std::vector<std::string>{"Standalone/my scene.scn"});
    EXPECT_EQ(listFiles(host2015), std::vector<std::string>{"host.bin"});
    EXPECT_TRUE(listFiles(host2017).empty());
    EXPECT_FALSE(WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, GANTREL_PATH_VALUE).hasValue());
    EXPECT_FALSE(WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, REFERRAL_VALUE).hasValue());
}

TEST_F(InstallerProgramTest, TheLegacyBuildIsTakenWhenTheProcessorLacksSse41) {
    PayloadReader payload;
    ASSERT_EQ(payload.open(VELMIX_PAYLOAD_FILE), "");
    std::string out;
    ASSERT_EQ(run(installer("--hosts 2017 --no-gantrel --no-uninstaller --cpu-features sse2 --prefix '" +
                            prefix.string() + "'"),
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("legacy build"), std::string::npos) << out;
    // The legacy build's file where the payload holds one (a build with build-legacy/ beside it),
    // else the normal build's.
    for (const auto& [installed, name] : {std::pair{prefix / "Standalone/lib/libVelmix_Release.so",
                                                    std::string("lib/libVelmix_Release.so")},
                                          std::pair{host2017 / "plugins/Velmix2017.dlr",
                                                    std::string("lib/libVelmixMax_Release.so")}}) {
        const PayloadEntry* legacy = payload.find("legacy/" + name);
        const PayloadEntry* expected = legacy ? legacy : payload.find("normal/" + name);
        ASSERT_NE(expected, nullptr) << name;
        EXPECT_EQ(sha256OfFile(installed.string()), expected->sha256) << installed;
    }
    EXPECT_TRUE(listFiles(host2015).empty());
}

TEST_F(InstallerProgramTest, TheUninstallerAsksFirstAndACancelLeavesEverything) {
    std::string out;
    ASSERT_EQ(run(installer("--hosts none --prefix '" + prefix.string() + "'"), &out), 0) << out;
    const std::vector<std::string> installed = listFiles(prefix);
    const std::string remove = "'" + (prefix / "bin/VelmixRemove").string() + "'";
    for (const char* answer : {"n", "", "quiet"}) {
        EXPECT_EQ(run("echo '" + std::string(answer) + "' | " + remove, &out), 1) << answer << "\n" << out;
        EXPECT_NE(out.find("Really uninstall"), std::string::npos) << out;
        EXPECT_EQ(listFiles(prefix), installed);
    }
    // The bare word is not the quiet switch: it asks too.
    EXPECT_EQ(run("echo n | " + remove + " quiet", &out), 1) << out;
    EXPECT_EQ(run("echo y | " + remove, &out), 0) << out;
    EXPECT_FALSE(fs::exists(prefix));
}

TEST_F(InstallerProgramTest, AFullDiskEndsWithAMessageAndNothingInstalled) {
    // Files past 2 MB cannot be written (as on a full disk); the signal is ignored so that the
    // write fails with an error the installer sees.
    std::string out;
    EXPECT_EQ(run("ulimit -f 4000; trap '' XFSZ; " + installer("--prefix '" + prefix.string() + "'"), &out), 1) << out;
    EXPECT_NE(out.find("There were errors during the install:"), std::string::npos) << out;
    EXPECT_NE(out.find("Cannot write file"), std::string::npos) << out;
    EXPECT_NE(out.find("Nothing was installed"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(prefix));
    EXPECT_TRUE(listFiles(host2015).empty());
    EXPECT_FALSE(WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, REFERRAL_VALUE).hasValue());
}

TEST_F(InstallerProgramTest, BadOptionsAndAMissingPayloadAreSaid) {
    const struct {
        std::string command;
        int code;
        const char* message;
    } cases[] = {
        {std::string(VELMIX_INSTALLER_EXE) + " --headless --prefix /tmp/x", 2, "needs --accept-eula"},
        {installer("--hosts 2016"), 2, "host version 2016 is not installed"},
        {installer("--cpu-features avx"), 2, "--cpu-features takes"},
        {installer("--frobnicate"), 2, "unknown option"},
        {std::string(VELMIX_INSTALLER_EXE) + " --headless --accept-eula --payload /nonexistent.vxp", 1,
         "Cannot open the payload"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(run(c.command, &out), c.code) << c.command << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.command << "\n" << out;
    }
    EXPECT_FALSE(fs::exists(root / "data" / "velmix"));
}

} // namespace
} // namespace Velmix::Installer
