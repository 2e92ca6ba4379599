// The material editor's sample slots: what a slot holds, and what the renderer is asked for when
// a slot's sample is rendered.

#include "host/ui/MaterialEditor.h"

#include "host/app/Renderer.h"
#include "host/materials/Bitmap.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"

namespace Velmix::Host::Testing {
namespace {

/// Records the job it is opened for and fills the frame with the diffuse colour of the sample's
/// material.
class SampleRecorder : public Renderer {
public:
    Class_ID ClassID() override { return Class_ID(0x3001, 77); }
    void GetClassName(MSTR& name) override { name = u"Sample Recorder"; }
    int Open(INode* scene, INode* viewNode, ViewParams*, RendParams& params, HWND, void*, int,
             RendProgressCallback*) override {
        root = scene;
        camera = viewNode;
        inMtlEdit = params.inMtlEdit;
        width = params.width;
        height = params.height;
        ++opened;
        return 1;
    }
    // Takes the first material found among the root's children; in the sample scene only the
    // sphere has one. Without a bitmap or a material it returns 0, which the editor reports as a
    // failed render.
    int Render(TimeValue, Bitmap* bitmap, FrameRendParams&, HWND, RendProgressCallback*, ViewParams*) override {
        Mtl* material = nullptr;
        for (int i = 0; root && i < root->NumberOfChildren(); ++i) {
            material = material ? material : root->GetChildNode(i)->GetMtl();
        }
        if (!bitmap || !material) {
            return 0;
        }
        const Color c = material->GetDiffuse();
        // A flat fill lets a test read any pixel to learn which material was rendered.
        bitmap->Fill(BMM_Color_fl(c.r, c.g, c.b, 1.f));
        return 1;
    }
    void Close(HWND, RendProgressCallback*) override { ++closed; }
    ReferenceTarget* Clone(RemapDir&) override { return new SampleRecorder(); }

    // What the last Open was given, and how often Open and Close ran. The nodes belong to the
    // editor's scene, not to the recorder.
    INode* root = nullptr;
    INode* camera = nullptr;
    BOOL inMtlEdit = 0;
    int width = 0;
    int height = 0;
    int opened = 0;
    int closed = 0;
};

class MaterialEditorTest : public HostFixture {};

// Follows one slot from its first render through replacement, repetition and refusal, using the
// render count to tell when a render really started.
TEST_F(MaterialEditorTest, ASampleRenderIsAMaterialEditorJobOfTheSlotsMaterialAtTheSampleSize) {
    auto* material = new StdMat2();
    material->SetDiffuseAt(Color(0.7f, 0.2f, 0.1f), 0);
    addThing(u"Holder")->SetMtl(material);
    auto* renderer = new SampleRecorder();
    // No separate renderer is assigned for the material editor, so the test relies on this one
    // being handed out for that setting too.
    host->AssignCurRenderer(renderer);
    HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.SetActiveSlot(2));
    // Opening puts the material into active slot 2 but renders nothing, as the slot has no image
    // yet; the explicit RenderSample below is therefore render number one.
    editor.Open(material);
    EXPECT_EQ(editor.GetSlotMaterial(2), material);
    ASSERT_TRUE(editor.SetSampleSize(64));
    // Sizes just outside 1 to 1024 are refused and leave 64 in force, which the recorded width and
    // height confirm.
    EXPECT_FALSE(editor.SetSampleSize(0));
    EXPECT_FALSE(editor.SetSampleSize(1025));

    MSTR error;
    Bitmap* image = editor.RenderSample(2, error);
    ASSERT_NE(image, nullptr) << String(error.c_str()).toUtf8();
    EXPECT_EQ(image, editor.SampleImage(2));
    EXPECT_EQ(renderer->inMtlEdit, 1);
    EXPECT_EQ(renderer->width, 64);
    EXPECT_EQ(renderer->height, 64);
    EXPECT_EQ(renderer->opened, 1);
    EXPECT_EQ(renderer->closed, 1);
    // Not the host's scene: the editor's own, seen through its camera.
    EXPECT_NE(renderer->root, host->GetRootNode());
    ASSERT_NE(renderer->camera, nullptr);
    EXPECT_NE(renderer->camera->GetObjectRef(), nullptr);
    BMM_Color_fl pixel;
    image->GetPixels(10, 10, 1, &pixel);
    EXPECT_FLOAT_EQ(pixel.r, 0.7f);

