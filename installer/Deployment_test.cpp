#include "installer/Deployment.h"

#include "installer/InstallMarker.h"
#include "installer/testing/InstallerTesting.h"
#include "uninstaller/Removal.h"

#include "base/system/Registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include <sys/stat.h>

namespace Velmix::Installer {
namespace {

using namespace Testing;
using WinApi::RegistryRoot;

std::string registryValue(const char16_t* name) {
    const Optional<String> value = WinApi::readRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, name);
    return value ? value->toUtf8() : "<none>";
}

class DeploymentTest : public TemporaryMachine {
protected:
    void SetUp() override {
        TemporaryMachine::SetUp();
        setCpuFeatureProbe([this] { return sse41; });
    }
    void TearDown() override {
        setCpuFeatureProbe({});
        setWriteFaultForTesting({});
        TemporaryMachine::TearDown();
    }

    InstallerConfig config() {
        InstallerConfig result = InstallerConfig::withDefaults();
        result.payloadFile = makePayload();
        for (int item : {NodeServer, Uninstaller, Standalone}) {
            result.itemFolders[item] = prefix.string();
        }
        return result;
    }

    bool sse41 = true;
};

TEST_F(DeploymentTest, DefaultsDetectTheHostVersionsAndPickTheBuildByTheProcessor) {
    InstallerConfig detected = InstallerConfig::withDefaults();
    for (int host = 0; host < HOST_COUNT; ++host) {
        const bool installed = host == 2015 - FIRST_HOST_YEAR || host == 2017 - FIRST_HOST_YEAR;
        EXPECT_EQ(detected.itemSelected[host], installed) << host;
    }
    EXPECT_EQ(detected.itemFolders[2015 - FIRST_HOST_YEAR], host2015.string());
    EXPECT_EQ(detected.itemFolders[Standalone], (root / "data" / "velmix").string() + "/");
    EXPECT_FALSE(detected.legacyBuild);
    sse41 = false;
    EXPECT_TRUE(InstallerConfig::withDefaults().legacyBuild);
}

TEST_F(DeploymentTest, InstallsEveryItemByteExactAndRecordsTheFolders) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "full speed");
        sse41 = !legacy;
        InstallerConfig run = config();
        ASSERT_EQ(run.legacyBuild, legacy);
        EXPECT_TRUE(runInstallation(run)) << run.errorLog;
        const std::string build = legacy ? "legacy " : "normal ";
        EXPECT_EQ(readFile(prefix / "Standalone/bin/Velmix"), build + "bin/Velmix\n");
        EXPECT_EQ(readFile(prefix / "Standalone/lib/libVelmix_Release.so"), build + "lib/libVelmix_Release.so\n");
        EXPECT_EQ(readFile(prefix / "Standalone/samples/quick.conf"), "passes 16\n");
        EXPECT_EQ(readFile(prefix / "Gantrel/bin/Gantrel"), build + "bin/Gantrel\n");
        EXPECT_EQ(readFile(prefix / "bin/VelmixRemove"), build + "bin/VelmixRemove\n");
        EXPECT_EQ(readFile(host2015 / "plugins/Velmix2015.dlr"), build + "lib/libVelmixMax_Release.so\n");
        EXPECT_EQ(readFile(host2017 / "plugins/VelmixUtils2017.dlt"), build + "lib/libVelmixMaxUtils_Release.so\n");
        EXPECT_EQ(readFile(host2017 / "plugins/libVelmix_Release.so"), build + "lib/libVelmix_Release.so\n");
        EXPECT_FALSE(fs::exists(host2015 / "plugins/Velmix2017.dlr"));
        EXPECT_EQ(registryValue(GANTREL_PATH_VALUE), (prefix / "Gantrel").string() + "/");
        EXPECT_EQ(registryValue(STANDALONE_PATH_VALUE), (prefix / "Standalone").string() + "/");
        EXPECT_EQ(registryValue(UNINSTALLER_PATH_VALUE), prefix.string() + "/");
        EXPECT_EQ(registryValue(REFERRAL_VALUE), "5000");
        // Permission bits come from the payload; no temporary file is left behind.
        struct stat info {};
        ASSERT_EQ(::stat((prefix / "Standalone/bin/Velmix").c_str(), &info), 0);
        for (const std::string& file : listFiles(root)) {
            EXPECT_EQ(file.find(".velmix-new-"), std::string::npos) << file;
        }
        const std::optional<InstallMarker> marker = InstallMarker::readFrom((prefix / "Standalone").string());
        ASSERT_TRUE(marker);
        EXPECT_TRUE(marker->createdRoot);
        EXPECT_EQ(marker->files.size(), 6u);
    }
}

