/*
 * Keeps each element in a heap-allocated Impl whose children are nodes of the same type, so owning
 * the root means owning the tree. The building calls just fill that structure; encoding and
 * escaping wait for toString, which mirrors the tree into a temporary rapidxml document, prints it
 * and turns the UTF-8 result back into a String. A node emptied by move construction has no Impl,
 * so it must not be read or added to until another node is assigned to it.
 */
#include "base/xml/XmlWriterNode.h"

#include "base/common/Function.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlText.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmix {

struct XmlWriterNode::Impl {
    String name;
    String value;
    std::vector<std::pair<String, String>> attributes;
    // A list, because addChild hands out references: a growing vector would relocate its nodes and
    // leave them dangling.
    std::list<XmlWriterNode> children;
};

namespace {

using Document = rapidxml::xml_document<char>;

/// Copies the text into the document's pool as UTF-8 (up to its first zero unit).
const char* poolText(Document& document, const String& text, std::size_t& size) {
    const std::string utf8 = Detail::xmlUtf8(text);
    size = utf8.size();
    // rapidxml takes a size of 0 as a request to measure the string, so an empty text must end in
    // a zero, as the literal does. Other copies carry no terminator and depend on the size.
    return size == 0 ? "" : document.allocate_string(utf8.data(), size);
}

} // namespace

XmlWriterNode::XmlWriterNode(const String& name, const String& value)
    : m_impl(new Impl{name, value, {}, {}}) {}

XmlWriterNode::XmlWriterNode(XmlWriterNode&& other) noexcept : m_impl(other.m_impl) {
    other.m_impl = nullptr;
}

XmlWriterNode& XmlWriterNode::operator=(XmlWriterNode&& other) noexcept {
    // The old subtree passes to other and is freed with it; self-assignment changes nothing.
    std::swap(m_impl, other.m_impl);
    return *this;
}

XmlWriterNode::~XmlWriterNode() {
    delete m_impl;
}

XmlWriterNode& XmlWriterNode::addAttribute(const String& name, const String& value) {
    m_impl->attributes.emplace_back(name, value);
    return *this;
}

XmlWriterNode& XmlWriterNode::addChild(const String& name, const String& value) {
    return m_impl->children.emplace_back(name, value);
}

void XmlWriterNode::addTree(const XmlReaderNode& source) {
    // The source element becomes one new child of this node; recursion then adds its child
    // elements below the copy.
    XmlWriterNode& copy = addChild(source.getName(), source.getValue());
    source.enumerateAttributes(wrapFunction<void(const String&, const String&)>(
        [&copy](const String& name, const String& value) { copy.addAttribute(name, value); }));
    source.enumerateChildren(wrapFunction<void(const XmlReaderNode&)>(
        [&copy](const XmlReaderNode& child) { copy.addTree(child); }));
}

void XmlWriterNode::setValue(const String& value) {
    m_impl->value = value;
}

const String& XmlWriterNode::getName() const {
    return m_impl->name;
}

const String& XmlWriterNode::getValue() const {
    return m_impl->value;
}

int XmlWriterNode::getNumAttributes() const {
    return int(m_impl->attributes.size());
}

int XmlWriterNode::getNumChildren() const {
    return int(m_impl->children.size());
}

String XmlWriterNode::toString(bool indent) const {
    // The document holds a 64 KiB pool; kept off the stack.
    auto document = std::make_unique<Document>();
    // Mirrors the tree with an explicit list: (writer node, the element it becomes a child of).
    std::vector<std::pair<const XmlWriterNode*, rapidxml::xml_node<char>*>> pending{{this, document.get()}};
    while (!pending.empty()) {
        // Copied out by value, since pop_back destroys the entry.
        auto [writer, parent] = pending.back();
        pending.pop_back();
        const Impl& impl = *writer->m_impl;
        std::size_t size = 0;
        const char* name = poolText(*document, impl.name, size);
        auto* element = document->allocate_node(rapidxml::node_element, name, nullptr, size, 0);
        parent->append_node(element);
        const char* value = poolText(*document, impl.value, size);
        // The printer writes an element's own value only if it has no child nodes, so beside
        // children the text needs a data node. That node is appended before any child is taken off
        // the list and so prints first.
        if (impl.children.empty()) {
            element->value(value, size);
        } else if (size > 0) {
            element->append_node(document->allocate_node(rapidxml::node_data, nullptr, value, 0, size));
        }
        for (const auto& [attributeName, attributeValue] : impl.attributes) {
            std::size_t nameSize = 0;
            const char* n = poolText(*document, attributeName, nameSize);
            const char* v = poolText(*document, attributeValue, size);
            element->append_attribute(document->allocate_attribute(n, v, nameSize, size));
        }
        // Children are appended in order when taken off the list, so they go on it reversed.
        for (auto child = impl.children.rbegin(); child != impl.children.rend(); ++child) {
            pending.emplace_back(&*child, element);
        }
    }
    std::string text;
    rapidxml::print(std::back_inserter(text), *document, indent ? 0 : rapidxml::print_no_indenting);
    return String::fromUtf8(text);
}

} // namespace Velmix
