/*
 * Checks the IES reader from text to finished table: each test parses a fixture file or a string
 * built in place, then compares the header, the angles and the scaled candelas, or the text of the
 * exception. The table is reached by casting the light's distribution to its concrete type and
 * copying its arrays into vectors. Symmetric profiles are also evaluated direction by direction
 * against a second file that spells out the whole beam, because matching angles alone would not
 * prove that the mirrored columns took the right values.
 */
#include "base/image/ies/IesParser.h"

#include "base/common/Exception.h"
#include "base/image/ies/DirectionDistributionImpl.h"
#include "base/io/FilePath.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TextInputStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Velmix {
namespace {

// The path is joined from adjacent literals, so VELMIX_TEST_DATA_DIR must be defined as a string
// literal.
FilePath iesFixture(const char* name) { return FilePath(String::fromUtf8(std::string(VELMIX_TEST_DATA_DIR "/ies/") + name)); }

IesLight parseFile(const char* name) {
    Io::TextInputStream stream(iesFixture(name), 1);
    return IesParser().parseIesLight(stream);
}

// The parse finishes before this returns, so the stream over the caller's bytes never outlives a
// temporary string passed as text.
IesLight parseText(const std::string& text) {
    Io::TextInputStream stream(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(text.data(), std::int64_t(text.size()))),
                               Io::TextEncoding::ASCII);
    return IesParser().parseIesLight(stream);
}

// The cast is unchecked and relies on parseIesLight() creating a DirectionDistributionImpl for
// every light it returns. The reference ends with the light's last owner: with a temporary light,
// copy what is needed within the same expression, as valuesOf(tableOf(parseText(...))) does.
const DirectionDistributionImpl& tableOf(const IesLight& light) {
    return static_cast<const DirectionDistributionImpl&>(*light.distribution);
}

std::vector<float> anglesOf(const Array<float>& angles) { return std::vector<float>(angles.data(), angles.data() + angles.size()); }

// Copies the table in the bitmap's storage order. The tests here use it only on tables with one
// horizontal angle, where that is simply the order of the vertical angles.
std::vector<float> valuesOf(const DirectionDistributionImpl& d) {
    return std::vector<float>(d.intensities.data(), d.intensities.data() + d.intensities.getElementsCount());
}

// Turns a refusal into a comparable string. A call that succeeds gives a text that matches no
// expected message, and anything thrown that is not an Exception escapes and fails the test.
template <typename Call>
std::string messageOf(Call call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.getMessage().toUtf8();
    }
    return "(no exception)";
}

// The scale is ballast x ballast-lamp factor x multiplier: 1 x 0.5 x 2 = 1 for 1991, 0.5 x 1 x 2 =
// 1 for 1995, where the parser replaces the middle factor by 1, and 0.5 x 0.5 x 2 = 0.5 for the
// later edition, which halves 100 to 50.
TEST(IesParserTest, VersionsDecideTheBallastLampFactor) {
    const struct {
        const char* fixture;
        const char* header;
        std::vector<float> values;
    } cases[] = {
        // Ballast 1, ballast-lamp factor 0.5, multiplier 2.
        {"lm63_1991.ies", "IESNA91[TEST] A[MANUFAC] B", {100, 50, 10}},
        // Ballast 0.5, multiplier 2; the second factor is a reserved field in this edition.
        {"lm63_1995.ies", "IESNA:LM-63-1995[TEST] A[MANUFAC] B", {100, 50, 10}},
        // The same numbers in a later edition: the factor 0.5 counts.
        {"lm63_2002.ies", "IESNA:LM-63-2002[TEST] A[MANUFAC] B", {50, 25, 5}},
    };
    for (const auto& c : cases) {
        const IesLight light = parseFile(c.fixture);
        EXPECT_EQ(light.header.toUtf8(), c.header);
        const DirectionDistributionImpl& d = tableOf(light);
        EXPECT_EQ(anglesOf(d.verticalAngles), (std::vector<float>{0, 45, 90})) << c.fixture;
        EXPECT_EQ(anglesOf(d.horizontalAngles), (std::vector<float>{0})) << c.fixture;
        // Exact comparison is sound because scales of 1 and 0.5 lose no bits of these values.
        EXPECT_EQ(valuesOf(d), c.values) << c.fixture;
    }
}

