/*
 * Checks the window helpers in two groups: plain tests for resource lookup and null handles, and
 * fixture tests that put real wxWidgets controls into a frame. A fixture test creates a control as
 * a child of the frame, turns it into a handle with nativeWindow and compares what the helpers
 * report with what the control holds. The popup menu is covered twice, first by its item order and
 * command ids without opening it, then by keys sent to an open menu.
 */
#include "base/system/WindowHelpers.h"

#include "base/platform/gui/PopupMenu.h"
#include "base/platform/gui/ResourceModule.h"
#include "base/platform/gui/WindowTestApp.h"

#include <gtest/gtest.h>

#include <vector>

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace Velmix {
namespace {

const std::uint8_t CONTENT[] = {'a', 'b', 'c', 'd'};

TEST(WindowHelpersTest, FileResourcesAreFoundByTheLow16BitsOfTheId) {
    const ResourceModule module{{ResourceModule::Type::FILE, 12, CONTENT},
                                {ResourceModule::Type::RCDATA, 13, CONTENT}};

    // The ids differ only above bit 15: 0x1000C and -65524 both leave 12 after the mask, so all
    // three must find the same entry.
    for (int id : {12, 0x10000 + 12, -65536 + 12}) {
        const ArrayView<const std::uint8_t> bytes = WinApi::getFileResourceData(&module, id);
        // This compares addresses, not characters: the view has to point at the module's own
        // bytes, not at a copy.
        EXPECT_EQ(bytes.data(), CONTENT) << id;
        EXPECT_EQ(bytes.size(), 4) << id;
    }
    // Raw data is no file resource; a missing module has none.
    EXPECT_EQ(WinApi::getFileResourceData(&module, 13).data(), nullptr);
    EXPECT_EQ(WinApi::getFileResourceData(&module, 14).data(), nullptr);
    EXPECT_EQ(WinApi::getFileResourceData(nullptr, 12).data(), nullptr);
}

TEST(WindowHelpersTest, NoWindowGivesEmptyResults) {
    EXPECT_EQ(WinApi::addItemToListbox(nullptr, 1, u"a"), -1);
    EXPECT_EQ(WinApi::addItemToCombobox(nullptr, 1, u"a"), -1);
    EXPECT_EQ(WinApi::listboxItemCount(nullptr), 0);
    EXPECT_EQ(WinApi::listboxItemData(nullptr, 0), 0u);
    EXPECT_EQ(WinApi::selectedIndexInListbox(nullptr), -1);
    // The selection is -1 here as well, yet the result is 0 and not LISTBOX_ERROR_DATA: that value
    // is kept for a bad index in a window that does hold items.
    EXPECT_EQ(WinApi::selectedDataInListbox(nullptr), 0u);
    EXPECT_EQ(WinApi::selectedDataInCombobox(nullptr), 0u);
    // There is no result to compare; the call only has to return.
    WinApi::resetListbox(nullptr);
    EXPECT_EQ(WinApi::doPopupMenu({u"Alpha"}, nullptr), -1);
}

// List and combo boxes in a frame of their own.
class WindowHelpersWindowTest : public WindowTestApp {
protected:
    void SetUp() override {
        WindowTestApp::SetUp();
        // A skip inside the base SetUp leaves only that function, so this override has to ask
        // before it creates a window.
        if (!IsSkipped()) {
            m_frame = new wxFrame(nullptr, wxID_ANY, "WindowHelpers");
        }
    }
    void TearDown() override {
        // GoogleTest calls TearDown for a skipped test too, and then the frame is still null.
        // Destroying the frame also deletes its child controls, which is why the tests create them
        // with new and never delete them.
        if (m_frame) {
            m_frame->Destroy();
        }
    }

    const char* noDisplayReason() const override {
        return "list boxes, combo boxes and menus exist only in a window on one (NoWindowGivesEmptyResults)";
    }
    wxFrame* m_frame = nullptr;
};

TEST_F(WindowHelpersWindowTest, ListBoxKeepsDataPerItem) {
    auto* list = new wxListBox(m_frame, wxID_ANY);
    const NativeWindow handle = nativeWindow(list);
    // Uses the upper half of the 64 bits, so a value cut to 32 bits on its way through the control
    // would be noticed.
    const std::uint64_t wide = 0xFEDCBA9876543210u;

    EXPECT_EQ(WinApi::addItemToListbox(handle, wide, u"first"), 0);
    EXPECT_EQ(WinApi::addItemToListbox(handle, 7, u"second"), 1);
    // Added past the helper, so this item has no data value and must read back as 0 below, which
    // differs from the result for a bad index.
    list->Append("without data");

    EXPECT_EQ(WinApi::listboxItemCount(handle), 3);
    EXPECT_EQ(list->GetString(1), "second");
    EXPECT_EQ(WinApi::listboxItemData(handle, 0), wide);
    EXPECT_EQ(WinApi::listboxItemData(handle, 1), 7u);
    EXPECT_EQ(WinApi::listboxItemData(handle, 2), 0u);
    // The nearest invalid indices on either side of the three items.
    for (int index : {-1, 3}) {
        EXPECT_EQ(WinApi::listboxItemData(handle, index), WinApi::LISTBOX_ERROR_DATA) << index;
    }

    EXPECT_EQ(WinApi::selectedIndexInListbox(handle), -1);
    EXPECT_EQ(WinApi::selectedDataInListbox(handle), WinApi::LISTBOX_ERROR_DATA);
    list->SetSelection(1);
    EXPECT_EQ(WinApi::selectedIndexInListbox(handle), 1);
    EXPECT_EQ(WinApi::selectedDataInListbox(handle), 7u);

    // Clearing has to drop the selection as well and leave the box usable: the next item starts at
    // index 0 again with its own data.
    WinApi::resetListbox(handle);
    EXPECT_EQ(WinApi::listboxItemCount(handle), 0);
    EXPECT_EQ(WinApi::selectedIndexInListbox(handle), -1);
    EXPECT_EQ(WinApi::addItemToListbox(handle, 9, u"again"), 0);
    EXPECT_EQ(WinApi::listboxItemData(handle, 0), 9u);
}

TEST_F(WindowHelpersWindowTest, SortedListBoxKeepsDataWithItsText) {
    auto* list = new wxListBox(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SORT);
    const NativeWindow handle = nativeWindow(list);

    EXPECT_EQ(WinApi::addItemToListbox(handle, 2, u"b"), 0);
    EXPECT_EQ(WinApi::addItemToListbox(handle, 3, u"c"), 1);
    // Added last but sorted first, so the returned index is 0, not 2, and "b" and "c" move up to 1
    // and 2.
    EXPECT_EQ(WinApi::addItemToListbox(handle, 1, u"a"), 0);

    // Each data value is its text's sorted place plus one, so the check holds only if the data
    // moved together with the texts.
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(WinApi::listboxItemData(handle, index), std::uint64_t(index + 1)) << list->GetString(index);
    }
}

TEST_F(WindowHelpersWindowTest, MultipleSelectionGivesTheFirstSelected) {
    auto* list =
        new wxListBox(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_MULTIPLE);
    const NativeWindow handle = nativeWindow(list);
    for (int i = 0; i < 4; ++i) {
        WinApi::addItemToListbox(handle, 10 + i, u"item");
    }

    EXPECT_EQ(WinApi::selectedIndexInListbox(handle), -1);
    // Selected in descending order on purpose: the expected result is the lowest selected index,
    // 2, and not the item selected first, 3. Its data is 10 + 2 = 12.
    list->SetSelection(3);
    list->SetSelection(2);
    EXPECT_EQ(WinApi::selectedIndexInListbox(handle), 2);
    EXPECT_EQ(WinApi::selectedDataInListbox(handle), 12u);
}

TEST_F(WindowHelpersWindowTest, ComboBoxesKeepDataPerItem) {
    wxArrayString none;
    // The three controls share the base wxControlWithItems, so one loop can test them all. The
    // order must match kinds, which names the control in a failure message.
    wxControlWithItems* boxes[] = {
        new wxComboBox(m_frame, wxID_ANY), new wxChoice(m_frame, wxID_ANY),
        new wxComboBox(m_frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, none, wxCB_READONLY)};
    const char* kinds[] = {"combo box", "choice", "read-only combo box"};
    for (int i = 0; i < 3; ++i) {
        wxControlWithItems* box = boxes[i];
        const NativeWindow handle = nativeWindow(box);
        const char* kind = kinds[i];
        EXPECT_EQ(WinApi::addItemToCombobox(handle, 100, u"hundred"), 0) << kind;
        EXPECT_EQ(WinApi::addItemToCombobox(handle, 200, u"two hundred"), 1) << kind;
        // Adding items must not select one, so there is no selected data until SetSelection.
        EXPECT_EQ(WinApi::selectedDataInCombobox(handle), WinApi::LISTBOX_ERROR_DATA) << kind;
        box->SetSelection(1);
        EXPECT_EQ(WinApi::selectedDataInCombobox(handle), 200u) << kind;
        EXPECT_EQ(box->GetString(1), "two hundred") << kind;
    }
}

TEST_F(WindowHelpersWindowTest, WindowsWithoutDataValuesAreLeftAlone) {
    // A window without items, and a list that keeps client objects in place of data values.
    auto* panel = new wxPanel(m_frame);
    EXPECT_EQ(WinApi::addItemToListbox(nativeWindow(panel), 1, u"a"), -1);
    EXPECT_EQ(WinApi::listboxItemCount(nativeWindow(panel)), 0);
    EXPECT_EQ(WinApi::selectedIndexInListbox(nativeWindow(panel)), -1);

    auto* list = new wxListBox(m_frame, wxID_ANY);
    // The list takes ownership of the client object. A wxWidgets item control holds either client
    // objects or plain data values, not both, so the helper has to refuse the new item: the count
    // stays 1, and the object's pointer must not show up as a data value.
    list->Append("object", new wxStringClientData("payload"));
    EXPECT_EQ(WinApi::addItemToListbox(nativeWindow(list), 1, u"a"), -1);
    EXPECT_EQ(WinApi::listboxItemCount(nativeWindow(list)), 1);
    EXPECT_EQ(WinApi::listboxItemData(nativeWindow(list), 0), 0u);
}

TEST_F(WindowHelpersWindowTest, PopupMenuShowsTheLastTextOnTop) {
    PopupMenu popup({u"Alpha", u"Beta", u"Gamma"});

    wxMenu& menu = popup.menu();
    ASSERT_EQ(menu.GetMenuItemCount(), 3u);
    // An id is 100 plus the index in the texts, while positions run the other way: Gamma has index
    // 2, so it gets id 102 and position 0.
    const std::pair<const char*, int> expected[] = {{"Gamma", 102}, {"Beta", 101}, {"Alpha", 100}};
    for (std::size_t position = 0; position < 3; ++position) {
        const wxMenuItem* item = menu.FindItemByPosition(position);
        EXPECT_EQ(item->GetItemLabelText(), expected[position].first) << position;
        EXPECT_EQ(item->GetId(), expected[position].second) << position;
    }
    // Choosing Beta is its index in the texts; a dismissed menu and foreign commands are -1.
    EXPECT_EQ(popup.indexOfCommand(101), 1);
    // 99 and 103 lie directly outside the ids 100 to 102 that three texts use.
    for (int command : {int(wxID_NONE), 0, 99, 103}) {
        EXPECT_EQ(popup.indexOfCommand(command), -1) << command;
    }
}

// Drives a real popup with the keyboard: the menu opens at the cursor, the keys reach it through
// the display.
TEST_F(WindowHelpersWindowTest, PopupMenuReturnsTheChosenIndexOrMinusOne) {
    m_frame->SetSize(300, 300);
    m_frame->Show();
    m_frame->Raise();
    // Lets the pending show and raise events be handled before the first menu opens.
    wxYield();

    struct Case {
        std::vector<int> keys;
        int expected;
    };
    // Gamma, Beta, Alpha from the top: the second item down is Beta.
    const Case cases[] = {
        {{WXK_DOWN, WXK_DOWN, WXK_RETURN}, 1}, {{WXK_DOWN, WXK_RETURN}, 2}, {{WXK_ESCAPE}, -1}};
    wxUIActionSimulator simulator;
    // The timer handler is bound once for all cases, so it reads the keys through this pointer,
    // which the loop sets before each popup.
    const std::vector<int>* keys = nullptr;
    int opened = 0;
    // The keys go out shortly after the menu has opened and holds the keyboard.
    wxTimer timer;
    // Runs while doPopupMenu has not returned yet; only these keys end the menu and let the call
    // come back.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (int key : *keys) {
            simulator.Char(key);
        }
    });
    m_frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent&) {
        ++opened;
        timer.StartOnce(100);
    });
    for (const Case& c : cases) {
        keys = &c.keys;
        // The menu opens at the mouse cursor, so the pointer is first put just inside the frame's
        // client area.
        simulator.MouseMove(m_frame->ClientToScreen(wxPoint(5, 5)));
        wxYield();
        EXPECT_EQ(WinApi::doPopupMenu({u"Alpha", u"Beta", u"Gamma"}, nativeWindow(m_frame)), c.expected);
    }
    // A menu that never opened would also give -1 and could pass for the Escape case; the count
    // rules that out.
    EXPECT_EQ(opened, 3);
}

} // namespace
} // namespace Velmix