    // A material put into a slot whose sample is shown is rendered at once, the same material
    // too; a slot that shows no sample only takes the material.
    auto* other = new StdMat2();
    other->SetDiffuseAt(Color(0.1f, 0.6f, 0.3f), 0);
    addThing(u"Other")->SetMtl(other);
    // Slot 2 shows an image, so this put starts render two, and the pixel's red changes from 0.7
    // to 0.1.
    ASSERT_TRUE(editor.SetSlotMaterial(2, other));
    EXPECT_EQ(editor.SampleRenders(), 2);
    ASSERT_NE(editor.SampleImage(2), nullptr);
    editor.SampleImage(2)->GetPixels(10, 10, 1, &pixel);
    EXPECT_FLOAT_EQ(pixel.r, 0.1f);
    ASSERT_TRUE(editor.SetSlotMaterial(2, other));
    EXPECT_EQ(editor.SampleRenders(), 3);
    EXPECT_EQ(renderer->opened, 3);
    // Slot 4 has no image, so the count stays at 3.
    ASSERT_TRUE(editor.SetSlotMaterial(4, other));
    EXPECT_EQ(editor.SampleRenders(), 3);
    EXPECT_EQ(editor.SampleImage(4), nullptr);
    // The two refusals differ: slot 3 exists but is empty, while SAMPLE_SLOTS is one past the last
    // index.
    EXPECT_EQ(editor.RenderSample(3, error), nullptr);
    EXPECT_EQ(String(error.c_str()).toUtf8(), "the sample slot is empty");
    EXPECT_EQ(editor.RenderSample(HostMtlEditor::SAMPLE_SLOTS, error), nullptr);
    EXPECT_EQ(String(error.c_str()).toUtf8(), "no such sample slot");
}

TEST_F(MaterialEditorTest, PluginsReachTheSlotsThroughTheEditorsCoreInterface) {
    // This must come before the first materialEditor() call, since the editor's constructor
    // registers the interface.
    EXPECT_EQ(GetCOREInterface(IMtlEditInterface::ID), nullptr);
    auto* material = new StdMat2();
    addThing(u"Holder")->SetMtl(material);
    HostMtlEditor& editor = host->materialEditor();
    auto* medit = static_cast<IMtlEditInterface*>(GetCOREInterface(IMtlEditInterface::ID));
    ASSERT_NE(medit, nullptr);
    EXPECT_EQ(medit->GetNumMtlSlots(), HostMtlEditor::SAMPLE_SLOTS);
    medit->SetActiveMtlSlot(3);
    EXPECT_EQ(editor.ActiveSlot(), 3);
    EXPECT_EQ(medit->GetActiveMtlSlot(), 3);
    // Slot 1 is filled while slot 3 is active, which shows that the slot argument decides and not
    // the active slot.
    medit->PutMtlToMtlEditor(material, 1);
    EXPECT_EQ(medit->GetMtlSlot(1), material);
    EXPECT_EQ(editor.GetSlotMaterial(1), material);
}

// Once the node drops the material, the slot's reference is what keeps it. Reading the name back
// checks that the object is still alive, beyond the pointer being unchanged.
TEST_F(MaterialEditorTest, ASlotKeepsItsMaterialAfterTheSceneLetsGoOfIt) {
    auto* material = new StdMat2();
    material->SetName(u"Kept");
    INode* node = addThing(u"Holder");
    node->SetMtl(material);
    HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.SetSlotMaterial(0, material));
    node->SetMtl(nullptr);
    ASSERT_EQ(editor.GetSlotMaterial(0), material);
    EXPECT_EQ(MSTR(editor.GetSlotMaterial(0)->GetName()), MSTR(u"Kept"));
    // Indices on both sides of the range: -1 is refused when setting, and one past the end reads
    // as null.
    EXPECT_FALSE(editor.SetSlotMaterial(-1, material));
    EXPECT_EQ(editor.GetSlotMaterial(HostMtlEditor::SAMPLE_SLOTS), nullptr);
}

} // namespace
} // namespace Velmix::Host::Testing
