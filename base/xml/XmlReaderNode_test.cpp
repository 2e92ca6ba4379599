/*
 * Parses short literal texts with XmlReaderNode and compares validity, names, values, lines, links
 * and error positions with expected ones. The constructed node is a nameless root above the
 * document's elements, so tests step down with getFirstChild() or getChild() to reach real data.
 * Malformed text shows as isValid() being false, while nesting past the limit makes the
 * constructor throw an Exception. Most tests loop over a table of cases and put the text into
 * SCOPED_TRACE, so that a failure names its row.
 */
#include "base/xml/XmlReaderNode.h"

#include "base/common/Exception.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Velmix {
namespace {

std::vector<String> childNames(const XmlReaderNode& node) {
    std::vector<String> names;
    for (const XmlReaderNode* child = node.getFirstChild(); child; child = child->getNextSibling()) {
        names.push_back(child->getName());
    }
    return names;
}

TEST(XmlReaderNodeTest, WellFormedness) {
    struct Case {
        std::u16string text;
        bool valid;
        int children;
    };
    // The declaration, DOCTYPE, comment and processing instruction make no nodes, which leaves a
    // and b as the 2 children of that row. The units EF BB BF are a UTF-8 byte-order mark read as
    // 8-bit text and are accepted at the start, but a real U+FEFF is refused. Closing tags must
    // match exactly, so a closed by A is invalid even though lookups ignore case.
    const Case cases[] = {
        {u"", true, 0},
        {u" \t\r\n ", true, 0},
        {u"<a></b>", false, 0},
        {u"<a></A>", false, 0},
        {u"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]><!-- c --><a/><?pi x?><b/>", true, 2},
        {u"\u00ef\u00bb\u00bf<a/>", true, 1},
        {u"\ufeff<a/>", false, 0},
        {u"\u00ef\u00bb\u00bf\ufeff<a/>", false, 0},
        {u"<a>", false, 0},
        {u"<a x=1/>", false, 0},
        {u"<a x='1\"/>", false, 0},
        {u"text", false, 0},
        {u"<a>&#x110000;</a>", false, 0},
        {u"<a>&#12</a>", false, 0},
        {u"<>", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text.c_str()).toUtf8());
        const XmlReaderNode root(String(c.text.c_str(), int(c.text.size())));
        ASSERT_EQ(root.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(root.getNumChildren(), c.children);
            // The root stands for the document, not for an element: it has no name, value,
            // attributes, parent or sibling even when there are top-level elements.
            EXPECT_TRUE(root.getName().isEmpty());
            EXPECT_TRUE(root.getValue().isEmpty());
            EXPECT_EQ(root.getNumAttributes(), 0);
            EXPECT_EQ(root.getParent(), nullptr);
            EXPECT_EQ(root.getNextSibling(), nullptr);
        }
    }
}

