#include "standalone/parsers/AnimatedValueReader.h"

#include "standalone/maps/ValueConversion.h"

#include "base/xml/XmlReaderNode.h"

namespace Velmix {

namespace {

template <typename T>
bool readAnimated(const XmlReaderNode& element, const char16_t* animatedName, AnimatedType<T>& value) {
    const int children = element.getNumChildren();
    if (children == 0) {
        T parsed = value.getInlineValue();
        if (!fromString(element.getValue(), parsed)) {
            return false;
        }
        value.setValue(parsed);
        return true;
    }
    const XmlReaderNode* animated = element.getFirstChild();
    if (children != 1 || !animated->getName().equalsIgnoreCase(animatedName)) {
        return false;
    }
    String samplesText;
    int samples = 0;
    if (!animated->tryGetAttribute(u"samples", samplesText) || !fromString(samplesText, samples) || samples < 1 ||
        animated->getNumChildren() != samples) {
        // No samples at all would leave the value unset.
        return false;
    }
    if (samples == 1) {
        const XmlReaderNode* sample = animated->getFirstChild();
        T parsed = value.getInlineValue();
        if (!sample->getName().equalsIgnoreCase(u"sample") || !fromString(sample->getValue(), parsed)) {
            return false;
        }
        value.setValue(parsed);
        return true;
    }
    value.setSamplesCount(samples);
    int i = 0;
    for (const XmlReaderNode* sample = animated->getFirstChild(); sample != nullptr; sample = sample->getNextSibling()) {
        if (!sample->getName().equalsIgnoreCase(u"sample") || !fromString(sample->getValue(), value.getSample(i))) {
            return false;
        }
        ++i;
    }
    return true;
}

} // namespace

bool readAnimatedTm(const XmlReaderNode& element, AnimatedType<AffineTm>& value) {
    return readAnimated(element, u"animatedTm", value);
}

bool readAnimatedXyz(const XmlReaderNode& element, AnimatedType<Pos>& value) {
    return readAnimated(element, u"animatedXyz", value);
}

bool readAnimatedXyz(const XmlReaderNode& element, AnimatedType<Dir>& value) {
    return readAnimated(element, u"animatedXyz", value);
}

} // namespace Velmix
