#include "base/platform/gui/ResourceModule.h"

#include <mutex>

namespace Velmix {

ResourceModule::ResourceModule(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        add(entry.type, entry.id, entry.bytes);
    }
}

void ResourceModule::add(Type type, std::uint16_t id, ArrayView<const std::uint8_t> bytes) {
    if (id == 0) {
        return;
    }
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_entries[{type, id}] = bytes;
}

ArrayView<const std::uint8_t> ResourceModule::find(Type type, std::uint16_t id) const {
    std::shared_lock<std::shared_mutex> guard(m_lock);
    const auto found = m_entries.find({type, id});
    return found == m_entries.end() ? ArrayView<const std::uint8_t>() : found->second;
}

} // namespace Velmix
