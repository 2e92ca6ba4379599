#include "standalone/frameBuffers/WxMessageLoop.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include <wx/evtloop.h>
#include <wx/timer.h>

namespace Velmix {

// Receives the posted messages as events (queued thread-safely by the toolkit) and keeps those
// that arrive while no loop runs for the next one.
struct WxMessageLoop::Handler : wxEvtHandler {
    std::mutex lock;
    std::deque<std::pair<int, std::uint64_t>> queue;
    wxEventLoopBase* loop = nullptr;
    const Function<bool(int, std::uint64_t)>* onMessage = nullptr;
    const Function<void()>* onTick = nullptr;
    bool delivering = false;

    Handler() {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (onTick) {
                (*onTick)();
            }
        });
    }

    // Hands the queued messages to the running loop's handler until it asks to leave. A modal
    // dialog the handler opens runs a loop of its own that comes here again: the messages then
    // wait for the handler's return.
    void deliver() {
        if (delivering) {
            return;
        }
        delivering = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{delivering};
        while (loop && onMessage) {
            std::pair<int, std::uint64_t> next;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (queue.empty()) {
                    return;
                }
                next = queue.front();
                queue.pop_front();
            }
            if ((*onMessage)(next.first, next.second)) {
                loop->ScheduleExit();
                loop = nullptr;
                onMessage = nullptr;
            }
        }
    }
};

WxMessageLoop::WxMessageLoop() : m_handler(new Handler) {}

WxMessageLoop::~WxMessageLoop() = default;

void WxMessageLoop::post(int message, std::uint64_t param) {
    {
        std::lock_guard<std::mutex> guard(m_handler->lock);
        m_handler->queue.emplace_back(message, param);
    }
    Handler* handler = m_handler.get();
    handler->CallAfter([handler] { handler->deliver(); });
}

void WxMessageLoop::run(int tickMilliseconds, const Function<void()>& onTick,
                        const Function<bool(int, std::uint64_t)>& onMessage) {
    wxGUIEventLoop loop;
    wxTimer timer(m_handler.get());
    m_handler->onTick = &onTick;
    timer.Start(std::max(tickMilliseconds, 1), wxTIMER_CONTINUOUS);
    m_handler->loop = &loop;
    m_handler->onMessage = &onMessage;
    // Messages posted before the loop started come first.
    m_handler->CallAfter([handler = m_handler.get()] { handler->deliver(); });
    loop.Run();
    timer.Stop();
    m_handler->onTick = nullptr;
    m_handler->loop = nullptr;
    m_handler->onMessage = nullptr;
}

} // namespace Velmix
