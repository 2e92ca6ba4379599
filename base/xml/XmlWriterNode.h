#pragma once
// An element tree built node by node and printed to XML text.
//
// Attributes and children keep their insertion order; duplicates are allowed. A child's address
// never changes once added. Printing writes no XML declaration; with indentation every node
// starts with one tab per depth and is followed by a line feed, and the text ends with one more
// line feed. Text and attribute values are escaped (& < > ' "), except that inside an attribute
// value the quote that is not the delimiter stays; a value holding a double quote is delimited by
// apostrophes. Names are written unchanged.
// Thread rules: one thread at a time builds and prints a tree.

#include "base/common/Memory.h"
#include "base/common/String.h"

namespace Velmix {

class XmlReaderNode;

class XmlWriterNode : public Noncopyable {
public:
    explicit XmlWriterNode(const String& name, const String& value = String());
    XmlWriterNode(XmlWriterNode&& other) noexcept;
    XmlWriterNode& operator=(XmlWriterNode&& other) noexcept;
    /// Frees the whole subtree.
    ~XmlWriterNode();

    /// Appends an attribute; returns this node.
    XmlWriterNode& addAttribute(const String& name, const String& value);
    /// Appends a new element at the end of the children; returns the new child.
    XmlWriterNode& addChild(const String& name, const String& value = String());
    /// Appends a copy of a parsed element with its attributes, value and element descendants.
    void addTree(const XmlReaderNode& source);

    void setValue(const String& value);
    const String& getName() const;
    const String& getValue() const;
    int getNumAttributes() const;
    int getNumChildren() const;

    /// The element printed as XML text (see the file comment).
    String toString(bool indent) const;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace Velmix