TEST_F(DeploymentTest, AFailedWriteRollsTheWholeRunBack) {
    // An earlier install and a file of the user's in a host folder: both survive the failed run.
    writeFile(host2015 / "plugins/other.dlo", "the user's plug-in");
    InstallerConfig first = config();
    first.itemSelected[Standalone] = false;
    ASSERT_TRUE(runInstallation(first)) << first.errorLog;
    const std::vector<std::string> before = listFiles(root);
    const std::string registryBefore = readFile(registryFile());
    const std::string dlrBefore = readFile(host2015 / "plugins/Velmix2015.dlr");

    for (const int failAt : {1, 7, 15}) {
        SCOPED_TRACE(failAt);
        sse41 = false; // a run that would replace every file
        int writes = 0;
        setWriteFaultForTesting([&](const std::string&) { return ++writes == failAt ? ENOSPC : 0; });
        InstallerConfig run = config();
        EXPECT_FALSE(runInstallation(run));
        EXPECT_NE(run.errorLog.find("Cannot write file \""), std::string::npos) << run.errorLog;
        EXPECT_NE(run.errorLog.find("No space left on device"), std::string::npos) << run.errorLog;
        EXPECT_NE(run.errorLog.find("Nothing was installed"), std::string::npos) << run.errorLog;
        EXPECT_EQ(listFiles(root), before);
        EXPECT_EQ(readFile(registryFile()), registryBefore);
        EXPECT_EQ(readFile(host2015 / "plugins/Velmix2015.dlr"), dlrBefore);
        EXPECT_FALSE(fs::exists(prefix / "Standalone"));
    }
}

TEST_F(DeploymentTest, ARegistryFailureIsReportedAndUndoesTheRun) {
    InstallerConfig run = config();
    // The store cannot be written: a folder stands where its file would be.
    fs::remove(registryFile());
    fs::create_directories(registryFile());
    EXPECT_FALSE(runInstallation(run));
    EXPECT_NE(run.errorLog.find("Cannot write the registry value"), std::string::npos) << run.errorLog;
    EXPECT_NE(run.errorLog.find("Nothing was installed"), std::string::npos) << run.errorLog;
    EXPECT_FALSE(fs::exists(prefix));
    EXPECT_TRUE(listFiles(host2015).empty());
}

TEST_F(DeploymentTest, PlantedLinksAreReplacedNotFollowed) {
    writeFile(root / "victim", "precious");
    fs::create_directories(prefix / "Standalone/bin");
    fs::create_symlink(root / "victim", prefix / "Standalone/bin/Velmix");
    InstallerConfig run = config();
    EXPECT_TRUE(runInstallation(run)) << run.errorLog;
    EXPECT_EQ(readFile(root / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(prefix / "Standalone/bin/Velmix"));
    EXPECT_EQ(readFile(prefix / "Standalone/bin/Velmix"), "normal bin/Velmix\n");

    // A link in place of one of the item's folders: nothing is written through it.
    fs::create_directories(root / "elsewhere");
    fs::remove_all(prefix / "Gantrel");
    fs::create_directory_symlink(root / "elsewhere", prefix / "Gantrel");
    InstallerConfig again = config();
    EXPECT_FALSE(runInstallation(again));
    EXPECT_NE(again.errorLog.find("is not a folder"), std::string::npos) << again.errorLog;
    EXPECT_TRUE(listFiles(root / "elsewhere").empty());
}

TEST_F(DeploymentTest, UninstallDoesNotFollowALinkPlantedInAnInstalledFolder) {
    InstallerConfig run = config();
    ASSERT_TRUE(runInstallation(run)) << run.errorLog;
    // The standalone's lib/ replaced by a link to a folder that holds files of the same names.
    writeFile(root / "other/libVelmix_Release.so", "normal lib/libVelmix_Release.so\n");
    fs::remove_all(prefix / "Standalone/lib");
    fs::create_directory_symlink(root / "other", prefix / "Standalone/lib");
    std::ostringstream out, err;
    EXPECT_FALSE(Uninstaller::removeInstalledFolder((prefix / "Standalone").string(), true, out, err));
    EXPECT_TRUE(fs::exists(root / "other/libVelmix_Release.so"));
    EXPECT_NE(err.str().find("not the file that was installed"), std::string::npos) << err.str();
    // Through a link above the installed folder removal works as usual.
    fs::create_directory_symlink(prefix, root / "prefix-link");
    std::ostringstream out2, err2;
    EXPECT_TRUE(Uninstaller::removeInstalledFolder((root / "prefix-link/Gantrel").string(), true, out2, err2))
        << err2.str();
    EXPECT_FALSE(fs::exists(prefix / "Gantrel"));
}

TEST_F(DeploymentTest, RelativeAndSystemFoldersAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* folder;
        const char* message;
    } cases[] = {{"velmix", "is not an absolute path"}, {"/usr", "system folder"}, {"/", "system folder"},
                 {"/usr/share", "system folder"}, {"/etc/velmix", "system folder"}};
    for (const auto& c : cases) {
        InstallerConfig run = config();
        run.itemFolders[Standalone] = c.folder;
        EXPECT_FALSE(runInstallation(run)) << c.folder;
        EXPECT_NE(run.errorLog.find(c.message), std::string::npos) << run.errorLog;
        EXPECT_FALSE(fs::exists(prefix)) << c.folder;
    }
}

