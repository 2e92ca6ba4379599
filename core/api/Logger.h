#pragma once
// The host's logger. The core calls it from its render thread and from its worker threads at the
// same time, so implementations must be safe for concurrent calls.

#include "base/common/Memory.h"
#include "core/api/LogMessage.h"

namespace Velmix::Abstract {

class Logger : public Polymorphic {
public:
    /// The render stage now running, 0 to 9 (names with IStats).
    virtual void setStage(int stage) = 0;
    /// Delivers one message.
    virtual void log(const LogMessage& message) = 0;
    /// Progress of the current stage, 0 to 1.
    virtual void setProgress(float fraction) = 0;
};

} // namespace Velmix::Abstract
