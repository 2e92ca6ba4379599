#include "standalone/frameBuffers/WxMessageLoop.h"

#include "core/ui/CoreWindowTestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/timer.h>

namespace Velmix {
namespace {

/// The loop over the toolkit's event loop, under a virtual display.
class MessageLoopWindowTest : public Testing::CoreWindowTestApp {};

TEST_F(MessageLoopWindowTest, AMessagePostedWhileTheHandlerRunsAModalLoopWaitsForItsReturn) {
    // The handler of the first message runs a loop of its own, as a modal dialog does (the
    // benchmark's result); what is posted meanwhile is handled after it, and the run ends as asked.
    WxMessageLoop loop;
    std::vector<std::string> order;
    loop.post(1, 0);
    const auto onTick = wrapFunction<void()>([] {});
    const auto onMessage = wrapFunction<bool(int, std::uint64_t)>([&](int message, std::uint64_t) {
        order.push_back("begin " + std::to_string(message));
        if (message == 1) {
            loop.post(2, 0);
            wxGUIEventLoop modal;
            wxTimer end;
            end.Bind(wxEVT_TIMER, [&modal](wxTimerEvent&) { modal.ScheduleExit(); });
            end.StartOnce(200);
            modal.Run();
        }
        order.push_back("end " + std::to_string(message));
        return message == 2;
    });
    loop.run(50, onTick, onMessage);
    EXPECT_EQ(order, (std::vector<std::string>{"begin 1", "end 1", "begin 2", "end 2"}));
}

} // namespace
} // namespace Velmix
