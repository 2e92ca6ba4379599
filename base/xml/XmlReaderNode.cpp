#include "base/xml/XmlReaderNode.h"

#include "base/common/Exception.h"
#include "base/xml/XmlText.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmix {

namespace {

using Tables = rapidxml::internal::lookup_tables<0>;

bool isWhitespace(char c) {
    return Tables::lookup_whitespace[static_cast<unsigned char>(c)];
}
bool isNodeNameChar(char c) {
    return Tables::lookup_node_name[static_cast<unsigned char>(c)];
}
bool isAttributeNameChar(char c) {
    return Tables::lookup_attribute_name[static_cast<unsigned char>(c)];
}

/// Moves p past the first occurrence of terminator; false when the text ends first.
bool skipPast(const char*& p, const char* terminator) {
    const char* found = std::strstr(p, terminator);
    if (!found) {
        return false;
    }
    p = found + std::strlen(terminator);
    return true;
}

/// The deepest element nesting the parser recurses into for this text, or a value above limit as
/// soon as the nesting passes it. Tokenises exactly as the parser does (its own character tables,
/// the same skipping of comments, CDATA, declarations, processing instructions and DOCTYPE, the
/// same attribute syntax), so the two never disagree on where a tag ends. Where the parser would
/// reject the text the scan stops, since the parser goes no deeper than that point.
int nestingDepth(const char* p, int limit) {
    int depth = 0;
    int deepest = 0;
    while (*p) {
        if (*p != '<') {
            ++p;
            continue;
        }
        ++p;
        if (*p == '/') {
            ++p;
            while (isNodeNameChar(*p)) {
                ++p;
            }
            while (isWhitespace(*p)) {
                ++p;
            }
            if (*p != '>') {
                return deepest;
            }
            ++p;
            depth = std::max(depth - 1, 0);
        } else if (*p == '?') {
            if (!skipPast(++p, "?>")) {
                return deepest;
            }
        } else if (*p == '!') {
            bool found = false;
            if (p[1] == '-' && p[2] == '-') {
                p += 3;
                found = skipPast(p, "-->");
            } else if (std::strncmp(p + 1, "[CDATA[", 7) == 0) {
                p += 8;
                found = skipPast(p, "]]>");
            } else if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && isWhitespace(p[8])) {
                p += 9;
                while (*p && *p != '>') {
                    if (*p == '[') {
                        ++p;
                        for (int brackets = 1; brackets > 0 && *p; ++p) {
                            brackets += *p == '[' ? 1 : *p == ']' ? -1 : 0;
                        }
                    } else {
                        ++p;
                    }
                }
                found = *p == '>';
                p += found ? 1 : 0;
            } else {
                found = skipPast(++p, ">");
            }
            if (!found) {
                return deepest;
            }
        } else {
            const char* name = p;
            while (isNodeNameChar(*p)) {
                ++p;
            }
            if (p == name) {
                return deepest;
            }
            while (isWhitespace(*p)) {
                ++p;
            }
            while (isAttributeNameChar(*p)) {
                while (isAttributeNameChar(*p)) {
                    ++p;
                }
                while (isWhitespace(*p)) {
                    ++p;
                }
                if (*p != '=') {
                    return deepest;
                }
                ++p;
                while (isWhitespace(*p)) {
                    ++p;
                }
                const char quote = *p;
                if (quote != '"' && quote != '\'') {
                    return deepest;
                }
                ++p;
                while (*p && *p != quote) {
                    ++p;
                }
                if (*p != quote) {
                    return deepest;
                }
                ++p;
                while (isWhitespace(*p)) {
                    ++p;
                }
            }
            if (*p == '>') {
                ++p;
                deepest = std::max(deepest, ++depth);
                if (deepest > limit) {
                    return deepest;
                }
            } else if (*p == '/' && p[1] == '>') {
                p += 2;
            } else {
                return deepest;
            }
        }
    }
    return deepest;
}

struct Document {
    std::string text;
    rapidxml::xml_document<char> parsed;
};

String utf8ToString(const char* text, std::size_t size) {
    return size == 0 ? String() : String::fromUtf8(text, size);
}

bool nameIs(const rapidxml::xml_base<char>* node, std::string_view name) {
    return Detail::xmlNamesEqual(std::string_view(node->name(), node->name_size()), name);
}

} // namespace

struct XmlReaderNode::XmlReaderNodeImpl {
    std::vector<XmlReaderNode> children;
    /// Only in the root: the parsed text.
    std::unique_ptr<Document> document;
    rapidxml::xml_node<char>* node = nullptr;
    const XmlReaderNode* parent = nullptr;
    /// Of the start tag; 0 for the root.
    int line = 0;
};

