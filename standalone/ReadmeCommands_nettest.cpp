// The user's guide as a user runs it, so that it cannot go stale: README.md and every page of
// docs/. Every block fenced "sh test" runs as written, a page's blocks in order in one fresh folder
// and home of that page alone, with VELMIX naming the source tree and this build, the programs on
// the PATH and no display; the blocks fenced "sh test-node" and "sh test-master" run on the
// machines of a network lab, as the guide's steps for several machines say. The pages whose
// examples run a program that opens a window when there is a display run once more on a virtual
// display of their own, as most users run them, where a user closes what the programs leave open
// once they wait for one. The links between the pages lead to pages and headings that exist.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/gui/XWindows.h"
#include "base/platform/net/NetworkLab.h"
#include "base/system/ChildProcess.h"
#include "base/system/TestTiming.h"
#include "nodeserver/testing/NodeServerTesting.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Testing::NetworkLab;
using Testing::readBytes;

/// The tags a "sh" fence may carry: the blocks that run.
const std::set<std::string> KNOWN_TAGS = {"test", "test-node", "test-master"};

/// A block of a page: its fence's tag ("test", "test-node", "test-master"), its text, its number
/// among the page's tagged "sh" blocks (from 1) and the line its fence opens on.
struct Block {
    std::string tag;
    std::string text;
    int number = 0;
    int line = 0;
};

/// A page of the guide: its name relative to the source tree, its text, its tagged "sh" blocks
/// and what keeps a block from being run (an unknown tag, a fence without an end).
struct Page {
    std::string name;
    std::string text;
    std::vector<Block> blocks;
    std::vector<std::string> problems;
};

/// "README.md" and "docs/<name>.md" for every page of docs/, in name order.
std::vector<std::string> pageNames() {
    std::vector<std::string> names{"README.md"};
    std::vector<std::string> docs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(VELMIX_SOURCE_DIR "/docs", error)) {
        if (entry.path().extension() == ".md") {
            docs.push_back("docs/" + entry.path().filename().string());
        }
    }
    std::sort(docs.begin(), docs.end());
    names.insert(names.end(), docs.begin(), docs.end());
    return names;
}

std::string where(const Page& page, const Block& block) {
    return page.name + ", example " + std::to_string(block.number) + " (line " + std::to_string(block.line) + ")";
}

/// The page with its blocks, read from file (by default the page of the source tree); the
/// indentation of an indented fence is taken off its lines.
Page readPage(const std::string& name, const std::string& file = std::string()) {
    Page page;
    page.name = name;
    std::ifstream in(file.empty() ? std::string(VELMIX_SOURCE_DIR) + "/" + name : file);
    if (!in) {
        page.problems.push_back(name + " cannot be read");
        return page;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    page.text = whole.str();
    std::istringstream lines(page.text);
    std::string line;
    int number = 0;
    Block* open = nullptr;
    bool otherFence = false;
    std::size_t indent = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(' ');
        const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
        const bool fence = trimmed.rfind("```", 0) == 0;
        if (otherFence) {
            otherFence = !(fence && trimmed == "```");
            continue;
        }
        if (!open) {
            // "```sh" alone is shown, not run; a word after it is the block's tag.
            const std::size_t tag = trimmed.find_first_not_of(' ', 5);
            if (trimmed.rfind("```sh ", 0) == 0 && tag != std::string::npos) {
                page.blocks.push_back(Block{trimmed.substr(tag), std::string(), int(page.blocks.size()) + 1, number});
                open = &page.blocks.back();
                indent = first;
                if (!KNOWN_TAGS.count(open->tag)) {
                    page.problems.push_back(where(page, *open) + ": the fence's tag \"sh " + open->tag +
                                            "\" is none of sh test, sh test-node, sh test-master");
                }
            } else if (fence) {
                otherFence = true;
            }
            continue;
        }
        if (trimmed == "```") {
            open = nullptr;
            continue;
        }
        open->text += (line.size() >= indent ? line.substr(indent) : trimmed) + "\n";
    }
    if (open) {
        page.problems.push_back(where(page, *open) + ": its fence has no end, so no later example of the page runs");
    }
    return page;
}

