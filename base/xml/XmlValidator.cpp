/*
 * Compares one element of a parsed tree with the caller's list of allowed attributes or children
 * and throws at the first mismatch. validateAttributes() and validateChildren() copy the list into
 * a map ordered by case-folded name, count what the element holds while checking each item, and
 * look at the counts only afterwards. Value kinds are tested in checkValue(), for attributes
 * directly and for children through validateNode(). Failures leave through failAt(), which builds
 * the element path and throws; the code after a failed check relies on it not returning.
 */
#include "base/xml/XmlValidator.h"

#include "base/common/Exception.h"
#include "base/common/Function.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlText.h"

#include <map>

namespace Velmix {

namespace {

struct ValueCheck {
    String expected;
    bool ok = true;
};

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

/// Matches [+-]?\d+\.?\d*([eE][-+]?\d+)? at p (within end); returns where the match ends, or null.
const char16_t* matchNumber(const char16_t* p, const char16_t* end) {
    if (p < end && (*p == u'+' || *p == u'-')) {
        ++p;
    }
    // At least one digit must come before the point: 7. matches, .5 does not.
    if (p == end || !isDigit(*p)) {
        return nullptr;
    }
    while (p < end && isDigit(*p)) {
        ++p;
    }
    if (p < end && *p == u'.') {
        ++p;
    }
    while (p < end && isDigit(*p)) {
        ++p;
    }
    if (p < end && (*p == u'e' || *p == u'E')) {
        // The exponent is scanned with its own pointer and taken over only if a digit follows. For
        // 1e the match ends after the 1, and isNumber() then refuses the text because the e is
        // left over.
        const char16_t* exponent = p + 1;
        if (exponent < end && (*exponent == u'+' || *exponent == u'-')) {
            ++exponent;
        }
        if (exponent < end && isDigit(*exponent)) {
            while (exponent < end && isDigit(*exponent)) {
                ++exponent;
            }
            p = exponent;
        }
    }
    return p;
}

bool isUnsigned(const String& value) {
    if (value.isEmpty()) {
        return false;
    }
    for (char16_t c : value) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

bool isNumber(const String& value) {
    return matchNumber(value.begin(), value.end()) == value.end();
}

/// Three numbers separated by runs of spaces.
bool isThreeNumbers(const String& value) {
    const char16_t* p = value.begin();
    const char16_t* end = value.end();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // A gap needs at least one space. A tab or comma leaves p where it was and fails, and
            // so does 1 2, where the text ends before the gap to a third number.
            const char16_t* blanks = p;
            while (p < end && *p == u' ') {
                ++p;
            }
            if (p == blanks) {
                return false;
            }
        }
        p = matchNumber(p, end);
        if (!p) {
            return false;
        }
    }
    return p == end;
}

// Requires each value kind set in flags, in a fixed order, and reports the first that fails: -1
// under UINT and FLOAT is refused as not being an unsigned integer. The ends are trimmed and ASCII
// letters folded beforehand, so True passes as a boolean. LEAF, NO_ATTRIBUTES and MANDATORY have
// no effect here.
ValueCheck checkValue(Flags<XmlValidatorFlags> flags, const String& value) {
    String text = value;
    text.trim();
    String folded;
    folded.reserve(text.length());
    for (char16_t c : text) {
        folded += Detail::xmlFoldCase(c);
    }
    if (flags.has(XmlValidatorFlags::UINT) && !isUnsigned(folded)) {
        return {u"unsigned integer", false};
    }
    if (flags.has(XmlValidatorFlags::FLOAT) && !isNumber(folded)) {
        return {u"decimal number", false};
    }
    if (flags.has(XmlValidatorFlags::BOOL) &&
        !(folded == u"1" || folded == u"0" || folded == u"true" || folded == u"false")) {
        return {u"boolean", false};
    }
    if (flags.has(XmlValidatorFlags::COLOR) && !isThreeNumbers(folded)) {
        return {u"three numbers", false};
    }
    if (flags.has(XmlValidatorFlags::VEC3) && !isThreeNumbers(folded)) {
        return {u"three numbers", false};
    }
    return {};
}

// Lists the map's keys, so the order is by folded name and names that differ only in case appear
// once: allowed b, a, B gives 'a', 'b'.
template <typename Entry> String allowedList(const std::map<String, Entry, Detail::XmlNameLess>& entries) {
    String list;
    for (const auto& [name, entry] : entries) {
        if (!list.isEmpty()) {
            list += u", ";
        }
        list += String(u"'") + name + u"'";
    }
    return list;
}

/// "<name a="v" ...>" with "[k]" when the node is the k-th (k > 1) child of its name.
String describe(const XmlReaderNode& node) {
    String text = String(u"<") + node.getName();
    node.enumerateAttributes(
        wrapFunction<void(const String&, const String&)>([&text](const String& name, const String& value) {
            text += String(u" ") + name + u"=\"" + value + u"\"";
        }));
    text += u">";
    // Counts the siblings of the same name, case ignored, until it meets this very node by
    // address. Only positions after the first are shown, so a first light has no index even when
    // others follow it.
    if (const XmlReaderNode* parent = node.getParent()) {
        int index = 0;
        for (const XmlReaderNode& sibling : parent->getAllChildren(node.getName())) {
            ++index;
            if (&sibling == &node) {
                break;
            }
        }
        if (index > 1) {
            text += String(u"[") + toString(index) + u"]";
        }
    }
    return text;
}

String plural(int count) {
    return count == 1 ? String() : String(u"s");
}

} // namespace

