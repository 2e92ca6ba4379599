// The built installer and uninstaller with the payload the build packs, as a user runs them.

#include "installer/Deployment.h"
#include "installer/InstallMarker.h"
#include "installer/testing/InstallerTesting.h"

#include "base/system/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Velmix::Installer {
namespace {

using namespace Testing;

// Starts the real executables through a shell, so the tests judge a run by its exit code, its
// printed text and the files and registry values it leaves.
class InstallerProgramTest : public TemporaryMachine {
protected:
    /// Runs the shell command with the machine's environment; its exit code, output in out.
    int run(const std::string& command, std::string* out = nullptr) {
        // The redirection binds to the last command in the string, so for "echo n | program" the
        // log holds the program's output. Each run overwrites the log, and it lies under root,
        // which is why comparisons of root have to allow for it.
        const fs::path log = root / "log.txt";
        const int status = std::system((command + " > '" + log.string() + "' 2>&1").c_str());
        if (out) {
            *out = readFile(log);
        }
        // A shell that did not exit normally gives -1, a code no test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string installer(const std::string& options) {
        // The options follow the build's own --payload, so a test can append a second one; the
        // hostile payload case relies on the later one being used.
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
        // The least number of files the folder's record must name; a record may list more.
        std::size_t files;
    } folders[] = {{prefix, 2}, {prefix / "Gantrel", 4}, {prefix / "Standalone", 4}, {host2015, 4}, {host2017, 4}};
    for (const auto& folder : folders) {
        const std::optional<InstallMarker> marker = InstallMarker::readFrom(folder.folder.string());
        ASSERT_TRUE(marker) << folder.folder;
        EXPECT_GE(marker->files.size(), folder.files) << folder.folder;
        for (const InstallMarker::File& file : marker->files) {
            // Hashes the file on disk, so a record that names a missing or altered file fails here
            // as well.
            EXPECT_EQ(sha256OfFile((folder.folder / file.path).string()), file.sha256) << folder.folder / file.path;
        }
    }
    // In the build tree, lib lies beside the folder that holds the installer.
    const std::string bin = fs::path(VELMIX_INSTALLER_EXE).parent_path().string();
    const std::string lib = (fs::path(bin).parent_path() / "lib").string();
    // Pairs of an installed file and the build's file it was made from. The names may differ: a
    // host's plugins are the build's shared libraries under a name with the host's year and
    // another extension.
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
        // Guards the comparison below, as two empty contents would compare equal.
        EXPECT_FALSE(bytes.empty()) << installed;
        // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would print the contents
        // of both binaries.
        EXPECT_TRUE(bytes == readFile(built)) << installed << " differs from " << built;
    }
    EXPECT_EQ(readFile(prefix / "Standalone/samples/quick.conf"),
              readFile(fs::path(VELMIX_TEST_DATA_DIR).parent_path() / "samples/quick.conf"));
    // Matching bytes do not show that the program starts, so it is run once from its installed
    // place.
    EXPECT_EQ(run("'" + (prefix / "Standalone/bin/Velmix").string() + "' --help", &out), 0) << out;
    for (const char16_t* value : {GANTREL_PATH_VALUE, STANDALONE_PATH_VALUE, UNINSTALLER_PATH_VALUE, REFERRAL_VALUE}) {
        EXPECT_TRUE(WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, value).hasValue());
    }

    // The installed uninstaller, quiet: the user's file stays with its folder, all else goes.
    writeFile(prefix / "Standalone/my scene.scn", "the user's");
    // Written after the install, so no record names it. This folder must therefore keep exactly
    // this file, while the 2017 host, which gets no such file, must end up empty.
    writeFile(host2015 / "host.bin", "the host's");
    EXPECT_EQ(run("'" + (prefix / "bin/VelmixRemove").string() + "' /QUIET", &out), 0) << out;
    EXPECT_NE(out.find("was removed from this computer."), std::string::npos) << out;
    EXPECT_EQ(listFiles(prefix), std::vector<std::string>{"Standalone/my scene.scn"});
    EXPECT_EQ(listFiles(host2015), std::vector<std::string>{"host.bin"});
    EXPECT_TRUE(listFiles(host2017).empty());
    EXPECT_FALSE(WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, GANTREL_PATH_VALUE).hasValue());
    EXPECT_FALSE(WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, REFERRAL_VALUE).hasValue());
}