/// A test name of a page: "README", "docs_standalone".
std::string caseName(const std::string& page) {
    std::string name = page.substr(0, page.size() - 3);
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

class ReadmeFixture : public ::testing::Test {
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

    /// The shell of a block: stops at the first failure, with no display, or with the display
    /// named (":5").
    static ChildProcessOptions shell(const Block& block, const std::string& display = std::string()) {
        ChildProcessOptions options;
        options.program = FilePath(u"/bin/bash");
        for (const char* a : {"-e", "-o", "pipefail", "-c"}) {
            options.arguments.push(String(a));
        }
        // On a display the toolkit's caches (fonts, D-Bus, GLib) live until the process ends: a
        // sanitizer build's programs leave them out of their leak reports, as the window tests do.
        const std::string setUp =
            display.empty() ? "unset DISPLAY WAYLAND_DISPLAY\n"
                            : "unset WAYLAND_DISPLAY\nexport DISPLAY=" + display +
                                  "\nexport LSAN_OPTIONS=suppressions=" VELMIX_SOURCE_DIR
                                  "/cmake/lsan-window-suppressions.txt TSAN_OPTIONS=suppressions=" VELMIX_SOURCE_DIR
                                  "/cmake/tsan-window-suppressions.txt\n";
        options.arguments.push(String::fromUtf8(setUp + block.text));
        return options;
    }

    /// What went wrong in a block, for the failure message.
    static std::string report(const Page& page, const Block& block, const FilePath& output) {
        return where(page, block) + ":\n" + block.text + "--- its output:\n" + readBytes(output);
    }

    /// Runs the block to its end; its exit code, or -1 when it did not end in time.
    static int run(ChildProcessOptions options) {
        AutoPtr<ChildProcess> process = ChildProcess::start(options);
        const Optional<int> code =
            process->wait(int(std::chrono::milliseconds(Testing::allowedTime(std::chrono::seconds(300))).count()));
        if (!code) {
            process->terminate(1000);
        }
        return code.getOr(-1);
    }

    TestDirectory dir;
    FilePath velmix;
    FilePath work;
};

class ReadmePages : public ReadmeFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(ReadmePages, ExamplesRunAsWritten) {
    const Page page = readPage(GetParam());
    for (const std::string& problem : page.problems) {
        ADD_FAILURE() << problem;
    }
    const FilePath home = dir / u"home";
    for (const Block& block : page.blocks) {
        if (block.tag != "test") {
            continue;
        }
        SCOPED_TRACE(where(page, block));
        ChildProcessOptions options = shell(block);
        options.environment = environment(home);
        options.outputFile = dir.path() / String::fromUtf8("example" + std::to_string(block.number) + ".txt");
        options.workingDirectory = work;
        const int code = run(options);
        EXPECT_EQ(code, 0) << report(page, block, options.outputFile);
        // A distributed render of the guide uses its node.
        const std::string output = readBytes(options.outputFile);
        if (block.text.find("VelmixDrRender --master") != std::string::npos) {
            EXPECT_NE(output.find("Distributed rendering summary:"), std::string::npos)
                << report(page, block, options.outputFile);
            for (const char* failure : {"took no part", "reports an error", "takes no part"}) {
                EXPECT_EQ(output.find(failure), std::string::npos) << report(page, block, options.outputFile);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Guide, ReadmePages, ::testing::ValuesIn(pageNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return caseName(info.param); });

/// The programs of the guide that open a window when there is a display.
const std::regex WINDOW_PROGRAMS(R"((^|[^A-Za-z0-9_.-])(Velmix|fakehost|VelmixInstaller|Gantrel)([^A-Za-z0-9_]|$))");

/// The pages with an example (fenced "sh test") that runs one of them.
std::vector<std::string> windowPageNames() {
    std::vector<std::string> names;
    for (const std::string& name : pageNames()) {
        const Page page = readPage(name);
        if (std::any_of(page.blocks.begin(), page.blocks.end(), [](const Block& block) {
                return block.tag == "test" && std::regex_search(block.text, WINDOW_PROGRAMS);
            })) {
            names.push_back(name);
        }
    }
    return names;
}

/// A virtual display of the test's own (Xvfb picks a free number and says it), and a user at it
/// who closes the windows the programs leave open once they wait for one.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const FilePath& folder) : m_numberFile(folder / u"xvfb-display.txt") {
        ChildProcessOptions options;
        options.program = FilePath(u"/usr/bin/Xvfb");
        for (const char* a : {"-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"}) {
            options.arguments.push(String(a));
        }
        options.outputFile = m_numberFile;
        options.errorFile = folder / u"xvfb-log.txt";
        options.endWithParent = true;
        m_server = ChildProcess::start(options);
        const auto end = std::chrono::steady_clock::now() + Testing::allowedTime(std::chrono::seconds(30));
        std::string number = readBytes(m_numberFile);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            number = readBytes(m_numberFile);
        }
        if (number.find('\n') != std::string::npos) {
            m_name = ":" + number.substr(0, number.find('\n'));
            m_display = XOpenDisplay(m_name.c_str());
        }
    }
    ~VirtualDisplay() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
        m_server->terminate(2000);
    }
    bool open() const { return m_display != nullptr; }
    const std::string& name() const { return m_name; }

    /// The block's run as a user at the display sees it: while the output file grows or the
    /// programs keep a processor busy they work (a quiet bake renders in its window); once both
    /// have rested for a while, the user closes the newest shown window (its close box, as a
    /// window manager sends it), one at a time. The names of the windows closed.
    std::vector<std::string> attend(ChildProcess& process, const FilePath& output) {
        using Clock = std::chrono::steady_clock;
        constexpr auto IDLE = std::chrono::seconds(4);
        // Processor time a program waiting at its window may take over IDLE (redraws, timers).
        constexpr std::chrono::duration<double> RESTING(0.5);
        std::vector<std::string> closed;
        std::size_t lastSize = 0;
        Clock::time_point lastChange = Clock::now();
        std::chrono::duration<double> lastBusy = Testing::processTreeProcessorTime(process.pid());
        const Clock::time_point end = Clock::now() + Testing::allowedTime(std::chrono::seconds(300));
        while (process.wait(250) == Optional<int>() && Clock::now() < end) {
            const std::size_t size = readBytes(output).size();
            if (size != lastSize) {
                lastSize = size;
                lastChange = Clock::now();
                lastBusy = Testing::processTreeProcessorTime(process.pid());
                continue;
            }
            if (Clock::now() - lastChange < IDLE) {
                continue;
            }
            const std::chrono::duration<double> busy = Testing::processTreeProcessorTime(process.pid());
            if (busy - lastBusy > RESTING) {
                lastBusy = busy;
                lastChange = Clock::now();
                continue;
            }
            const std::pair<Window, std::string> newest = newestShownWindow();
            if (newest.first) {
                closeWindow(newest.first);
                closed.push_back(newest.second);
            }
            lastChange = Clock::now();
            lastBusy = busy;
        }
        return closed;
    }

private:
    /// The top-level window shown last (stacked highest), with its title.
    std::pair<Window, std::string> newestShownWindow() {
        Window root = DefaultRootWindow(m_display);
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::pair<Window, std::string> newest{0, std::string()};
        if (XQueryTree(m_display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable) {
                    char* title = nullptr;
                    XFetchName(m_display, children[i], &title);
                    newest = {children[i], title ? title : ""};
                    if (title) {
                        XFree(title);
                    }
                }
            }
        }
        if (children) {
            XFree(children);
        }
        return newest;
    }
    void closeWindow(Window window) {
        Testing::askToClose(m_display, window);
    }

    FilePath m_numberFile;
    AutoPtr<ChildProcess> m_server;
    std::string m_name;
    Display* m_display = nullptr;
};

