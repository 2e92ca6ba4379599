#include "standalone/parsers/InstanceNameRegistry.h"

namespace Velmix {

std::uintptr_t InstanceNameRegistry::getId(const String& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto [position, added] = m_ids.emplace(name, m_next);
    if (added) {
        ++m_next;
    }
    return position->second;
}

} // namespace Velmix
