#pragma once
// Include/exclude lists of instance names ("renderSelected" of a scene, "includeExclude" of a
// material or map):
//
//   <includeExclude><included>lamp</included><included>table</included></includeExclude>
//
// either one or more "included" or one or more "excluded" children, never both, never neither.

#include "core/api/ExcludedNodes.h"

namespace Velmix {

class InstanceNameRegistry;
class XmlReaderNode;
class XmlValidator;

/// The list's instance identifiers in document order (duplicates kept) and whether it names the
/// included instances. Fails through the validator.
ExcludedNodes readExcludedNodes(const XmlValidator& validator, const XmlReaderNode& node,
                                InstanceNameRegistry& registry);

} // namespace Velmix
