#include "standalone/maps/SelectMap.h"

#include "standalone/maps/ColorOrMapReader.h"
#include "standalone/maps/MapReading.h"
#include "standalone/maps/SlotEvaluation.h"
#include "standalone/maps/ValueConversion.h"

#include "base/geometry/RandomMath.h"
#include "core/api/ExportText.h"
#include "core/api/IPrimitive.h"
#include "core/api/IShadeContext.h"

#include "base/common/Exception.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"
#include "base/xml/XmlWriterNode.h"

namespace Velmix {

SharedPtr<Abstract::Map> SelectMap::parse(ParserState& state, const XmlValidator& validator,
                                          const XmlReaderNode& map, const SharedPtr<UvMapper>& mapper) {
    using F = XmlValidatorFlags;
    validator.validateChildren(map, {
                                        {u"uvMap", 0, 1, F::COMPOUND},
                                        {u"mixMin", 0, 1, F::LEAF | F::FLOAT},
                                        {u"mixMax", 0, 1, F::LEAF | F::FLOAT},
                                        {u"mode", 1, 1, F::LEAF},
                                        {u"item", 2, XmlValidator::UNLIMITED, F::COMPOUND},
                                    });
    SharedPtr<SelectMap> result = makeShared<SelectMap>();
    for (const XmlReaderNode& item : map.getAllChildren(u"item")) {
        result->m_items.push_back(parseColorOrMap(state, validator, item, mapper));
    }
    result->m_mode =
        readEnumOrFail<Mode>(validator, *map.getChild(u"mode"),
                             u"Invalid mode. Allowed values:" + joinAllowedValues(enumNames<Mode>()));
    readChild(map, u"mixMin", result->m_mixMin);
    readChild(map, u"mixMax", result->m_mixMax);
    return SharedPtr<Abstract::Map>(std::move(result));
}

std::uint64_t SelectMap::selectionKey(const IShadeContext& ctx) const {
    // Away from a surface there is no material, instance or primitive: every mode keys 0.
    if (ctx.getHitKind() != IShadeContext::HIT_KIND_SURFACE) {
        return 0;
    }
    switch (m_mode) {
    case MATERIAL: {
        RandomMath::ByteHash64 hash;
        for (const char16_t unit : hitMaterialName(ctx)) {
            if (unit == 0) {
                break;
            }
            hash.add(std::uint8_t(unit & 0xFF));
            hash.add(std::uint8_t(unit >> 8));
        }
        return hash.h;
    }
    case INSTANCE: {
        const Optional<std::int64_t> instance = hitInstanceId(ctx);
        return instance ? RandomMath::hashWord64(std::uint64_t(instance.get())) : 0;
    }
    case MATERIAL_ID: {
        const IPrimitive* primitive = ctx.getPrimitive();
        return primitive != nullptr ? std::uint64_t(std::int64_t(primitive->getMaterialId())) : 0;
    }
    case PRIMITIVE: {
        // The face number (the face id's low word, widened with its sign) is the same in every run
        // and on every render node, and is the key the host's multi-map picks by. A primitive
        // without a face id (all ones) falls back to its identity in this run.
        const IPrimitive* primitive = ctx.getPrimitive();
        if (primitive == nullptr) {
            return 0;
        }
        const std::uint64_t face = ctx.getFaceId();
        if (face == ~std::uint64_t(0)) {
            return RandomMath::hashWord64(std::uint64_t(reinterpret_cast<std::uintptr_t>(primitive)));
        }
        return std::uint64_t(std::int64_t(std::int32_t(std::uint32_t(face & 0xffffffffu))));
    }
    default:
        VELMIX_STOP();
    }
}

float SelectMap::randomFraction(std::uint64_t key) {
    const std::uint32_t w = RandomMath::jenkinsMix(std::uint32_t(key), std::uint32_t(key >> 32), 185742424u);
    return float(w >> 9) / 8388608.f;
}

template <typename T, typename Eval>
T SelectMap::select(const IShadeContext& ctx, void* cache, Eval eval) const {
    const std::uint64_t key = selectionKey(ctx);
    const std::size_t n = m_items.size();
    const std::size_t index = std::size_t(key % n);
    const T chosen = eval(m_items[index]);
    if (!(m_mixMax > 1e-6f)) {
        return chosen;
    }
    T sum{};
    for (std::size_t i = 0; i < n; ++i) {
        sum += i == index ? chosen : eval(m_items[i]);
    }
    const T average = sum / float(n);
    const float t = randomFraction(key);
    const float m = (1.f - t) * m_mixMin + t * m_mixMax;
    return average * m + chosen * (1.f - m);
}

Rgb SelectMap::evalColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    alpha = 1.f;
    return select<Rgb>(ctx, cache, [&](const ColorOrMap& item) { return evalSlotColor(item, ctx, cache); });
}

float SelectMap::evalMono(const IShadeContext& ctx, void* cache, float& alpha) const {
    alpha = 1.f;
    return select<float>(ctx, cache, [&](const ColorOrMap& item) { return evalSlotMono(item, ctx, cache); });
}

Dir SelectMap::evalBump(const IShadeContext& ctx, void* cache) const {
    return evalSlotBump(m_items[std::size_t(selectionKey(ctx) % m_items.size())], ctx, cache);
}

bool SelectMap::exportXml(IResourceManager& resources, XmlWriterNode& node) const {
    node.addAttribute(u"class", u"select");
    node.addChild(u"mode", enumToString<Mode>(m_mode));
    for (const ColorOrMap& item : m_items) {
        exportSlot(resources, node, u"item", item);
    }
    if (m_mixMin != 0.f) {
        node.addChild(u"mixMin", ExportText::number(m_mixMin));
    }
    if (m_mixMax != 0.f) {
        node.addChild(u"mixMax", ExportText::number(m_mixMax));
    }
    return true;
}

} // namespace Velmix
