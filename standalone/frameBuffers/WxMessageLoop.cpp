#include "standalone/frameBuffers/WxMessageLoop.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <dlfcn.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

namespace Velmix {

namespace {

// GTK's answer of a dialog's Cancel button.
constexpr int GTK_RESPONSE_CANCEL = -6;

// The modal dialogs open on the main thread, innermost last (a dialog the toolkit shows through
// a second modal call of its own is listed twice).
class OpenDialogs : public wxModalDialogHook {
public:
    OpenDialogs() { Register(); }

    std::vector<wxDialog*> dialogs;

protected:
    int Enter(wxDialog* dialog) override {
        dialogs.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        const auto last = std::find(dialogs.rbegin(), dialogs.rend(), dialog);
        if (last != dialogs.rend()) {
            dialogs.erase(std::next(last).base());
        }
    }
};

OpenDialogs& openDialogs() {
    static OpenDialogs* dialogs = new OpenDialogs;
    return *dialogs;
}

// Cancels every open modal dialog, innermost first. The toolkit's own dialogs (GTK message boxes)
// run GTK's modal loop, not the toolkit's: they are answered through GTK, which is loaded with the
// toolkit (its headers are not installed).
void cancelOpenDialogs() {
    using Respond = void (*)(void*, int);
    static const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    std::vector<wxDialog*> open = openDialogs().dialogs;
    open.erase(std::unique(open.begin(), open.end()), open.end());
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        wxDialog* dialog = *it;
        if (dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
        } else if (respond && dialog->GetHandle()) {
            respond(dialog->GetHandle(), GTK_RESPONSE_CANCEL);
        }
    }
}

} // namespace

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

WxMessageLoop::WxMessageLoop() : m_handler(new Handler) {
    openDialogs();
}

WxMessageLoop::~WxMessageLoop() = default;

void WxMessageLoop::post(int message, std::uint64_t param) {
    {
        std::lock_guard<std::mutex> guard(m_handler->lock);
        m_handler->queue.emplace_back(message, param);
    }
    Handler* handler = m_handler.get();
    handler->CallAfter([handler] { handler->deliver(); });
}

void WxMessageLoop::interrupt() {
    post(WINDOW_CLOSED, 0);
    // Apart from the messages: a dialog the message handler opened holds them back until it closes.
    m_handler->CallAfter([] { cancelOpenDialogs(); });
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
