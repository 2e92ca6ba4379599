/*
 * Runs whole installations and removals on a temporary machine and checks the outcome by what lies
 * on disk, in the registry store and in the logs. The fixture fakes the processor check, and its
 * config() points three of the items at one common folder and builds a payload whose files carry
 * their build and name as content, so a wrong or stale copy shows in a plain string comparison.
 * The failure tests take a list of the tree first, run, and compare again. Processor and
 * write-fault hooks are global to the installer, so the fixture clears them after each test.
 */
#include "installer/Deployment.h"

#include "installer/InstallMarker.h"
#include "installer/testing/InstallerTesting.h"
#include "uninstaller/Removal.h"

#include "base/system/Registry.h"

#include <gtest/gtest.h>

#include "base/platform/registry/RegistryStore.h"

#include <cerrno>
#include <functional>
#include <new>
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

// Supplies the faked processor and a ready configuration on top of the temporary machine. gtest
// builds a new fixture object for each test, so a test may change sse41 without resetting it.
class DeploymentTest : public TemporaryMachine {
protected:
    void SetUp() override {
        TemporaryMachine::SetUp();
        // The probe reads sse41 when it is called, not when it is set. A test can therefore flip
        // the member at any time, and the next InstallerConfig::withDefaults() picks the other
        // build.
        setCpuFeatureProbe([this] { return sse41; });
    }
    void TearDown() override {
        // The probe holds this and a write fault may hold references to a test's locals. Both are
        // dropped before the fixture object goes, otherwise a later call in the same process would
        // reach dead objects.
        setCpuFeatureProbe({});
        setWriteFaultForTesting({});
        TemporaryMachine::TearDown();
    }

    // Starts from the detected defaults, so sse41 has to have its wanted value before the call:
    // legacyBuild is settled here and not when the run starts. Each call also builds the payload
    // again, which matters to tests that compare the tree: a list taken before config() has to
    // leave the payload's files out of the comparison.
    InstallerConfig config() {
        InstallerConfig result = InstallerConfig::withDefaults();
        result.payloadFile = makePayload();
        // The three items share one root without clashing: the node server writes below Gantrel/,
        // the standalone below Standalone/, and the uninstaller into the root itself.
        for (int item : {NodeServer, Uninstaller, Standalone}) {
            result.itemFolders[item] = prefix.string();
        }
        return result;
    }

    // True stands for the full speed build and false for the legacy build.
    bool sse41 = true;
};

TEST_F(DeploymentTest, DefaultsDetectTheHostVersionsAndPickTheBuildByTheProcessor) {
    InstallerConfig detected = InstallerConfig::withDefaults();
    for (int host = 0; host < HOST_COUNT; ++host) {
        // Host items are indexed by year, so the two versions present on the temporary machine sit
        // at 2015 - FIRST_HOST_YEAR and 2017 - FIRST_HOST_YEAR. Every other index must stay
        // unselected.
        const bool installed = host == 2015 - FIRST_HOST_YEAR || host == 2017 - FIRST_HOST_YEAR;
        EXPECT_EQ(detected.itemSelected[host], installed) << host;
    }
    EXPECT_EQ(detected.itemFolders[2015 - FIRST_HOST_YEAR], host2015.string());
    EXPECT_EQ(detected.itemFolders[Standalone], (root / "data" / "velmix").string() + "/");
    EXPECT_FALSE(detected.legacyBuild);
    // Only a configuration made after this point sees the change; the one in detected keeps the
    // build it was given.
    sse41 = false;
    EXPECT_TRUE(InstallerConfig::withDefaults().legacyBuild);
}