TEST_F(DeploymentTest, UnpackAllWritesBothBuildsWithoutRecordingThem) {
    InstallerConfig run = config();
    for (int item = 0; item < UnpackAll; ++item) {
        run.itemSelected[item] = false;
    }
    run.itemSelected[UnpackAll] = true;
    run.itemFolders[UnpackAll] = (root / "unpack").string();
    EXPECT_TRUE(runInstallation(run)) << run.errorLog;
    EXPECT_EQ(readFile(root / "unpack/3ds max 2011/plugins/Velmix2011.dlr"), "normal lib/libVelmixMax_Release.so\n");
    EXPECT_EQ(readFile(root / "unpack/3ds max 2017 - legacy/plugins/Velmix2017.dlr"),
              "legacy lib/libVelmixMax_Release.so\n");
    EXPECT_EQ(readFile(root / "unpack/Standalone - legacy/bin/Velmix"), "legacy bin/Velmix\n");
    EXPECT_EQ(readFile(root / "unpack/Gantrel/bin/Gantrel"), "normal bin/Gantrel\n");
    EXPECT_EQ(readFile(root / "unpack/!Readme.txt").find('\r'), std::string::npos);
    EXPECT_EQ(registryValue(GANTREL_PATH_VALUE), "<none>");
    EXPECT_FALSE(fs::exists(root / "unpack" / INSTALL_MARKER_NAME));
}

TEST_F(DeploymentTest, FilesOfAnEarlierInstallThisOneDoesNotWriteGoUnlessKept) {
    // An earlier install whose record names two files this one does not write, one of them
    // changed by the user since.
    writeFile(prefix / "Standalone/bin/OldTool", "old tool");
    writeFile(prefix / "Standalone/bin/OldEdited", "edited by the user");
    writeFile(prefix / "Standalone" / INSTALL_MARKER_NAME,
              "velmix-install 1\ncreated-root\ndir bin\nfile " + sha256Hex("old tool", 8) + " bin/OldTool\nfile " +
                  sha256Hex("old", 3) + " bin/OldEdited\n");
    for (const bool cleanUp : {false, true}) {
        SCOPED_TRACE(cleanUp);
        InstallerConfig run = config();
        run.cleanUpPreviousVersions = cleanUp;
        ASSERT_TRUE(runInstallation(run)) << run.errorLog;
        EXPECT_EQ(fs::exists(prefix / "Standalone/bin/OldTool"), !cleanUp);
        EXPECT_TRUE(fs::exists(prefix / "Standalone/bin/OldEdited"));
        const std::optional<InstallMarker> marker = InstallMarker::readFrom((prefix / "Standalone").string());
        ASSERT_TRUE(marker);
        EXPECT_TRUE(marker->createdRoot);
        bool recorded = false;
        for (const InstallMarker::File& file : marker->files) {
            recorded = recorded || file.path == "bin/OldTool";
        }
        EXPECT_EQ(recorded, !cleanUp); // a kept file stays the installation's, for the uninstaller
    }
}

TEST_F(DeploymentTest, HostVersionsSharingAFolderShareItsRecord) {
    InstallerConfig run = config();
    run.itemFolders[2017 - FIRST_HOST_YEAR] = host2015.string();
    ASSERT_TRUE(runInstallation(run)) << run.errorLog;
    EXPECT_TRUE(fs::exists(host2015 / "plugins/Velmix2015.dlr"));
    EXPECT_TRUE(fs::exists(host2015 / "plugins/Velmix2017.dlr"));
    const std::optional<InstallMarker> marker = InstallMarker::readFrom(host2015.string());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->files.size(), 6u); // both plug-in pairs and the two libraries once
    std::ostringstream out, err;
    EXPECT_TRUE(Uninstaller::removeInstalledFolder(host2015.string(), true, out, err)) << err.str();
    EXPECT_TRUE(listFiles(host2015).empty());
    EXPECT_TRUE(fs::is_directory(host2015)); // the host's folder was there before
}

