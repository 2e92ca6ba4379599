#pragma once
// A render element: an extra image channel rendered beside the beauty (a lighting component, a
// property of the first surface seen, a feature buffer of adaptivity and denoising). Made by
// ICore::createRenderElement from a RenderElementData, shared by the host, the frame buffer and
// the render session through SharedPtr.
//
// Thread rules: immutable after creation; evalSample runs on every render worker at once.

#include "base/common/Memory.h"
#include "base/common/String.h"
#include "base/geometry/Float4.h"

#include <cstdint>

namespace Velmix {

class IResourceManager;
class ShadeContext;
class XmlWriterNode;
struct SampleComponents;

class IRenderElement : public Polymorphic {
public:
    /// Flag bits.
    enum : std::int32_t {
        /// A lighting quantity: clamped like the beauty per sample and shown colour-mapped.
        FLAG_COLOR_MAPPED = 1,
        /// Never evaluated per sample; the frame buffer derives its channel from other data.
        FLAG_VIRTUAL = 2,
        /// Evaluated for every sample (otherwise only for the first sample of a pixel).
        FLAG_ANTIALIASED = 4,
    };

    /// The name given at creation (the stored name itself).
    virtual const String& getInstanceName() const = 0;
    /// FLAG_COLOR_MAPPED is set.
    virtual bool isColorMapped() const = 0;
    /// Adds the element's parameters to its "renderElement" node; true.
    virtual bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const = 0;
    /// The element's value for one camera sample: the context the camera path left (a surface
    /// or none) and the sample's light components. The fourth channel is overwritten by the
    /// caller. Virtual elements throw the STOP exception.
    virtual Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const = 0;
    /// The element as one "renderElement" XML text; true.
    virtual bool exportXml(IResourceManager& resources, String& xml) const = 0;
    /// The name of the element's channel and buffer.
    virtual String getChannelName() const = 0;
    /// The flag bits.
    virtual std::int32_t getFlags() const = 0;
    /// The class name written into XML, by which the frame buffer recognises virtual elements.
    virtual const String& getClassName() const = 0;
};

} // namespace Velmix
