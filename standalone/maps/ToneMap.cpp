#include "standalone/maps/ToneMap.h"

#include "standalone/maps/ColorOrMapReader.h"
#include "standalone/maps/SlotEvaluation.h"
#include "standalone/maps/ValueConversion.h"

#include "core/api/ExportText.h"
#include "core/api/IShadeContext.h"

#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"
#include "base/xml/XmlWriterNode.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

SharedPtr<Abstract::Map> ToneMap::parse(ParserState& state, const XmlValidator& validator,
                                        const XmlReaderNode& map, const SharedPtr<UvMapper>& mapper) {
    using F = XmlValidatorFlags;
    validator.validateChildren(map, {
                                        {u"uvMap", 0, 1, F::COMPOUND},
                                        {u"child", 1, 1, F::COMPOUND},
                                        {u"alphaMultiplier", 0, 1, F::LEAF | F::FLOAT},
                                        {u"multiplier", 0, 1, F::LEAF | F::COLOR},
                                        {u"offset", 0, 1, F::LEAF | F::COLOR},
                                        {u"clamp", 0, 1, F::LEAF | F::BOOL},
                                        {u"abs", 0, 1, F::LEAF | F::BOOL},
                                        {u"invert", 0, 1, F::LEAF | F::BOOL},
                                        {u"removeToneMapping", 0, 1, F::LEAF | F::BOOL},
                                    });
    SharedPtr<ToneMap> result = makeShared<ToneMap>();
    readChild(map, u"multiplier", result->m_multiplier);
    readChild(map, u"alphaMultiplier", result->m_alphaMultiplier);
    readChild(map, u"offset", result->m_offset);
    readChild(map, u"invert", result->m_invert);
    readChild(map, u"clamp", result->m_clamp);
    // Scene exports of host maps give the clamp switch as an attribute of the element.
    String clampAttribute;
    if (map.tryGetAttribute(u"clamp", clampAttribute)) {
        result->m_clamp = result->m_clamp || clampAttribute == u"true" || clampAttribute == u"1";
    }
    readChild(map, u"abs", result->m_abs);
    readChild(map, u"removeToneMapping", result->m_removeToneMapping);
    result->m_child = parseColorOrMap(state, validator, *map.getChild(u"child"), mapper);
    return SharedPtr<Abstract::Map>(std::move(result));
}

Rgb ToneMap::evalColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    alpha = m_alphaMultiplier;
    const Rgb in = evalSlotColor(m_child, ctx, cache);
    float c[3];
    for (int k = 0; k < 3; ++k) {
        float v = m_offset[k] + m_multiplier[k] * in[k];
        if (m_invert) {
            v = 1.f - v;
        }
        if (m_abs) {
            v = std::fabs(v);
        }
        if (m_clamp) {
            v = std::max(std::min(v, 1.f), 0.f);
        }
        c[k] = v;
    }
    const Rgb result(c[0], c[1], c[2]);
    return m_removeToneMapping ? ctx.fromDisplayLinear(result) : result;
}

Dir ToneMap::evalBump(const IShadeContext& ctx, void* cache) const {
    if (!m_child.hasMap()) {
        return noBump();
    }
    const float s =
        (m_multiplier.r() * 0.33333334f + m_multiplier.g() * 0.33333334f) + m_multiplier.b() * 0.33333334f;
    return m_child.getMap()->evalBump(ctx, cache) * s;
}

bool ToneMap::exportXml(IResourceManager& resources, XmlWriterNode& node) const {
    node.addAttribute(u"class", u"toneMap");
    exportSlot(resources, node, u"child", m_child);
    if (m_multiplier.r() != 1.f || m_multiplier.g() != 1.f || m_multiplier.b() != 1.f) {
        node.addChild(u"multiplier", ExportText::rgb(m_multiplier));
    }
    if (m_offset.r() != 0.f || m_offset.g() != 0.f || m_offset.b() != 0.f) {
        node.addChild(u"offset", ExportText::rgb(m_offset));
    }
    if (m_alphaMultiplier != 1.f) {
        node.addChild(u"alphaMultiplier", ExportText::number(m_alphaMultiplier));
    }
    const struct {
        const char16_t* name;
        bool value;
    } FLAGS[] = {{u"clamp", m_clamp}, {u"invert", m_invert}, {u"abs", m_abs}, {u"removeToneMapping", m_removeToneMapping}};
    for (const auto& f : FLAGS) {
        if (f.value) {
            node.addChild(f.name, ExportText::flag(true));
        }
    }
    return true;
}

} // namespace Velmix