// Looks at this one element only: LEAF, then NO_ATTRIBUTES, then the value kinds. With several
// problems, the earliest in this order is the one reported.
void XmlValidator::validateNode(const XmlReaderNode& node, Flags<XmlValidatorFlags> flags) const {
    if (flags.has(XmlValidatorFlags::LEAF) && node.getNumChildren() > 0) {
        fail(node, String(u"Element expected to be leaf, instead it has ") + toString(node.getNumChildren()) +
                       u" children");
    }
    if (flags.has(XmlValidatorFlags::NO_ATTRIBUTES) && node.getNumAttributes() > 0) {
        fail(node,
             String(u"Element cannot have attributes, instead it has ") + toString(node.getNumAttributes()));
    }
    const String value = node.getValue();
    const ValueCheck check = checkValue(flags, value);
    if (!check.ok) {
        fail(node,
             String(u"Element value mismatch. Expected ") + check.expected + u", got: '" + value + u"'");
    }
}

void XmlValidator::validateAttributes(const XmlReaderNode& node,
                                      const std::initializer_list<AllowedAttribute>& allowed) const {
    struct Entry {
        Flags<XmlValidatorFlags> flags;
        int count = 0;
    };
    std::map<String, Entry, Detail::XmlNameLess> entries;
    for (const AllowedAttribute& attribute : allowed) {
        // emplace keeps the first of two entries whose names differ only in case; the flags of the
        // later one are dropped.
        entries.emplace(attribute.name, Entry{attribute.flags, 0});
    }
    node.enumerateAttributes(
        wrapFunction<void(const String&, const String&)>([&](const String& name, const String& value) {
            const auto found = entries.find(name);
            if (found == entries.end()) {
                // Throws from inside the callback, so the counts below are reached only if each
                // attribute is known and has a fitting value. Since fail() does not return, found
                // is a real entry from here on.
                fail(node, String(u"Unknown atrribute: '") + name + u"', allowed attributes: " +
                               allowedList(entries));
            }
            ++found->second.count;
            const ValueCheck check = checkValue(found->second.flags, value);
            if (!check.ok) {
                fail(node, String(u"Atribute '") + name + u"' value mismatch. Expected " + check.expected +
                               u", got: '" + value + u"'");
            }
        }));
    // Attributes that differ only in case share an entry, so id and ID on one element give a count
    // of 2 and fail here.
    for (const auto& [name, entry] : entries) {
        if (entry.flags.has(XmlValidatorFlags::MANDATORY) && entry.count == 0) {
            fail(node, String(u"Missing mandatory attribute: '") + name + u"'");
        }
        if (entry.count > 1) {
            fail(node, String(u"There is more than 1 attribute of type '") + name + u"': " +
                           toString(entry.count) + u" are present");
        }
    }
}

void XmlValidator::validateChildren(const XmlReaderNode& node,
                                    const std::initializer_list<AllowedChild>& allowed) const {
    struct Entry {
        int minCount;
        int maxCount;
        Flags<XmlValidatorFlags> flags;
        int count = 0;
    };
    std::map<String, Entry, Detail::XmlNameLess> entries;
    for (const AllowedChild& child : allowed) {
        entries.emplace(child.name, Entry{child.minCount, child.maxCount, child.flags, 0});
    }
    for (const XmlReaderNode* child = node.getFirstChild(); child; child = child->getNextSibling()) {
        const auto found = entries.find(child->getName());
        if (found == entries.end()) {
            failAt(node, child->getLine(),
                   String(u"Unknown child element: '") + child->getName() + u"', allowed children: " + allowedList(entries));
        }
        ++found->second.count;
        // Checks the child itself, not what lies below it; deeper levels need their own call.
        validateNode(*child, found->second.flags);
    }
    // Count problems come in the order of folded names, not of the allowed list. With maxCount at
    // UNLIMITED the upper test cannot fail.
    for (const auto& [name, entry] : entries) {
        if (entry.count < entry.minCount) {
            fail(node, String(u"Missing mandatory child element(s) '") + name + u"': required at least " +
                           toString(entry.minCount) + u" element" + plural(entry.minCount) + u", but only " +
                           toString(entry.count) + u" are present");
        }
        if (entry.count > entry.maxCount) {
            fail(node, String(u"Too many child elements of type '") + name + u"': required at most " +
                           toString(entry.maxCount) + u" element" + plural(entry.maxCount) + u", but " +
                           toString(entry.count) + u" are present");
        }
    }
}

void XmlValidator::fail(const XmlReaderNode& node, const String& message) const {
    failAt(node, node.getLine(), message);
}

void XmlValidator::failAt(const XmlReaderNode& node, int line, const String& message) const {
    String path = describe(node);
    // Climbs to the top element and stops before the document root, which has no parent.
    for (const XmlReaderNode* ancestor = node.getParent();
         ancestor && ancestor->getParent() && !ancestor->getName().isEmpty();
         ancestor = ancestor->getParent()) {
        // Each step up shifts the lines gathered so far by three blanks before the ancestor goes
        // on top: for color in light in scene, color ends up indented by 6 and light by 3.
        path.replace(u"\n", u"\n   ");
        path = describe(*ancestor) + u"\n   " + path;
    }
    const String where = line > 0 ? u"Line: " + toString(line) + u"\n" : String();
    throw Exception(String(u"ERROR in ") + m_fileKind + u" file: " + message + u"\n" + u"File name: " +
                    m_file.genericStr() + u"\n" + where + u"XML tree path:\n" + path);
}

} // namespace Velmix
