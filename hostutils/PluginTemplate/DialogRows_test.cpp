#include "hostutils/PluginTemplate/DialogRows.h"

#include "base/common/Exception.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "host/testing/PanelLayout.h"
#include "host/ui/CustomControls.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiDrawing.h"
#include "hostutils/contract/PluginContract.h"

#include <gtest/gtest.h>

extern "C" {
int LibNumberClasses();
Velmix::Host::ClassDesc* LibClassDesc(int i);
}

namespace Velmix {
namespace {

using namespace Host;
using namespace DialogRows;

const DialogControl& byId(const DialogTemplate& t, int id) {
    for (const DialogControl& c : t.controls) {
        if (c.id == id) {
            return c;
        }
    }
    ADD_FAILURE() << "no control " << id;
    static const DialogControl none;
    return none;
}

bool holds(const DialogControl& box, const DialogControl& c) {
    return c.x >= box.x && c.y >= box.y && c.x + c.width <= box.x + box.width && c.y + c.height <= box.y + box.height;
}

bool apart(const DialogControl& a, const DialogControl& b) {
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

// A table of the kinds a rollout holds: the controls come out in table order (the tab order and
// the radio groups), each line's cells left to right without overlapping, a group box round its
// rows, the columns of a line side by side, and the template as tall as its rows.
TEST(DialogRowsTest, RowsBecomeControlsInTableOrderPlacedWithoutOverlap) {
    DialogTemplate t;
    t.width = 200;
    const std::vector<Row> rows = {
        line({label(u"Color:", 50), swatch(1), mapButton(2), check(3, u"", 10)}),
        line({label(u"Amount:", 50), spinner(4, 5), space(10), list(6, 0, 60)}),
        group(u"Mode", {line({column(80, {line({radio(7, u"First", 0, WS_GROUP)}), line({radio(8, u"Second")})}),
                              column(0, {line({}, 10), line({button(9, u"Pick...")})})})}),
        line({check(10, u"Last")}, 6),
        line({edit(11, 0, 30, ES_MULTILINE)}),
    };
    const int bottom = LayOut(t, rows);

    std::vector<int> ids;
    for (const DialogControl& c : t.controls) {
        ids.push_back(c.id);
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 11}));
    EXPECT_EQ(byId(t, 7).style, DWORD(BS_AUTORADIOBUTTON | WS_GROUP));
    EXPECT_EQ(byId(t, 8).style, DWORD(BS_AUTORADIOBUTTON));
    EXPECT_EQ(byId(t, 11).style, DWORD(ES_MULTILINE));
    EXPECT_EQ(byId(t, 2).className, CUSTBUTTONWINDOWCLASS);
    EXPECT_EQ(byId(t, 2).text, u"None");
    EXPECT_EQ(byId(t, 5).className, SPINNERWINDOWCLASS);
    EXPECT_EQ(byId(t, 6).height, 60);

    // Fixed cells keep their widths; the shared cells take what is left of the line.
    const DialogControl& first = t.controls[0];
    EXPECT_EQ(first.x, 6);
    EXPECT_EQ(first.width, 50);
    EXPECT_EQ(byId(t, 3).x + byId(t, 3).width, t.width - 6);
    EXPECT_EQ(byId(t, 6).x + byId(t, 6).width, t.width - 6);
    // The spinner's arrows sit at the right of its field, both on the line.
    EXPECT_EQ(byId(t, 4).x + byId(t, 4).width + 1, byId(t, 5).x);
    EXPECT_EQ(byId(t, 4).y, byId(t, 5).y);
    // The second column starts level with its line; its button stands beside the second choice.
    EXPECT_GT(byId(t, 9).x, byId(t, 7).x + byId(t, 7).width);
    EXPECT_EQ(byId(t, 9).y, byId(t, 8).y);

    const DialogControl& box = t.controls[8];
    EXPECT_EQ(box.text, u"Mode");
    EXPECT_EQ(box.style, DWORD(BS_GROUPBOX));
    for (int id : {7, 8, 9}) {
        EXPECT_TRUE(holds(box, byId(t, id))) << id;
        EXPECT_GT(byId(t, id).x, box.x + 2) << id;
    }
    EXPECT_FALSE(holds(box, byId(t, 10)));
    EXPECT_GE(byId(t, 10).y, box.y + box.height);
    // The extra room below a row.
    EXPECT_GE(byId(t, 11).y, byId(t, 10).y + 10 + 6);

    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        for (std::size_t j = i + 1; j < t.controls.size(); ++j) {
            const DialogControl& a = t.controls[i];
            const DialogControl& b = t.controls[j];
            if (a.style != BS_GROUPBOX && b.style != BS_GROUPBOX && a.className != WC_COMBOBOX &&
                b.className != WC_COMBOBOX) {
                EXPECT_TRUE(apart(a, b)) << i << " and " << j << " overlap";
            }
        }
        EXPECT_LE(t.controls[i].x + t.controls[i].width, t.width) << i;
    }
    EXPECT_EQ(bottom, byId(t, 11).y + 30);
    EXPECT_EQ(t.height, bottom + 4);
}

