// The benchmark run of the built program: a pack file as its only argument.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/io/TextInputStream.h"
#include "base/platform/ipc/InterprocessEvent.h"
#include "standalone/BenchmarkReport.h"
#include "standalone/BenchmarkTesting.h"
#include "standalone/PackFileTesting.h"
#include "standalone/ProgramTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Velmix {
namespace {

TEST(VelmixBenchmark, APackFileAloneRendersItsSceneWritesTheReportAndIsPostedOnlyLocally) {
    TestDirectory dir;
    ::setenv("XDG_CONFIG_HOME", (dir / u"config").nativeUtf8().c_str(), 1);
    const std::string conf = "int image.width = 32\nint image.height = 32\nint progressive.passLimit = 6\n"
                             "int progressive.timeLimit = 0\nint system.numThreads = 2\nint shading.primarySolver = 0\n"
                             "int shading.secondarySolver = 0\n";
    Testing::writeBytes(dir / u"bench.pack",
                        Testing::samplePack(FilePath(u"" VELMIX_SOURCE_DIR "/samples/cornell"), "cornell.scn", conf));
    // Held open here, so that the run's signal outlives it.
    InterprocessEvent parsed(u"VelmixStandaloneParsingFinished", InterprocessEvent::CREATE_OR_OPEN);
    parsed.reset();

    const Testing::ProgramResult run = Testing::runVelmix({"bench.pack"}, dir.path());
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(parsed.wait(0));
    ASSERT_TRUE(Io::fileExists(dir / u"stats.xml"));
    // The stamp in the report (forced on) tells the passes the render made.
    const std::string stats = Testing::readBytes(dir / u"stats.xml");
    const std::size_t stamp = stats.find("<renderstamp>");
    ASSERT_NE(stamp, std::string::npos) << stats;
    EXPECT_NE(stats.substr(stamp, stats.find("</renderstamp>") - stamp).find("Passes: 6 "), std::string::npos) << stats;
    EXPECT_NE(run.out.find("\nVelmix 1.3 Benchmark Finished\nPLX Scene 6 passes\n"), std::string::npos) << run.out;
    // Without a display nothing is offered, and nothing is sent.
    EXPECT_NE(run.out.find("Without a display the result cannot be submitted from here."), std::string::npos);

    // What the dialog submits goes to the configured server, here a local one with a certificate
    // made for the test.
    Testing::LocalLeaderboard leaderboard(dir / u"cert", "ok");
    Io::TextInputStream report(dir / u"stats.xml", 1);
    const String shared = Benchmark::reportToShare(report.readAll());
    EXPECT_TRUE(Benchmark::submit(leaderboard.settings(), shared, 0.0, u"Jo", u"").success);
    ASSERT_EQ(leaderboard.server.requests().size(), 1u);
    const std::string body = leaderboard.server.requests()[0].body;
    EXPECT_NE(body.find("name%3d%22passes%22%3e6%3c"), std::string::npos) << body;
    EXPECT_EQ(body.find("bench.pack"), std::string::npos) << shared.toUtf8();
    EXPECT_EQ(body.find("%3cscene%3e"), std::string::npos) << body;
}

} // namespace
} // namespace Velmix
