#pragma once
// Test helper: the host's scene translated inside the test program into a new core scene, as a
// render's start does, for the renderer plug-in's translation tests.

#include "core/api/ICore.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <functional>

namespace Velmix::Testing {

/// How one translation runs: the frame's size, the time the view and shutter are set up at, a
/// change to the render's parameters before the translation, and how often the parser translates
/// (again, as an interactive update does).
struct TranslationRun {
    int width = 32;
    int height = 24;
    Host::TimeValue shutterTime = 0;
    std::function<void(RenderParams&)> adjust;
    int times = 1;
};

/// Translates the scene under root, seen from camera, into a new core scene; inspect sees the
/// scene and the parser before both go.
inline void translateHostScene(VelmixMax& renderer, Host::INode* root, Host::INode* camera,
                               const std::function<void(IScene&, SceneParser&)>& inspect,
                               const TranslationRun& run = {}) {
    MaxSettings& settings = renderer.settings();
    ICore* core = MaxEnvironment::get()->mainCore();
    IScene* scene = core->createScene();
    {
        RenderParams params;
        Host::RendParams rp;
        rp.width = run.width;
        rp.height = run.height;
        params.setupFromOpen(&renderer, root, camera, rp, 0, nullptr, settings);
        setupViewAndShutter(params, run.shutterTime, Host::FrameRendParams(), Host::ViewParams(), settings);
        if (run.adjust) {
            run.adjust(params);
        }
        SceneParser parser(TranslationContext{core, scene, &settings}, params, nullptr);
        setupCamera(params, *scene, settings);
        for (int i = 0; i < run.times; ++i) {
            parser.translateAll();
        }
        inspect(*scene, parser);
    }
    core->destroyScene(scene);
}

} // namespace Velmix::Testing
