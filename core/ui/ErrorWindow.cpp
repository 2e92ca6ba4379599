#include "core/ui/ErrorWindow.h"

#include "base/common/Utils.h"
#include "core/api/LogMessage.h"

#include <atomic>
#include <set>

namespace Velmix {

namespace {

std::atomic<std::uint16_t> g_filter{ErrorFilter().toValue()};
std::set<int> g_ignoredCodes;

} // namespace

void ErrorWindow::initColors() {}

void ErrorWindow::report(const LogMessage& message) {
    if (g_ignoredCodes.count(message.code) == 0) {
        DEBUG_PRINT((message.type == LogMessage::ERROR ? String(u"Error: ") : String(u"Warning: ")) + message.text);
    }
}

void ErrorWindow::close() {}

void ErrorWindow::clearIgnored() {
    g_ignoredCodes.clear();
}

int ErrorWindow::ignoredCount() {
    return int(g_ignoredCodes.size());
}

void ErrorWindow::setFilter(ErrorFilter filter) {
    g_filter.store(filter.toValue(), std::memory_order_relaxed);
}

ErrorFilter ErrorWindow::getFilter() {
    return ErrorFilter::fromValue(g_filter.load(std::memory_order_relaxed));
}

} // namespace Velmix