TEST_F(InstallerProgramTest, TheLegacyBuildIsTakenWhenTheProcessorLacksSse41OrRefused) {
    PayloadReader payload;
    ASSERT_EQ(payload.open(VELMIX_PAYLOAD_FILE), "");
    // The payload holds a legacy build when build-legacy/ was made before it was packed (which the
    // usual build does not do): then its files are installed, else the legacy choice is refused.
    const std::pair<fs::path, std::string> files[] = {
        {prefix / "Standalone/bin/Velmix", "bin/Velmix"},
        {prefix / "Standalone/bin/VelmixDrRender", "bin/VelmixDrRender"},
        {prefix / "Standalone/lib/libVelmix_Release.so", "lib/libVelmix_Release.so"},
        {prefix / "Standalone/lib/libVelmixLib_Release.so", "lib/libVelmixLib_Release.so"},
        {host2017 / "plugins/Velmix2017.dlr", "lib/libVelmixMax_Release.so"},
        {host2017 / "plugins/VelmixUtils2017.dlt", "lib/libVelmixMaxUtils_Release.so"},
    };
    // find returns a pointer that counts as true when the entry exists. One missing file out of
    // the six is enough to expect the refusal.
    const bool legacyPacked = std::all_of(std::begin(files), std::end(files),
                                          [&](const auto& file) { return payload.find("legacy/" + file.second); });
    const FileList before = takeFileList(root);
    std::string out;
    // Naming the processor's features on the command line makes the outcome independent of the
    // machine the test runs on.
    const int code = run(installer("--hosts 2017 --no-gantrel --no-uninstaller --cpu-features sse2 --prefix '" +
                                   prefix.string() + "'"),
                         &out);
    if (!legacyPacked) {
        EXPECT_EQ(code, 1) << out;
        EXPECT_NE(out.find("holds no legacy build"), std::string::npos) << out;
        EXPECT_NE(out.find("so the legacy build cannot be installed."), std::string::npos) << out;
        // A refusal must come before anything is written; only the log that run itself creates may
        // differ.
        expectNothingChangedOutside(before, {root / "log.txt"});
        return;
    }
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("legacy build"), std::string::npos) << out;
    for (const auto& [installed, name] : files) {
        // Compared with the hash of the "legacy/" entry, so a file of the normal build under the
        // same installed name would fail.
        EXPECT_EQ(sha256OfFile(installed.string()), payload.find("legacy/" + name)->sha256) << installed;
    }
    // --hosts 2017 limits the install to that host, so the other one has to stay untouched.
    EXPECT_TRUE(listFiles(host2015).empty());
}

TEST_F(InstallerProgramTest, TheUninstallerAsksFirstAndACancelLeavesEverything) {
    std::string out;
    ASSERT_EQ(run(installer("--hosts none --prefix '" + prefix.string() + "'"), &out), 0) << out;
    const std::vector<std::string> installed = listFiles(prefix);
    const std::string remove = "'" + (prefix / "bin/VelmixRemove").string() + "'";
    // Anything but a yes has to cancel: a refusal, a bare newline and an unrelated word each end
    // with code 1.
    for (const char* answer : {"n", "", "quiet"}) {
        EXPECT_EQ(run("echo '" + std::string(answer) + "' | " + remove, &out), 1) << answer << "\n" << out;
        EXPECT_NE(out.find("Really uninstall"), std::string::npos) << out;
        EXPECT_EQ(listFiles(prefix), installed);
    }
    // The bare word is not the quiet switch: it asks too.
    EXPECT_EQ(run("echo n | " + remove + " quiet", &out), 1) << out;
    // A request for help prints the usage and neither asks nor removes, whatever the input says.
    for (const char* help : {"--help", "-h", "-?", "/?"}) {
        // The piped "y" gives the check its force: a program that asked after all would get a yes,
        // and the file list would show the removal.
        EXPECT_EQ(run("echo y | " + remove + " '" + help + "'", &out), 0) << help << "\n" << out;
        // Position 0 demands that the usage is the first thing printed, not merely somewhere in
        // the output.
        EXPECT_EQ(out.rfind("Usage: VelmixRemove [-quiet]\n", 0), 0u) << help << "\n" << out;
        EXPECT_EQ(out.find("Really uninstall"), std::string::npos) << out;
        EXPECT_EQ(listFiles(prefix), installed);
    }
    // The same kind of pipe with "y" now removes everything, which shows that piped answers do
    // reach the program and that the cancels above were real.
    EXPECT_EQ(run("echo y | " + remove, &out), 0) << out;
    EXPECT_FALSE(fs::exists(prefix));
}

