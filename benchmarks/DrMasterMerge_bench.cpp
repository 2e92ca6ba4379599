// The distributed master's own passes while it merges its nodes' images: the Cornell box sample
// (256 x 256, path tracing, VELMIX_BENCH_THREADS workers, default 4) rendered by VelmixDrRender
// --master for a fixed 8 s with 0 to 8 fake nodes on this machine. A fake node takes the job and
// then sends a whole-frame partial image of noise (one pass) every 250 ms, as a fast node of a
// large frame would send its bands, and renders nothing itself: what the master loses is the cost
// of taking and merging images alone. The counter master_passes is the "this machine" figure of
// the master's summary (alone: its last pass line). VELMIX_BENCH_DUMP_MS sets the interval (0: the
// nodes take the job and send nothing), VELMIX_BENCH_CONF adds settings lines, and
// VELMIX_BENCH_VERBOSE prints the master's output. The program runs itself in a user and network
// namespace, as the network tests do.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/Framing.h"
#include "base/platform/net/PrivateNetworkTesting.h"
#include "base/system/ChildProcess.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/distributedRender/DrTesting.h"
#include "standalone/PackFileTesting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

const int THREADS = std::getenv("VELMIX_BENCH_THREADS") ? std::atoi(std::getenv("VELMIX_BENCH_THREADS")) : 4;
constexpr int SIZE = 256;
constexpr int FRAME_MS = 8000;
/// Milliseconds between a fake node's images (VELMIX_BENCH_DUMP_MS; 0: the node sends none).
const int DUMP_INTERVAL_MS = std::getenv("VELMIX_BENCH_DUMP_MS") ? std::atoi(std::getenv("VELMIX_BENCH_DUMP_MS")) : 250;

/// A whole-frame dump of one pass of noise, as a node's first pass looks.
std::string noiseDump() {
    auto fb = Testing::smallFrameBuffer(SIZE, SIZE);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.f, 1.f);
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            fb->addSample(Pixel(x, y), Float4(value(random), value(random), value(random), 1.f), 1.f, 1.f, nullptr);
        }
    }
    TestDirectory dir;
    IFrameBuffer::ExrStats stats;
    stats.passes = 1;
    fb->saveExr(dir / u"dump.exr", stats, PixelRect());
    return Testing::readBytes(dir / u"dump.exr");
}

/// A node server on 127.0.0.(2 + index) that takes one job and sends the dump until the end
/// command or the connection's end.
void fakeNode(int index, const std::string& dump) {
    Net::TcpServer server(Net::Endpoint{Net::Endpoint::LOOPBACK + 1 + std::uint32_t(index), 19668});
    AutoPtr<Net::TcpSocket> socket = server.accept(60000);
    String text;
    if (!socket || Net::receiveText(*socket, text, 10000, 10000) != Net::ReadResult::OK) {
        return;
    }
    Net::sendText(*socket, u"<VelmixDrRemote><HandshakeResponse>ok</HandshakeResponse></VelmixDrRemote>", 5000);
    Net::Blob scene;
    if (Net::receiveBlob(*socket, scene, std::int64_t(1) << 30, 10000, 10000) != Net::ReadResult::OK) {
        return;
    }
    for (;;) {
        const Net::ReadResult r = Net::receiveText(*socket, text, DUMP_INTERVAL_MS > 0 ? DUMP_INTERVAL_MS : 250, 5000);
        if (r == Net::ReadResult::BROKEN || (r == Net::ReadResult::OK && text.contains(u"EndRender"))) {
            return;
        }
        if (DUMP_INTERVAL_MS <= 0) {
            continue;
        }
        Net::sendText(*socket, u"<VelmixDrCommand><Command>DumpExr</Command></VelmixDrCommand>", 5000);
        if (!Net::sendBlob(*socket, reinterpret_cast<const std::uint8_t*>(dump.data()), std::int64_t(dump.size()),
                           5000)) {
            return;
        }
    }
}

void BM_MasterPassesWithFakeNodes(benchmark::State& state) {
    const int nodeCount = int(state.range(0));
    // VELMIX_BENCH_CONF: settings lines added to the frame's ("bool adaptivity.enable = false\n").
    const std::string extra = std::getenv("VELMIX_BENCH_CONF") ? std::getenv("VELMIX_BENCH_CONF") : "";
    TestDirectory dir;
    const FilePath pack = dir / u"cornell.pack";
    const std::string conf = "int image.width = " + std::to_string(SIZE) + "\nint image.height = " + std::to_string(SIZE) +
                             "\nint progressive.passLimit = 1000000\nint progressive.timeLimit = " +
                             std::to_string(FRAME_MS) + "\nint shading.primarySolver = 0\nint shading.secondarySolver = 0\n" +
                             "int system.numThreads = " + std::to_string(THREADS) + "\nbool renderstamp.use = false\n" + extra;
    Testing::writeBytes(pack, Testing::samplePack(FilePath(u"" VELMIX_SOURCE_DIR "/samples/cornell"), "cornell.scn", conf));
    const std::string dump = noiseDump();
    double passes = 0;
    for (auto _ : state) {
        std::vector<std::thread> nodes;
        ChildProcessOptions options;
        options.program = FilePath(u"" VELMIX_DR_RENDER_EXE);
        options.arguments.push(u"--master");
        for (int i = 0; i < nodeCount; ++i) {
            nodes.emplace_back([&, i] { fakeNode(i, dump); });
            options.arguments.push(u"--node");
            options.arguments.push(String::fromUtf8("127.0.0." + std::to_string(2 + i)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        options.arguments.push(u"-o");
        options.arguments.push((dir / u"out.exr").nativeStr());
        options.arguments.push(pack.nativeStr());
        options.outputFile = dir / u"master.txt";
        options.workingDirectory = dir.path();
        Io::removeFile(options.outputFile);
        const Optional<int> code = ChildProcess::start(options)->wait(120000);
        for (std::thread& node : nodes) {
            node.join();
        }
        const std::string out = Testing::readBytes(options.outputFile);
        if (std::getenv("VELMIX_BENCH_VERBOSE")) {
            std::fprintf(stderr, "%s\n", out.c_str());
        }
        // Alone the master prints no summary: its passes are those of its last pass line.
        std::smatch match;
        const std::string tail = nodeCount > 0 ? out : out.substr(std::min(out.rfind("Pass "), out.size()));
        const bool found = std::regex_search(tail, match, std::regex(nodeCount > 0 ? "this machine: ([0-9]+) pass"
                                                                                    : "Pass ([0-9]+)/"));
        if (!code || *code != 0 || !found) {
            state.SkipWithError(("the master failed: " + out).c_str());
            return;
        }
        passes = std::stod(match[1]);
    }
    state.counters["nodes"] = double(nodeCount);
    state.counters["master_passes"] = passes;
}

BENCHMARK(BM_MasterPassesWithFakeNodes)->ArgName("nodes")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Velmix

int main(int argc, char** argv) {
    if (!Velmix::Testing::enterPrivateNetwork(argc, argv)) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