class ReadmePagesOnDisplay : public ReadmeFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(ReadmePagesOnDisplay, ExamplesRunAsWrittenWithADisplay) {
    const Page page = readPage(GetParam());
    VirtualDisplay display(dir.path());
    ASSERT_TRUE(display.open()) << "the virtual display did not start: " << readBytes(dir / u"xvfb-log.txt");
    const FilePath home = dir / u"home";
    for (const Block& block : page.blocks) {
        if (block.tag != "test") {
            continue;
        }
        SCOPED_TRACE(where(page, block) + ", with a display");
        ChildProcessOptions options = shell(block, display.name());
        options.environment = environment(home);
        options.outputFile = dir.path() / String::fromUtf8("example" + std::to_string(block.number) + ".txt");
        options.workingDirectory = work;
        AutoPtr<ChildProcess> process = ChildProcess::start(options);
        const std::vector<std::string> closed = display.attend(*process, options.outputFile);
        Optional<int> code = process->wait(0);
        if (!code) {
            process->terminate(1000);
        }
        std::string closedNames;
        for (const std::string& name : closed) {
            closedNames += "\n  closed by the user: \"" + name + "\"";
        }
        EXPECT_EQ(code.getOr(-1), 0) << report(page, block, options.outputFile) << closedNames;
    }
}

