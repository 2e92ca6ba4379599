/*
 * Checks the text forms of values and the helpers that put them into XML, comparing whole strings
 * so that a change in spacing, order or number format shows up.
 */
#include "core/core/ReportFormatting.h"

#include "base/geometry/Rgb.h"
#include "base/xml/XmlReaderNode.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Velmix {
namespace {

TEST(ReportFormatting, ValueTexts) {
    EXPECT_EQ(reportText(0.1f), String(u"0.1"));
    EXPECT_EQ(reportText(10000000.f), String(u"1e+07"));
    EXPECT_EQ(reportText(-3), String(u"-3"));
    EXPECT_EQ(reportText(std::uint64_t(18446744073709551615ull)), String(u"18446744073709551615"));
    EXPECT_EQ(reportText("narrow"), String(u"narrow"));
    EXPECT_EQ(reportText(Rgb(0.5f, 1.f, 2.f)), String(u"0.5 1 2"));
    // The fourth component, 9 in both vectors, is dropped, leaving three numbers a vector and six
    // for the pair.
    EXPECT_EQ(reportText(std::make_pair(Float4(1, 2, 3, 9), Float4(4, 5, 6, 9))), String(u"1 2 3 4 5 6"));
}

TEST(ReportFormatting, AttributesAndChildren) {
    XmlWriterNode root(u"velmix_report");
    // The inner call runs first and returns root, so legacy_build precedes threads in the output.
    addXmlAttribute(addXmlAttribute(root, u"legacy_build", "0"), u"threads", 8);
    XmlWriterNode& child = addXmlChild(root, u"rays", std::uint64_t(42));
    EXPECT_EQ(child.getName(), String(u"rays"));
    addXmlChild(root, u"colour", Rgb(1.f, 0.f, 0.25f));
    EXPECT_EQ(root.toString(false),
              String(u"<velmix_report legacy_build=\"0\" threads=\"8\"><rays>42</rays><colour>1 0 0.25</colour>"
                     u"</velmix_report>"));
}

TEST(ReportFormatting, CopyChildren) {
    const XmlReaderNode host(u"<host><a x=\"1\"><b>text</b></a><c/></host>");
    XmlWriterNode target(u"host");
    bool copied = false;
    // The parsed document sits above its top element, so this visit reaches host and copyChildren
    // then copies a and c.
    host.enumerateChildren(wrapFunction<void(const XmlReaderNode&)>([&](const XmlReaderNode& element) {
        copyChildren(element, target);
        copied = true;
    }));
    // Shows that the callback ran at all.
    ASSERT_TRUE(copied);
    EXPECT_EQ(target.toString(false), String(u"<host><a x=\"1\"><b>text</b></a><c/></host>"));

    // An element without children adds nothing.
    const XmlReaderNode empty(u"<host/>");
    XmlWriterNode untouched(u"host");
    empty.enumerateChildren(
        wrapFunction<void(const XmlReaderNode&)>([&](const XmlReaderNode& element) { copyChildren(element, untouched); }));
    // The count is still 0 after visiting host.
    EXPECT_EQ(untouched.getNumChildren(), 0);
}

} // namespace
} // namespace Velmix
