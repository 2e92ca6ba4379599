#pragma once
// One message from the core to a host's logger (and from there to the error window). Built on the
// stack by the sender and destroyed after the call.

#include "base/common/Function.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"

#include <cstdint>

namespace Velmix {

/// A link a message row may carry: a label and the action a click runs. Shown only when both
/// are set.
struct LogAttachment {
    String label;
    SharedPtr<Function<void()>> action;
};

class LogMessage {
public:
    enum Type : int {
        STATUS = 14,
        /// End-of-render statistics and the acceleration element count.
        STATISTICS = 15,
        PASS_TEXT = 16,
        INFO = 20,
        WARNING = 30,
        ERROR = 40,
    };

    /// The code of a message that has none.
    static constexpr int NO_CODE = 0x7fffffff;

    enum Flag : std::uint32_t {
        /// While a message of the same code is shown, further ones with this flag are dropped.
        SHOW_ONCE = 1,
    };

    /// No code, empty detail.
    LogMessage(int type, const String& text) : type(type), text(text) {}
    LogMessage(int type, int code, const String& text, const String& detail)
        : type(type), code(code), text(text), detail(detail) {}

    int type;
    int code = NO_CODE;
    String text;
    /// A web address with more information; empty for none.
    String detail;
    LogAttachment attachment;
    std::uint32_t flags = 0;
};

} // namespace Velmix
