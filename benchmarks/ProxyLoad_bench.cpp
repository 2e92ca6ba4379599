// Loads a mesh of about a million triangles as a mesh proxy (its ".vxgeo" file opened and its
// sample read into the host mesh the renderer is handed) and, for comparison, the same mesh as an
// OBJ file through the standalone's OBJ reader into a geometry group. Reports the load time, the
// triangles per second and the peak memory each load adds to the process against its file.
//
// The files live in $VELMIX_BENCH_DIR (default ~/.cache/velmix-bench): proxygrid-<n>.obj (the grid
// of ObjLoad_bench) and proxygrid-<n>.obj.vxgeo, made from the OBJ file as the proxy's batch
// re-save makes it, on the first run. $VELMIX_BENCH_TRIANGLES sets n (default 1,000,000). Every
// load starts cold in the process (a new proxy, an empty scene) with a warm page cache; the peak is
// the high-water mark (reset through /proc/self/clear_refs) minus the resident size before the
// load.

#include "hostutils/Proxy/Proxy.h"
#include "standalone/parsers/ParserStateBase.h"

#include "core/api/IGeometryGroup.h"
#include "core/scene/Scene.h"

#include "base/io/FileSystem.h"
#include "base/io/SystemVfs.h"
#include "benchmarks/BenchSupport.h"
#include "benchmarks/ObjLoadTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Velmix;

namespace {

std::int64_t wantedTriangles() {
    const char* n = std::getenv("VELMIX_BENCH_TRIANGLES");
    return n && *n ? std::atoll(n) : 1000000;
}

/// The grid of ObjLoad_bench with three mapping coordinates per "vt" line, the form the older
/// mesh-file reader of the proxy's re-save takes.
bool writeProxyGridObj(const std::string& path, std::int64_t minTriangles) {
    const int cells = int(std::ceil(std::sqrt(double(minTriangles) / 2.0)));
    const int side = cells + 1;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::fprintf(file, "v %.4f %.4f %.4f\n", x * 0.01, y * 0.01, 0.001 * ((x * 7 + y * 13) % 17));
        }
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::fprintf(file, "vt %.5f %.5f 0\n", double(x) / cells, double(y) / cells);
        }
    }
    std::fprintf(file, "vn 0 0 1\nusemtl 0\n");
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const int a = y * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
            std::fprintf(file, "f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, c, c, a, a, c, c,
                         d, d);
        }
    }
    return std::fclose(file) == 0;
}

/// The OBJ file and its proxy file; empty when they cannot be made.
std::string objPath(benchmark::State& state) {
    Io::createDirs(FilePath(String::fromUtf8(Bench::benchDir())));
    const std::string path = Bench::benchDir() + "/proxygrid-" + std::to_string(wantedTriangles()) + ".obj";
    if (!Io::fileExists(FilePath(String::fromUtf8(path))) && !writeProxyGridObj(path, wantedTriangles())) {
        state.SkipWithError("cannot write the OBJ file");
        return std::string();
    }
    return path;
}

std::string proxyPath(benchmark::State& state) {
    const std::string obj = objPath(state);
    if (obj.empty()) {
        return obj;
    }
    const std::string path = obj + ".vxgeo";
    if (!Io::fileExists(FilePath(String::fromUtf8(path)))) {
        // As the batch re-save writes it.
        const auto vfs = SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::SystemVfs>());
        AutoPtr<Io::Abstract::MeshFile> source = Io::Abstract::MeshFile::create(FilePath(String::fromUtf8(obj)), vfs);
        AutoPtr<Io::Abstract::MeshFile> target = Io::Abstract::MeshFile::create(FilePath(String::fromUtf8(path)), vfs);
        if (!target->save(*source)) {
            state.SkipWithError(("cannot write the proxy file: " + target->getErrorMessage().toUtf8()).c_str());
            return std::string();
        }
    }
    return path;
}

void report(benchmark::State& state, std::int64_t triangles, std::int64_t bytes, std::int64_t peakKiB) {
    std::printf("\n");
    state.SetItemsProcessed(state.iterations() * triangles);
    state.counters["triangles"] = double(triangles);
    state.counters["file_MiB"] = double(bytes) / (1 << 20);
    state.counters["peak_MiB"] = double(peakKiB) / 1024;
    state.counters["peak_per_file"] = double(peakKiB) * 1024 / double(bytes);
}

void BM_ProxyLoad(benchmark::State& state) {
    const std::string path = proxyPath(state);
    if (path.empty()) {
        return;
    }
    const FilePath file(String::fromUtf8(path));
    std::int64_t triangles = 0;
    std::int64_t peakKiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::fflush(stdout);
        const std::int64_t before = Bench::resetPeak();
        state.ResumeTiming();
        {
            Proxy proxy;
            proxy.loadFile(file);
            Host::Mesh mesh;
            if (!proxy.readSampleMesh(0, mesh)) {
                state.SkipWithError("the proxy file does not read");
                return;
            }
            triangles = mesh.getNumFaces();
            state.PauseTiming();
            peakKiB = std::max(peakKiB, Bench::statusKiB("VmHWM") - before);
        }
        state.ResumeTiming();
    }
    report(state, triangles, Io::fileSize(file), peakKiB);
}

void BM_ObjLoadStandalone(benchmark::State& state) {
    const std::string path = objPath(state);
    if (path.empty()) {
        return;
    }
    const FilePath file(String::fromUtf8(path));
    const Bench::ObjLoadFigures loads = Bench::timeObjLoads(state, file);
    const std::int64_t triangles = loads.triangles;
    const std::int64_t peakKiB = loads.peakKiB;
    report(state, triangles, Io::fileSize(file), peakKiB);
}

} // namespace

BENCHMARK(BM_ProxyLoad)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ObjLoadStandalone)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
