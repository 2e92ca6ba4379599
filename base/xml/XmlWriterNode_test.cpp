/*
 * Checks the writer mostly through its printed text: each test builds a small tree, calls toString
 * and compares the whole string or its start. Two tests also involve XmlReaderNode, one parsing
 * what the writer printed and one feeding a parsed element to addTree. Expected strings spell out
 * every tab and line feed, so a change in the print flags or in how values are stored shows up
 * here.
 */
#include "base/xml/XmlWriterNode.h"

#include "base/xml/XmlReaderNode.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(XmlWriterNodeTest, PrintsWithAndWithoutIndentation) {
    XmlWriterNode a(u"a");
    a.addAttribute(u"b", u"1");
    a.addChild(u"c");
    EXPECT_EQ(a.toString(false), String(u"<a b=\"1\"><c/></a>"));
    // The last two line feeds have different sources: one follows the closing tag of a, the other
    // ends the document.
    EXPECT_EQ(a.toString(true), String(u"<a b=\"1\">\n\t<c/>\n</a>\n\n"));

    XmlWriterNode valued(u"a", u"v");
    valued.addChild(u"c");
    EXPECT_EQ(valued.toString(true), String(u"<a>\n\tv\n\t<c/>\n</a>\n\n"));
    EXPECT_EQ(valued.toString(false), String(u"<a>v<c/></a>"));

    XmlWriterNode deep(u"r");
    XmlWriterNode& child = deep.addChild(u"x", u"1");
    // addChild returns y and addAttribute returns its own node, so both attributes land on y, not
    // on x.
    child.addChild(u"y", u"2").addAttribute(u"k", u"v").addAttribute(u"k", u"w");
    deep.addChild(u"z");
    EXPECT_EQ(deep.toString(true),
              String(u"<r>\n\t<x>\n\t\t1\n\t\t<y k=\"v\" k=\"w\">2</y>\n\t</x>\n\t<z/>\n</r>\n\n"));
    // A value without child elements stays on the line of its tags even with indentation.
    EXPECT_EQ(XmlWriterNode(u"t", u"text").toString(true), String(u"<t>text</t>\n\n"));
}

TEST(XmlWriterNodeTest, EscapesTextAndPicksTheAttributeQuote) {
    struct Case {
        const char16_t* value;
        const char16_t* printed;
    };
    // Each value is printed twice, as attribute and as content, since the two escape quotes
    // differently.
    const Case cases[] = {
        // Inside apostrophes the double quotes stay as they are.
        {u"say \"hi\" it's", u"<e a='say \"hi\" it&apos;s'>say &quot;hi&quot; it&apos;s</e>"},
        {u"it's", u"<e a=\"it's\">it&apos;s</e>"},
        {u"a<b>&c", u"<e a=\"a&lt;b&gt;&amp;c\">a&lt;b&gt;&amp;c</e>"},
        {u"", u"<e a=\"\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.value).toUtf8());
        XmlWriterNode e(u"e", c.value);
        e.addAttribute(u"a", c.value);
        EXPECT_EQ(e.toString(false), String(c.printed));
    }
}

TEST(XmlWriterNodeTest, NonAsciiTextRoundTripsThroughTheReader) {
    const String name = u"\u0441\u0446\u0435\u043d\u0430";
    // The last character before the markup signs lies outside the 16-bit range, so it is a
    // surrogate pair here and four bytes in UTF-8.
    const String text = u"\u0420 \u4e3c \u573a\u666f \U0001F600 <&>";
    XmlWriterNode scene(name, text);
    scene.addAttribute(u"\u0438\u043c\u044f", text);
    scene.addChild(u"\u706f", text);
    for (bool indent : {false, true}) {
        const XmlReaderNode root(scene.toString(indent));
        ASSERT_TRUE(root.isValid());
        const XmlReaderNode* read = root.getFirstChild();
        EXPECT_EQ(read->getName(), name);
        String attribute;
        EXPECT_TRUE(read->tryGetAttribute(u"\u0438\u043c\u044f", attribute));
        EXPECT_EQ(attribute, text);
        // Indentation adds no white space to an attribute or to a childless element's text, so
        // both must come back exactly in either mode.
        EXPECT_EQ(read->getChild(u"\u706f")->getValue(), text);
    }
}

TEST(XmlWriterNodeTest, AddTreeCopiesElementsAttributesAndValues) {
    const XmlReaderNode source(u"<m id='1' k=\"x\">v<!-- dropped --><n>w</n><o><p q='r'/></o></m>");
    ASSERT_TRUE(source.isValid());
    XmlWriterNode report(u"report");
    // The reader's root is a holder; its first child is the element m.
    report.addTree(*source.getFirstChild());
    EXPECT_EQ(report.getNumChildren(), 1);
    EXPECT_EQ(report.toString(false),
              String(u"<report><m id=\"1\" k=\"x\">v<n>w</n><o><p q=\"r\"/></o></m></report>"));
}

TEST(XmlWriterNodeTest, AccessorsAndValueReplacement) {
    XmlWriterNode node(u"n", u"old");
    node.setValue(u"new");
    node.addAttribute(u"a", u"1").addAttribute(u"a", u"2");
    EXPECT_EQ(node.getName(), String(u"n"));
    EXPECT_EQ(node.getValue(), String(u"new"));
    EXPECT_EQ(node.getNumAttributes(), 2);
    EXPECT_EQ(node.getNumChildren(), 0);
    // Children keep their addresses while more are added.
    XmlWriterNode& first = node.addChild(u"c1");
    for (int i = 0; i < 100; ++i) {
        node.addChild(u"c");
    }
    // Writes through a reference taken before 100 further additions; the value must show up in the
    // printed tree.
    first.setValue(u"kept");
    EXPECT_EQ(node.getNumChildren(), 101);
    EXPECT_TRUE(node.toString(false).startsWith(u"<n a=\"1\" a=\"2\">new<c1>kept</c1><c/>"));
}

} // namespace
} // namespace Velmix
