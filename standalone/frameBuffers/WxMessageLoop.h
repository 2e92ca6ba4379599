#pragma once
// The message loop of a window run over the graphical toolkit's event loop.
//
// Thread rules: run on the toolkit's main thread; post from any thread.

#include "standalone/frameBuffers/MessageLoop.h"

#include <memory>

namespace Velmix {

class WxMessageLoop : public Abstract::MessageLoop, public Noncopyable {
public:
    WxMessageLoop();
    ~WxMessageLoop() override;

    void post(int message, std::uint64_t param) override;
    void interrupt() override;
    void run(int tickMilliseconds, const Function<void()>& onTick,
             const Function<bool(int, std::uint64_t)>& onMessage) override;

private:
    struct Handler;
    std::unique_ptr<Handler> m_handler;
};

} // namespace Velmix
