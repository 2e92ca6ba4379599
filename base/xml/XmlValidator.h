#pragma once
// Checks a parsed XML tree against the shape a reader expects, one element at a time: allowed
// attributes and children with their counts, leaf and attribute-free elements, and the kind of
// text values hold. The first problem throws an Exception naming the file, the problem and the
// path from the top element down to the offending one; readers call fail() for their own errors
// too, so every message of a file reader has one form. Names match without regard to ASCII case.
// Thread rules: no mutable state; several threads may use one validator on one tree.

#include "base/common/Flags.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <initializer_list>

namespace Velmix {

class XmlReaderNode;

enum class XmlValidatorFlags : unsigned {
    /// Made of child elements; asks nothing by itself.
    COMPOUND = 0x001,
    /// Free text; asks nothing by itself.
    TEXT = 0x002,
    /// One decimal number.
    FLOAT = 0x004,
    /// An unsigned decimal integer.
    UINT = 0x008,
    /// Three decimal numbers separated by blanks.
    COLOR = 0x010,
    /// Three decimal numbers separated by blanks.
    VEC3 = 0x020,
    /// "1", "0", "true" or "false".
    BOOL = 0x040,
    /// No child elements.
    LEAF = 0x080,
    /// No attributes.
    NO_ATTRIBUTES = 0x100,
    /// In an AllowedAttribute: the attribute must be present.
    MANDATORY = 0x200,
};
VELMIX_DECLARE_FLAG_OPERATORS(XmlValidatorFlags)

class XmlValidator {
public:
    /// Readers use this as the maximum count when there is no upper limit.
    static constexpr int UNLIMITED = 2147483647;

    struct AllowedAttribute {
        String name;
        Flags<XmlValidatorFlags> flags;
    };

    struct AllowedChild {
        String name;
        int minCount;
        int maxCount;
        Flags<XmlValidatorFlags> flags;
    };

    /// fileKind names the kind of file in every message ("XML Scene"); file is printed with "/".
    XmlValidator(const String& fileKind, const FilePath& file) : m_fileKind(fileKind), m_file(file) {}

    /// Checks the element against LEAF, NO_ATTRIBUTES and the value kinds of flags.
    void validateNode(const XmlReaderNode& node, Flags<XmlValidatorFlags> flags) const;
    /// Checks every attribute of the element (known name, value kind) and the attribute counts.
    void validateAttributes(const XmlReaderNode& node,
                            const std::initializer_list<AllowedAttribute>& allowed) const;
    /// Checks every child element (known name, validateNode with its flags) and the child counts.
    void validateChildren(const XmlReaderNode& node,
                          const std::initializer_list<AllowedChild>& allowed) const;

    /// Throws Exception: "ERROR in <kind> file: <message>", the file name, the element's line and
    /// the element path.
    [[noreturn]] void fail(const XmlReaderNode& node, const String& message) const;

private:
    /// As fail, with the line given (that of the child a message is about).
    [[noreturn]] void failAt(const XmlReaderNode& node, int line, const String& message) const;

    String m_fileKind;
    FilePath m_file;
};

} // namespace Velmix
