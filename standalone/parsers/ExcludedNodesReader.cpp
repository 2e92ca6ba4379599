#include "standalone/parsers/ExcludedNodesReader.h"

#include "standalone/parsers/InstanceNameRegistry.h"

#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <vector>

namespace Velmix {

ExcludedNodes readExcludedNodes(const XmlValidator& validator, const XmlReaderNode& node,
                                InstanceNameRegistry& registry) {
    using F = XmlValidatorFlags;
    validator.validateNode(node, F::COMPOUND | F::NO_ATTRIBUTES);
    validator.validateChildren(node, {
                                         {u"included", 0, XmlValidator::UNLIMITED, F::LEAF | F::TEXT},
                                         {u"excluded", 0, XmlValidator::UNLIMITED, F::LEAF | F::TEXT},
                                     });
    const bool included = node.getChild(u"included") != nullptr;
    if (included == (node.getChild(u"excluded") != nullptr)) {
        validator.fail(node, u"Must have either 'included' or 'excluded' nodes - but not both at the same time or "
                             u"neither.");
    }
    std::vector<const void*> ids;
    for (const XmlReaderNode* child = node.getFirstChild(); child; child = child->getNextSibling()) {
        ids.push_back(reinterpret_cast<const void*>(registry.getId(child->getValue())));
    }
    ExcludedNodes result;
    result.nodes = Array<const void*>(int(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        result.nodes[int(i)] = ids[i];
    }
    result.included = included;
    return result;
}

} // namespace Velmix
