// Popup menus answered by the queued choice, and requests to the desktop through the shell hook.

#include "host/ui/HostShell.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <variant>

namespace Velmix::Host {
namespace {

// The queued choice and the hook are process-wide, so each test has to hand them back empty or it
// would change the answers the next one sees.
class HostShellTest : public ::testing::Test {
protected:
    void TearDown() override {
        ClearPopupMenuChoice();
        // The hook of a test may capture its locals by reference, so it must not outlive the test
        // body.
        SetShellHook({});
    }
};

TEST_F(HostShellTest, APopupMenuAnswersTheQueuedChoiceOnce) {
    const std::vector<MSTR> items{u"Clear", u"Open", u"Open"};
    const struct {
        const char* what;
        std::optional<std::variant<int, MSTR>> choice;
        int expected;
    } cases[] = {
        {"nothing queued: dismissed", std::nullopt, -1},
        {"an index", 1, 1},
        {"dismissed on purpose", -1, -1},
        {"an index past the items", 3, -1},
        {"a text: its first item", MSTR(u"Open"), 1},
        {"a text no item has", MSTR(u"Reveal"), -1},
    };
    for (const auto& c : cases) {
        if (c.choice) {
            // The type held by the variant selects the overload: an int queues an index, an MSTR
            // queues an item text.
            std::visit([](const auto& value) { SetPopupMenuChoice(value); }, *c.choice);
        }
        EXPECT_EQ(DoPopupMenu(nullptr, items), c.expected) << c.what;
        EXPECT_EQ(LastPopupMenuItems(), items) << c.what;
        // The second call has the same items but nothing queued, so even the cases that matched
        // before now give -1.
        EXPECT_EQ(DoPopupMenu(nullptr, items), -1) << c.what << ": a choice answers one menu only";
    }
    SetPopupMenuChoice(0);
    ClearPopupMenuChoice();
    EXPECT_EQ(DoPopupMenu(nullptr, items), -1);
}

TEST_F(HostShellTest, DesktopRequestsGoToTheHookWithTheirPath) {
    std::vector<std::pair<ShellRequest, MSTR>> requests;
    SetShellHook([&](ShellRequest request, const MSTR& path) {
        requests.emplace_back(request, path);
        return true;
    });
    // The space and the semicolon must reach the hook unchanged, as the comparison with the
    // expected list shows.
    EXPECT_TRUE(ShellOpenFile(u"/maps/a b;rm.png"));
    EXPECT_TRUE(ShellShowInFolder(u"/maps/c.ies"));
    // The hook answers true to everything, so false here means that it was not asked; the list
    // below accordingly holds two requests.
    EXPECT_FALSE(ShellOpenFile(u"")) << "no path: nothing to open";
    const std::vector<std::pair<ShellRequest, MSTR>> expected{{ShellRequest::OPEN_FILE, u"/maps/a b;rm.png"},
                                                              {ShellRequest::SHOW_IN_FOLDER, u"/maps/c.ies"}};
    EXPECT_EQ(requests, expected);
    // Without a hook a missing file is refused before any program starts.
    SetShellHook({});
    EXPECT_FALSE(ShellOpenFile(u"/no/such/file.png"));
    EXPECT_FALSE(ShellShowInFolder(u"/no/such/file.png"));
}

} // namespace
} // namespace Velmix::Host