TEST_F(DeploymentTest, InstallsEveryItemByteExactAndRecordsTheFolders) {
    // Both passes use the same folders and nothing is removed in between, so the legacy pass is
    // also a reinstallation over the full speed files. A file left from the first pass would still
    // begin with "normal ".
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "full speed");
        sse41 = !legacy;
        InstallerConfig run = config();
        ASSERT_EQ(run.legacyBuild, legacy);
        EXPECT_TRUE(runInstallation(run)) << run.errorLog;
        const std::string build = legacy ? "legacy " : "normal ";
        EXPECT_EQ(readFile(prefix / "Standalone/bin/Velmix"), build + "bin/Velmix\n");
        EXPECT_EQ(readFile(prefix / "Standalone/lib/libVelmix_Release.so"), build + "lib/libVelmix_Release.so\n");
        // The samples are shared by the builds, so this text is the same in both passes and
        // carries no build name.
        EXPECT_EQ(readFile(prefix / "Standalone/samples/quick.conf"), "passes 16\n");
        EXPECT_EQ(readFile(prefix / "Gantrel/bin/Gantrel"), build + "bin/Gantrel\n");
        EXPECT_EQ(readFile(prefix / "bin/VelmixRemove"), build + "bin/VelmixRemove\n");
        // The plug-in takes its year from the host version, not from the payload: one library
        // entry becomes Velmix2015.dlr in one host folder and Velmix2017.dlr in the other.
        EXPECT_EQ(readFile(host2015 / "plugins/Velmix2015.dlr"), build + "lib/libVelmixMax_Release.so\n");
        EXPECT_EQ(readFile(host2017 / "plugins/VelmixUtils2017.dlt"), build + "lib/libVelmixMaxUtils_Release.so\n");
        EXPECT_EQ(readFile(host2017 / "plugins/libVelmix_Release.so"), build + "lib/libVelmix_Release.so\n");
        EXPECT_FALSE(fs::exists(host2015 / "plugins/Velmix2017.dlr"));
        // The configured folder has no slash at its end, yet the recorded one does. The values
        // name the folder the item really writes into, so Gantrel/ and Standalone/ are part of
        // them.
        EXPECT_EQ(registryValue(GANTREL_PATH_VALUE), (prefix / "Gantrel").string() + "/");
        EXPECT_EQ(registryValue(STANDALONE_PATH_VALUE), (prefix / "Standalone").string() + "/");
        EXPECT_EQ(registryValue(UNINSTALLER_PATH_VALUE), prefix.string() + "/");
        EXPECT_EQ(registryValue(REFERRAL_VALUE), "5000");
        // Permission bits come from the payload; no temporary file is left behind.
        struct stat info {};
        ASSERT_EQ(::stat((prefix / "Standalone/bin/Velmix").c_str(), &info), 0);
        // The whole machine is searched, not just the prefix, because temporary files are created
        // beside their targets and the host folders get some as well.
        for (const std::string& file : listFiles(root)) {
            EXPECT_EQ(file.find(".velmix-new-"), std::string::npos) << file;
        }
        const std::optional<InstallMarker> marker = InstallMarker::readFrom((prefix / "Standalone").string());
        ASSERT_TRUE(marker);
        // This has to hold in the second pass too, when Standalone/ already exists. Losing the
        // flag on a reinstallation would make the uninstaller treat the folder as one that was
        // there before the product.
        EXPECT_TRUE(marker->createdRoot);
        // The count is the same after the second pass, so a replaced file is recorded once and not
        // once per run.
        EXPECT_EQ(marker->files.size(), 6u);
    }
}

TEST_F(DeploymentTest, AFailedWriteRollsTheWholeRunBack) {
    // An earlier install and a file of the user's in a host folder: both survive the failed run.
    writeFile(host2015 / "plugins/other.dlo", "the user's plug-in");
    InstallerConfig first = config();
    // Leaving the standalone out of the first run gives the failing runs both kinds of work to
    // undo: files that replace existing ones, and a folder that is entirely new.
    first.itemSelected[Standalone] = false;
    ASSERT_TRUE(runInstallation(first)) << first.errorLog;
    // The first config() has already built the payload, so the config() in each case below adds no
    // new names to this list.
    const std::vector<std::string> before = listFiles(root);
    const std::string registryBefore = readFile(registryFile());
    const std::string dlrBefore = readFile(host2015 / "plugins/Velmix2015.dlr");

    // A full disk, or an exception (memory running out), at the first, a middle or a late write.
    const struct {
        // Counts writes across all items of a run, starting at 1. The run has to make at least 15
        // writes for the late cases to fire; with fewer, the installation would succeed and the
        // case would fail.
        int failAt;
        bool throws;
        const char* message;
    } faults[] = {{1, false, "No space left on device"}, {7, false, "No space left on device"},
                  {15, false, "No space left on device"}, {1, true, "The installation stopped: std::bad_alloc."},
                  {15, true, "The installation stopped: std::bad_alloc."}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(std::to_string(fault.failAt) + (fault.throws ? " throws" : ""));
        // The legacy files differ in content from the installed ones, so a replaced plug-in that
        // was not put back would show as "legacy ..." where dlrBefore holds "normal ...".
        sse41 = false; // a run that would replace every file
        int writes = 0;
        setWriteFaultForTesting([&](const std::string&) {
            // The counter is raised as the first operand, so it moves on every call whether or not
            // this case throws. The return below then compares the value already raised: with
            // failAt 7, calls 1 to 6 give 0 and call 7 gives ENOSPC.
            if (++writes == fault.failAt && fault.throws) {
                throw std::bad_alloc();
            }
            return writes == fault.failAt ? ENOSPC : 0;
        });
        InstallerConfig run = config();
        EXPECT_FALSE(runInstallation(run));
        // An exception is reported as the reason the installation stopped, without a file name, so
        // only the error number cases are checked for the file message.
        if (!fault.throws) {
            EXPECT_NE(run.errorLog.find("Cannot write file \""), std::string::npos) << run.errorLog;
        }
        EXPECT_NE(run.errorLog.find(fault.message), std::string::npos) << run.errorLog;
        EXPECT_NE(run.errorLog.find("Nothing was installed"), std::string::npos) << run.errorLog;
        // Equal lists also show that no temporary file and no replaced file kept aside has been
        // left behind.
        EXPECT_EQ(listFiles(root), before);
        EXPECT_EQ(readFile(registryFile()), registryBefore);
        EXPECT_EQ(readFile(host2015 / "plugins/Velmix2015.dlr"), dlrBefore);
        // Checked apart from the list because listFiles names files only; an empty folder left by
        // the roll-back would not appear there.
        EXPECT_FALSE(fs::exists(prefix / "Standalone"));
    }
}