// The parser drops one line, a count and twice that many numbers. Skipping one number too few
// would shift every later field, so correct angles and values show that reading resumed at the
// lamp count.
TEST(IesParserTest, TiltDataIsSkipped) {
    const IesLight light = parseFile("tilt_include.ies");
    const DirectionDistributionImpl& d = tableOf(light);
    EXPECT_EQ(anglesOf(d.verticalAngles), (std::vector<float>{0, 90}));
    EXPECT_EQ(valuesOf(d), (std::vector<float>{10, 20}));
}

TEST(IesParserTest, TextForms) {
    // Two vertical angles, one horizontal, multiplier 1 and ballast 1, so the factor 0.5 alone
    // decides between 5, 10 and 10, 20.
    const std::string body = "1 1000 1 2 1 1 2 0 0 0\n1 0.5 50\n0 90\n0\n10 20\n";
    // A first line with a trailing blank is not the 1995 identification: the factor 0.5 counts.
    EXPECT_EQ(valuesOf(tableOf(parseText("IESNA:LM-63-1995 \nTILT=NONE\n" + body))), (std::vector<float>{5, 10}));
    EXPECT_EQ(valuesOf(tableOf(parseText("IESNA:LM-63-1995\nTILT=NONE\n" + body))), (std::vector<float>{10, 20}));
    // CR LF line ends, numbers spread over lines in any way, a token read up to its first non-digit.
    const IesLight spread =
        parseText("IESNA:LM-63-2002\r\nTILT=NONE \r\n1\n1000 1 2 1 1 2 0 0 0 1 1 50 0 90 0 12abc\n20\n");
    // The value after 12abc is 20, so the letters are consumed with their token and do not fail
    // the next read.
    EXPECT_EQ(valuesOf(tableOf(spread)), (std::vector<float>{12, 20}));
    // Horizontal angles 0, 90, 180 and a single 0 stay as they are.
    const std::string half = "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 1 3 1 2 0 0 0\n1 1 50\n0\n0 90 180\n1 2 3\n";
    // The last angle is neither 90 nor 270, so the parser adds no columns; the mirroring of a
    // table ending at 180 happens in evaluation.
    EXPECT_EQ(anglesOf(tableOf(parseText(half)).horizontalAngles), (std::vector<float>{0, 90, 180}));
}

TEST(IesParserTest, TenThousandVerticalAnglesAreTheLimit) {
    // Builds a file with one horizontal angle, count vertical angles in steps of 0.01 degrees and
    // a candela of 1 for each.
    auto file = [](int count) {
        std::string text = "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 " + std::to_string(count) + " 1 1 2 0 0 0\n1 1 50\n";
        for (int i = 0; i < count; ++i) {
            text += std::to_string(i * 0.01f) + " ";
        }
        text += "\n0\n";
        for (int i = 0; i < count; ++i) {
            text += "1 ";
        }
        return text;
    };
    EXPECT_EQ(tableOf(parseText(file(10000))).verticalAngles.size(), 10000);
    // The count is refused before any angle is read, so the message names the counts and not an
    // angle.
    EXPECT_EQ(messageOf([&] { parseText(file(10001)); }),
              "Error in IES file: Invalid declaration of angles count: vertical/horizontal: 10001/1");
}

