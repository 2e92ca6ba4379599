#pragma once
// The translation loop of the plug-in benchmarks that time the render start-up of a host scene:
// each round translates the scene, seen from its camera, into a new core scene through the
// renderer plug-in, serially on the host's thread or in parallel (the benchmark's argument).

#include "BenchSupport.h"

#include "core/api/ICore.h"
#include "host/app/HostApplication.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>

namespace Velmix::Bench {

/// The most resident memory a round's core scene added, and the most the peak grew, in KiB.
struct TranslationMemory {
    std::int64_t addedKiB = 0;
    std::int64_t peakKiB = 0;
};

/// Runs the benchmark's rounds; between them, outside the time, the core scene is destroyed, the
/// host's events are handled and freed memory goes back to the system, so that each round's
/// figure is its own.
inline TranslationMemory timeTranslation(benchmark::State& state, Host::HostApplication& host, VelmixMax& renderer,
                                         Host::INode* camera) {
    MaxSettings& settings = renderer.settings();
    settings.set(RendererSetting::MULTITHREADED_PARSING, PropertyValue(state.range(0) != 0));
    ICore* core = MaxEnvironment::get()->mainCore();
    TranslationMemory memory;
    malloc_trim(0);
    for (auto _ : state) {
        const std::int64_t before = resetPeak();
        IScene* coreScene = core->createScene();
        RenderParams params;
        Host::RendParams rp;
        rp.width = 640;
        rp.height = 480;
        params.setupFromOpen(&renderer, host.GetRootNode(), camera, rp, 0, nullptr, settings);
        setupViewAndShutter(params, 0, Host::FrameRendParams(), Host::ViewParams(), settings);
        {
            SceneParser parser(TranslationContext{core, coreScene, &settings}, params, nullptr);
            parser.translateAll();
        }
        memory.addedKiB = std::max(memory.addedKiB, statusKiB("VmRSS") - before);
        memory.peakKiB = std::max(memory.peakKiB, statusKiB("VmHWM") - before);
        state.PauseTiming();
        core->destroyScene(coreScene);
        host.ProcessEvents();
        malloc_trim(0);
        state.ResumeTiming();
    }
    return memory;
}

} // namespace Velmix::Bench
