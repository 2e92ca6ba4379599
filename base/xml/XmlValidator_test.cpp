/*
 * Runs the XmlValidator checks on small parsed documents and compares the text of the Exception
 * they throw. parse() stores the tree in the fixture and returns its top element; message() calls
 * a check and turns the outcome into a string, with a fixed marker when nothing was thrown. Table
 * rows compare just the start of a message, up to the end of the problem, while the single checks
 * spell out file, line and path as well. The fixture holds one tree at a time, so an element from
 * parse() may be used only until the next call.
 */
#include "base/xml/XmlValidator.h"

#include "base/common/Exception.h"
#include "base/xml/XmlReaderNode.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using F = XmlValidatorFlags;
constexpr int ANY = XmlValidator::UNLIMITED;

const std::string HEADER = "ERROR in XML Scene file: ";
/// The lines between the message and the tree path, for an element on that line.
std::string fileLine(int line) {
    return "\nFile name: C:/scenes/a.scn\nLine: " + std::to_string(line) + "\nXML tree path:\n";
}
const std::string FILE_LINE = fileLine(1);

class XmlValidatorTest : public ::testing::Test {
protected:
    /// The top element of a parsed text.
    const XmlReaderNode& parse(const char16_t* text) {
        // Move assignment swaps the former tree into the temporary, which destroys it; references
        // from an earlier parse() end here.
        m_root = XmlReaderNode(text);
        // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value. The
        // text needs at least one element for the dereference that follows.
        EXPECT_TRUE(m_root.isValid());
        return *m_root.getFirstChild();
    }

    // The template parameter hides the flag alias F; in here F is the callable's type. Exceptions
    // of other types are not caught and fail the test.
    template <typename F> static std::string message(F&& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.getMessage().toUtf8();
        }
        return "<no exception>";
    }

    const XmlValidator m_validator{u"XML Scene", FilePath(u"C:\\scenes\\a.scn")};
    XmlReaderNode m_root{u""};
};

TEST_F(XmlValidatorTest, ChildCountsAndNames) {
    struct Case {
        const char16_t* text;
        // Points at its elements without owning them. Aggregate initialization of cases keeps
        // those elements alive as long as the array; a constructor that took the list and stored
        // it would leave it dangling.
        std::initializer_list<XmlValidator::AllowedChild> allowed;
        std::string problem; // empty: passes
    };
    // Each problem is the first one the validator meets. The row allowing b, a and B lists 'a',
    // 'b', since the validator orders names by folded form and merges those that differ only in
    // case. A limit of 1 is followed by element, a limit of 2 by elements.
    const Case cases[] = {
        {u"<r/>",
         {{u"size", 1, 1, F::LEAF}},
         "Missing mandatory child element(s) 'size': required at least 1 element, but only 0 are present"},
        {u"<r><size/><size/></r>",
         {{u"size", 1, 1, F::LEAF}},
         "Too many child elements of type 'size': required at most 1 element, but 2 are present"},
        {u"<r><a/></r>",
         {{u"a", 2, ANY, F::COMPOUND}},
         "Missing mandatory child element(s) 'a': required at least 2 elements, but only 1 are present"},
        {u"<r><a/><a/><a/></r>",
         {{u"a", 0, 2, F::COMPOUND}},
         "Too many child elements of type 'a': required at most 2 elements, but 3 are present"},
        // Names in the count messages are spelled as allowed, whatever the file says.
        {u"<r><Size/><SIZE/></r>",
         {{u"size", 0, 1, F::LEAF}},
         "Too many child elements of type 'size': required at most 1 element, but 2 are present"},
        {u"<r><Size/><SIZE/></r>", {{u"size", 2, 2, F::LEAF}}, ""},
        {u"<r><x/></r>",
         {{u"b", 0, 1, {}}, {u"a", 0, 1, {}}, {u"B", 0, 1, {}}},
         "Unknown child element: 'x', allowed children: 'a', 'b'"},
        {u"<r><x/></r>", {}, "Unknown child element: 'x', allowed children: "},
        // Each child is checked with its entry's flags.
        {u"<r><n>-3</n></r>",
         {{u"n", 0, 1, F::LEAF | F::UINT}},
         "Element value mismatch. Expected unsigned integer, got: '-3'"},
        {u"<r><n><m/></n></r>",
         {{u"n", 0, 1, F::LEAF | F::FLOAT}},
         "Element expected to be leaf, instead it has 1 children"},
        {u"<r><a/><b/></r>", {{u"a", 1, 1, F::NO_ATTRIBUTES}, {u"b", 0, ANY, F::COMPOUND}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).toUtf8());
        const XmlReaderNode& node = parse(c.text);
        const std::string result = message([&] { m_validator.validateChildren(node, c.allowed); });
        if (c.problem.empty()) {
            EXPECT_EQ(result, "<no exception>");
        } else {
            // Cuts off the file, line and path that follow the problem. A shorter result, such as
            // the marker for no exception, stays whole and shows up in the failure.
            EXPECT_EQ(result.substr(0, HEADER.size() + c.problem.size()), HEADER + c.problem);
        }
    }
}

