// The render settings' elements as the host keeps them: through a scene file (order, files,
// the active switch, the effect's name) and their outputs after a render (one file each, named
// once, failures named).

#include "host/app/RenderElements.h"
#include "host/materials/Bitmap.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"

#include <filesystem>

namespace Velmix::Host {
namespace {

using namespace Testing;

// Shared by the element's ClassID and by the class description the fixture registers. Loading a
// scene has to get from a saved identifier back to a class that can make the element.
constexpr Class_ID TEST_ELEMENT_ID(0x7e1e0001, 0x7e1e0002);

class TestElement : public MaxRenderElement {
public:
    Class_ID ClassID() override { return TEST_ELEMENT_ID; }
    void GetClassName(MSTR& name) override { name = u"TestElement"; }
};

// Registers the test's element class for the length of one test, so a scene file that holds
// TestElement objects can create them again. Set-up goes base first and tear-down goes in reverse,
// with the scene emptied while the class is still registered.
class RenderElementListTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        GetClassDirectory().AddClass(&m_desc, MSTR());
    }
    void TearDown() override {
        host->resetScene();
        GetClassDirectory().RemoveClass(&m_desc);
        HostFixture::TearDown();
    }
    // Sets the element name and the effect's name to the same text. The base class saves only the
    // effect's name, so that is the one a test can look for after loading, while the outputs' file
    // names come from the element name.
    TestElement* element(const MCHAR* name) {
        auto* made = new TestElement();
        made->SetElementName(name);
        made->SetFxName(name);
        return made;
    }

private:
    SimpleClassDesc<TestElement> m_desc{u"TestElement", RENDER_ELEMENT_CLASS_ID, TEST_ELEMENT_ID};
};

