#pragma once
// Instance names of one scene read turned into the identifiers the core compares include/exclude
// lists against. Names compare exactly (case matters); identifiers are given from 1 in the order
// in which names are first seen, by an instance or by a list. Safe for several reading threads.

#include "base/common/Memory.h"
#include "base/common/String.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace Velmix {

class InstanceNameRegistry : public Noncopyable {
public:
    /// The name's identifier; a new name gets the next one.
    std::uintptr_t getId(const String& name);

private:
    std::mutex m_lock;
    std::map<String, std::uintptr_t> m_ids;
    std::uintptr_t m_next = 1;
};

} // namespace Velmix