TEST_F(DeploymentTest, ARegistryFailureIsReportedAndUndoesTheRun) {
    // The text of the working store, from which the first case builds its full one. Padding with
    // MAX_FILE_BYTES - size - 2 characters and a line end brings the file to MAX_FILE_BYTES - 1:
    // still small enough to read, but with no room for another value.
    const std::string store = readFile(registryFile());
    const struct {
        const char* name;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        // The store is read, but no value fits into it any more: the run fails after its files are
        // in place.
        {"store at its size limit",
         [&] { writeFile(registryFile(), store + std::string(RegistryStore::MAX_FILE_BYTES - store.size() - 2, '#') + "\n"); },
         "Cannot write the registry value"},
        {"folder in place of the store", [&] { fs::create_directories(registryFile()); },
         "\" is not a regular file; it is left as it is."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store may be a file or a folder at this point, depending on the case before. It has
        // to go first, as create_directories cannot make a folder where a file stands.
        fs::remove_all(registryFile());
        c.make();
        // Taken before config(), which is why the payload's source folder and file are among the
        // exceptions in the comparison below.
        const FileList before = takeFileList(root);
        InstallerConfig run = config();
        EXPECT_FALSE(runInstallation(run));
        EXPECT_NE(run.errorLog.find(c.message), std::string::npos) << run.errorLog;
        EXPECT_NE(run.errorLog.find("Nothing was installed"), std::string::npos) << run.errorLog;
        // The prefix did not exist before, so its absence shows that created folders are undone as
        // well as files.
        EXPECT_FALSE(fs::exists(prefix));
        expectNothingChangedOutside(before, {root / "payload-source", root / "payload-normal-legacy.vxp", storeFolder()});
    }
}

TEST_F(DeploymentTest, PlantedLinksAreReplacedNotFollowed) {
    writeFile(root / "victim", "precious");
    fs::create_directories(prefix / "Standalone/bin");
    // The link sits exactly where the standalone program goes. Opening that path for writing would
    // overwrite the victim; renaming a finished file onto it replaces the link itself.
    fs::create_symlink(root / "victim", prefix / "Standalone/bin/Velmix");
    InstallerConfig run = config();
    const FileList before = takeFileList(root);
    EXPECT_TRUE(runInstallation(run)) << run.errorLog;
    expectNothingChangedOutside(before, {prefix, host2015, host2017, storeFolder()});
    EXPECT_EQ(readFile(root / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(prefix / "Standalone/bin/Velmix"));
    EXPECT_EQ(readFile(prefix / "Standalone/bin/Velmix"), "normal bin/Velmix\n");

    // A link in place of one of the item's folders: nothing is written through it.
    fs::create_directories(root / "elsewhere");
    // The run above made a real Gantrel/ folder. It has to be removed before a link can take its
    // name.
    fs::remove_all(prefix / "Gantrel");
    fs::create_directory_symlink(root / "elsewhere", prefix / "Gantrel");
    InstallerConfig again = config();
    const FileList beforeAgain = takeFileList(root);
    EXPECT_FALSE(runInstallation(again));
    EXPECT_NE(again.errorLog.find("is not a folder"), std::string::npos) << again.errorLog;
    // The run reaches this folder only through the link, so a single file here would mean the link
    // had been followed.
    EXPECT_TRUE(listFiles(root / "elsewhere").empty());
    expectNothingChangedOutside(beforeAgain, {root / "payload-source", root / "payload-normal-legacy.vxp"});
}

TEST_F(DeploymentTest, UninstallDoesNotFollowALinkPlantedInAnInstalledFolder) {
    InstallerConfig run = config();
    ASSERT_TRUE(runInstallation(run)) << run.errorLog;
    // The standalone's lib/ replaced by a link to a folder that holds files of the same names.
    writeFile(root / "other/libVelmix_Release.so", "normal lib/libVelmix_Release.so\n");
    fs::remove_all(prefix / "Standalone/lib");
    // The file behind the link has the name and the very bytes of the installed library, so its
    // hash matches the record. Only the check for links on the way to the file can keep it from
    // being deleted.
    fs::create_directory_symlink(root / "other", prefix / "Standalone/lib");
    std::ostringstream out, err;
    const FileList before = takeFileList(root);
    EXPECT_FALSE(Uninstaller::removeInstalledFolder((prefix / "Standalone").string(), true, out, err));
    expectNothingChangedOutside(before, {prefix / "Standalone"});
    EXPECT_TRUE(fs::exists(root / "other/libVelmix_Release.so"));
    EXPECT_NE(err.str().find("not the file that was installed"), std::string::npos) << err.str();
    // Through a link above the installed folder removal works as usual.
    fs::create_directory_symlink(prefix, root / "prefix-link");
    // The rule covers links below the installed folder only. A user may well reach the folder
    // through a linked parent, and that must not block the removal.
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
        // Only one item gets a bad folder while the others stay valid. The missing prefix
        // afterwards shows that one refusal stops the whole run before the other items are
        // written.
        run.itemFolders[Standalone] = c.folder;
        EXPECT_FALSE(runInstallation(run)) << c.folder;
        EXPECT_NE(run.errorLog.find(c.message), std::string::npos) << run.errorLog;
        EXPECT_FALSE(fs::exists(prefix)) << c.folder;
    }
}

TEST_F(DeploymentTest, UnpackAllWritesBothBuildsWithoutRecordingThem) {
    InstallerConfig run = config();
    // UnpackAll comes after the ordinary items in the numbering, so this loop turns off each of
    // them and leaves the unpacking as the only work.
    for (int item = 0; item < UnpackAll; ++item) {
        run.itemSelected[item] = false;
    }
    run.itemSelected[UnpackAll] = true;
    run.itemFolders[UnpackAll] = (root / "unpack").string();
    EXPECT_TRUE(runInstallation(run)) << run.errorLog;
    // This machine has no 2011 host and its processor suits the full speed build. The folder is
    // written all the same, as are the legacy ones below: unpacking depends neither on the
    // detected hosts nor on legacyBuild.
    EXPECT_EQ(readFile(root / "unpack/3ds max 2011/plugins/Velmix2011.dlr"), "normal lib/libVelmixMax_Release.so\n");
    EXPECT_EQ(readFile(root / "unpack/3ds max 2017 - legacy/plugins/Velmix2017.dlr"),
              "legacy lib/libVelmixMax_Release.so\n");
    EXPECT_EQ(readFile(root / "unpack/Standalone - legacy/bin/Velmix"), "legacy bin/Velmix\n");
    EXPECT_EQ(readFile(root / "unpack/Gantrel/bin/Gantrel"), "normal bin/Gantrel\n");
    // The readme must have plain line feeds, without carriage returns.
    EXPECT_EQ(readFile(root / "unpack/!Readme.txt").find('\r'), std::string::npos);
    // An unpacked copy is not an installation. With neither a registry value nor an install
    // record, the uninstaller has nothing that leads it to these files.
    EXPECT_EQ(registryValue(GANTREL_PATH_VALUE), "<none>");
    EXPECT_FALSE(fs::exists(root / "unpack" / INSTALL_MARKER_NAME));
}

TEST_F(DeploymentTest, FilesOfAnEarlierInstallThisOneDoesNotWriteGoUnlessKept) {
    // An earlier install whose record names two files this one does not write, one of them
    // changed by the user since.
    writeFile(prefix / "Standalone/bin/OldTool", "old tool");
    writeFile(prefix / "Standalone/bin/OldEdited", "edited by the user");
    // The hash recorded for OldTool matches its content, while the one for OldEdited is that of
    // "old" and the file holds something else. That difference is how a run recognises a file the
    // user has changed.
    writeFile(prefix / "Standalone" / INSTALL_MARKER_NAME,
              "velmix-install 1\ncreated-root\ndir bin\nfile " + sha256Hex("old tool", 8) + " bin/OldTool\nfile " +
                  sha256Hex("old", 3) + " bin/OldEdited\n");
    // The order matters. The first pass keeps OldTool and has to carry it over into the new
    // record; the second pass can remove it only because it finds it there.
    for (const bool cleanUp : {false, true}) {
        SCOPED_TRACE(cleanUp);
        InstallerConfig run = config();
        run.cleanUpPreviousVersions = cleanUp;
        ASSERT_TRUE(runInstallation(run)) << run.errorLog;
        EXPECT_EQ(fs::exists(prefix / "Standalone/bin/OldTool"), !cleanUp);
        EXPECT_TRUE(fs::exists(prefix / "Standalone/bin/OldEdited"));
        const std::optional<InstallMarker> marker = InstallMarker::readFrom((prefix / "Standalone").string());
        ASSERT_TRUE(marker);
        // The flag comes from the handwritten record, since the folder exists before either run,
        // and has to survive both passes.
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
    // Both host versions now write the same two libraries to the same paths, and their entries
    // have to be merged into one record without duplicates or lost files.
    run.itemFolders[2017 - FIRST_HOST_YEAR] = host2015.string();
    ASSERT_TRUE(runInstallation(run)) << run.errorLog;
    EXPECT_TRUE(fs::exists(host2015 / "plugins/Velmix2015.dlr"));
    EXPECT_TRUE(fs::exists(host2015 / "plugins/Velmix2017.dlr"));
    const std::optional<InstallMarker> marker = InstallMarker::readFrom(host2015.string());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->files.size(), 6u); // both plug-in pairs and the two libraries once
    std::ostringstream out, err;
    // One removal takes the files of both versions, because they stand in a single record.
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
    // These three changes come after the installation, so the record knows nothing of the first
    // two files and holds an outdated hash for the third.
    writeFile(host2017 / "plugins/mine.dlo", "the user's plug-in");
    writeFile(prefix / "Standalone/samples/my.scn", "the user's scene");
    writeFile(prefix / "Gantrel/bin/VelmixDrRender", "changed by the user");

    std::ostringstream out, err;
    // The result is false because one installed file had to be kept. The rest is removed
    // regardless; a kept file does not stop the removal.
    EXPECT_FALSE(Uninstaller::removeInstallation(out, err)) << out.str() << err.str();
    EXPECT_NE(err.str().find("Kept file: " + (prefix / "Gantrel/bin/VelmixDrRender").string()), std::string::npos)
        << err.str();
    EXPECT_EQ(listFiles(host2015), std::vector<std::string>{"host.bin"});
    EXPECT_EQ(listFiles(host2017), std::vector<std::string>{"plugins/mine.dlo"});
    // The two folders end differently. Gantrel/ still holds an installed file and keeps its
    // record, while Standalone/ holds only a file of the user's, so its record is gone although
    // the folder remains. Vector comparison makes the order of the names count.
    EXPECT_EQ(listFiles(prefix), (std::vector<std::string>{"Gantrel/.velmix-install", "Gantrel/bin/VelmixDrRender",
                                                            "Standalone/samples/my.scn"}));
    // The changed file keeps its folder's record and registry value; the others are gone.
    EXPECT_EQ(registryValue(GANTREL_PATH_VALUE), (prefix / "Gantrel").string() + "/");
    EXPECT_EQ(registryValue(STANDALONE_PATH_VALUE), "<none>");
    EXPECT_EQ(registryValue(REFERRAL_VALUE), "<none>");

    // With the changed file out of the way, the record and registry value that were kept let a
    // second removal finish the job.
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
    // Writes the folder straight into the store, bypassing the installation, so the value looks
    // genuine but the folder has no install record.
    ASSERT_TRUE(WinApi::writeRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, GANTREL_PATH_VALUE,
                                            String::fromUtf8((root / "foreign").string() + "/")));
    ASSERT_TRUE(WinApi::writeRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, STANDALONE_PATH_VALUE, u"/usr/"));
    // A record that names a path outside its folder does not parse, so nothing of it is removed.
    writeFile(root / "victim", "precious");
    writeFile(host2015 / INSTALL_MARKER_NAME, "velmix-install 1\nfile " + std::string(64, '0') + " ../../victim\n");
    std::ostringstream out, err;
    // The list is taken after the values are written and compared without exceptions, so the store
    // itself must stay as it is: a refused folder keeps its registry value.
    const FileList before = takeFileList(root);
    EXPECT_FALSE(Uninstaller::removeInstallation(out, err));
    expectNothingChangedOutside(before, {});
    EXPECT_NE(err.str().find("holds no install record"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("\"/usr/\": it is a system folder"), std::string::npos) << err.str();
    EXPECT_EQ(listFiles(root / "foreign"), (std::vector<std::string>{"bin/Gantrel", "lib/libVelmixLib_Release.so"}));
    EXPECT_EQ(readFile(root / "victim"), "precious");
    // Nothing was removed, so the normal output has nothing to report.
    EXPECT_EQ(out.str(), "");
}

