// What a render leaves besides its image: element outputs only for a completed production
// render whose element list did not change, the element descriptions for the core, and the
// tone-mapped companion of an autosaved EXR.

#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/RenderElementData.h"
#include "core/api/SettingIds.h"
#include "host/app/RenderElements.h"
#include "host/objects/HostText.h"
#include "hostplugin/core/RenderOutputs.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <filesystem>

namespace Velmix {
namespace {

using namespace Testing;

class RenderOutputsTest : public RendererFixture {
public:
    Host::IRenderElement* newElement(int classIndex, const Host::MCHAR* name) {
        auto* element = static_cast<Host::IRenderElement*>(renderElementClassDesc(classIndex)->Create(0));
        element->SetElementName(name);
        return element;
    }
};

TEST_F(RenderOutputsTest, ElementOutputsAreLeftAloneUnlessACompletedRenderKeptItsElementList) {
    VelmixMax* renderer = makeRenderer();
    Host::IRenderElementMgr manager;
    manager.AddRenderElement(newElement(0, u"First"));
    RenderRecord record;
    record.core = MaxEnvironment::get()->mainCore();
    record.frameBuffer = MaxEnvironment::get()->mainFrameBuffer();
    RenderParams params;
    params.SetRenderElementMgr(&manager);
    ElementCollection elements(record, params, renderer->settings());
    ASSERT_EQ(elements.entries().size(), 1);

    const int before = logged("VELMIX ERROR");
    elements.saveOutputs(false);
    EXPECT_EQ(logged("VELMIX ERROR"), before);
    manager.AddRenderElement(newElement(1, u"Second"));
    elements.saveOutputs(true);
    EXPECT_EQ(logged("There were 1 render elements before rendering, but now there are 2. Adding/removing render "
                     "elements during rendering is not supported."),
              1);
    // A material-editor sample makes no core elements.
    params.inMtlEdit = 1;
    EXPECT_EQ(ElementCollection(record, params, renderer->settings()).entries().size(), 0);
    EXPECT_EQ(record.renderElements.size(), 0);
    params.inMtlEdit = 0;
    params.interactive = true;
    ElementCollection interactive(record, params, renderer->settings());
    manager.RemoveAllRenderElements();
    interactive.saveOutputs(true);
    EXPECT_EQ(logged("VELMIX ERROR"), before + 1);
}

TEST_F(RenderOutputsTest, AnElementListChangedDuringTheFrameIsReportedAndNothingIsWritten) {
    VelmixMax* renderer = makeRenderer();
    const std::string changed = "Render element #2 changed during rendering.";
    struct Case {
        const char* what;
        /// What happens to the second of three elements while the frame renders.
        void (*change)(Host::IRenderElementMgr&, Host::IRenderElement*, Host::IRenderElement* replacement);
    } cases[] = {
        {"switched off", [](Host::IRenderElementMgr&, Host::IRenderElement* e, Host::IRenderElement* r) {
             e->SetEnabled(0);
             r->DeleteThis();
         }},
        {"replaced in place",
         [](Host::IRenderElementMgr& m, Host::IRenderElement* e, Host::IRenderElement* r) {
             Host::IRenderElement* third = static_cast<Host::IRenderElement*>(m.GetRenderElement(2));
             m.RemoveRenderElement(third);
             m.RemoveRenderElement(e);
             m.AddRenderElement(r);
             auto* fresh = static_cast<Host::IRenderElement*>(renderElementClassDesc(9)->Create(0));
             m.AddRenderElement(fresh);
             // The frame still holds the element it took: it is alive until the frame ends.
             EXPECT_TRUE(e->IsEnabled());
             EXPECT_EQ(Host::fromHost(e->ElementName()), "Second");
         }},
        {"deleted", [](Host::IRenderElementMgr&, Host::IRenderElement* e, Host::IRenderElement* r) {
             e->DeleteMe();
             r->DeleteThis();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host::IRenderElementMgr manager;
        manager.AddRenderElement(newElement(9, u"First"));
        Host::IRenderElement* second = newElement(17, u"Second");
        manager.AddRenderElement(second);
        manager.AddRenderElement(newElement(9, u"Third"));
        RenderRecord record;
        record.core = MaxEnvironment::get()->mainCore();
        record.frameBuffer = MaxEnvironment::get()->mainFrameBuffer();
        RenderParams params;
        params.SetRenderElementMgr(&manager);
        const int before = logged(changed);
        const int missing = logged("Unable to save render elements");
        {
            ElementCollection elements(record, params, renderer->settings());
            ASSERT_EQ(elements.entries().size(), 3);
            EXPECT_EQ(record.renderElements.size(), 3);
            c.change(manager, second, newElement(17, u"Other"));
            elements.saveOutputs(true);
        }
        EXPECT_EQ(logged(changed), before + 1);
        // No output was filled (the elements have none: filling one would be reported).
        EXPECT_EQ(logged("Unable to save render elements"), missing);
        manager.RemoveAllRenderElements();
    }
}

TEST_F(RenderOutputsTest, ShadingElementsKeepTheirAntialiasing) {
    struct Case {
        const char* coreType;
        bool filter;
        bool antialiased;
        bool error;
    } cases[] = {
        {"Components", false, true, true}, {"SHADOWS", false, true, true},   {"rawComponent", false, true, true},
        {"Components", true, true, false}, {"ZDepth", false, false, false},
    };
    Host::IRenderElement* element = newElement(0, u"Pass");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coreType);
        element->SetFilterEnabled(c.filter);
        RenderElementData data;
        const int before = logged("Shading render element Pass cannot have antialiasing disabled.");
        fillElementData(*element, String(c.coreType), data);
        EXPECT_EQ(data.typeName, String(c.coreType).toLower());
        EXPECT_EQ(data.instanceName, "Pass");
        EXPECT_EQ(data.antialiased, c.antialiased);
        EXPECT_EQ(logged("Shading render element Pass cannot have antialiasing disabled.") - before, c.error ? 1 : 0);
    }
    element->DeleteThis();
}

TEST_F(RenderOutputsTest, TheToneMappedCopyOfAnExrSitsBesideIt) {
    VelmixMax* renderer = makeRenderer();
    renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
    host->SetRendWidth(8);
    host->SetRendHeight(6);
    ASSERT_TRUE(host->RenderOneFrame(0, addCamera(*host, u"Cam", Host::Point3(0, -10, 0), Host::Point3(0, 0, 0))));
    MaxEnvironment* environment = MaxEnvironment::get();
    const FilePath path = folder / "shot_001.exr";
    ASSERT_TRUE(saveToneMappedExr(*environment->mainCore()->getStats(), path, environment->mainFrameBuffer()));
    EXPECT_TRUE(std::filesystem::exists(path.nativeUtf8()));
    EXPECT_TRUE(std::filesystem::exists((folder / "shot_001_toneMapped.exr").nativeUtf8()));
}

} // namespace
} // namespace Velmix