TEST_F(XmlValidatorTest, AttributesAndTheirValues) {
    struct Case {
        const char16_t* text;
        std::initializer_list<XmlValidator::AllowedAttribute> allowed;
        std::string problem;
    };
    // Both id values pass UINT one by one; the row fails only afterwards, on the count of 2 for
    // their shared entry. True with blanks around it passes because the value is trimmed and
    // folded before the comparison.
    const Case cases[] = {
        {u"<r id='1' ID='2'/>",
         {{u"id", F::UINT}},
         "There is more than 1 attribute of type 'id': 2 are present"},
        {u"<r/>", {{u"name", F::MANDATORY | F::TEXT}}, "Missing mandatory attribute: 'name'"},
        {u"<r Name='x'/>", {{u"name", F::MANDATORY | F::TEXT}}, ""},
        {u"<r c='1'/>",
         {{u"b", F::TEXT}, {u"a", F::TEXT}},
         "Unknown atrribute: 'c', allowed attributes: 'a', 'b'"},
        {u"<r on='maybe'/>",
         {{u"on", F::BOOL}},
         "Atribute 'on' value mismatch. Expected boolean, got: 'maybe'"},
        {u"<r on=' True '/>", {{u"on", F::BOOL}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).toUtf8());
        const XmlReaderNode& node = parse(c.text);
        const std::string result = message([&] { m_validator.validateAttributes(node, c.allowed); });
        if (c.problem.empty()) {
            EXPECT_EQ(result, "<no exception>");
        } else {
            EXPECT_EQ(result.substr(0, HEADER.size() + c.problem.size()), HEADER + c.problem);
        }
    }
}

