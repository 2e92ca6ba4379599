/*
 * Copies child elements by visiting each child of the reader node and adding its tree to the
 * writer.
 */
#include "core/core/ReportFormatting.h"

#include "base/common/Function.h"
#include "base/xml/XmlReaderNode.h"

namespace Velmix {

void copyChildren(const XmlReaderNode& from, XmlWriterNode& to) {
    from.enumerateChildren(wrapFunction<void(const XmlReaderNode&)>([&to](const XmlReaderNode& child) { to.addTree(child); }));
}

} // namespace Velmix
