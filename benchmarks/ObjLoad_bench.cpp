// Loads an OBJ file of about a million triangles into a geometry group through the standalone's
// OBJ reader and reports triangles per second, file bytes per second, and the peak memory the load
// adds to the process against the file's size.
//
// The file lives in $VELMIX_BENCH_DIR (default ~/.cache/velmix-bench) as grid-<n>.obj, never in the
// repository; it is written on the first run and reused. $VELMIX_BENCH_TRIANGLES sets n (default
// 1,000,000). Each load starts from an empty scene with a warm page cache; the peak is the
// process's high-water mark (reset through /proc/self/clear_refs before the load) minus its
// resident size before the load.

#include "standalone/parsers/ObjTesting.h"
#include "standalone/parsers/ParserStateBase.h"

#include "core/api/IGeometryGroup.h"
#include "core/scene/Scene.h"

#include "base/io/FileSystem.h"
#include "base/io/SystemVfs.h"
#include "benchmarks/BenchSupport.h"
#include "benchmarks/ObjLoadTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace Velmix;

namespace {

std::int64_t wantedTriangles() {
    const char* n = std::getenv("VELMIX_BENCH_TRIANGLES");
    return n && *n ? std::atoll(n) : 1000000;
}

void BM_ObjLoad(benchmark::State& state) {
    Io::createDirs(FilePath(String::fromUtf8(Bench::benchDir())));
    const std::int64_t wanted = wantedTriangles();
    const std::string path = Bench::benchDir() + "/grid-" + std::to_string(wanted) + ".obj";
    const FilePath file(String::fromUtf8(path));
    if (!Io::fileExists(file) && Testing::writeGridObj(path, wanted) == 0) {
        state.SkipWithError("cannot write the OBJ file");
        return;
    }
    const std::int64_t bytes = Io::fileSize(file);
    const Bench::ObjLoadFigures loads = Bench::timeObjLoads(state, file);
    const std::int64_t triangles = loads.triangles;
    const std::int64_t peakKiB = loads.peakKiB;
    std::printf("\n");
    state.SetItemsProcessed(state.iterations() * triangles);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["triangles"] = double(triangles);
    state.counters["file_MiB"] = double(bytes) / (1 << 20);
    state.counters["peak_MiB"] = double(peakKiB) / 1024;
    state.counters["peak_per_file"] = double(peakKiB) * 1024 / double(bytes);
}

} // namespace

BENCHMARK(BM_ObjLoad)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
