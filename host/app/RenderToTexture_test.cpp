// The render-to-texture driver: the bake job it opens (type, size, the node alone selected) and
// the bake output folder it keeps.

#include "host/app/RenderToTexture.h"

#include "base/io/FileSystem.h"
#include "base/io/TextInputStream.h"
#include "host/app/RenderElements.h"
#include "host/app/Renderer.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"

namespace Velmix::Host::Testing {
namespace {

// Stands in for a renderer: Open records what the bake job asked for and Render draws nothing. The
// tests read the recorded fields after BakeNode has returned.
class BakeRecorder : public Renderer {
public:
    Class_ID ClassID() override { return Class_ID(0x3001, 78); }
    void GetClassName(MSTR& name) override { name = u"Bake Recorder"; }
    BOOL SupportsTexureBaking() override { return baking ? 1 : 0; }
    int Open(INode*, INode*, ViewParams*, RendParams& params, HWND, void*, int, RendProgressCallback*) override {
        type = params.rendType;
        width = params.width;
        height = params.height;
        Interface* host = GetCOREInterface();
        // The selection has to be captured during Open, since BakeNode restores the user's before
        // it returns. Null stands for any count other than one, so a node baked along with others
        // fails the check.
        selected = host->GetSelNodeCount() == 1 ? host->GetSelNode(0) : nullptr;
        return 1;
    }
    int Render(TimeValue, Bitmap* bitmap, FrameRendParams&, HWND, RendProgressCallback*, ViewParams*) override {
        // Success depends on a bitmap having been passed, so a true result from BakeNode also
        // shows that one was created.
        return bitmap ? 1 : 0;
    }
    void Close(HWND, RendProgressCallback*) override {}
    ReferenceTarget* Clone(RemapDir&) override { return new BakeRecorder(); }

    // Cleared by the test to act as a renderer that cannot bake.
    bool baking = true;
    int type = -1;
    int width = 0;
    int height = 0;
    INode* selected = nullptr;
};

class RenderToTextureTest : public HostFixture {};

// Follows one node through refusal, set-up, a bake at the elements' size, a bake at a given size,
// and a renderer that refuses.
TEST_F(RenderToTextureTest, TheBakeJobRendersTheNodeAloneAtTheLargestElementSize) {
    INode* plane = addThing(u"Plane");
    INode* other = addThing(u"Other");
    auto* renderer = new BakeRecorder();
    host->AssignCurRenderer(renderer);
    MSTR error;
    // The node has no elements yet, so this fails before the renderer is asked for anything.
    EXPECT_FALSE(BakeNode(plane, BakeOptions(), error));
    EXPECT_EQ(String(error.c_str()).toUtf8(), "the node Plane has no bake elements switched on");
    ASSERT_NE(AddBakeElement(plane, u"DiffuseMap", 64, 32, u"a.png", error), nullptr);
    // Wider and taller are split between the two elements, 64 x 32 against 16 x 128, so the
    // expected frame of 64 x 128 can come only from taking each maximum separately.
    MaxBakeElement* named = AddBakeElement(plane, u"DiffuseMap", 16, 128, u"", error);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(String(named->GetFileName()).toUtf8(), "Plane_DiffuseMap.png") << "the default name";
    EXPECT_EQ(String(named->ElementName()).toUtf8(), "DiffuseMap");
    // The class exists, so it is the zero width that is refused. Neither this call nor the next
    // adds an element.
    EXPECT_EQ(AddBakeElement(plane, u"DiffuseMap", 0, 128, u"c.png", error), nullptr);
    EXPECT_EQ(AddBakeElement(plane, u"NoSuchElement", 16, 16, u"c.png", error), nullptr);
    EXPECT_EQ(String(error.c_str()).toUtf8(), "no bake element class named NoSuchElement");

    INodeTab selection;
    // Selecting a different node than the one baked makes both halves visible: the plane alone
    // during the job, and this node again afterwards.
    selection.Append(1, &other);
    host->SelectNodeTab(selection, 1, 0);
    BakeOptions options;
    options.outputFolder = toHost(folder.str());
    ASSERT_TRUE(BakeNode(plane, options, error)) << String(error.c_str()).toUtf8();
    EXPECT_EQ(renderer->type, RENDTYPE_BAKE_SEL);
    EXPECT_EQ(renderer->width, 64);
    EXPECT_EQ(renderer->height, 128);
    EXPECT_EQ(renderer->selected, plane);
    ASSERT_EQ(host->GetSelNodeCount(), 1);
    EXPECT_EQ(host->GetSelNode(0), other) << "the user's selection comes back";

    // The output folder is kept where the renderer reads it.
    const FilePath ini = FilePath(fromHost(GetBitmapManager()->GetDir(APP_PLUGCFG_DIR))) / "BakeTexture.ini";
    ASSERT_TRUE(Io::fileExists(ini));
    Io::TextInputStream in(ini, 1);
    // Looks for the entry anywhere in the text, so the section line before it does not matter.
    EXPECT_NE(in.readAll().find("FileOutput_FilePath=" + folder.str()), String::nPos);

    // With both numbers positive the element sizes are ignored, even though 20 x 10 is smaller
    // than either element in at least one direction.
    options.width = 20;
    options.height = 10;
    ASSERT_TRUE(BakeNode(plane, options, error));
    EXPECT_EQ(renderer->width, 20);
    EXPECT_EQ(renderer->height, 10);

    // The elements and the size are still valid, so the refusal can come only from the renderer's
    // answer.
    renderer->baking = false;
    EXPECT_FALSE(BakeNode(plane, options, error));
    EXPECT_EQ(String(error.c_str()).toUtf8(), "the current renderer cannot bake textures");
}

} // namespace
} // namespace Velmix::Host::Testing