// Spacing of the caller's own; a group whose lines do not move in; a line wider than its room
// is refused with the dialog's title, never placed out of the page.
TEST(DialogRowsTest, SpacingIsTheCallersAndALineTooWideIsRefused) {
    DialogTemplate t;
    t.width = 100;
    t.title = u"Narrow";
    LayOut(t, {line({label(u"A:", 20)}), group(u"G", {line({spinner(1, 2, 0)})})},
           Spacing{.top = 2, .side = 3, .lineGap = 1, .cellGap = 1, .groupIndent = 0, .bottom = 1});
    EXPECT_EQ(t.controls[0].x, 3);
    EXPECT_EQ(t.controls[0].y, 3);
    const DialogControl& box = t.controls[1];
    EXPECT_EQ(box.x, 1);
    EXPECT_EQ(box.width, 98);
    EXPECT_EQ(box.y, 2 + 10 + 1);
    EXPECT_EQ(byId(t, 1).x, 3);
    EXPECT_EQ(byId(t, 2).x + byId(t, 2).width, 97);
    EXPECT_EQ(t.height, box.y + box.height + 1);

    struct Case {
        const char* name;
        std::vector<Row> rows;
    };
    const Case tooWide[] = {
        {"fixed cells", {line({label(u"Long:", 60), spinner(1, 2, 40)})}},
        {"no room for a shared cell", {line({label(u"Long:", 90), mapButton(3)})}},
        {"inside a group", {group(u"G", {line({label(u"Long:", 88)})})}},
    };
    for (const Case& c : tooWide) {
        SCOPED_TRACE(c.name);
        DialogTemplate narrow;
        narrow.width = 100;
        narrow.title = u"Narrow";
        try {
            LayOut(narrow, c.rows);
            ADD_FAILURE() << "laid out";
        } catch (const Exception& e) {
            EXPECT_NE(e.getMessage().toUtf8().find("Narrow"), std::string::npos) << e.getMessage().toUtf8();
        }
    }
}

// A group box without a title is still a box round its rows (its rows are not dropped), and the
// next row comes below its frame.
TEST(DialogRowsTest, AnUntitledGroupHoldsItsRows) {
    DialogTemplate t;
    t.width = 120;
    LayOut(t, {group(u"", {line({check(1, u"On", 40), spinner(2, 3)})}), line({label(u"Below")})});
    ASSERT_EQ(t.controls.size(), 5u);
    const DialogControl& box = t.controls[0];
    EXPECT_EQ(box.style, DWORD(BS_GROUPBOX));
    EXPECT_EQ(box.text, u"");
    for (int id : {1, 2, 3}) {
        EXPECT_TRUE(holds(box, byId(t, id))) << id;
    }
    EXPECT_GE(t.controls[4].y, box.y + box.height);
    EXPECT_EQ(t.height, t.controls[4].y - 1 + 10 + 4);
}

class PluginDialogsTest : public Host::Testing::HostFixture {};

// Every rollout of every class of the plug-in, each opened: no control outside its page or on
// another one, every caption whole and none twice in a group (materials and maps in the
// material editor, the others in the command panel). A unit may stand beside several fields;
// the scatter's density mode and its density map share their caption.
TEST_F(PluginDialogsTest, EveryRolloutOfThePluginIsLaidOutCleanly) {
    int panels = 0;
    for (int i = 0; i < LibNumberClasses(); ++i) {
        ClassDesc* desc = LibClassDesc(i);
        SCOPED_TRACE(fromHost(desc->ClassName()).toUtf8());
        auto* object = static_cast<Animatable*>(desc->Create(0));
        const bool edited = desc->SuperClassID() == MATERIAL_CLASS_ID || desc->SuperClassID() == TEXMAP_CLASS_ID;
        IRollupWindow* rollup = nullptr;
        if (edited) {
            ASSERT_TRUE(host->materialEditor().Open(static_cast<MtlBase*>(object)));
            rollup = &host->materialEditor().Rollup();
        } else {
            host->editInCommandPanel(object);
            rollup = &host->commandPanel();
        }
        for (int k = 0; k < rollup->GetNumPanels(); ++k) {
            rollup->SetPanelOpen(k, 1);
        }
        const UiPicture picture = DrawRollupWindow(*rollup);
        for (int k = 0; k < rollup->GetNumPanels(); ++k) {
            Host::Testing::ExpectCleanPanel(picture, rollup->GetPanelDlg(k), fromHost(rollup->GetPanelTitle(k)).toUtf8(),
                                            {u"%", u"Density:"});
            ++panels;
        }
        if (edited) {
            host->materialEditor().Close();
        } else {
            host->endCommandPanelEdit();
        }
        static_cast<ReferenceTarget*>(object)->MaybeAutoDelete();
    }
    EXPECT_GT(panels, LibNumberClasses());
}

} // namespace
} // namespace Velmix
