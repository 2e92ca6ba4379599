#pragma once
// "Id": an identifier of the first hit (primitive, geometry group, instance, material name or
// instance value, by mode) hashed to a colour, so that each object gets its own flat colour.

#include "core/components/renderElements/RenderElement.h"

#include <cstdint>

namespace Velmix {

class IdElement final : public Abstract::RenderElement {
public:
    enum Mode : std::int32_t {
        PRIMITIVE = 0,
        GEOMETRY_GROUP = 1,
        INSTANCE = 2,
        MATERIAL = 3,
        INSTANCE_VALUE = 4,
    };

    /// mode: 0 to 4; the factory refuses other values.
    IdElement(const String& instanceName, std::int32_t mode)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"Id"), m_mode(mode) {}

    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;
    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;

    /// 64-bit FNV-1a over the bytes with an xorshift step after every byte, continuing from h.
    static std::uint64_t hashBytes(const std::uint8_t* bytes, std::size_t count,
                                   std::uint64_t h = 14695981039346656037ull);
    /// The hash of a 64-bit identifier in little-endian byte order.
    static std::uint64_t hashValue(std::uint64_t value, std::uint64_t h = 14695981039346656037ull);
    /// The colour of a hash: its three low bytes over 255.
    static Float4 hashColor(std::uint64_t h);

private:
    std::int32_t m_mode;
};

} // namespace Velmix
