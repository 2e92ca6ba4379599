// The README's user's guide as a user runs it, so that it cannot go stale: every block fenced
// "sh test" runs as written, in order, in one fresh folder with VELMIX naming the source tree and
// this build, the programs on the PATH, a home of its own and no display; the blocks fenced
// "sh test-node" and "sh test-master" run on the machines of a network lab, as the guide's steps
// for several machines say.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/NetworkLab.h"
#include "base/system/ChildProcess.h"
#include "base/system/TestTiming.h"
#include "nodeserver/testing/NodeServerTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Testing::NetworkLab;
using Testing::readBytes;

/// A block of the README: its fence's tag ("test", "test-node", "test-master"), its text and the
/// line its fence opens on.
struct Block {
    std::string tag;
    std::string text;
    int line = 0;
};

/// Every "sh test..." block of the README; the indentation of an indented fence is taken off its
/// lines.
std::vector<Block> readmeBlocks() {
    std::ifstream in(VELMIX_SOURCE_DIR "/README.md");
    std::vector<Block> blocks;
    std::string line;
    int number = 0;
    Block* open = nullptr;
    std::size_t indent = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(' ');
        const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
        if (!open) {
            if (trimmed.rfind("```sh test", 0) == 0) {
                blocks.push_back(Block{trimmed.substr(6), std::string(), number});
                open = &blocks.back();
                indent = first;
            }
            continue;
        }
        if (trimmed == "```") {
            open = nullptr;
            continue;
        }
        open->text += (line.size() >= indent ? line.substr(indent) : trimmed) + "\n";
    }
    EXPECT_EQ(open, nullptr) << "a block of README.md has no end";
    return blocks;
}

class ReadmeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // VELMIX as the guide means it: the source tree, with this build as its "build".
        velmix = dir / u"velmix";
        Io::createDirs(velmix);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(VELMIX_SOURCE_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("build", 0) != 0 && name != ".git") {
                std::filesystem::create_directory_symlink(entry.path(), velmix.nativeUtf8() + "/" + name, error);
            }
        }
        const std::filesystem::path build = std::filesystem::path(VELMIX_DR_RENDER_EXE).parent_path().parent_path();
        std::filesystem::create_directory_symlink(build, velmix.nativeUtf8() + "/build", error);
        work = dir / u"work";
        Io::createDirs(work);
    }

    /// The environment of a user who followed the guide's set-up, with the home given.
    Stack<std::pair<String, String>> environment(const FilePath& home) const {
        Io::createDirs(home);
        return Stack<std::pair<String, String>>{
            {u"HOME", home.nativeStr()},
            {u"XDG_DATA_HOME", (home / u".local/share").nativeStr()},
            {u"XDG_CONFIG_HOME", (home / u".config").nativeStr()},
            {u"XDG_CACHE_HOME", (home / u".cache").nativeStr()},
            {u"VELMIX", velmix.nativeStr()},
            {u"PATH", (velmix / u"build/bin").nativeStr() + u":/usr/local/bin:/usr/bin:/bin"},
            {u"VELMIX_DEVELOPMENT", u"0"},
        };
    }

    /// The shell of a block: stops at the first failure, with no display.
    static ChildProcessOptions shell(const Block& block) {
        ChildProcessOptions options;
        options.program = FilePath(u"/bin/bash");
        for (const char* a : {"-e", "-o", "pipefail", "-c"}) {
            options.arguments.push(String(a));
        }
        options.arguments.push(String::fromUtf8("unset DISPLAY WAYLAND_DISPLAY\n" + block.text));
        return options;
    }

    /// What went wrong in a block, for the failure message.
    static std::string report(const Block& block, const FilePath& output) {
        return "README.md line " + std::to_string(block.line) + ":\n" + block.text + "--- its output:\n" +
               readBytes(output);
    }

    TestDirectory dir;
    FilePath velmix;
    FilePath work;
};

