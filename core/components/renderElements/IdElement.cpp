#include "core/components/renderElements/IdElement.h"

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/materials/Material.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

std::uint64_t IdElement::hashBytes(const std::uint8_t* bytes, std::size_t count, std::uint64_t h) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t c = bytes[i];
        h ^= c + (c << 32);
        h *= 1099511628211ull;
        h ^= h >> 12;
        h ^= h << 25;
        h ^= h >> 27;
    }
    return h;
}

std::uint64_t IdElement::hashValue(std::uint64_t value, std::uint64_t h) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = std::uint8_t(value >> (8 * i));
    }
    return hashBytes(bytes, 8, h);
}

Float4 IdElement::hashColor(std::uint64_t h) {
    return Float4(float(h & 255) / 255.f, float((h >> 8) & 255) / 255.f, float((h >> 16) & 255) / 255.f, 0.f);
}

bool IdElement::writeXmlParams(IResourceManager&, XmlWriterNode& node) const {
    node.setValue(toString(m_mode));
    return true;
}

Float4 IdElement::evalSample(const ShadeContext& context, const SampleComponents&) const {
    if (context.primitive == nullptr) {
        return Float4();
    }
    std::uint64_t h = 0;
    switch (m_mode) {
    case PRIMITIVE:
        h = hashValue(std::uint64_t(reinterpret_cast<std::uintptr_t>(context.primitive)));
        break;
    case GEOMETRY_GROUP:
        h = hashValue(std::uint64_t(std::int64_t(context.group != nullptr ? context.group->getId() : 0)));
        break;
    case INSTANCE:
        h = hashValue(std::uint64_t(context.instance != nullptr ? context.instance->getId() : 0));
        break;
    case MATERIAL: {
        const String name = context.material != nullptr && context.material != DEFERRED_HIT
                                ? context.material->getName()
                                : String();
        std::uint64_t nameHash = 14695981039346656037ull;
        for (char16_t unit : name) {
            const std::uint8_t bytes[2] = {std::uint8_t(unit & 0xFF), std::uint8_t(unit >> 8)};
            nameHash = hashBytes(bytes, 2, nameHash);
        }
        h = hashValue(nameHash);
        break;
    }
    case INSTANCE_VALUE:
        h = hashValue(context.instance != nullptr ? context.instance->getValue() : 0);
        break;
    default:
        VELMIX_STOP();
    }
    return hashColor(h);
}

} // namespace Velmix
