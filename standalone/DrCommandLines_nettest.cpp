// The command lines of the distributed-rendering programs as a new user types them: asking for
// help prints the usage and starts nothing (no node server on the fixed ports, no render); an
// unknown option is named. Each case runs in the test's network namespace.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/system/ChildProcess.h"
#include "nodeserver/testing/NodeServerTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Testing::readBytes;

struct Case {
    std::vector<const char16_t*> arguments;
    /// The exit code, or -1: the program keeps running (the node server started).
    int exitCode;
    /// Text of standard output or standard error.
    const char* output;
};

class DrCommandLinesTest : public ::testing::Test {
protected:
    /// Runs the program with the case's arguments, its data folder in the test's.
    void run(const char* program, const Case& c) {
        std::string name;
        for (const char16_t* a : c.arguments) {
            name += " " + String(a).toUtf8();
        }
        SCOPED_TRACE(program + name);
        const FilePath home = dir.path() / String::fromUtf8("home" + std::to_string(++m_runs));
        ChildProcessOptions options;
        options.program = FilePath(String::fromUtf8(program));
        for (const char16_t* a : c.arguments) {
            options.arguments.push(a);
        }
        options.environment.push({u"XDG_DATA_HOME", home.nativeStr()});
        options.environment.push({u"XDG_CONFIG_HOME", home.nativeStr()});
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = dir / u"out.txt";
        Io::removeFile(options.outputFile);
        options.workingDirectory = dir.path();
        AutoPtr<ChildProcess> process = ChildProcess::start(options);
        const FilePath log = home / u"VelmixRenderer/DrData/DrLog.txt";
        if (c.exitCode < 0) {
            EXPECT_TRUE(Testing::waitForText(log, "Gantrel started", 30s)) << readBytes(options.outputFile);
            process->terminate(10000);
        } else {
            const Optional<int> code = process->wait(60000);
            if (!code) {
                process->terminate(1000);
            }
            EXPECT_EQ(code.getOr(-1), c.exitCode) << readBytes(options.outputFile);
            EXPECT_FALSE(Io::fileExists(log)) << "nothing started";
        }
        const std::string output = readBytes(options.outputFile);
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
    }

    TestDirectory dir;

private:
    int m_runs = 0;
};

TEST_F(DrCommandLinesTest, TheNodeServer) {
    const Case cases[] = {
        {{u"--help"}, 0, "Usage: Gantrel [-n | --noGui]"},
        {{u"-h"}, 0, "Usage: Gantrel"},
        {{u"--noGui", u"-?"}, 0, "Usage: Gantrel"},
        {{u"--noGui", u"--verbose"}, -1, "Gantrel: unknown option '--verbose' ignored"},
    };
    for (const Case& c : cases) {
        run(VELMIX_GANTREL_EXE, c);
    }
}

TEST_F(DrCommandLinesTest, TheDistributedRenderer) {
    const Case cases[] = {
        {{u"--help"}, 0, "Usage: VelmixDrRender --master"},
        {{u"-h"}, 0, "Usage: VelmixDrRender"},
        {{u"--master", u"--node", u"a", u"--help"}, 0, "Usage: VelmixDrRender"},
        {{}, 1, "ERROR: No scene given"},
        {{u"-x"}, 1, "ERROR: Unknown option -x"},
        {{u"--master", u"--bogus", u"-o", u"out.png", u"scene.pack"}, 1, "ERROR: Unknown option --bogus"},
        {{u"--master", u"scene.pack"}, 1, "ERROR: No image given (-o)"},
        // A second scene is refused with the usage, whichever comes first.
        {{u"--master", u"-o", u"out.png", u"a.scn", u"b.scn"}, 1,
         "ERROR: Two scenes given, 'a.scn' and 'b.scn': VelmixDrRender renders one scene"},
        {{u"--master", u"a.scn", u"-o", u"out.png", u"b.scn"}, 1, "Usage: VelmixDrRender --master"},
        {{u"--pack", u"out.pack", u"a.scn", u"b.scn"}, 1, "ERROR: Two scenes given"},
        {{u"--master", u"-o", u"out.png", u"--node"}, 1, "ERROR: --node needs a host name or address"},
        {{u"--master", u"scene.scn", u"-c"}, 1, "ERROR: -c needs a settings file"},
        {{u"--pack"}, 1, "ERROR: --pack needs the pack file to write"},
        {{u"--pack", u"out.pack", u"--discover", u"scene.scn"}, 1, "ERROR: Unknown option --discover with --pack"},
        {{u"--pack", u"out.pack"}, 1, "ERROR: No scene given"},
        {{u"--pack", u"out.pack", u"missing.scn"}, 1, "ERROR: Fatal error in XML-Scene file: 'missing.scn': File does not exist"},
        // Only a regular file is read as the scene (a device would read without end).
        {{u"--master", u"-o", u"out.png", u"/dev/zero"}, 1,
         "ERROR: Cannot read the scene file '/dev/zero': is not a regular file"},
        {{u"--pack", u"out.pack", u"/dev/zero"}, 1, "ERROR: Cannot read the scene file '/dev/zero': is not a regular file"},
    };
    for (const Case& c : cases) {
        run(VELMIX_DR_RENDER_EXE, c);
    }
}

} // namespace
} // namespace Velmix