TEST_F(InstallerProgramTest, AFullDiskEndsWithAMessageAndNothingInstalled) {
    // Files past 2 MB cannot be written (as on a full disk); the signal is ignored so that the
    // write fails with an error the installer sees.
    std::string out;
    // ulimit -f counts blocks of 512 bytes in a POSIX shell, so 4000 allows 2048000 bytes per
    // file. An ignored signal stays ignored across exec, so the trap carries over to the
    // installer, whose write then returns an error instead of ending the process.
    EXPECT_EQ(run("ulimit -f 4000; trap '' XFSZ; " + installer("--prefix '" + prefix.string() + "'"), &out), 1) << out;
    EXPECT_NE(out.find("There were errors during the install:"), std::string::npos) << out;
    EXPECT_NE(out.find("Cannot write file"), std::string::npos) << out;
    EXPECT_NE(out.find("Nothing was installed"), std::string::npos) << out;
    // Files below the limit can be written before a larger one fails, so a missing prefix means
    // that those were taken back too.
    EXPECT_FALSE(fs::exists(prefix));
    EXPECT_TRUE(listFiles(host2015).empty());
    EXPECT_FALSE(WinApi::readRegistryString(WinApi::RegistryRoot::CURRENT_USER, PRODUCT_KEY, REFERRAL_VALUE).hasValue());
}