namespace {

/// Where the markup of the text starts: after a UTF-8 byte-order mark read as 8-bit text.
int markupStart(const String& text) {
    const char16_t* units = text.cStr();
    return text.length() >= 3 && units[0] == 0xEF && units[1] == 0xBB && units[2] == 0xBF ? 3 : 0;
}

/// The text from where its markup starts, as the parser reads it.
std::string parserText(const String& text, int start) {
    return start == 0 ? text.toUtf8() : text.substr(start).toUtf8();
}

} // namespace

Optional<XmlReaderNode::SyntaxError> XmlReaderNode::findSyntaxError(const String& text) {
    const int start = markupStart(text);
    if (start < text.length() && text.cStr()[start] == 0xFEFF) {
        return SyntaxError{1, 1, String(u"a byte-order mark where the markup should begin")};
    }
    const std::string pristine = parserText(text, start);
    // The parser recurses once per level: deeper texts are not parsed at all.
    if (nestingDepth(pristine.c_str(), MAX_DEPTH) > MAX_DEPTH) {
        return SyntaxError{1, 1, String(u"elements nested deeper than ") + toString(MAX_DEPTH) + u" levels"};
    }
    std::string parsed = pristine;
    rapidxml::xml_document<char> document;
    try {
        document.parse<rapidxml::parse_validate_closing_tags>(parsed.data());
        return Optional<SyntaxError>();
    } catch (const rapidxml::parse_error& e) {
        // The parser changes the text as it goes, but never moves what lies ahead of it: the
        // offset counts in the text as it was.
        std::size_t offset = std::min(std::size_t(e.where<char>() - parsed.data()), pristine.size());
        // A text that ends too early is shown to end after its last mark, not on the empty line
        // after its last line break.
        if (offset == pristine.size()) {
            while (offset > 0 && isWhitespace(pristine[offset - 1])) {
                --offset;
            }
        }
        SyntaxError error{1, 1, String::fromUtf8(e.what())};
        for (std::size_t i = 0; i < offset; ++i) {
            const unsigned char c = static_cast<unsigned char>(pristine[i]);
            if (c == '\n') {
                ++error.line;
                error.column = 1;
            } else if ((c & 0xC0) != 0x80) {
                // A character is counted at its first byte.
                ++error.column;
            }
        }
        return error;
    }
}

XmlReaderNode::XmlReaderNode(const String& text) {
    const int start = markupStart(text);
    // A real U+FEFF is not markup.
    if (start < text.length() && text.cStr()[start] == 0xFEFF) {
        return;
    }
    auto document = std::make_unique<Document>();
    document->text = parserText(text, start);
    if (nestingDepth(document->text.c_str(), MAX_DEPTH) > MAX_DEPTH) {
        throw Exception(String(u"XML document nests elements deeper than ") + toString(MAX_DEPTH) +
                        u" levels");
    }
    // The line feeds' offsets, taken before the parser writes its terminators into the text (one
    // may stand where a line feed was); an element's name stays where it was in the text. Texts
    // beyond 32-bit offsets get no lines.
    const char* const begin = document->text.data();
    const std::size_t size = document->text.size();
    const bool countLines = size <= std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> lineFeeds;
    if (countLines) {
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', size - std::size_t(p - begin)))); ++p) {
            lineFeeds.push_back(std::uint32_t(p - begin));
        }
    }
    try {
        document->parsed.parse<rapidxml::parse_validate_closing_tags>(document->text.data());
    } catch (const rapidxml::parse_error&) {
        return;
    }
    auto root = std::make_unique<XmlReaderNodeImpl>();
    root->node = &document->parsed;
    root->document = std::move(document);
    // Depth first with an explicit list, in document order; each children array is sized before
    // it is filled, so the parent links into it stay valid. Start tags in document order stand at
    // rising offsets: the line feeds before each are counted on from the last.
    std::vector<std::pair<XmlReaderNode*, XmlReaderNodeImpl*>> pending{{this, root.get()}};
    std::size_t feedsBefore = 0;
    while (!pending.empty()) {
        auto [owner, impl] = pending.back();
        pending.pop_back();
        if (impl != root.get() && countLines) {
            const auto offset = std::uint32_t(impl->node->name() - begin);
            while (feedsBefore < lineFeeds.size() && lineFeeds[feedsBefore] < offset) {
                ++feedsBefore;
            }
            impl->line = int(std::min<std::size_t>(feedsBefore + 1, std::size_t(std::numeric_limits<int>::max())));
        }
        std::size_t count = 0;
        for (auto* child = impl->node->first_node(); child; child = child->next_sibling()) {
            count += child->type() == rapidxml::node_element ? 1 : 0;
        }
        impl->children.reserve(count);
        for (auto* child = impl->node->first_node(); child; child = child->next_sibling()) {
            if (child->type() == rapidxml::node_element) {
                auto record = std::make_unique<XmlReaderNodeImpl>();
                record->node = child;
                record->parent = owner;
                impl->children.push_back(XmlReaderNode(record.release()));
            }
        }
        for (auto child = impl->children.rbegin(); child != impl->children.rend(); ++child) {
            pending.emplace_back(&*child, child->m_impl);
        }
    }
    m_impl = root.release();
}

