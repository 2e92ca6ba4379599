#include "core/gi/uhdCache/UhdCache.h"

#include "base/io/FileInputStream.h"
#include "base/io/FilePath.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TestStreams.h"
#include "core/api/IStats.h"
#include "core/common/Stats.h"
#include "core/scene/ShadeContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Io::ByteSink;
using Io::ByteSource;
using Io::thrownMessage;

const std::string SHORT = "Could not load object from the stream.";
const std::string INVALID = "Invalid UHD cache dump format";
const std::string NEGATIVE = "Reading a collection through a BinaryInputStream with negative element count.";

UhdRecord numbered(float base) {
    UhdRecord r{};
    float* f = reinterpret_cast<float*>(&r);
    for (int i = 0; i < 44; ++i) {
        f[i] = base + float(i / 4) + float(i % 4) / 4.f;
    }
    return r;
}

std::string le32(std::int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

std::string recordBytes(const std::vector<UhdRecord>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(UhdRecord));
}

/// A dump made by hand: format byte, stated header length, header bytes, count, records.
std::string dump(std::uint8_t format, std::int32_t headerLength, const std::string& header,
                 std::int32_t count, const std::vector<UhdRecord>& records) {
    return std::string(1, char(format)) + le32(headerLength) + header + le32(count) + recordBytes(records);
}

std::string goodDump(const std::vector<UhdRecord>& records) {
    const std::string header = "\nhand-made\n";
    return dump(248, std::int32_t(header.size()), header, std::int32_t(records.size()), records);
}

/// Reads bytes through a seekable or a non-seekable stream that hands out 7 bytes at a time.
void readThrough(UhdCache& cache, const std::string& bytes, bool seekable) {
    if (seekable) {
        Io::MemoryInputStream in(bytes.data(), std::int64_t(bytes.size()));
        cache.readDump(in);
    } else {
        ByteSource in(bytes, 7);
        cache.readDump(in);
    }
}

bool sameBytes(const UhdRecord& a, const UhdRecord& b) {
    return std::memcmp(&a, &b, sizeof(UhdRecord)) == 0;
}