TEST_F(InstallerProgramTest, BadOptionsAndAMissingPayloadAreSaid) {
    // Run from a folder of their own, where a relative folder would land.
    const std::string here = "cd '" + (root / "work").string() + "' && ";
    fs::create_directories(root / "work");
    // Taken after the work folder is made, so the folder belongs to the baseline and anything a
    // relative path would leave in it shows up as a change.
    const FileList before = takeFileList(root);
    const struct {
        std::string command;
        // In these cases 2 goes with a command line that is refused and 1 with an accepted one
        // whose payload cannot be opened.
        int code;
        const char* message;
    } cases[] = {
        {here + installer("--hosts none --prefix rel"), 2, "--prefix needs an absolute folder, not \"rel\""},
        {here + installer("--hosts none --unpack-all ./rel"), 2, "--unpack-all needs an absolute folder"},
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
    expectNothingChangedOutside(before, {root / "log.txt"});
}

/// A payload whose sizes add up past 2^64 to its contents' length, the first six entries (the
/// files the standalone, the node server and the uninstaller need) claiming nearly 1 PB each.
std::string wrappingPayload() {
    const std::string hash(64, 'a');
    const char* const needed[] = {"normal/bin/Gantrel", "normal/bin/VelmixDrRender", "normal/lib/libVelmix_Release.so",
                                  "normal/lib/libVelmixLib_Release.so", "normal/bin/VelmixRemove", "normal/bin/Velmix"};
    // 18446 entries of 999999999999999 bytes and a last one of 744073709570065 add up to 2^64 + 3.
    // In 64 bits that leaves 3, the length of "ABC", so a check of the wrapped total alone would
    // accept the file.
    constexpr int ENTRIES = 18447;
    std::string text = "VELMIX-PAYLOAD 1\n" + std::to_string(ENTRIES) + "\n";
    for (int i = 0; i + 1 < ENTRIES; ++i) {
        text += hash + " 755 999999999999999 ";
        // Entries from the seventh on are called f6, f7 and so on, which keeps the paths unique.
        // The first needed name is also the one the expected message quotes, because the very
        // first size is already refused.
        text += i < 6 ? needed[i] : "f";
        text += (i < 6 ? std::string() : std::to_string(i)) + "\n";
    }
    return text + hash + " 644 744073709570065 last\n\nABC";
}

TEST_F(InstallerProgramTest, HostileInputsEndInARefusalThatNamesThemAndChangesNothing) {
    // Each case under a memory and a time limit: a FIFO that hangs or a device that grows the
    // program fails the case instead of the machine.
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves a vast address space of its own: its memory limit in place of ulimit's.
    const std::string limits = "ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=4000\" timeout 180 ";
#elif defined(__SANITIZE_THREAD__)
    // The same for ThreadSanitizer, which cannot even start within ulimit's address space; its
    // shadow memory takes several times the program's own, and it runs about ten times slower.
    const std::string limits = "TSAN_OPTIONS=\"$TSAN_OPTIONS:hard_rss_limit_mb=6000\" timeout 600 ";
#else
    // ulimit -v counts KiB, so this allows about 4 GB. When the time is up, timeout returns 124,
    // which matches neither of the codes the cases expect.
    const std::string limits = "ulimit -v 4000000; timeout 60 ";
#endif
    const fs::path record = prefix / "Standalone" / INSTALL_MARKER_NAME;
    // Opening a FIFO for reading blocks until somebody opens it for writing, so a program that
    // opens it without checking its type hangs until the time limit. A failed ASSERT_EQ leaves
    // only this lambda, not the test.
    const auto fifo = [](const fs::path& path) {
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    };
    // Reading /dev/zero never reaches an end, so a program that loads the whole file grows until
    // it hits the memory limit.
    const auto zero = [](const fs::path& path) {
        fs::remove(path);
        fs::create_symlink("/dev/zero", path);
    };
    const std::string hostilePayload = " --payload '" + (root / "hostile.vxp").string() + "'";
    const struct {
        const char* name;
        // Puts the hostile file in place. It is a function because each case first resets the
        // machine and, when uninstalling, needs a finished install.
        std::function<void()> make;
        bool uninstall;
        int code;
        std::string message;
        // Paths that may change during the run. The cases with a hostile record leave out the
        // Standalone folder, so any change there fails.
        std::vector<fs::path> allowed;
        std::string options;
    } cases[] = {
        {"payload with sizes past 2^64", [&] { writeFile(root / "hostile.vxp", wrappingPayload()); }, false, 1,
         "\"normal/bin/Gantrel\" claims 999999999999999 bytes, more than the file holds.", {}, hostilePayload},
        {"store is a FIFO", [&] { fifo(registryFile()); }, false, 1,
         "The registry store \"" + registryFile().string() + "\" is not a regular file", {}, ""},
        {"store is a link to /dev/zero", [&] { zero(registryFile()); }, false, 1,
         "The registry store \"" + registryFile().string() + "\" is not a regular file (a link)", {}, ""},
        {"record is a FIFO", [&] { fs::create_directories(record.parent_path()), fifo(record); }, false, 1,
         "the install record \"" + record.string() + "\" is not a regular file", {}, ""},
        {"record is a link to /dev/zero", [&] { fs::create_directories(record.parent_path()), zero(record); }, false, 1,
         "the install record \"" + record.string() + "\" is not a regular file (a link)", {}, ""},
        {"store is a FIFO, uninstalling", [&] { fifo(registryFile()); }, true, 2,
         "The registry store \"" + registryFile().string() + "\" is not a regular file", {}, ""},
        {"store is a link to /dev/zero, uninstalling", [&] { zero(registryFile()); }, true, 2, "is not a regular file", {}, ""},
        // The other folders are removed; the one with the hostile record keeps everything.
        {"record is a FIFO, uninstalling", [&] { fs::remove(record), fifo(record); }, true, 2,
         "the install record \"" + record.string() + "\" is not a regular file",
         {storeFolder(), prefix / "Gantrel", prefix / "bin", prefix / "lib", prefix / INSTALL_MARKER_NAME}, ""},
        {"record is a link to /dev/zero, uninstalling", [&] { fs::remove(record), zero(record); }, true, 2,
         "is not a regular file (a link)",
         {storeFolder(), prefix / "Gantrel", prefix / "bin", prefix / "lib", prefix / INSTALL_MARKER_NAME}, ""},
    };
    // Kept in memory because each case deletes the store's folder; written back, it gives every
    // case the same starting state.
    const std::string store = readFile(registryFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, a FIFO or link included; remove_all deletes a link
        // itself and does not follow it to /dev/zero.
        fs::remove_all(prefix);
        fs::remove_all(storeFolder());
        writeFile(registryFile(), store);
        std::string out;
        if (c.uninstall) {
            // Runs before the hostile file is made and without the limits, as the uninstaller
            // needs a complete installation to work on.
            ASSERT_EQ(run(installer("--hosts none --prefix '" + prefix.string() + "'"), &out), 0) << out;
        }
        c.make();
        // Taken after make, so the hostile file is part of the baseline and must itself survive
        // the run unless its path is allowed to change.
        const FileList before = takeFileList(root);
        const std::string command = c.uninstall ? "'" + (prefix / "bin/VelmixRemove").string() + "' -quiet"
                                                : installer("--hosts none --prefix '" + prefix.string() + "'" + c.options);
        EXPECT_EQ(run(limits + command, &out), c.code) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        std::vector<fs::path> allowed = c.allowed;
        allowed.push_back(root / "log.txt");
        expectNothingChangedOutside(before, allowed);
    }
}

/// Runs a program until it is destroyed; the constructor returns once the process runs it.
class RunningProgram {
public:
    RunningProgram(const fs::path& program, const std::string& argument) {
        const std::string name = program.string();
        // Built before the fork, so the child has nothing left to do but execv and _exit. execv
        // asks for pointers to non-const characters but does not change the text.
        char* const argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(argument.c_str()), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execv(name.c_str(), argv);
            ::_exit(127);
        }
        // Until execv takes effect this link still names the test program, so comparing it with
        // the wanted program shows when the switch has happened.
        const std::string exe = "/proc/" + std::to_string(m_pid) + "/exe";
        // At most 1000 waits of 10 ms, so about 10 seconds. The error code keeps a link that
        // cannot be read yet from throwing.
        for (int wait = 0; wait < 1000; ++wait) {
            std::error_code error;
            if (fs::read_symlink(exe, error) == fs::canonical(program)) {
                break;
            }
            ::usleep(10 * 1000);
        }
    }
    ~RunningProgram() {
        // The test matters because fork returns -1 on failure, and kill with -1 would signal every
        // process the user may signal. Waiting after the kill collects the child, so no zombie
        // stays behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would hold the same process id and end that process a second time. The array in the
    // test below still works, because its elements are constructed in place.
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

private:
    pid_t m_pid = -1;
};

TEST_F(InstallerProgramTest, TheUninstallerWarnsOnlyAboutTheProgramsItInstalled) {
    std::string out;
    ASSERT_EQ(run(installer("--hosts none --prefix '" + prefix.string() + "'"), &out), 0) << out;
    // Programs of the same names that the installer did not write, and an installed one (a
    // program that waits, in place of the installed renderer).
    const fs::path sleep = "/bin/sleep";
    for (const char* name : {"Velmix", "Gantrel", "fakehost"}) {
        fs::create_directories(root / "elsewhere");
        fs::copy_file(sleep, root / "elsewhere" / name);
    }
    // copy_file refuses an existing target by default, so the installed program has to go first.
    fs::remove(prefix / "Standalone/bin/Velmix");
    fs::copy_file(sleep, prefix / "Standalone/bin/Velmix");
    const RunningProgram others[] = {{root / "elsewhere/Velmix", "60"}, {root / "elsewhere/Gantrel", "60"},
                                     {root / "elsewhere/fakehost", "60"}};
    // Declared after the uninstaller's files are in place and kept until the end of the test, so
    // the program is still running while the uninstaller looks for it.
    const RunningProgram installed(prefix / "Standalone/bin/Velmix", "60");
    EXPECT_EQ(run("'" + (prefix / "bin/VelmixRemove").string() + "' -quiet", &out), 2) << out;
    // The expected path has its links resolved, as the one in /proc does. canonical throws for a
    // path that does not exist, so the prefix must still be there after the uninstall.
    const std::string warning = "Warning: " + fs::canonical(prefix).string() +
                                "/Standalone/bin/Velmix is running - uninstaller might not be able to remove all files.";
    EXPECT_NE(out.find(warning), std::string::npos) << out;
    std::size_t warnings = 0;
    // Counts every "Warning: " in the output. Exactly one, together with the match above, means
    // that the three programs outside the prefix were not mentioned although two of them share
    // their names with installed ones.
    for (std::size_t at = out.find("Warning: "); at != std::string::npos; at = out.find("Warning: ", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << out;
}

} // namespace
} // namespace Velmix::Installer