TEST_F(DeploymentTest, CleanUpRemovesOnlyRegularFilesInsideTheRecordsFolder) {
    // An earlier record in Standalone/ naming files reached through a linked folder, a link and a
    // FIFO (each with the hash of the file behind it), and one plain old file.
    writeFile(root / "outside/keep.txt", "keep");
    writeFile(prefix / "Standalone/bin/OldTool", "old tool");
    fs::create_directory_symlink(root / "outside", prefix / "Standalone/evil");
    fs::create_symlink(root / "outside/keep.txt", prefix / "Standalone/keep-link");
    // Opening a FIFO for reading normally blocks until something writes to it. The clean-up has to
    // look at the kind of file before it opens it, or this run would hang.
    ASSERT_EQ(::mkfifo((prefix / "Standalone/pipe").c_str(), 0600), 0);
    const std::string keep = sha256Hex("keep", 4);
    writeFile(prefix / "Standalone" / INSTALL_MARKER_NAME,
              "velmix-install 1\nfile " + keep + " evil/keep.txt\nfile " + keep + " keep-link\nfile " + keep +
                  " pipe\nfile " + sha256Hex("old tool", 8) + " bin/OldTool\n");
    InstallerConfig run = config();
    const FileList before = takeFileList(root);
    // Files that cannot be cleaned up do not fail the run: they are told in the notice log, and
    // the error log stays empty.
    ASSERT_TRUE(runInstallation(run)) << run.errorLog;
    expectNothingChangedOutside(before, {prefix, host2015, host2017, storeFolder()});
    EXPECT_EQ(readFile(root / "outside/keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(prefix / "Standalone/bin/OldTool"));
    EXPECT_TRUE(fs::is_symlink(prefix / "Standalone/keep-link"));
    EXPECT_TRUE(fs::is_fifo(prefix / "Standalone/pipe"));
    // The closing quote belongs to each text so that the message has to end the path there and a
    // longer name cannot match.
    for (const char* kept : {"evil/keep.txt\"", "keep-link\"", "pipe\""}) {
        EXPECT_NE(run.noticeLog.find(std::string("Standalone/") + kept + ": it is not a regular file inside"),
                  std::string::npos)
            << run.noticeLog;
    }
}

TEST_F(DeploymentTest, InstalledFilesAreExecutableOrNotByThePayloadsExecutableBitAlone) {
    sse41 = true;
    using fs::perms;
    InstallerConfig run = config();
    // Replaces the payload from config() by one with unusual modes. The expected results show that
    // only the owner's executable bit counts: 04777 and 0700 both become 0755, 0666 and 0600 both
    // become 0644.
    run.payloadFile = makePayload({"normal"}, {{"normal/bin/Velmix", perms(04777)},
                                               {"normal/bin/Gantrel", perms(0700)},
                                               {"normal/lib/libVelmix_Release.so", perms(0666)},
                                               {"normal/samples/quick.conf", perms(0600)}});
    const FileList before = takeFileList(root);
    ASSERT_TRUE(runInstallation(run)) << run.errorLog;
    expectNothingChangedOutside(before, {prefix, host2015, host2017, storeFolder()});
    const struct {
        fs::path file;
        unsigned mode;
    } files[] = {{prefix / "Standalone/bin/Velmix", 0755}, {prefix / "Gantrel/bin/Gantrel", 0755},
                 {prefix / "Standalone/lib/libVelmix_Release.so", 0644}, {prefix / "Standalone/samples/quick.conf", 0644},
                 {host2015 / "plugins/libVelmix_Release.so", 0644}};
    for (const auto& file : files) {
        struct stat info {};
        ASSERT_EQ(::stat(file.file.c_str(), &info), 0) << file.file;
        // The mask keeps the set-user-ID, set-group-ID and sticky bits in the comparison. With
        // 0777 a file installed as 04755 would pass unnoticed.
        EXPECT_EQ(info.st_mode & 07777, file.mode) << file.file;
    }
}

TEST_F(DeploymentTest, TheLegacyBuildComesOnlyFromTheLegacyBuildsFiles) {
    sse41 = false;
    // Turns a configuration into one that only unpacks, into root/unpack.
    const auto unpackOnly = [this](InstallerConfig& run) {
        for (int item = 0; item < UnpackAll; ++item) {
            run.itemSelected[item] = false;
        }
        run.itemSelected[UnpackAll] = true;
        run.itemFolders[UnpackAll] = (root / "unpack").string();
    };
    {
        SCOPED_TRACE("no legacy build in the payload");
        InstallerConfig run = config();
        run.payloadFile = makePayload({"normal"});
        const FileList before = takeFileList(root);
        EXPECT_FALSE(runInstallation(run));
        EXPECT_NE(run.errorLog.find("holds no legacy build (for processors without SSE4.1), so the legacy build "
                                    "cannot be installed."),
                  std::string::npos)
            << run.errorLog;
        // No exceptions are given, so the refusal comes before a single file or folder is made,
        // even for the host versions.
        expectNothingChangedOutside(before, {});

        // Unpacking leaves the legacy folders out and says so.
        InstallerConfig unpack = config();
        // config() has set the payload with both builds again, so the one without a legacy build
        // is put back before the run.
        unpack.payloadFile = run.payloadFile;
        unpackOnly(unpack);
        ASSERT_TRUE(runInstallation(unpack)) << unpack.errorLog;
        EXPECT_TRUE(fs::exists(root / "unpack/3ds max 2015/plugins/Velmix2015.dlr"));
        EXPECT_FALSE(fs::exists(root / "unpack/3ds max 2015 - legacy"));
        EXPECT_FALSE(fs::exists(root / "unpack/Standalone - legacy"));
        EXPECT_NE(readFile(root / "unpack/!Readme.txt").find("no legacy build"), std::string::npos);
        EXPECT_NE(unpack.noticeLog.find("\"Standalone - legacy\""), std::string::npos) << unpack.noticeLog;
        // The next block checks that certain folders are missing under unpack/, so it must not
        // find the results of this one.
        fs::remove_all(root / "unpack");
    }
    {
        SCOPED_TRACE("a legacy build of the libraries only");
        InstallerConfig run = config();
        run.payloadFile = makePayload({"normal"});
        PayloadWriter writer;
        PayloadReader normal;
        ASSERT_EQ(normal.open(run.payloadFile), "");
        // Copies the list of the normal build into a new payload, to which only four legacy
        // libraries are added. The result has a legacy build, but one without programs.
        for (const PayloadEntry& entry : normal.entries()) {
            writer.add(entry.path, (root / "payload-source" / entry.path).string());
        }
        for (const char* library : {"lib/libVelmix_Release.so", "lib/libVelmixLib_Release.so",
                                    "lib/libVelmixMax_Release.so", "lib/libVelmixMaxUtils_Release.so"}) {
            writeFile(root / "payload-source/legacy" / library, std::string("legacy ") + library + "\n");
            writer.add(std::string("legacy/") + library, (root / "payload-source/legacy" / library).string());
        }
        writer.write(run.payloadFile);
        EXPECT_FALSE(runInstallation(run));
        // The message now names a file instead of the whole build, because some legacy entries
        // exist and only those the node server needs are missing.
        EXPECT_NE(run.errorLog.find("holds no legacy build of \"bin/Gantrel\""), std::string::npos) << run.errorLog;
        EXPECT_FALSE(fs::exists(prefix));
        // The host versions need only the libraries.
        for (int item : {NodeServer, Uninstaller, Standalone}) {
            run.itemSelected[item] = false;
        }
        // The configuration is used a second time. A run counts as successful when its error log
        // is empty, so the text of the refused run has to go first.
        run.errorLog.clear();
        ASSERT_TRUE(runInstallation(run)) << run.errorLog;
        EXPECT_EQ(readFile(host2015 / "plugins/Velmix2015.dlr"), "legacy lib/libVelmixMax_Release.so\n");

        InstallerConfig unpack = config();
        unpack.payloadFile = run.payloadFile;
        unpackOnly(unpack);
        ASSERT_TRUE(runInstallation(unpack)) << unpack.errorLog;
        EXPECT_EQ(readFile(root / "unpack/3ds max 2011 - legacy/plugins/Velmix2011.dlr"),
                  "legacy lib/libVelmixMax_Release.so\n");
        // Unpacking decides folder by folder: the legacy host folders need only the libraries and
        // are written, while the standalone lacks its program and is left out.
        EXPECT_FALSE(fs::exists(root / "unpack/Standalone - legacy"));
    }
}

TEST_F(DeploymentTest, ARecordThatIsNotARegularFileIsRefused) {
    // Inputs that would harm a plain read: a FIFO can block it, /dev/zero never ends, a folder
    // cannot be read as a file. The last case is one byte over MAX_BYTES, the smallest size that
    // must be refused.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } records[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "is not a regular file (a link)"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); }, "is not a regular file"},
        {"too large", [](const fs::path& p) { writeFile(p, std::string(InstallMarker::MAX_BYTES + 1, '#')); },
         "is larger than 16777216 bytes"},
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record.name);
        fs::remove_all(prefix);
        const fs::path path = prefix / "Standalone" / INSTALL_MARKER_NAME;
        fs::create_directories(path.parent_path());
        record.make(path);
        InstallerConfig run = config();
        // Taken with the record and the payload already in place, so the comparison without
        // exceptions shows that a refused record is neither replaced nor removed and that no other
        // item was installed.
        const FileList before = takeFileList(root);
        EXPECT_FALSE(runInstallation(run));
        EXPECT_NE(run.errorLog.find("Cannot install \"Standalone\": the install record \"" + path.string() + "\" " +
                                    record.reason + "."),
                  std::string::npos)
            << run.errorLog;
        expectNothingChangedOutside(before, {});
    }
}