TEST(UhdCacheDump, FixtureFileHasTheDocumentedLayout) {
    // uhd_two_records.hdc: byte 248, header length 83, the header text of 2 records dumped on
    // 2026-12-17 10:11:12, count 2, then two records whose float i (group i / 4, lane i % 4) is
    // 1 + i / 4 + (i % 4) / 4 and -20 + i / 4 + (i % 4) / 4.
    const FilePath path(String::fromUtf8(VELMIX_TEST_DATA_DIR "/core/gi/uhd_two_records.hdc"));
    Stats stats;
    UhdCache cache(UhdCache::Parameters{}, &stats, 10);
    {
        Io::FileInputStream in(path, Io::FileInputStream::SHARE_READ);
        cache.readDump(in);
    }
    ASSERT_EQ(cache.recordCount(), 2);
    EXPECT_TRUE(sameBytes(cache.record(0), numbered(1.f)));
    EXPECT_TRUE(sameBytes(cache.record(1), numbered(-20.f)));
    EXPECT_EQ(cache.record(1).position[3], -20.f + 10.f + 0.75f);
    EXPECT_EQ(stats.getCounter(IStats::UHD_RECORDS), 2u);

    // Writing the same records gives the same bytes but for the time stamp.
    ByteSink out;
    cache.writeDump(out);
    std::string expected;
    {
        Io::FileInputStream in(path, Io::FileInputStream::SHARE_READ);
        char buffer[1024];
        const std::int64_t n = in.read(buffer, sizeof(buffer));
        expected.assign(buffer, std::size_t(n));
    }
    const std::string& written = out.bytes();
    ASSERT_EQ(written.size(), expected.size());
    ASSERT_EQ(written.size(), 444u);
    const std::size_t stamp =
        5 + std::strlen("\nVelmix Renderer UHD cache dump.\nContains 2 records\nDumped on ");
    EXPECT_EQ(written.substr(0, stamp), expected.substr(0, stamp));
    EXPECT_TRUE(
        std::regex_match(written.substr(stamp, 19), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
        << written.substr(stamp, 19);
    EXPECT_EQ(written.substr(stamp + 19), expected.substr(stamp + 19));
}

TEST(UhdCacheDump, EmptyCacheWritesNoRecordsAndReadsBackEmpty) {
    UhdCache cache(UhdCache::Parameters{}, nullptr, 10);
    ByteSink out;
    cache.writeDump(out);
    const std::string& bytes = out.bytes();
    ASSERT_GE(bytes.size(), 9u);
    EXPECT_EQ(std::uint8_t(bytes[0]), 248);
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + 1, 4);
    ASSERT_EQ(bytes.size(), 9u + std::size_t(length));
    EXPECT_NE(bytes.substr(5, std::size_t(length)).find("Contains 0 records\n"), std::string::npos);
    EXPECT_EQ(bytes.substr(5 + std::size_t(length)), le32(0));

    UhdCache back(UhdCache::Parameters{}, nullptr, 10);
    back.addRecord(numbered(0.f), 0);
    readThrough(back, bytes, true);
    EXPECT_EQ(back.recordCount(), 0);
}

TEST(UhdCacheDump, DamagedDumpsAreRefusedAndLeaveTheCacheEmpty) {
    const std::vector<UhdRecord> two{numbered(1.f), numbered(2.f)};
    const std::string good = goodDump(two);
    UhdRecord bad = numbered(3.f);
    bad.direct[1].set(2, std::numeric_limits<float>::quiet_NaN());
    const std::string header20(20, 'h');
    struct Case {
        const char* name;
        std::string bytes;
        std::string message; // empty: accepted
        int records;
    };
    const Case cases[] = {
        {"empty file", "", SHORT, 0},
        {"format byte only", "\xF8", SHORT, 0},
        {"format byte and part of the header length", std::string("\xF8\x05\x00", 3), SHORT, 0},
        {"wrong format byte", std::string(1, '\xF7') + good.substr(1), INVALID, 0},
        {"header one byte too long", dump(248, 10485761, "", 0, {}), INVALID, 0},
        {"negative header length", dump(248, -1, "", 0, {}), INVALID, 0},
        {"header shorter than stated", std::string("\xF8", 1) + le32(100) + header20, SHORT, 0},
        {"no record count", std::string("\xF8", 1) + le32(20) + header20, SHORT, 0},
        {"negative record count", dump(248, 20, header20, -1, {}), NEGATIVE, 0},
        {"count far beyond the data", dump(248, 20, header20, 2147483647, two), SHORT, 0},
        {"cut inside the last record", good.substr(0, good.size() - 5), SHORT, 0},
        {"a value that is not a number", goodDump({numbered(1.f), bad}), INVALID, 0},
        {"header stating another count", dump(248, 28, "\nContains 5 records\nDumped\n\n", 2, two), "", 2},
        {"no records", goodDump({}), "", 0},
        {"good", good, "", 2},
    };
    for (const Case& c : cases) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (seekable ? ", seekable" : ", stream"));
            UhdCache cache(UhdCache::Parameters{}, nullptr, 10);
            for (int i = 0; i < 12; ++i) {
                cache.addRecord(numbered(float(i)), 0);
            }
            const std::string message = thrownMessage([&] { readThrough(cache, c.bytes, seekable); });
            EXPECT_EQ(message, c.message.empty() ? "<no exception>" : c.message);
            EXPECT_EQ(cache.recordCount(), c.records);
            EXPECT_EQ(cache.entryCount(), c.records);
            UhdCache::Neighbour found[UhdCache::MAX_INTERPOLATION];
            EXPECT_EQ(cache.findNearest(numbered(1.f).position, 1e3f, 10, found), c.records);
        }
    }
}

