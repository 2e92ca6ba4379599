#pragma once
// Base of every render element class: the flags, the instance name and the class name, the
// naming and XML operations, and the colour conversions the per-sample values share.

#include "core/api/IRenderElement.h"

#include "base/geometry/Float4.h"

namespace Velmix {

/// Names of the shading components by index: 0 "diffuse", 1 "translucency", 2 "reflect",
/// 3 "refract", 4 "opacity", 5 "volumetric".
extern const char16_t* const COMPONENT_NAMES[6];
inline constexpr int COMPONENT_NAMES_COUNT = 6;

namespace Abstract {

class RenderElement : public IRenderElement {
public:
    RenderElement(std::int32_t classFlags, const String& instance, const String& classNameText)
        : m_flags(classFlags), m_instanceName(instance), m_className(classNameText) {}

    const String& getInstanceName() const override { return m_instanceName; }
    bool isColorMapped() const override { return (m_flags & FLAG_COLOR_MAPPED) != 0; }
    /// Adds nothing; true.
    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;
    /// A "renderElement" node with an empty text, the parameters of writeXmlParams, then the
    /// attributes "class" and "instanceName", printed without indentation.
    bool exportXml(IResourceManager& resources, String& xml) const override;
    String getChannelName() const override { return m_instanceName; }
    std::int32_t getFlags() const override { return m_flags; }
    const String& getClassName() const override { return m_className; }

    /// Sets or clears FLAG_ANTIALIASED (the factory, after construction).
    void setAntialiased(bool on) {
        m_flags = on ? (m_flags | FLAG_ANTIALIASED) : (m_flags & ~FLAG_ANTIALIASED);
    }

    /// Wide-gamut linear RGB to linear sRGB (fourth lane 0).
    static Float4 toSrgb(const Float4& wide);
    /// Divided channel by channel by the reflectance scale with which materials store albedos.
    static Float4 unscaled(const Float4& albedo);
    /// (r + g + b) / 3.
    static float mean(const Float4& c) { return (c[0] + c[1] + c[2]) / 3.f; }

private:
    std::int32_t m_flags;
    String m_instanceName;
    String m_className;
};

} // namespace Abstract
} // namespace Velmix
