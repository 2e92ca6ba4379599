// Distributed rendering: the frame time of the Cornell box sample (256 x 256, path tracing, 96
// passes, VELMIX_BENCH_PASSES changes the count) rendered by a master alone and with one to four render nodes. Every machine is a
// network namespace of its own on a bridge (base/platform/net/NetworkLab.h), running the node
// server Gantrel (without window) with VelmixDrRender as its renderer, and every machine renders
// with VELMIX_BENCH_THREADS workers (default 4), so that the machines share the host's cores
// without crowding them. The master counts the passes its nodes send towards the pass limit, so
// the frame ends sooner the more nodes help. The node servers start once per benchmark; each
// measured frame is one run of the master (manual time: its wall-clock time from start to exit).
// VELMIX_BENCH_FRAMES sets the measured frames per machine count (default 3), VELMIX_BENCH_SETTINGS
// adds settings lines to the frame's (a ".conf" line, lines apart by newlines). The counters give
// the passes of the whole frame (master and nodes) and the processor time every machine spent on
// it (the master, and each node server with the renderers it started and reaped), so that a
// speed-up can be told in processor terms as well as in wall time on a loaded host, and how long
// the frame's end waited for the nodes' last images (the master's summary); the frame's rays per
// sample and samples per pixel and pass (the master's statistics) tell what a pass costs in work.
// The program runs itself in a user and network namespace, as the network tests do.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/NetworkLab.h"
#include "nodeserver/testing/NodeServerTesting.h"
#include "standalone/PackFileTesting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace Velmix {
namespace {

int fromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

const int THREADS = fromEnvironment("VELMIX_BENCH_THREADS", 4);
const int PASSES = fromEnvironment("VELMIX_BENCH_PASSES", 96);
const int FRAMES = fromEnvironment("VELMIX_BENCH_FRAMES", 3);

/// Settings lines added to the frame's (VELMIX_BENCH_SETTINGS, e.g. "bool adaptivity.enable = false").
std::string extraSettings() {
    const char* value = std::getenv("VELMIX_BENCH_SETTINGS");
    return value != nullptr ? std::string(value) + "\n" : std::string();
}

/// Seconds of processor time of a process and of its reaped children (/proc/pid/stat), 0 when
/// it cannot be read.
double processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) {
        return 0.;
    }
    // After the command name: state is field 3; utime, stime, cutime and cstime are 14 to 17.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0.;
    for (int i = 3; i <= 17 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

/// Seconds of processor time of this process's reaped children.
double childrenSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// The (decimal) number after text in the master's output, -1 without it.
double decimalAfter(const std::string& out, const std::string& text) {
    const std::size_t at = out.rfind(text);
    return at == std::string::npos ? -1. : std::stod(out.substr(at + text.size()));
}

/// The whole number after text in the master's output, -1 without it.
long numberAfter(const std::string& out, const std::string& text) {
    return long(decimalAfter(out, text));
}

/// The benchmark's frame (passLimit 0: rendering until it is ended) as a scene pack.
void writeFramePack(const FilePath& pack, int passLimit) {
    const std::string conf = "int image.width = 256\nint image.height = 256\nint progressive.passLimit = " +
                             std::to_string(passLimit) + "\nint progressive.timeLimit = 0\nint shading.primarySolver = 0\n"
                             "int shading.secondarySolver = 0\nint system.numThreads = " +
                             std::to_string(THREADS) + "\n" + extraSettings();
    Testing::writeBytes(pack, Testing::samplePack(FilePath(u"" VELMIX_SOURCE_DIR "/samples/cornell"), "cornell.scn", conf));
}

/// A master rendering pack with the node arguments into folder/NAME.exr, its output in
/// folder/NAME.txt.
ChildProcessOptions masterOptions(const FilePath& folder, const FilePath& pack, const std::string& name,
                                  const Stack<String>& nodeArguments) {
    ChildProcessOptions options;
    options.program = FilePath(u"" VELMIX_DR_RENDER_EXE);
    options.arguments.push(u"--master");
    for (const String& a : nodeArguments) {
        options.arguments.push(a);
    }
    options.arguments.push(u"-o");
    options.arguments.push((folder / String::fromUtf8(name + ".exr")).nativeStr());
    options.arguments.push(pack.nativeStr());
    options.outputFile = folder / String::fromUtf8(name + ".txt");
    options.workingDirectory = folder;
    return options;
}

/// nodeCount render nodes help the measured master; besideCount more machines each render the
/// same scene alone for as long as the measured frame lasts.
void runFrames(benchmark::State& state, int nodeCount, int besideCount) {
    TestDirectory dir;
    const FilePath pack = dir / u"cornell.pack";
    writeFramePack(pack, PASSES);
    const FilePath endless = dir / u"endless.pack";
    writeFramePack(endless, 0);

    Testing::NetworkLab lab;
    std::vector<AutoPtr<ChildProcess>> nodes;
    Stack<String> nodeArguments;
    for (int i = 0; i < nodeCount; ++i) {
        const int peer = lab.addPeer();
        Testing::LabNode node = Testing::startNodeServer(lab, peer, dir.path() / String::fromUtf8("node" + std::to_string(i)),
                                                         FilePath(u"" VELMIX_GANTREL_EXE), FilePath(u"" VELMIX_DR_RENDER_EXE));
        if (!node.started) {
            state.SkipWithError(("a node server did not start: " + Testing::readBytes(node.output)).c_str());
            return;
        }
        nodes.push_back(std::move(node.process));
        nodeArguments.push(u"--node");
        nodeArguments.push(String::fromUtf8(Testing::NetworkLab::address(peer)));
    }
    const int masterPeer = lab.addPeer();
    std::vector<int> besidePeers;
    for (int i = 0; i < besideCount; ++i) {
        besidePeers.push_back(lab.addPeer());
    }

    long nodePasses = 0;
    long masterPasses = 0;
    long lastImagesMs = 0;
    double processor = 0.;
    double processorPerPass = 0.;
    double raysPerSample = 0.;
    double samplesPerPixelPass = 0.;
    for (auto _ : state) {
        // The master is reaped by this process; a node's renderer by its node server, which has
        // reaped it by the time the master ends (the master's connection closes after that).
        std::vector<AutoPtr<ChildProcess>> beside;
        for (std::size_t i = 0; i < besidePeers.size(); ++i) {
            const std::string name = "beside" + std::to_string(i);
            beside.push_back(lab.start(besidePeers[i], masterOptions(dir.path(), endless, name, Stack<String>())));
        }
        double before = childrenSeconds();
        for (const AutoPtr<ChildProcess>& node : nodes) {
            before += processorSeconds(node->pid());
        }
        const ChildProcessOptions options = masterOptions(dir.path(), pack, "master", nodeArguments);
        Io::removeFile(options.outputFile);
        const auto start = std::chrono::steady_clock::now();
        AutoPtr<ChildProcess> master = lab.start(masterPeer, options);
        const Optional<int> code = master->wait(600000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string out = Testing::readBytes(options.outputFile);
        // The machines beside are reaped after the measured frame's processor time is read.
        double after = childrenSeconds();
        for (const AutoPtr<ChildProcess>& node : nodes) {
            after += processorSeconds(node->pid());
        }
        for (AutoPtr<ChildProcess>& other : beside) {
            other->terminate(5000);
        }
        if (!code || *code != 0) {
            state.SkipWithError(("the master failed: " + out).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        processor += after - before;
        nodePasses = numberAfter(out, "passes from nodes: ");
        masterPasses = nodeCount == 0 ? PASSES : numberAfter(out, "this machine: ");
        lastImagesMs += nodeCount == 0 ? 0 : numberAfter(out, "the frame's end waited ");
        // The frame's statistics count every machine's samples and rays (each image a node
        // sends carries its counts).
        const double passes = double(std::max(masterPasses + nodePasses, 1L));
        processorPerPass += (after - before) / passes;
        raysPerSample += decimalAfter(out, "Avg rays per sample: ");
        samplesPerPixelPass += decimalAfter(out, "Avg samples per pixel: ") / passes;
    }
    state.counters["nodes"] = double(nodeCount);
    state.counters["passes_from_nodes"] = double(nodePasses);
    state.counters["master_passes"] = double(masterPasses);
    state.counters["frame_passes"] = double(masterPasses + nodePasses);
    // Per frame, the mean of the measured frames.
    state.counters["processor_s"] = state.iterations() > 0 ? processor / double(state.iterations()) : 0.;
    state.counters["last_images_ms"] = state.iterations() > 0 ? double(lastImagesMs) / double(state.iterations()) : 0.;
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["processor_s_per_pass"] = processorPerPass / frames;
    // What a pass costs in work, whatever the host's load: rays per camera sample, and camera
    // samples per pixel and counted pass (above 1 where a machine's last pass was cut short).
    state.counters["rays_per_sample"] = raysPerSample / frames;
    state.counters["samples_per_pixel_pass"] = samplesPerPixelPass / frames;
    for (AutoPtr<ChildProcess>& node : nodes) {
        node->terminate(5000);
    }
}

void BM_DistributedFrame(benchmark::State& state) {
    try {
        runFrames(state, int(state.range(0)), 0);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

/// One machine alone while others render beside it on the same host: the machines of a
/// distributed frame here share one host's processors, caches and memory, which separate
/// machines would not; a one-machine frame with as many machines busy beside it shares them
/// alike, and is what a frame of that many machines compares with.
void BM_AloneWithMachinesBeside(benchmark::State& state) {
    try {
        runFrames(state, 0, int(state.range(0)));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_DistributedFrame)
    ->ArgName("nodes")
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(FRAMES)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AloneWithMachinesBeside)
    ->ArgName("beside")
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(FRAMES)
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
