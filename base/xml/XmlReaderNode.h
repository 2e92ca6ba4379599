#pragma once
// A read-only element tree parsed in one step from a complete XML text.
//
// The root returned by the constructor stands for the document: empty name and value, no
// attributes, the top-level elements as children. Only elements become children; character data,
// CDATA, comments, declarations, DOCTYPE and processing instructions never do. An element's value
// is its first run of character data that is not white space only (entities replaced, blanks
// kept); CDATA never becomes a value. Element and attribute names match without regard to ASCII
// letter case. Closing-tag names are not compared with the opening tag.
//
// Ownership: the root owns the parsed text and every node below it. Pointers returned by the
// queries point into the tree and stay valid while the tree lives; moving a root moves the tree
// with it (the top-level elements then report the new root object as their parent).
// Thread rules: a finished tree is never changed, so it may be read from several threads.

#include "base/common/Function.h"
#include "base/common/Optional.h"
#include "base/common/String.h"

namespace Velmix {

class XmlReaderNode {
public:
    /// Deepest element nesting accepted. Deeper documents throw Exception: the text also comes
    /// from the network, and the parser recurses once per level.
    static constexpr int MAX_DEPTH = 256;

    class NodeIteratorHolder;

    /// Where a text stops being well formed XML.
    struct SyntaxError {
        /// From 1.
        int line = 0;
        /// From 1, in characters from the start of the line.
        int column = 0;
        /// What the parser expected there ("expected >", "unexpected end of data").
        String reason;
    };

    /// The first place where the text is not well formed, as the constructor parses it; nothing
    /// for a text that is. (Parses the text once more: meant for the message of a text the
    /// constructor refused.)
    static Optional<SyntaxError> findSyntaxError(const String& text);

    /// Parses the whole text. Malformed text leaves an invalid node (never throws for it); text
    /// nested deeper than MAX_DEPTH throws Exception.
    explicit XmlReaderNode(const String& text);
    /// Takes the other's tree; the other becomes invalid.
    XmlReaderNode(XmlReaderNode&& other) noexcept;
    /// Swaps the two trees.
    XmlReaderNode& operator=(XmlReaderNode&& other) noexcept;
    XmlReaderNode(const XmlReaderNode&) = delete;
    XmlReaderNode& operator=(const XmlReaderNode&) = delete;
    ~XmlReaderNode();

    /// False when the text was not well formed. Every other operation needs a valid node.
    bool isValid() const noexcept { return m_impl != nullptr; }

    /// Element name (empty for the root).
    String getName() const;
    /// Element text (see the file comment); empty when there is none.
    String getValue() const;
    /// The line of the element's start tag, from 1 (lines end at line feeds); 0 for the root.
    int getLine() const noexcept;
    int getNumChildren() const;
    int getNumAttributes() const;

    const XmlReaderNode* getFirstChild() const;
    /// The next element of the parent; null for the last child and for the root.
    const XmlReaderNode* getNextSibling() const;
    const XmlReaderNode* getParent() const;
    /// The first child with that name, or null.
    const XmlReaderNode* getChild(const String& name) const;

    /// True and value set to the first attribute with that name; false and value untouched when
    /// there is none.
    bool tryGetAttribute(const String& name, String& value) const;

    /// Calls f(name, value) for every attribute in document order.
    void enumerateAttributes(const Function<void(const String&, const String&)>& f) const;
    /// Calls f for every child in order.
    void enumerateChildren(const Function<void(const XmlReaderNode&)>& f) const;
    /// Calls f for every child with that name, in order.
    void enumerateChildren(const String& name, const Function<void(const XmlReaderNode&)>& f) const;

    /// Range over the children with that name: for (const XmlReaderNode& n : node.getAllChildren(u"x")).
    NodeIteratorHolder getAllChildren(const String& name) const;

private:
    struct XmlReaderNodeImpl;
    explicit XmlReaderNode(XmlReaderNodeImpl* impl) noexcept : m_impl(impl) {}
    /// Points the children's parent links at this object.
    void relinkChildren() noexcept;

    XmlReaderNodeImpl* m_impl = nullptr;
};

class XmlReaderNode::NodeIteratorHolder {
public:
    class NodeIterator {
    public:
        explicit NodeIterator(const XmlReaderNode* node) noexcept : m_node(node) {}
        const XmlReaderNode& operator*() const noexcept { return *m_node; }
        const XmlReaderNode* operator->() const noexcept { return m_node; }
        /// The next sibling with the current node's name; null (end) when there is none.
        NodeIterator& operator++();
        bool operator==(const NodeIterator& other) const noexcept { return m_node == other.m_node; }

    private:
        const XmlReaderNode* m_node;
    };

    NodeIteratorHolder(const XmlReaderNode* parent, String name)
        : m_parent(parent), m_name(std::move(name)) {}
    NodeIterator begin() const { return NodeIterator(m_parent->getChild(m_name)); }
    NodeIterator end() const noexcept { return NodeIterator(nullptr); }

private:
    const XmlReaderNode* m_parent;
    String m_name;
};

} // namespace Velmix
