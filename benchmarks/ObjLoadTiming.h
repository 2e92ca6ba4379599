#pragma once
// Benchmark support: an OBJ file loaded through the standalone's reader once per iteration, the
// scene freed and the memory peak read outside the timing.

#include "standalone/parsers/ParserStateBase.h"

#include "core/api/IGeometryGroup.h"
#include "core/scene/Scene.h"

#include "base/io/FilePath.h"
#include "base/io/SystemVfs.h"
#include "benchmarks/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace Velmix::Bench {

struct ObjLoadFigures {
    std::int64_t triangles = 0;
    /// The largest rise of the resident peak over one load.
    std::int64_t peakKiB = 0;
};

inline ObjLoadFigures timeObjLoads(benchmark::State& state, const FilePath& file) {
    const auto vfs = SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::SystemVfs>());
    ObjLoadFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        std::fflush(stdout);
        const std::int64_t before = resetPeak();
        state.ResumeTiming();
        {
            Scene scene;
            IGeometryGroup& group = *scene.createGeometryGroup(0);
            ParserStateBase(ParserStateBase::KIND_OBJ, file, nullptr, vfs).loadObj(group);
            figures.triangles = group.primitiveCount();
            state.PauseTiming();
            figures.peakKiB = std::max(figures.peakKiB, statusKiB("VmHWM") - before);
        }
        state.ResumeTiming();
    }
    return figures;
}

} // namespace Velmix::Bench