TEST_F(ReadmeCommands, TheUserGuideRunsAsWritten) {
    int run = 0;
    for (const Block& block : readmeBlocks()) {
        if (block.tag != "test") {
            EXPECT_TRUE(block.tag == "test-node" || block.tag == "test-master")
                << "README.md line " << block.line << ": unknown tag " << block.tag;
            continue;
        }
        SCOPED_TRACE("README.md line " + std::to_string(block.line));
        ChildProcessOptions options = shell(block);
        options.environment = environment(dir / u"home");
        options.outputFile = dir.path() / String::fromUtf8("block" + std::to_string(++run) + ".txt");
        options.workingDirectory = work;
        AutoPtr<ChildProcess> process = ChildProcess::start(options);
        const Optional<int> code =
            process->wait(int(std::chrono::milliseconds(Testing::allowedTime(std::chrono::seconds(300))).count()));
        if (!code) {
            process->terminate(1000);
        }
        EXPECT_EQ(code.getOr(-1), 0) << report(block, options.outputFile);
        // A distributed render of the guide uses its node.
        const std::string output = readBytes(options.outputFile);
        if (block.text.find("VelmixDrRender --master") != std::string::npos) {
            EXPECT_NE(output.find("Distributed rendering summary:"), std::string::npos)
                << report(block, options.outputFile);
            EXPECT_EQ(output.find("took no part"), std::string::npos) << report(block, options.outputFile);
            EXPECT_EQ(output.find("reports an error"), std::string::npos) << report(block, options.outputFile);
            EXPECT_EQ(output.find("takes no part"), std::string::npos) << report(block, options.outputFile);
        }
    }
    // The guide holds its examples: a lost fence would quietly leave them out.
    EXPECT_GE(run, 10);
}

TEST_F(ReadmeCommands, DistributedRenderingOnSeveralMachinesRunsAsWritten) {
    std::vector<Block> nodeBlocks;
    std::vector<Block> masterBlocks;
    for (const Block& block : readmeBlocks()) {
        (block.tag == "test-node" ? nodeBlocks : masterBlocks).push_back(block);
    }
    std::erase_if(masterBlocks, [](const Block& b) { return b.tag != "test-master"; });
    ASSERT_EQ(nodeBlocks.size(), 1u);
    ASSERT_EQ(masterBlocks.size(), 1u);
    NetworkLab lab;
    std::vector<AutoPtr<ChildProcess>> nodes;
    std::vector<std::string> addresses;
    for (int i = 0; i < 2; ++i) {
        const int peer = lab.addPeer();
        addresses.push_back(NetworkLab::address(peer));
        const FilePath home = dir.path() / String::fromUtf8("node" + std::to_string(i));
        ChildProcessOptions options = shell(nodeBlocks[0]);
        options.environment = environment(home);
        options.outputFile = home / u"out.txt";
        options.workingDirectory = home;
        nodes.push_back(lab.start(peer, options));
        const FilePath log = home / u".local/share/VelmixRenderer/DrData/DrLog.txt";
        ASSERT_TRUE(Testing::waitForText(log, "Starting UDP socket", 30s)) << report(nodeBlocks[0], options.outputFile);
    }
    ChildProcessOptions options = shell(masterBlocks[0]);
    options.environment = environment(dir / u"master");
    options.outputFile = dir / u"master.txt";
    options.workingDirectory = work;
    AutoPtr<ChildProcess> master = lab.start(lab.addPeer(), options);
    const Optional<int> code =
        master->wait(int(std::chrono::milliseconds(Testing::allowedTime(std::chrono::seconds(300))).count()));
    if (!code) {
        master->terminate(1000);
    }
    EXPECT_EQ(code.getOr(-1), 0) << report(masterBlocks[0], options.outputFile);
    const std::string output = readBytes(options.outputFile);
    for (const std::string& address : addresses) {
        const std::regex line("  render node " + std::regex_replace(address, std::regex("\\."), "\\.") +
                              ": [1-9][0-9]* pass(es)? in [0-9]+ images?");
        EXPECT_TRUE(std::regex_search(output, line)) << address << "\n" << report(masterBlocks[0], options.outputFile);
    }
    for (AutoPtr<ChildProcess>& node : nodes) {
        node->terminate(10000);
    }
}

} // namespace
} // namespace Velmix
