// Drawings of the user interface against small golden pictures, region by region (the mean
// colour of every 16 x 16 cell within a tolerance), so that a font's hinting or a pixel's
// rounding does not matter but a control that moved, lost its value or its enabled state does.
// VELMIX_UPDATE_GOLDEN=1 writes the goldens anew (look at them before committing them).

#include "host/UiDrawing.h"

#include "base/image/Image.h"
#include "host/MaterialEditor.h"
#include "host/Primitives.h"
#include "host/StdMaterials.h"
#include "host/UiScript.h"
#include "host/Viewports.h"
#include "host/testing/HostTesting.h"

#include <cmath>
#include <cstdlib>

namespace Velmix::Host::Testing {
namespace {

FilePath golden(const char* name) { return FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR)) / "host" / "ui" / name; }

/// Cells whose mean colour differs by more than tolerance in a channel; -1 when the sizes differ.
int differingCells(const UiPicture& picture, const Image& reference, int cell, double tolerance, std::string& where) {
    const Image::Descriptor& d = reference.descriptor();
    if (d.width != picture.width || d.height != picture.height) {
        return -1;
    }
    const double gamma = d.gamma > 0.f ? double(d.gamma) : 1.0;
    int differing = 0;
    for (int cy = 0; cy < picture.height; cy += cell) {
        for (int cx = 0; cx < picture.width; cx += cell) {
            double sumA[3] = {0, 0, 0}, sumB[3] = {0, 0, 0};
            int n = 0;
            for (int y = cy; y < std::min(cy + cell, picture.height); ++y) {
                for (int x = cx; x < std::min(cx + cell, picture.width); ++x) {
                    const DWORD c = picture.at(x, y);
                    const Rgb r = reference.getRgba(x, picture.height - 1 - y);
                    const double ref[3] = {r.r(), r.g(), r.b()};
                    for (int k = 0; k < 3; ++k) {
                        sumA[k] += double((c >> (8 * k)) & 0xff);
                        sumB[k] += 255.0 * std::pow(std::max(ref[k], 0.0), 1.0 / gamma);
                    }
                    ++n;
                }
            }
            for (int k = 0; k < 3; ++k) {
                if (std::fabs(sumA[k] - sumB[k]) / n > tolerance) {
                    ++differing;
                    where += " (" + std::to_string(cx) + "," + std::to_string(cy) + ")";
                    break;
                }
            }
        }
    }
    return differing;
}

void compareWithGolden(const UiPicture& picture, const char* name) {
    const FilePath path = golden(name);
    if (std::getenv("VELMIX_UPDATE_GOLDEN")) {
        MSTR error;
        ASSERT_TRUE(SavePicture(picture, path, error));
        return;
    }
    const Image reference(path, ImageFormat::FROM_FILE_NAME);
    std::string where;
    const int differing = differingCells(picture, reference, 16, 12.0, where);
    EXPECT_EQ(differing, 0) << name << ": cells that differ:" << where;
}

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
