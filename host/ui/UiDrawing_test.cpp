// Drawings of the user interface against small golden pictures, region by region
// (host/testing/PictureCompare.h).

#include "host/ui/UiDrawing.h"

#include "base/image/Image.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"
#include "host/testing/PanelLayout.h"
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

// A group box with a radio pair and a check box, a static text longer than its width and a
// static picture: the text wraps at a word break onto its second line, the picture shows its
// bitmap until the bitmap is deleted, and the panel check finds nothing to say.
TEST_F(UiDrawingTest, StandardControlsDrawAsTheirKind) {
    static int moduleTag = 0;
    HINSTANCE module = &moduleTag;
    DialogTemplate t;
    t.id = 77;
    t.width = 120;
    t.height = 80;
    t.controls = {
        MakeDialogControl(0, WC_BUTTON, u"Choices", 2, 2, 116, 42, BS_GROUPBOX),
        MakeDialogControl(11, WC_BUTTON, u"First", 6, 12, 50, 10, BS_AUTORADIOBUTTON | WS_GROUP),
        MakeDialogControl(12, WC_BUTTON, u"Second", 60, 12, 50, 10, BS_AUTORADIOBUTTON),
        MakeDialogControl(13, WC_BUTTON, u"Switch", 6, 28, 50, 10, BS_AUTOCHECKBOX),
        MakeDialogControl(14, WC_STATIC, u"A note long enough to need two lines", 4, 50, 80, 20),
    };
    RegisterDialogTemplate(module, t);
    HostBitmap red;
    red.width = 6;
    red.height = 4;
    red.pixels.assign(24, RGB(230, 20, 20));
    RegisterBitmapResource(module, 5, red);
    EXPECT_EQ(LoadBitmap(module, 6), nullptr);
    HBITMAP bitmap = LoadBitmap(module, 5);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(BitmapLoadCount(module, 5), 1);
    HWND dialog = CreateDialogParam(module, 77, nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    HWND picture = CreateControlWindow(dialog, WC_STATIC, u"", SS_BITMAP, 150, 84, 6, 4, 15);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap)), 0);
    CheckDlgButton(dialog, 11, BST_CHECKED);

    UiPicture drawn = DrawDialog(dialog);
    ExpectCleanPanel(drawn, dialog, "dialog 77");
    EXPECT_EQ(drawn.at(152, 86), RGB(230, 20, 20));
    bool wrapped = false;
    for (const UiPicture::Text& text : drawn.texts) {
        if (text.control == GetDlgItem(dialog, 14)) {
            wrapped = text.text == u"A note long enough to need\ntwo lines" || text.text == u"A note long enough to\nneed two lines";
            EXPECT_LE(text.extent.right - text.extent.left, DialogUnitsToPixelsX(80));
        }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(StaticControlImage(picture), nullptr);
    drawn = DrawDialog(dialog);
    EXPECT_NE(drawn.at(152, 86), RGB(230, 20, 20));
    DestroyWindow(dialog);
    UnregisterDialogTemplates(module);
}

TEST_F(UiDrawingTest, TheViewportDrawingShowsTheRecordingThroughTheCamera) {
    TriObject* box = CreateNewTriObject();
    BuildBoxMesh(box->mesh, 20.f);
    INode* node = host->CreateObjectNode(box, u"Box");
    node->SetWireColor(RGB(200, 60, 60));
    // A view from above and in front, 60 degrees wide.
    HostViewport& view = host->viewport();
    lookAt(view, Point3(30.f, -60.f, 45.f), Point3(), 160, 120);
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