INSTANTIATE_TEST_SUITE_P(GuideOnDisplay, ReadmePagesOnDisplay, ::testing::ValuesIn(windowPageNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return caseName(info.param); });

using ReadmeCommands = ReadmeFixture;

/// The anchor a heading gets: lower case, punctuation dropped, blanks as "-".
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_') {
            anchor += char(std::tolower(u));
        } else if (c == ' ') {
            anchor += '-';
        } else if (u >= 0x80) {
            anchor += c;
        }
    }
    return anchor;
}

/// The anchors of a page's headings (outside fences); a repeated heading gets "-1", "-2" ...
std::set<std::string> anchors(const Page& page) {
    std::set<std::string> result;
    std::map<std::string, int> seen;
    std::istringstream lines(page.text);
    std::string line;
    bool fence = false;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 3, "```") == 0) {
            fence = !fence;
            continue;
        }
        if (fence || line.empty() || line[0] != '#') {
            continue;
        }
        const std::size_t text = line.find_first_not_of('#');
        if (text == std::string::npos || line[text] != ' ') {
            continue;
        }
        const std::string anchor = anchorOf(line.substr(text + 1));
        const int n = seen[anchor]++;
        result.insert(n == 0 ? anchor : anchor + "-" + std::to_string(n));
    }
    return result;
}

TEST_F(ReadmeCommands, EveryPageIsInTheContentsAndEveryLinkLeadsToItsPlace) {
    const std::vector<std::string> names = pageNames();
    std::map<std::string, Page> pages;
    for (const std::string& name : names) {
        pages.emplace(name, readPage(name));
    }
    const std::regex link(R"(\]\(([^)#\s]*)(#[^)\s]*)?\))");
    for (const auto& [name, page] : pages) {
        const std::filesystem::path folder = std::filesystem::path(name).parent_path();
        for (auto it = std::sregex_iterator(page.text.begin(), page.text.end(), link); it != std::sregex_iterator();
             ++it) {
            const std::string target = (*it)[1];
            const std::string anchor = (*it)[2].matched ? std::string((*it)[2]).substr(1) : std::string();
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) {
                continue;
            }
            const std::string file =
                target.empty() ? name : (folder / target).lexically_normal().generic_string();
            if (!std::filesystem::exists(std::filesystem::path(VELMIX_SOURCE_DIR) / file)) {
                ADD_FAILURE() << name << ": the link to \"" << target << "\" leads to no file";
                continue;
            }
            if (!anchor.empty()) {
                const auto linked = pages.find(file);
                if (linked == pages.end()) {
                    ADD_FAILURE() << name << ": the link \"" << target << "#" << anchor << "\" has an anchor into a file that is no page";
                } else if (!anchors(linked->second).count(anchor)) {
                    ADD_FAILURE() << name << ": the link \"" << target << "#" << anchor << "\" names no heading of " << file;
                }
            }
        }
    }
    // A newcomer finds every page from the README's contents.
    const std::string& readme = pages.at("README.md").text;
    for (const std::string& name : names) {
        if (name != "README.md") {
            EXPECT_NE(readme.find("](" + name + ")"), std::string::npos) << "README.md does not link " << name;
        }
    }
    // The guide holds its examples: a lost fence would quietly leave them out.
    int examples = 0;
    for (const auto& [name, page] : pages) {
        examples += int(std::count_if(page.blocks.begin(), page.blocks.end(), [](const Block& b) { return b.tag == "test"; }));
    }
    EXPECT_GE(examples, 20);
}

