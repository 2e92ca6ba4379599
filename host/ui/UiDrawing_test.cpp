// Drawings of the user interface against small golden pictures, region by region
// (host/testing/PictureCompare.h).

#include "host/ui/UiDrawing.h"

#include "base/image/Image.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"
#include "host/testing/PictureCompare.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiScript.h"
#include "host/ui/Viewports.h"

#include <cmath>
#include <cstdlib>

namespace Velmix::Host::Testing {
namespace {

int channel(DWORD c, int k) { return int((c >> (8 * k)) & 0xff); }

class UiDrawingTest : public HostFixture {};

TEST_F(UiDrawingTest, TheMaterialEditorPanelLooksAsItsTemplateSays) {
    auto* material = new StdMat2();
    material->SetName(u"Red");
    INode* node = addThing(u"Holder");
    node->SetMtl(material);
    material->SetDiffuseAt(Color(0.8f, 0.2f, 0.1f), 0);
    HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(material));
    UiScript script(editor.Rollup(), &editor);
    MSTR error;
    ASSERT_TRUE(script.runAll(u"spinner 108 55; click 103; page Maps; spinner 341 40", error)) << String(error.c_str()).toUtf8();
    // A control the panel disables is drawn greyed.
    EnableWindow(GetDlgItem(editor.Rollup().GetPanelDlg(0), StdMat2::IDC_OPACITY_SPIN), 0);
    EnableWindow(GetDlgItem(editor.Rollup().GetPanelDlg(0), StdMat2::IDC_OPACITY_EDIT), 0);
    const UiPicture picture = DrawRollupWindow(editor.Rollup());
    // The diffuse swatch shows its colour where the template puts it (x 74..114, y 13..23 units).
    const DWORD swatch = picture.at(DialogUnitsToPixelsX(94), ROLLUP_TITLE_HEIGHT + DialogUnitsToPixelsY(18));
    EXPECT_EQ(swatch, RGB(204, 51, 26));
    // The disabled opacity field is greyer than the enabled glossiness field.
    const DWORD enabled = picture.at(DialogUnitsToPixelsX(90), ROLLUP_TITLE_HEIGHT + DialogUnitsToPixelsY(76));
    const DWORD disabled = picture.at(DialogUnitsToPixelsX(90), ROLLUP_TITLE_HEIGHT + DialogUnitsToPixelsY(99));
    EXPECT_GT(channel(enabled, 0), channel(disabled, 0));
    compareWithGolden(picture, "standard-panel.png");
    editor.Close();
}

TEST_F(UiDrawingTest, TheViewportDrawingShowsTheRecordingThroughTheCamera) {
    TriObject* box = CreateNewTriObject();
    BuildBoxMesh(box->mesh, 20.f);
    INode* node = host->CreateObjectNode(box, u"Box");
    node->SetWireColor(RGB(200, 60, 60));
    // A view from above and in front, 60 degrees wide.
    const Point3 eye(30.f, -60.f, 45.f);
    const Point3 forward = Normalize(Point3() - eye);
    const Point3 right = Normalize(CrossProd(forward, Point3(0, 0, 1)));
    const Point3 up = CrossProd(right, forward);
    HostViewport& view = host->viewport();
    view.affineTM = Inverse(Matrix3(right, up, forward * -1.f, eye));
    view.fov = 1.0471976f;
    view.width = 160;
    view.height = 120;
    host->RedrawViews(0);
    GraphicsWindow& gw = *view.getGW();
    const UiPicture picture = DrawViewport(gw, gw.recording());
    ASSERT_EQ(picture.width, 160);
    // The box is in the middle, in its wire colour's hue; the corner is background.
    const DWORD middle = picture.at(80, 60);
    EXPECT_GT(channel(middle, 0), channel(middle, 1) + 40);
    EXPECT_EQ(picture.at(2, 2), picture.at(157, 117));
    compareWithGolden(picture, "viewport-box.png");
}

} // namespace
} // namespace Velmix::Host::Testing