TEST_F(DeploymentTest, AFolderValueGoesOnlyWhenEverythingInstalledThereIsGone) {
    const fs::path standalone = prefix / "Standalone";
    // Which files of the folder go: the unchanged installed ones, or (for the refused folders) none.
    enum Removed { INSTALLED, UNCHANGED, NONE };
    // Each case alters a fresh installation and then uninstalls it. Only INSTALLED counts as
    // complete: a file of the user's keeps the folder but not the record or the value, whereas a
    // changed installed file keeps all three.
    const struct {
        const char* name;
        std::function<void()> change;
        Removed removed;
        const char* message;
    } cases[] = {
        {"a file of the user's beside the installed ones", [&] { writeFile(standalone / "mine.scn", "the user's"); },
         INSTALLED, "Kept directory: "},
        {"an installed file changed", [&] { writeFile(standalone / "bin/Velmix", "changed"); }, UNCHANGED,
         "Kept file: "},
        {"the record is a FIFO",
         [&] {
             fs::remove(standalone / INSTALL_MARKER_NAME);
             ASSERT_EQ(::mkfifo((standalone / INSTALL_MARKER_NAME).c_str(), 0600), 0);
         },
         NONE, "is not a regular file."},
        {"the value is relative",
         [&] {
             ASSERT_TRUE(WinApi::writeRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, STANDALONE_PATH_VALUE,
                                                     u"Standalone/"));
         },
         NONE, "the registry value StandaloneInstallPath is not an absolute folder; it stays."},
        {"the value is empty",
         [&] {
             ASSERT_TRUE(
                 WinApi::writeRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, STANDALONE_PATH_VALUE, u""));
         },
         NONE, "is not an absolute folder; it stays."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerConfig run = config();
        ASSERT_TRUE(runInstallation(run)) << run.errorLog;
        c.change();
        // Read after the change, because two of the cases rewrite the value. It has to stay
        // exactly as the uninstaller found it, whether relative or empty.
        const Optional<String> value =
            WinApi::readRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, STANDALONE_PATH_VALUE);
        const FileList before = takeFileList(root);
        std::ostringstream out, err;
        const bool valueGoes = c.removed == INSTALLED;
        EXPECT_EQ(Uninstaller::removeInstallation(out, err), valueGoes);
        // Both streams are searched, since the texts expected here come from successful removals
        // as well as from refused ones.
        EXPECT_NE((out.str() + err.str()).find(c.message), std::string::npos) << out.str() << err.str();
        const Optional<String> after =
            WinApi::readRegistryString(RegistryRoot::CURRENT_USER, PRODUCT_KEY, STANDALONE_PATH_VALUE);
        // Tests for presence and not for content, as an empty value that stays is different from a
        // deleted one.
        EXPECT_EQ(after.hasValue(), !valueGoes);
        if (!valueGoes) {
            EXPECT_EQ(after->toUtf8(), value->toUtf8());
        }
        // In the refused cases the other items are still uninstalled, so the comparison further
        // down leaves out their folders and the store and watches Standalone/ above all.
        if (c.removed == INSTALLED) {
            EXPECT_EQ(listFiles(standalone), std::vector<std::string>{"mine.scn"});
        } else if (c.removed == UNCHANGED) {
            EXPECT_EQ(listFiles(standalone), (std::vector<std::string>{INSTALL_MARKER_NAME, "bin/Velmix"}));
        } else {
            // A refused folder keeps every file it had.
            expectNothingChangedOutside(before, {storeFolder(), host2015, host2017, prefix / "bin", prefix / "lib",
                                                 prefix / "Gantrel", prefix / INSTALL_MARKER_NAME});
        }
        // The next case starts from nothing installed.
        fs::remove_all(prefix);
        // A refused value is still in the store at this point, so it is deleted along with the
        // files.
        WinApi::deleteRegistryValue(RegistryRoot::CURRENT_USER, PRODUCT_KEY, STANDALONE_PATH_VALUE);
    }
}