// Lines and columns start at 1. In the first row the second line has two blanks, then the bracket
// at column 3, b at 4, a blank, x at 6, the equals sign at 7 and the unquoted value at 8, where
// the error is reported.
TEST(XmlReaderNodeTest, SyntaxErrorsAreFoundAtTheirLineAndColumn) {
    struct Case {
        std::u16string text;
        int line;
        int column;
    };
    // With the two accented letters the value sits at column 11; counted in UTF-8 bytes it would
    // be 13. Closing tags have two positions in these rows: column 3, the first letter of the
    // name, where scene is closed while camera is still open, and the bracket after the name
    // (column 10 for mtXlLib) where no open element has that name.
    const Case cases[] = {
        // An attribute value without quotes, on the second line.
        {u"<a>\n  <b x=1/>\n</a>\n", 2, 8},
        // Columns count characters, not bytes; a line break in CR LF counts once.
        {u"<a>\u00e9\u00e9<b x=1/></a>", 1, 11},
        {u"<a>\r\n<b x=1/></a>", 2, 6},
        // A text that ends too early ends after its last mark.
        {u"<scene>\n  <camera class=\"perspective\">\n\n", 2, 31},
        // A closing tag must close the element open there, whose name it spells (case included).
        {u"<scene>\n  <camera class=\"perspective\">\n</scene>\n\n", 3, 8},
        {u"<mtlLib>\n</mtXlLib>\n", 2, 10},
        {u"<mtlLib>\n</MtlLib>\n", 2, 9},
        // A byte-order mark read as 8-bit text is no column; a real U+FEFF is the first one.
        {u"\u00ef\u00bb\u00bf<a x=1/>", 1, 6},
        {u"\ufeff<a/>", 1, 1},
    };
    for (const Case& c : cases) {
        const String text(c.text.c_str(), int(c.text.size()));
        SCOPED_TRACE(text.toUtf8());
        // The constructor and findSyntaxError() must agree: a text that one refuses has to get an
        // error from the other.
        ASSERT_FALSE(XmlReaderNode(text).isValid());
        const Optional<XmlReaderNode::SyntaxError> error = XmlReaderNode::findSyntaxError(text);
        ASSERT_TRUE(error.hasValue());
        EXPECT_EQ(error->line, c.line);
        EXPECT_EQ(error->column, c.column);
        EXPECT_FALSE(error->reason.isEmpty());
    }
    EXPECT_EQ(XmlReaderNode::findSyntaxError(String(u"<a>")).get().reason, String(u"unexpected end of data"));
    EXPECT_FALSE(XmlReaderNode::findSyntaxError(String(u"<a>\n<b/></a>")).hasValue());
}

TEST(XmlReaderNodeTest, ValuesAreTheFirstNonBlankRunOfCharacterData) {
    struct Case {
        const char16_t* text;
        const char16_t* value;
        int children;
    };
    // In the first row the run before b is all blank and is passed over; the run after it comes
    // back with its blanks, not trimmed. A second non-blank run is dropped, so one and two around
    // b give just one. CDATA is not part of the value, and an unknown entity stays as written. In
    // the row about low bytes, U+013C ends in 3C, the code of the less-than sign.
    const Case cases[] = {
        {u"<a>  <b/>  x </a>", u"  x ", 1},
        {u"<a><![CDATA[data]]></a>", u"", 0},
        {u"<a>one<b/>two</a>", u"one", 1},
        {u"<a> &lt;&amp;&gt;&apos;&quot; </a>", u" <&>'\" ", 0},
        {u"<a><!-- c --></a>", u"", 0},
        {u"<a>&unknown;</a>", u"&unknown;", 0},
        // Numeric references give the characters they name, also beyond ASCII and the BMP.
        {u"<a>&#65;&#xe9;&#233;&#x4E2D;&#x1F600;</a>", u"A\u00e9\u00e9\u4e2d\U0001F600", 0},
        // Characters whose low byte is markup stay text.
        {u"<a>\u0420\u013c\u0120\u4e3c\u0426</a>", u"\u0420\u013c\u0120\u4e3c\u0426", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).toUtf8());
        const XmlReaderNode root{String(c.text)};
        ASSERT_TRUE(root.isValid());
        const XmlReaderNode* a = root.getFirstChild();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getValue(), String(c.value));
        EXPECT_EQ(a->getNumChildren(), c.children);
    }
}