TEST_F(DeploymentTest, UninstallRemovesWhatWasInstalledAndNothingElse) {
    // Files of the user's: beside the host's plug-ins, inside the standalone's folder, and one the
    // user changed after the install.
    writeFile(host2015 / "host.bin", "the host");
    InstallerConfig run = config();
    ASSERT_TRUE(runInstallation(run)) << run.errorLog;
    writeFile(host2017 / "plugins/mine.dlo", "the user's plug-in");
    writeFile(prefix / "Standalone/samples/my.scn", "the user's scene");
    writeFile(prefix / "Gantrel/bin/VelmixDrRender", "changed by the user");

    std::ostringstream out, err;
    EXPECT_FALSE(Uninstaller::removeInstallation(out, err)) << out.str() << err.str();
    EXPECT_NE(err.str().find("Kept file: " + (prefix / "Gantrel/bin/VelmixDrRender").string()), std::string::npos)
        << err.str();
    EXPECT_EQ(listFiles(host2015), std::vector<std::string>{"host.bin"});
    EXPECT_EQ(listFiles(host2017), std::vector<std::string>{"plugins/mine.dlo"});
    EXPECT_EQ(listFiles(prefix), (std::vector<std::string>{"Gantrel/.velmix-install", "Gantrel/bin/VelmixDrRender",
                                                            "Standalone/samples/my.scn"}));
    // The changed file keeps its folder's record and registry value; the others are gone.
    EXPECT_EQ(registryValue(GANTREL_PATH_VALUE), (prefix / "Gantrel").string() + "/");
    EXPECT_EQ(registryValue(STANDALONE_PATH_VALUE), "<none>");
    EXPECT_EQ(registryValue(REFERRAL_VALUE), "<none>");

    fs::remove(prefix / "Gantrel/bin/VelmixDrRender");
    std::ostringstream out2, err2;
    EXPECT_TRUE(Uninstaller::removeInstallation(out2, err2)) << err2.str();
    EXPECT_EQ(listFiles(prefix), std::vector<std::string>{"Standalone/samples/my.scn"});
    EXPECT_FALSE(WinApi::readRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, GANTREL_PATH_VALUE).hasValue());
}

TEST_F(DeploymentTest, UninstallTouchesNoFolderWithoutItsRecordAndNoSystemFolder) {
    // Values pointing at folders the product does not own (a tampered store).
    writeFile(root / "foreign/bin/Gantrel", "someone else's program");
    writeFile(root / "foreign/lib/libVelmixLib_Release.so", "someone else's library");
    ASSERT_TRUE(WinApi::writeRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, GANTREL_PATH_VALUE,
                                            String::fromUtf8((root / "foreign").string() + "/")));
    ASSERT_TRUE(WinApi::writeRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, STANDALONE_PATH_VALUE, u"/usr/"));
    // A record that names a path outside its folder does not parse, so nothing of it is removed.
    writeFile(root / "victim", "precious");
    writeFile(host2015 / INSTALL_MARKER_NAME, "velmix-install 1\nfile " + std::string(64, '0') + " ../../victim\n");
    std::ostringstream out, err;
    EXPECT_FALSE(Uninstaller::removeInstallation(out, err));
    EXPECT_NE(err.str().find("holds no install record"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("\"/usr/\": it is a system folder"), std::string::npos) << err.str();
    EXPECT_EQ(listFiles(root / "foreign"), (std::vector<std::string>{"bin/Gantrel", "lib/libVelmixLib_Release.so"}));
    EXPECT_EQ(readFile(root / "victim"), "precious");
    EXPECT_EQ(out.str(), "");
}

TEST(UninstallerArguments, QuietIsASwitchEndingInQuiet) {
    for (const char* quiet : {"-quiet", "--quiet", "/quiet", "/QUIET", "-veryquiet"}) {
        EXPECT_TRUE(Uninstaller::isQuietArgument(quiet)) << quiet;
    }
    for (const char* loud : {"quiet", "-", "-quieter", "", "x-quiet"}) {
        EXPECT_FALSE(Uninstaller::isQuietArgument(loud)) << loud;
    }
}

} // namespace
} // namespace Velmix::Installer