TEST_F(RenderElementListTest, TheElementsComeBackThroughASceneFileInTheirOrderWithTheirFiles) {
    IRenderElementMgr* manager = host->GetRenderElementMgr(0);
    manager->AddRenderElement(element(u"First"));
    manager->AddRenderElement(element(u"Second"));
    ASSERT_TRUE(manager->SetRenderElementFilename(1, u"/elsewhere/second.exr"));
    // Two elements are listed, so the valid indexes are 0 and 1, and 2 is the first one refused.
    EXPECT_FALSE(manager->SetRenderElementFilename(2, u"none.exr"));
    // The manager starts active, so reading false after the load shows that the switch came from
    // the file.
    manager->SetElementsActive(0);
    const std::string path = (folder / "elements.vxs").nativeUtf8();
    ASSERT_TRUE(host->SaveToFile(toHost(String::fromUtf8(path)).c_str())) << fromHost(host->GetLastFileError()).toUtf8();

    // The list has to be empty before the load, otherwise the elements checked below could be the
    // ones added above.
    host->resetScene();
    EXPECT_EQ(manager->NumRenderElements(), 0);
    ASSERT_TRUE(host->LoadFromFile(toHost(String::fromUtf8(path)).c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    ASSERT_EQ(manager->NumRenderElements(), 2);
    EXPECT_FALSE(manager->GetElementsActive());
    const char* names[] = {"First", "Second"};
    for (int i = 0; i < 2; ++i) {
        // The cast succeeds only if the load made the registered class itself and not some
        // placeholder.
        auto* loaded = dynamic_cast<TestElement*>(manager->GetRenderElement(i));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(fromHost(loaded->FxName()).toUtf8(), names[i]);
    }
    // Element 0 was given no file, so its entry must come back empty while the path stays with
    // index 1.
    EXPECT_EQ(fromHost(manager->GetRenderElementFilename(0)).toUtf8(), "");
    EXPECT_EQ(fromHost(manager->GetRenderElementFilename(1)).toUtf8(), "/elsewhere/second.exr");
    // Removing an element takes its file with it.
    manager->RemoveRenderElement(manager->GetRenderElement(0));
    // What was index 1 is now index 0 and still has its path, so names and elements move up
    // together.
    EXPECT_EQ(fromHost(manager->GetRenderElementFilename(0)).toUtf8(), "/elsewhere/second.exr");
}

TEST_F(RenderElementListTest, EveryEnabledElementGetsAnOutputNamedOnceAndFailuresAreNamed) {
    IRenderElementMgr manager;
    TestElement* off = element(u"Off");
    // The disabled element sits at index 3 of the manager, so from there on output numbers and
    // manager indexes differ: "Own" is element 4 but output 3.
    off->SetEnabled(0);
    for (TestElement* e : {element(u"Depth"), element(u"Depth"), element(u"a/b:c"), off, element(u"Own")}) {
        manager.AddRenderElement(e);
    }
    // The folder "missing" is not created, which makes this the one output whose writing must
    // fail.
    const std::string own = (folder / "missing" / "own.exr").nativeUtf8();
    manager.SetRenderElementFilename(4, toHost(String::fromUtf8(own)).c_str());
    // The dot in the folder name checks that only the file name is split at its extension: the
    // outputs must start with "v1.2/shot_" and end with ".png".
    const std::string output = (folder / "v1.2" / "shot.png").nativeUtf8();
    std::filesystem::create_directories(folder.nativeUtf8() + "/v1.2");
    {
        // The block limits the outputs' lifetime, so the checks after it see the elements once the
        // destructor has run.
        ElementOutputs outputs(&manager, 4, 3, toHost(String::fromUtf8(output)));
        // Five elements less the disabled one.
        ASSERT_EQ(outputs.Count(), 4);
        const std::string base = folder.nativeUtf8() + "/v1.2/shot_";
        EXPECT_EQ(fromHost(outputs.FileName(0)).toUtf8(), base + "Depth.png");
        EXPECT_EQ(fromHost(outputs.FileName(1)).toUtf8(), base + "Depth_2.png");
        EXPECT_EQ(fromHost(outputs.FileName(2)).toUtf8(), base + "a_b_c.png");
        EXPECT_EQ(fromHost(outputs.FileName(3)).toUtf8(), own);
        PBBitmap* pb = nullptr;
        static_cast<IRenderElement*>(manager.GetRenderElement(0))->GetPBBitmap(pb);
        ASSERT_NE(pb, nullptr);
        ASSERT_NE(pb->bm, nullptr);
        EXPECT_EQ(pb->bm->Width(), 4);
        // An element removed while the frame renders lives until the outputs end.
        auto* removed = static_cast<IRenderElement*>(manager.GetRenderElement(1));
        manager.RemoveRenderElement(removed);
        // The name can still be read because the outputs hold a reference of their own, although
        // the manager has dropped the element.
        EXPECT_EQ(fromHost(removed->ElementName()).toUtf8(), "Depth");

        const std::vector<MSTR> failures = outputs.Write();
        ASSERT_EQ(failures.size(), 1u);
        // A search that may match only at position 0 is a starts-with test: the failure begins
        // with the file's path, and the wording of the reason is left open.
        EXPECT_EQ(fromHost(failures[0]).toUtf8().rfind(own, 0), 0u);
        EXPECT_TRUE(std::filesystem::exists(base + "Depth.png"));
        EXPECT_TRUE(std::filesystem::exists(base + "a_b_c.png"));
    }
    // The outputs are taken back from the elements.
    PBBitmap* pb = nullptr;
    // Index 0 is still the first "Depth", since the element removed above came after it.
    static_cast<IRenderElement*>(manager.GetRenderElement(0))->GetPBBitmap(pb);
    EXPECT_EQ(pb, nullptr);
    // Without active elements nothing is made.
    manager.SetElementsActive(0);
    // The elements are still listed and enabled, so a count of 0 can come only from the manager's
    // switch.
    EXPECT_EQ(ElementOutputs(&manager, 4, 3, toHost(String::fromUtf8(output))).Count(), 0);
}

} // namespace
} // namespace Velmix::Host