TEST_F(XmlValidatorTest, ValueKinds) {
    struct Case {
        const char16_t* value;
        Flags<XmlValidatorFlags> flags;
        const char* expected; // null: passes
    };
    // A number needs a digit before the point and digits after an exponent mark, so 7. passes
    // while .5 and 1e fail. FLOAT takes a sign, UINT does not, hence +3 is refused there. Only
    // spaces separate three numbers: the tab in the COLOR row fails although tabs at the ends of a
    // value are trimmed.
    const Case cases[] = {
        {u" 1E-3 ", F::FLOAT, nullptr},
        {u"\n\t-2.5e+10\r", F::FLOAT, nullptr},
        {u"7.", F::FLOAT, nullptr},
        {u".5", F::FLOAT, "decimal number"},
        {u"1e", F::FLOAT, "decimal number"},
        {u"", F::FLOAT, "decimal number"},
        {u"12", F::UINT, nullptr},
        {u"-3", F::UINT, "unsigned integer"},
        {u"+3", F::UINT, "unsigned integer"},
        {u"1.0", F::UINT, "unsigned integer"},
        {u"True", F::BOOL, nullptr},
        {u"FALSE", F::BOOL, nullptr},
        {u"yes", F::BOOL, "boolean"},
        {u"1  2 3", F::VEC3, nullptr},
        {u"1,2,3", F::VEC3, "three numbers"},
        {u"1 2", F::COLOR, "three numbers"},
        {u"1\t2 3", F::COLOR, "three numbers"},
        {u"0.5 1e2 -3", F::COLOR, nullptr},
        {u"anything", F::TEXT | F::COMPOUND, nullptr},
        // The first kind that fails names the expectation.
        {u"-1", F::UINT | F::FLOAT, "unsigned integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.value).toUtf8());
        const String text = String(u"<v>") + c.value + u"</v>";
        const XmlReaderNode& node = parse(text.cStr());
        const std::string result = message([&] { m_validator.validateNode(node, c.flags); });
        if (!c.expected) {
            EXPECT_EQ(result, "<no exception>");
        } else {
            // The message quotes the value as the document has it, not the trimmed and folded form
            // that was checked.
            const std::string problem = std::string("Element value mismatch. Expected ") + c.expected +
                                        ", got: '" + String(c.value).toUtf8() + "'";
            EXPECT_EQ(result.substr(0, HEADER.size() + problem.size()), HEADER + problem);
        }
    }
    const XmlReaderNode& withAttributes = parse(u"<v a='1' b='2'/>");
    // The path prints attributes in document order and in double quotes, whichever quotes the text
    // used.
    EXPECT_EQ(message([&] { m_validator.validateNode(withAttributes, F::NO_ATTRIBUTES); }),
              HEADER + "Element cannot have attributes, instead it has 2" + FILE_LINE +
                  "<v a=\"1\" b=\"2\">");
}

TEST_F(XmlValidatorTest, FailNamesTheFileTheLineAndThePathFromTheTop) {
    const XmlReaderNode& scene = parse(u"<scene>\n<light/>\n<light/>\n<light type=\"sun\"\n"
                                       u"on='1'><color>x</color>\n<color/></light><Light/></scene>");
    const XmlReaderNode* third = scene.getFirstChild()->getNextSibling()->getNextSibling();
    const XmlReaderNode* color = third->getFirstChild()->getNextSibling();
    // Three blanks per level: light is indented by 3 and color by 6. The indexes count siblings of
    // one name, so this is the third light and, inside it, the second color.
    EXPECT_EQ(message([&] { m_validator.fail(*color, u"Bad color"); }),
              HEADER + "Bad color" + fileLine(6) + "<scene>\n   <light type=\"sun\" on=\"1\">[3]\n      <color>[2]");
    // An only child of its name has no index; the fourth light counts without regard to case.
    EXPECT_EQ(message([&] { m_validator.fail(*third->getFirstChild(), u"m"); }),
              HEADER + "m" + fileLine(5) + "<scene>\n   <light type=\"sun\" on=\"1\">[3]\n      <color>");
    EXPECT_EQ(message([&] { m_validator.fail(*third->getNextSibling(), u"m"); }),
              HEADER + "m" + fileLine(6) + "<scene>\n   <Light>[4]");
    // The document root above scene does not appear in the path.
    EXPECT_EQ(message([&] { m_validator.fail(scene, u"top"); }), HEADER + "top" + fileLine(1) + "<scene>");
    // An unknown child is failed on its parent, at the child's line.
    EXPECT_EQ(message([&] { m_validator.validateChildren(*third, {{u"size", 0, 1, F::LEAF}}); }),
              HEADER + "Unknown child element: 'color', allowed children: 'size'" + fileLine(5) +
                  "<scene>\n   <light type=\"sun\" on=\"1\">[3]");

    // A full message from a check, with values printed unescaped.
    const XmlReaderNode& material = parse(u"<lib><mtl name=\"a&amp;b\"><v>1,2</v></mtl></lib>");
    const XmlReaderNode& v = *material.getFirstChild()->getFirstChild();
    // v has no child elements, so LEAF passes and the commas make the value check fail.
    EXPECT_EQ(message([&] { m_validator.validateNode(v, F::LEAF | F::VEC3); }),
              HEADER + "Element value mismatch. Expected three numbers, got: '1,2'" + FILE_LINE +
                  "<lib>\n   <mtl name=\"a&b\">\n      <v>");
}

} // namespace
} // namespace Velmix