TEST_F(ReadmeCommands, AFaultyPageIsNamedWithItsExample) {
    // The reader of the pages, on a page of its own: a tag it does not know and a fence without an
    // end are named with the page, the example and its line.
    const std::string file = (dir / u"faulty.md").nativeUtf8();
    std::ofstream(file) << "# Faulty\n\n```sh test\ntrue\n```\n\n```sh tset\nfalse\n```\n\n"
                           "```sh\nnot run\n```\n\n```sh test\necho open\n";
    const std::string relative = "docs/faulty.md";
    const Page page = readPage(relative, file);
    ASSERT_EQ(page.blocks.size(), 3u);
    EXPECT_EQ(page.blocks[0].line, 3);
    EXPECT_EQ(page.blocks[0].text, "true\n");
    ASSERT_EQ(page.problems.size(), 2u);
    EXPECT_EQ(page.problems[0], relative + ", example 2 (line 7): the fence's tag \"sh tset\" is none of sh test, "
                                           "sh test-node, sh test-master");
    EXPECT_EQ(page.problems[1], relative + ", example 3 (line 15): its fence has no end, so no later example of the page runs");
}

TEST_F(ReadmeCommands, DistributedRenderingOnSeveralMachinesRunsAsWritten) {
    std::vector<std::pair<Page, Block>> nodeBlocks;
    std::vector<std::pair<Page, Block>> masterBlocks;
    for (const std::string& name : pageNames()) {
        const Page page = readPage(name);
        for (const Block& block : page.blocks) {
            if (block.tag == "test-node") {
                nodeBlocks.emplace_back(page, block);
            } else if (block.tag == "test-master") {
                masterBlocks.emplace_back(page, block);
            }
        }
    }
    ASSERT_EQ(nodeBlocks.size(), 1u);
    ASSERT_EQ(masterBlocks.size(), 1u);
    const auto& [nodePage, nodeBlock] = nodeBlocks[0];
    const auto& [masterPage, masterBlock] = masterBlocks[0];
    NetworkLab lab;
    std::vector<AutoPtr<ChildProcess>> nodes;
    std::vector<std::string> addresses;
    for (int i = 0; i < 2; ++i) {
        const int peer = lab.addPeer();
        addresses.push_back(NetworkLab::address(peer));
        const FilePath home = dir.path() / String::fromUtf8("node" + std::to_string(i));
        ChildProcessOptions options = shell(nodeBlock);
        options.environment = environment(home);
        options.outputFile = home / u"out.txt";
        options.workingDirectory = home;
        nodes.push_back(lab.start(peer, options));
        const FilePath log = home / u".local/share/VelmixRenderer/DrData/DrLog.txt";
        ASSERT_TRUE(Testing::waitForText(log, "Starting UDP socket", 30s)) << report(nodePage, nodeBlock, options.outputFile);
    }
    ChildProcessOptions options = shell(masterBlock);
    options.environment = environment(dir / u"master");
    options.outputFile = dir / u"master.txt";
    options.workingDirectory = work;
    AutoPtr<ChildProcess> master = lab.start(lab.addPeer(), options);
    const Optional<int> code =
        master->wait(int(std::chrono::milliseconds(Testing::allowedTime(std::chrono::seconds(300))).count()));
    if (!code) {
        master->terminate(1000);
    }
    EXPECT_EQ(code.getOr(-1), 0) << report(masterPage, masterBlock, options.outputFile);
    const std::string output = readBytes(options.outputFile);
    for (const std::string& address : addresses) {
        const std::regex line("  render node " + std::regex_replace(address, std::regex("\\."), "\\.") +
                              ": [1-9][0-9]* pass(es)? in [0-9]+ images?");
        EXPECT_TRUE(std::regex_search(output, line)) << address << "\n" << report(masterPage, masterBlock, options.outputFile);
    }
    for (AutoPtr<ChildProcess>& node : nodes) {
        node->terminate(10000);
    }
}

} // namespace
} // namespace Velmix