XmlReaderNode::XmlReaderNode(XmlReaderNode&& other) noexcept : m_impl(other.m_impl) {
    other.m_impl = nullptr;
    relinkChildren();
}

XmlReaderNode& XmlReaderNode::operator=(XmlReaderNode&& other) noexcept {
    std::swap(m_impl, other.m_impl);
    relinkChildren();
    other.relinkChildren();
    return *this;
}

void XmlReaderNode::relinkChildren() noexcept {
    if (m_impl) {
        for (XmlReaderNode& child : m_impl->children) {
            child.m_impl->parent = this;
        }
    }
}

XmlReaderNode::~XmlReaderNode() {
    delete m_impl;
}

String XmlReaderNode::getName() const {
    return utf8ToString(m_impl->node->name(), m_impl->node->name_size());
}

int XmlReaderNode::getLine() const noexcept {
    return m_impl->line;
}

String XmlReaderNode::getValue() const {
    return utf8ToString(m_impl->node->value(), m_impl->node->value_size());
}

int XmlReaderNode::getNumChildren() const {
    return int(m_impl->children.size());
}

int XmlReaderNode::getNumAttributes() const {
    int count = 0;
    for (auto* a = m_impl->node->first_attribute(); a; a = a->next_attribute()) {
        ++count;
    }
    return count;
}

const XmlReaderNode* XmlReaderNode::getFirstChild() const {
    return m_impl->children.empty() ? nullptr : &m_impl->children.front();
}

const XmlReaderNode* XmlReaderNode::getNextSibling() const {
    if (!m_impl->parent) {
        return nullptr;
    }
    const std::vector<XmlReaderNode>& siblings = m_impl->parent->m_impl->children;
    const std::size_t next = std::size_t(this - siblings.data()) + 1;
    return next < siblings.size() ? &siblings[next] : nullptr;
}

const XmlReaderNode* XmlReaderNode::getParent() const {
    return m_impl->parent;
}

const XmlReaderNode* XmlReaderNode::getChild(const String& name) const {
    const std::string wanted = Detail::xmlUtf8(name);
    for (const XmlReaderNode& child : m_impl->children) {
        if (nameIs(child.m_impl->node, wanted)) {
            return &child;
        }
    }
    return nullptr;
}

bool XmlReaderNode::tryGetAttribute(const String& name, String& value) const {
    const std::string wanted = Detail::xmlUtf8(name);
    for (auto* a = m_impl->node->first_attribute(); a; a = a->next_attribute()) {
        if (nameIs(a, wanted)) {
            value = utf8ToString(a->value(), a->value_size());
            return true;
        }
    }
    return false;
}

void XmlReaderNode::enumerateAttributes(const Function<void(const String&, const String&)>& f) const {
    for (auto* a = m_impl->node->first_attribute(); a; a = a->next_attribute()) {
        f(utf8ToString(a->name(), a->name_size()), utf8ToString(a->value(), a->value_size()));
    }
}

void XmlReaderNode::enumerateChildren(const Function<void(const XmlReaderNode&)>& f) const {
    for (const XmlReaderNode& child : m_impl->children) {
        f(child);
    }
}

void XmlReaderNode::enumerateChildren(const String& name,
                                      const Function<void(const XmlReaderNode&)>& f) const {
    const std::string wanted = Detail::xmlUtf8(name);
    for (const XmlReaderNode& child : m_impl->children) {
        if (nameIs(child.m_impl->node, wanted)) {
            f(child);
        }
    }
}

XmlReaderNode::NodeIteratorHolder XmlReaderNode::getAllChildren(const String& name) const {
    return NodeIteratorHolder(this, name);
}

XmlReaderNode::NodeIteratorHolder::NodeIterator&
XmlReaderNode::NodeIteratorHolder::NodeIterator::operator++() {
    const std::string_view name(m_node->m_impl->node->name(), m_node->m_impl->node->name_size());
    const XmlReaderNode* next = m_node->getNextSibling();
    while (next && !nameIs(next->m_impl->node, name)) {
        next = next->getNextSibling();
    }
    m_node = next;
    return *this;
}

} // namespace Velmix