TEST(XmlReaderNodeTest, NamesMatchWithoutRegardToCase) {
    const XmlReaderNode root(
        u"<scene><light/><Camera id='1' ID='2' x=\"&#x4E2D;\"/><LIGHT n='2'/><mesh/><light n='3'/></scene>");
    ASSERT_TRUE(root.isValid());
    const XmlReaderNode* scene = root.getChild(u"SCENE");
    ASSERT_NE(scene, nullptr);
    // The lookup ignores case, but getName() gives the document's spelling, not the one asked for.
    EXPECT_EQ(scene->getName(), String(u"scene"));
    EXPECT_EQ(scene->getParent(), &root);
    EXPECT_EQ(childNames(*scene), (std::vector<String>{u"light", u"Camera", u"LIGHT", u"mesh", u"light"}));

    const XmlReaderNode* camera = scene->getChild(u"camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getParent(), scene);
    EXPECT_EQ(camera->getNumAttributes(), 3);
    String value = u"untouched";
    // Both id and ID match; the first in document order wins, hence 1 and not 2.
    EXPECT_TRUE(camera->tryGetAttribute(u"id", value));
    EXPECT_EQ(value, String(u"1"));
    EXPECT_TRUE(camera->tryGetAttribute(u"X", value));
    EXPECT_EQ(value, String(u"\u4e2d"));
    // Reset so that the failed lookups can show they leave the output alone. The name i is a
    // prefix of id, and idx extends it; neither may match.
    value = u"untouched";
    EXPECT_FALSE(camera->tryGetAttribute(u"i", value));
    EXPECT_FALSE(camera->tryGetAttribute(u"idx", value));
    EXPECT_EQ(value, String(u"untouched"));
    EXPECT_EQ(scene->getChild(u"lights"), nullptr);

    std::vector<String> attributes;
    camera->enumerateAttributes(wrapFunction<void(const String&, const String&)>(
        [&](const String& name, const String& v) { attributes.push_back(name + u"=" + v); }));
    EXPECT_EQ(attributes, (std::vector<String>{u"id=1", u"ID=2", u"x=\u4e2d"}));

    std::vector<String> lights;
    for (const XmlReaderNode& light : scene->getAllChildren(u"Light")) {
        // The preset 1 survives for the first light, which has no n attribute, so the list reads
        // 1, 2, 3: a missing attribute leaves the caller's default in place.
        String n = u"1";
        light.tryGetAttribute(u"n", n);
        lights.push_back(n);
    }
    EXPECT_EQ(lights, (std::vector<String>{u"1", u"2", u"3"}));
    std::vector<String> enumerated;
    scene->enumerateChildren(u"LiGhT",
                             wrapFunction<void(const XmlReaderNode&)>(
                                 [&](const XmlReaderNode& node) { enumerated.push_back(node.getName()); }));
    EXPECT_EQ(enumerated, (std::vector<String>{u"light", u"LIGHT", u"light"}));
    int all = 0;
    scene->enumerateChildren(wrapFunction<void(const XmlReaderNode&)>([&](const XmlReaderNode&) { ++all; }));
    EXPECT_EQ(all, 5);
    EXPECT_TRUE(scene->getAllChildren(u"none").begin() == scene->getAllChildren(u"none").end());

    const XmlReaderNode* last = scene->getFirstChild();
    while (last->getNextSibling()) {
        last = last->getNextSibling();
    }
    EXPECT_EQ(last->getNumChildren(), 0);
    EXPECT_EQ(last->getFirstChild(), nullptr);
    EXPECT_EQ(last->getChild(u"x"), nullptr);
}

/// Each element's name and line in document order.
std::vector<std::pair<String, int>> elementLines(const XmlReaderNode& node) {
    // Depth first: an element is followed by those below it before its next sibling. The node
    // passed in is not listed itself.
    std::vector<std::pair<String, int>> lines;
    for (const XmlReaderNode* child = node.getFirstChild(); child; child = child->getNextSibling()) {
        lines.emplace_back(child->getName(), child->getLine());
        for (auto& below : elementLines(*child)) {
            lines.push_back(below);
        }
    }
    return lines;
}

TEST(XmlReaderNodeTest, ElementsKnowTheLineOfTheirStartTag) {
    // Line feeds the parser overwrites or moves (after a name, inside a value with entities) and
    // ones it skips (comments, CDATA, attribute values, declarations) all count.
    const XmlReaderNode root(u"\xEF\xBB\xBF<?xml version='1.0'?>\r\n"
                             u"<!-- one\ntwo -->\n"
                             u"<scene\n  a='x\ny'>\n"
                             u"  <camera\n>&amp;\n&lt;\n\n</camera><light/>\n"
                             u"<![CDATA[\n]]><mesh>\n"
                             u"<v/></mesh\n></scene>");
    ASSERT_TRUE(root.isValid());
    // The root has no start tag and reports 0, which XmlValidator takes as no line to print.
    EXPECT_EQ(root.getLine(), 0);
    EXPECT_EQ(elementLines(root), (std::vector<std::pair<String, int>>{
                                      {u"scene", 4}, {u"camera", 7}, {u"light", 11}, {u"mesh", 13}, {u"v", 14}}));
}

TEST(XmlReaderNodeTest, NonAsciiNamesAndAttributes) {
    const XmlReaderNode root(
        u"<\u0441\u0446\u0435\u043d\u0430 "
        u"\u0438\u043c\u044f='\u573a\u666f'><\u706f>\u0420</\u706f></\u0441\u0446\u0435\u043d\u0430>");
    ASSERT_TRUE(root.isValid());
    const XmlReaderNode* scene = root.getChild(u"\u0441\u0446\u0435\u043d\u0430");
    ASSERT_NE(scene, nullptr);
    String value;
    EXPECT_TRUE(scene->tryGetAttribute(u"\u0438\u043c\u044f", value));
    EXPECT_EQ(value, String(u"\u573a\u666f"));
    ASSERT_NE(scene->getChild(u"\u706f"), nullptr);
    EXPECT_EQ(scene->getChild(u"\u706f")->getValue(), String(u"\u0420"));
}

TEST(XmlReaderNodeTest, MovingSwapsTreesAndKeepsParentLinks) {
    XmlReaderNode a(u"<a/>");
    XmlReaderNode b(u"<b/><c><d/></c>");
    const XmlReaderNode* c = b.getFirstChild()->getNextSibling();
    a = std::move(b);
    EXPECT_EQ(a.getNumChildren(), 2);
    // Assignment swaps: b now holds the former tree of a, whose top element must report b as its
    // parent.
    EXPECT_EQ(b.getFirstChild()->getName(), String(u"a"));
    EXPECT_EQ(b.getFirstChild()->getParent(), &b);
    // Nodes below the top stay where they were; the top level reports its new root.
    EXPECT_EQ(a.getFirstChild()->getNextSibling(), c);
    EXPECT_EQ(c->getParent(), &a);
    EXPECT_EQ(c->getFirstChild()->getParent(), c);
    EXPECT_EQ(c->getNextSibling(), nullptr);
    XmlReaderNode moved(std::move(a));
    EXPECT_EQ(c->getParent(), &moved);
    EXPECT_EQ(moved.getChild(u"C"), c);
    a = std::move(moved);
    // Validity travels with the tree. After the swap the node built from malformed text holds a
    // valid document, and a holds the failed one.
    XmlReaderNode invalid(u"<");
    invalid = std::move(a);
    EXPECT_TRUE(invalid.isValid());
    EXPECT_FALSE(a.isValid());
}

// Repeats open depth times, then close depth times. An empty close leaves the elements unclosed,
// or gives a flat row of siblings when open is a self-closed element.
std::u16string nested(int depth, const std::u16string& open, const std::u16string& close) {
    std::u16string text;
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

TEST(XmlReaderNodeTest, NestingIsLimited) {
    // The number is spelled out here while the cases use MAX_DEPTH, so a change of the limit has
    // to reach this text too.
    const std::string tooDeep = "XML document nests elements deeper than 256 levels";
    const auto messageOf = [](const std::u16string& text) {
        try {
            const XmlReaderNode root(String(text.c_str(), int(text.size())));
            return std::string(root.isValid() ? "valid" : "invalid");
        } catch (const Exception& e) {
            return e.getMessage().toUtf8();
        }
    };
    struct Case {
        std::u16string text;
        std::string result;
    };
    // The first shapes are tried at exactly MAX_DEPTH and one level deeper, which catches a depth
    // count that reads tags differently from the parser: a bracket inside a quoted value must not
    // end the tag, and quotes inside a name must not open a value. In the row with e, that
    // self-closed element sits below MAX_DEPTH open ones and still passes, since it opens no
    // level.
    const Case cases[] = {
        {nested(XmlReaderNode::MAX_DEPTH, u"<a>", u"</a>"), "valid"},
        {nested(XmlReaderNode::MAX_DEPTH + 1, u"<a>", u"</a>"), tooDeep},
        {nested(100000, u"<a>", u"</a>"), tooDeep},
        // The count follows the parser's own reading of tags at the exact limit.
        {nested(XmlReaderNode::MAX_DEPTH, u"<a x='/>' y=\"'>\" >", u"</a >"), "valid"},
        {nested(XmlReaderNode::MAX_DEPTH + 1, u"<a x='/>' y=\"'>\" >", u"</a >"), tooDeep},
        {nested(XmlReaderNode::MAX_DEPTH, u"<a\"'>", u"</a\"'>"), "valid"},
        {nested(XmlReaderNode::MAX_DEPTH + 1, u"<a\"'>", u"</a\"'>"), tooDeep},
        {nested(XmlReaderNode::MAX_DEPTH, u"<a><!--<b>--><?p <c>?><![CDATA[<d>]]><e/>", u"</a>"), "valid"},
        {nested(XmlReaderNode::MAX_DEPTH + 1, u"<a><!--<b>--><?p <c>?><![CDATA[<d>]]><e/>", u"</a>"),
         tooDeep},
        // Unclosed and malformed deep texts are refused before the parser descends.
        {nested(100000, u"<a b='1'>", u""), tooDeep},
        {nested(100000, u"<a\"'>", u""), tooDeep},
        {u"<x\"" + nested(100000, u"><x", u"") + u">", tooDeep},
        {nested(100000, u"<a x='>'>", u""), tooDeep},
        // Only real elements count: self-closed ones, comments, CDATA and quoted values do not.
        {u"<r>" + nested(100000, u"<a/>", u"") + u"</r>", "valid"},
        {u"<r><!--" + nested(100000, u"<a>", u"") + u"--></r>", "valid"},
        {u"<r><![CDATA[" + nested(100000, u"<a>", u"") + u"]]></r>", "valid"},
        {u"<r a='" + nested(100000, u"<a>", u"") + u"'/>", "valid"},
        {u"<!DOCTYPE r [" + nested(100000, u"<a>", u"") + u"]><r/>", "valid"},
    };
    for (const Case& c : cases) {
        // Only the first 40 units, as the longest texts run to hundreds of thousands.
        SCOPED_TRACE(String(c.text.substr(0, 40).c_str()).toUtf8());
        EXPECT_EQ(messageOf(c.text), c.result);
    }
}

// Passes when nothing crashes or throws; whether a damaged text counts as valid is not checked.
// The seed is fixed, so each run makes the same edits.
TEST(XmlReaderNodeTest, DamagedDocumentsNeverCrash) {
    const std::u16string document = u"<?xml version=\"1.0\"?><scene a='1' b=\"&amp;\"><!-- c "
                                    u"--><mesh><![CDATA[x]]>&#x4E2D;<v>1 2 3</v></mesh>"
                                    u"<light/><\u706f \u0438='\u0420'>t</\u706f></scene>";
    // The set itself holds a zero unit, so its size comes from sizeof and not from a search for
    // the terminator; the minus 1 below leaves out the closing zero.
    const char16_t alphabet[] = u"<>/!?-[]'\"=&#;x \u4e2d\u0000a";
    std::mt19937 random(17);
    for (int trial = 0; trial < 3000; ++trial) {
        std::u16string text = document;
        for (int edits = 1 + int(random() % 4); edits > 0; --edits) {
            // Ranges from 0 to size() inclusive. The end is a valid place for insert, erase there
            // removes nothing, and resize(at) can only shorten. Once the text is empty the divisor
            // is still 1 and at is 0.
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, alphabet[random() % (sizeof(alphabet) / sizeof(char16_t) - 1)]);
                break;
            case 1:
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.resize(at);
            }
        }
        const XmlReaderNode root(String(text.c_str(), int(text.size())));
        if (root.isValid()) {
            for (const XmlReaderNode* child = root.getFirstChild(); child; child = child->getNextSibling()) {
                child->getName();
                child->getValue();
            }
        }
    }
}

} // namespace
} // namespace Velmix
