#pragma once
// The resources a library carries: byte blocks embedded in the program, found by type and 16-bit
// id. A library keeps one ResourceModule for its whole run and hands its address out as its module
// handle (NativeModule); the window and drawing helpers look resources up in it.
//
// The bytes are not copied: they must live as long as the module (static data of the library).
// Thread rules: add and find may be called from any thread.

#include "base/common/Array.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <shared_mutex>
#include <utility>

namespace Velmix {

class ResourceModule {
public:
    enum class Type {
        /// Files embedded as they are (type "FILE").
        FILE,
        /// Raw data, e.g. encoded images (RCDATA).
        RCDATA,
    };

    struct Entry {
        Type type;
        std::uint16_t id;
        ArrayView<const std::uint8_t> bytes;
    };

    ResourceModule() = default;
    ResourceModule(std::initializer_list<Entry> entries);
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    /// Adds a resource, replacing one of the same type and id. Id 0 names no resource and is
    /// ignored.
    void add(Type type, std::uint16_t id, ArrayView<const std::uint8_t> bytes);

    /// The resource's bytes; a null view when the module has none of that type and id.
    ArrayView<const std::uint8_t> find(Type type, std::uint16_t id) const;

private:
    mutable std::shared_mutex m_lock;
    std::map<std::pair<Type, std::uint16_t>, ArrayView<const std::uint8_t>> m_entries;
};

} // namespace Velmix