TEST(IesParserTest, Errors) {
    // The -1/-1 case shows the initial values of both counts, left as they were when an earlier
    // number in the group cannot be read. The unreadable tilt count is read outside readGroup(),
    // so the stream's own message arrives without the IES prefix.
    const struct {
        const char* fixture;
        const char* message;
    } cases[] = {
        {"err_counts.ies", "Error in IES file: Invalid declaration of angles count: vertical/horizontal: 10001/1"},
        {"err_counts_unread.ies", "Error in IES file: Invalid declaration of angles count: vertical/horizontal: -1/-1"},
        {"err_zero_angles.ies", "Error in IES file: Invalid declaration of angles count: vertical/horizontal: 0/1"},
        {"err_dimensions.ies", "Error in IES file: Invalid luminaire dimensions declaration"},
        {"err_watts.ies", "Error in IES file: Invalid input watts declaration"},
        {"err_vertical.ies", "Error in IES file: Invalid vertical angle"},
        {"err_horizontal.ies", "Error in IES file: Invalid horizontal angle"},
        {"err_tabular.ies", "Error in IES file: Invalid tabular value"},
        {"err_tilt_count.ies", "Error in IES file: Wrong number of TILT angles: -2"},
        {"err_tilt_unreadable.ies", "Failed to read int from the TextInputStream."},
        // The TILT line starts with a blank: read as a header line, and no TILT line follows.
        {"err_no_tilt.ies", "Error in IES file: missing TILT line"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { parseFile(c.fixture); }), c.message) << c.fixture;
    }
    // Files that end before a TILT line: empty, header lines only, and text of no IES kind.
    for (const char* text : {"", "IESNA:LM-63-2002\n[TEST] A\n", "not an ies file at all"}) {
        EXPECT_EQ(messageOf([&] { parseText(text); }), "Error in IES file: missing TILT line") << text;
    }
}

TEST(IesParserTest, SymmetricProfilesGiveTheBeamOfTheirFullExpansion) {
    const struct {
        const char* symmetric;
        const char* full;
        std::vector<float> angles; // after the expansion
    } cases[] = {
        // Symmetric in each quadrant: 0 to 90 degrees.
        {"quadrant.ies", "quadrant_full.ies", {0, 45, 90, 135, 180}},
        // Symmetric about the 90-270 plane: 90 to 270 degrees.
        {"plane_90_270.ies", "plane_90_270_full.ies", {0, 45, 90, 135, 180, 225, 270, 315, 360}},
    };
    for (const auto& c : cases) {
        const IesLight symmetric = parseFile(c.symmetric);
        const IesLight full = parseFile(c.full);
        EXPECT_EQ(anglesOf(tableOf(symmetric).horizontalAngles), c.angles) << c.symmetric;
        // Covers the sphere in 5 degree steps: 37 polar angles with both poles, and 72 azimuths
        // ending at 355 because 360 would repeat 0. Most azimuths lie between the 45 degree
        // columns, so interpolation across mirrored columns is compared too.
        for (int i = 0; i <= 36; ++i) {
            for (int j = 0; j < 72; ++j) {
                const float theta = float(i) * 5.f * 3.14159265f / 180.f;
                const float phi = float(j) * 5.f * 3.14159265f / 180.f;
                const Dir d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta));
                const float expected = full.distribution->eval(d);
                // The tolerance grows with the value but keeps a floor: 1e-4 where nothing shines,
                // 6e-4 at 5. ASSERT stops at the first mismatch, where EXPECT could report
                // thousands.
                ASSERT_NEAR(symmetric.distribution->eval(d), expected, 1e-4f * (1.f + expected))
                    << c.symmetric << " theta " << i * 5 << " phi " << j * 5;
            }
        }
    }
    // The quadrant beam is not rotationally symmetric: at 90 degrees down the 0 and 90 degree
    // planes differ, and each is mirrored onto the opposite side.
    const IesLight quadrant = parseFile("quadrant.ies");
    EXPECT_NEAR(quadrant.distribution->eval(Dir(1.f, 0.f, 0.f)), 5.f, 1e-4f);
    EXPECT_NEAR(quadrant.distribution->eval(Dir(0.f, 1.f, 0.f)), 2.f, 1e-4f);
    EXPECT_NEAR(quadrant.distribution->eval(Dir(-1.f, 0.f, 0.f)), 5.f, 1e-4f);
    // This azimuth is 270, past the expanded table's end at 180, so evaluation folds it back to
    // 90; the azimuth of 180 above reads the column the parser mirrored from 0.
    EXPECT_NEAR(quadrant.distribution->eval(Dir(0.f, -1.f, 0.f)), 2.f, 1e-4f);
}

} // namespace
} // namespace Velmix