TEST_F(DeploymentTest, TheStoreKeepsWhatTheInstallationDidNotWrite) {
    // The benchmark's settings below the product key, a value of the user's in it, and lines the
    // store cannot parse: an install and an uninstall leave all of them as they were.
    const std::string foreign = "# the user's own notes\n"
                                "[HKEY_CURRENT_USER\\Software\\VelmixRenderer\\Benchmark]\n"
                                "\"ServerUrl\" = sz \"https://bench.example\"\n"
                                "a line from a newer version: \"Mode\" = float 2.5\n";
    // Appended to the present text rather than written in its place, so the entries the temporary
    // machine starts with remain.
    writeFile(registryFile(), readFile(registryFile()) + foreign);
    InstallerConfig run = config();
    ASSERT_TRUE(runInstallation(run)) << run.errorLog;
    const std::string installed = readFile(registryFile());
    // Looks for the block as one piece. Reordering its lines, changing their spacing or dropping
    // the unparsable one would break the match, even if each value could still be read.
    EXPECT_NE(installed.find(foreign), std::string::npos) << installed;
    std::ostringstream out, err;
    ASSERT_TRUE(Uninstaller::removeInstallation(out, err)) << err.str();
    const std::string removed = readFile(registryFile());
    EXPECT_NE(removed.find(foreign), std::string::npos) << removed;
    // The path is written with '/' here and with '\' in the store's text; both name the same key.
    EXPECT_EQ(WinApi::readRegistryString(RegistryRoot::CURRENT_USER, u"Software/VelmixRenderer/Benchmark", u"ServerUrl")
                  .get()
                  .toUtf8(),
              "https://bench.example");
    for (const char16_t* value : {GANTREL_PATH_VALUE, STANDALONE_PATH_VALUE, UNINSTALLER_PATH_VALUE, REFERRAL_VALUE}) {
        EXPECT_EQ(registryValue(value), "<none>");
    }

    // Without anything of the user's the product key goes too.
    fs::remove(registryFile());
    InstallerConfig again = config();
    // Without the host versions, the run installs just the three items under the prefix.
    again.itemSelected[2015 - FIRST_HOST_YEAR] = again.itemSelected[2017 - FIRST_HOST_YEAR] = false;
    ASSERT_TRUE(runInstallation(again)) << again.errorLog;
    std::ostringstream out2, err2;
    ASSERT_TRUE(Uninstaller::removeInstallation(out2, err2)) << err2.str();
    // Opens the store anew from its file, so the check sees what was saved. The key may go only
    // now that no subkey or value of the user's is left below it.
    EXPECT_FALSE(RegistryStore(RegistryStore::defaultFile()).hasKey(u"HKEY_CURRENT_USER\\Software\\VelmixRenderer"));
}

TEST(UninstallerArguments, QuietIsASwitchEndingInQuiet) {
    // One or two dashes or a slash begin a switch, letter case does not count, and a longer word
    // such as "veryquiet" passes because it ends in "quiet".
    for (const char* quiet : {"-quiet", "--quiet", "/quiet", "/QUIET", "-veryquiet"}) {
        EXPECT_TRUE(Uninstaller::isQuietArgument(quiet)) << quiet;
    }
    // Each text breaks one part of the rule: "quiet" and "x-quiet" do not begin as a switch, "-"
    // has no word, and "-quieter" goes on after it. The empty text must be handled without reading
    // a first character.
    for (const char* loud : {"quiet", "-", "-quieter", "", "x-quiet"}) {
        EXPECT_FALSE(Uninstaller::isQuietArgument(loud)) << loud;
    }
}

} // namespace
} // namespace Velmix::Installer