TEST(UhdCacheDump, LongestHeaderIsAccepted) {
    const std::string header(UhdCache::MAX_HEADER_LENGTH, 'x');
    const std::string bytes = dump(248, std::int32_t(header.size()), header, 1, {numbered(4.f)});
    for (bool seekable : {true, false}) {
        UhdCache cache(UhdCache::Parameters{}, nullptr, 10);
        EXPECT_EQ(thrownMessage([&] { readThrough(cache, bytes, seekable); }), "<no exception>");
        EXPECT_EQ(cache.recordCount(), 1);
    }
}

TEST(UhdCacheDump, SavedAndLoadedCacheAnswersEveryQueryTheSame) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::uniform_real_distribution<float> colour(0.f, 2.f);
    UhdCache::Parameters p;
    p.maxSampleIntensity = std::numeric_limits<float>::infinity();
    UhdCache original(p, nullptr, 5000);
    for (int i = 0; i < 5000; ++i) {
        UhdRecord r{};
        const float nz = 0.5f + 0.5f * std::fabs(u(rng));
        const float nx = u(rng) * std::sqrt(1.f - nz * nz);
        const float ny = std::sqrt(std::max(0.f, 1.f - nz * nz - nx * nx));
        r.view = Float4(0.f, 0.f, 1.f, colour(rng));
        r.normal = Float4(nx, ny, nz, 1.f);
        for (int k = 0; k < 4; ++k) {
            r.direct[k] = Float4(colour(rng), colour(rng), colour(rng), 0.f);
            r.indirect[k] = Float4(colour(rng), colour(rng), colour(rng), 0.f);
        }
        r.position = Float4(10.f * u(rng), 10.f * u(rng), 0.2f * u(rng), 3.f);
        ASSERT_TRUE(original.addRecord(r, 0));
    }
    // The precomputation ends with a rebuild; a loaded cache is rebuilt the same way.
    original.rebuild();
    ByteSink out;
    original.writeDump(out);
    UhdCache loaded(p, nullptr, 0);
    readThrough(loaded, out.bytes(), true);
    ASSERT_EQ(loaded.recordCount(), original.recordCount());

    ShadeContext root;
    root.position = Pos(Float4(0.f, 0.f, 20.f, 20.f));
    ShadeContext hit;
    hit.parent = &root;
    hit.depth = 1;
    hit.directionPdf = 1.f / 3.14159265f;
    hit.bsdfState.diffuse = Rgb(0.4f, 0.5f, 0.6f);
    hit.bsdfState.reflection = Rgb(0.1f, 0.1f, 0.1f);
    hit.bsdfState.nonSpecularAverage = 0.6f;
    hit.bsdfState.roughAlbedo = 0.55f;
    int answered = 0;
    for (int q = 0; q < 2000; ++q) {
        // Bounces of 5 to 10 after a camera hit at 20: radius 0.5 to 0.6 (half while precomputing).
        hit.position = Pos(Float4(10.f * u(rng), 10.f * u(rng), 0.f, 5.f + 5.f * std::fabs(u(rng))));
        hit.shadingNormal = Dir(0.f, 0.f, 1.f);
        const float x = 0.5f * u(rng);
        const float norm = 1.f / std::sqrt(1.f + x * x);
        hit.rayDirection = Dir(x * norm, 0.f, -norm);
        for (bool precomputing : {false, true}) {
            Float4 c1(-1.f), c2(-1.f);
            float s1 = -1.f, s2 = -1.f;
            const auto r1 = original.lookup(hit, precomputing, c1, s1);
            const auto r2 = loaded.lookup(hit, precomputing, c2, s2);
            ASSERT_EQ(r1, r2) << q;
            ASSERT_EQ(std::memcmp(&c1, &c2, sizeof(Float4)), 0) << q;
            ASSERT_EQ(std::memcmp(&s1, &s2, sizeof(float)), 0) << q;
            answered += r1 == UhdCache::ANSWERED;
        }
    }
    EXPECT_GT(answered, 500);
}

} // namespace
} // namespace Velmix
