/*
 * Checks saving a frame buffer as EXR and merging such files back, on a small frame with known
 * samples. Saved files are inspected with the exrheader tool, read with OpenEXR directly, or
 * merged into a second frame buffer and compared with the first. Hand-made images stand for input
 * that saveExr would not write, and snapshots taken before and after a refused merge must match.
 * The final test covers the naming that keeps the channels of equally named elements apart.
 */
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/structs/FrameSettings.h"

#include "base/io/TestDirectory.h"
#include "core/api/SettingIds.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"

#include <ImathBox.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Testing::element;
using Testing::elements;
using Testing::frameSettings;

// The sides differ so that swapped axes show up. The windows written out in the header test, (0 0)
// - (6 4), depend on these two values.
constexpr int W = 7;
constexpr int H = 5;

std::string nativeOf(const FilePath& path) {
    return path.nativeStr().toUtf8();
}

Stack<std::uint8_t, HeapAllocator, int> bytesOf(const FilePath& path) {
    // A file that cannot be opened gives an empty stack, not an error. The stream iterators take
    // every byte as it is, without skipping white space.
    std::ifstream in(nativeOf(path), std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Stack<std::uint8_t, HeapAllocator, int> bytes;
    for (char c : data) {
        bytes.push(std::uint8_t(c));
    }
    return bytes;
}

/// A W x H frame buffer with an Albedo and a second element named like the first.
std::unique_ptr<FrameBuffer> makeFrameBuffer(bool splats = false) {
    auto fb = std::make_unique<FrameBuffer>(nullptr, false);
    Testing::MapSettings settings = frameSettings(W, H);
    if (splats) {
        // This value makes setup provide the splat buffer; without it the file gets no splat
        // channels and no coefficient.
        settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(1));
    }
    // Both elements carry the name N, so their channel prefixes become "N." and "N.-0", and they
    // share the single attribute velmix.ch.N.
    fb->setup(FrameSettings::read(settings), elements({element(u"Albedo", u"N"), element(u"ZDepth", u"N")}));
    return fb;
}

/// Samples with pixel-dependent colours and weights; pixel (6, 4) stays empty.
void fill(FrameBuffer& fb) {
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (x == W - 1 && y == H - 1) {
                continue;
            }
            // One to three samples, each of weight 1: pixel (1, 0) gets 1 + 1 % 3 = 2. The weights
            // are whole numbers, which lets the tests compare them exactly.
            const int samples = 1 + (x + y) % 3;
            for (int s = 0; s < samples; ++s) {
                // The value tells where it came from: the first sample of pixel (3, 2) is 3.2, the
                // second 3.21. A shifted column or a flipped row therefore changes the result.
                const float v = float(x) + 0.1f * float(y) + 0.01f * float(s);
                // The two elements differ in every colour lane. Blue is 0 in the first and 2 in
                // the second, so mixed-up channels of the equal names would be noticed; -v also
                // sends negative colours through the file.
                const Float4 values[2] = {Float4(v * 2.f, 0.5f, 0.f, 1.f),
                                          Float4(-v, 1.f, 2.f, s == 0 ? 1.f : 0.f)};
                fb.addSample(Pixel(x, y), Float4(v, 1.f - 0.1f * v, 0.25f, 0.f), s == 0 ? 1.f : 0.5f, 1.f,
                             values);
            }
        }
    }
}

/// Every buffer's pixels and the alpha sums.
struct State {
    std::vector<std::vector<Float4>> buffers;
    std::vector<float> alpha;
    float splatScale = 0.f;

    explicit State(const FrameBuffer& fb) : splatScale(fb.splatScale()) {
        for (int b = 0; b < fb.elementBufferCount(); ++b) {
            const FrameBufferElementBuffer& buffer = fb.elementBuffer(b);
            // A copy of the pixels, so the snapshot keeps its values when the frame buffer changes
            // afterwards.
            buffers.emplace_back(buffer.pixels.begin(), buffer.pixels.end());
        }
        for (int y = 0; y < fb.getSize().y; ++y) {
            for (int x = 0; x < fb.getSize().x; ++x) {
                alpha.push_back(fb.alphaSum(Pixel(x, y)));
            }
        }
    }
};

// Compares values with !=, so 0 equals -0 and a NaN differs even from itself. The pixel counts
// inside the buffers are not compared: both states must come from frames of the same size, as they
// do when one frame buffer is captured twice.
bool sameBits(const State& a, const State& b) {
    if (a.buffers.size() != b.buffers.size() || a.alpha != b.alpha || a.splatScale != b.splatScale) {
        return false;
    }
    for (std::size_t k = 0; k < a.buffers.size(); ++k) {
        for (std::size_t i = 0; i < a.buffers[k].size(); ++i) {
            for (int lane = 0; lane < 4; ++lane) {
                if (a.buffers[k][i][lane] != b.buffers[k][i][lane]) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Returns what the command prints to its standard output. The exit status is dropped, and a pipe
// that cannot be opened looks like a command that printed nothing.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t n;
    // fread returns 0 at the end of the output as well as on a read error; a short block is
    // appended with its real length n.
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, n);
    }
    ::pclose(pipe);
    return output;
}

TEST(FrameBufferExrTest, ExrheaderShowsAttributesChannelsAndCompression) {
    // The shell prints a path or name for a command it finds and nothing otherwise, so empty
    // output means that the tool is absent and the test is skipped.
    if (run("command -v exrheader").empty()) {
        GTEST_SKIP() << "exrheader is not installed";
    }
    auto fb = makeFrameBuffer(true);
    fill(*fb);
    fb->setSplatScale(0.25f);
    fb->setRenderStamp(u"stamp 1", true);
    TestDirectory dir;
    const FilePath path = dir / u"frame.exr";
    IFrameBuffer::ExrStats stats;
    // These figures end up in velmix.customMetadata only, in the order rays, samples, passes,
    // time. The velmix.stats attributes come from the frame buffer's own counters, which is why
    // passes is expected as 0 there although 3 is set here.
    stats.rays = 1000000;
    stats.samples = 2000;
    stats.passes = 3;
    stats.renderTime = 45000;
    // The empty rectangle asks for the whole frame: write replaces x1 and y1 by the frame's size
    // when both are 0.
    ASSERT_TRUE(fb->saveExr(path, stats, PixelRect()));
    const std::string header = run("exrheader '" + nativeOf(path) + "'");
    for (const char* expected : {"velmix.isVelmixExr (type int): 1",
                                 "velmix.renderstamp (type string): \"stamp 1\"",
                                 "velmix.colorMapping.tm (type m44f)",
                                 "velmix.colorMapping.whitepoint (type float): 1",
                                 "velmix.colorMapping.gamma (type float): 2.2",
                                 "velmix.stats.passes (type int): 0",
                                 "velmix.stats.raysPerSample (type float): 0",
                                 "velmix.ch.BEAUTY (type int): 1",
                                 "velmix.ch.N (type int): 1",
                                 "velmix.splatting.coefficient (type float): 0.25",
                                 "velmix.customMetadata (type string): \"1000000 2000 3 45000\"",
                                 "compression (type compression): zip",
                                 "displayWindow (type box2i): (0 0) - (6 4)",
                                 "dataWindow (type box2i): (0 0) - (6 4)",
                                 "lineOrder (type lineOrder): increasing y",
                                 "pixelAspectRatio (type float): 1",
                                 "screenWindowWidth (type float): 1",
                                 "A, 32-bit floating-point",
                                 "VELMIX_FB_WEIGHTS, 32-bit floating-point",
                                 "R, 32-bit floating-point",
                                 "N.R, 32-bit floating-point",
                                 "N.-0B, 32-bit floating-point",
                                 "VELMIX_FB_SPLATTINGG, 32-bit floating-point"}) {
        EXPECT_NE(header.find(expected), std::string::npos) << expected << "\n" << header;
    }
    // The attribute is written only while contrast is enabled in the mapping, which it is not
    // before the change below.
    EXPECT_EQ(header.find("velmix.colorMapping.contrast"), std::string::npos);

    // A contrast other than 1 is stored negated; a band keeps its rows in the data window.
    ColorMappingParams params = fb->getPostProcess()->params;
    params.contrast = 2.f;
    fb->setColorMapping(params);
    const FilePath band = dir / u"band.exr";
    // x1 = y1 = 0 again stands for the frame's far corner while the start is kept: the rectangle
    // becomes (2, 1) to (7, 5) with exclusive ends, hence the inclusive data window (2 1) - (6 4).
    ASSERT_TRUE(fb->saveExr(band, stats, PixelRect(2, 1, 0, 0)));
    const std::string bandHeader = run("exrheader '" + nativeOf(band) + "'");
    EXPECT_NE(bandHeader.find("velmix.colorMapping.contrast (type float): -2"), std::string::npos)
        << bandHeader;
    EXPECT_NE(bandHeader.find("dataWindow (type box2i): (2 1) - (6 4)"), std::string::npos) << bandHeader;
}

TEST(FrameBufferExrTest, WholeFrameIsUprightWithAlphaOverTheWeight) {
    auto fb = makeFrameBuffer();
    fill(*fb);
    TestDirectory dir;
    const FilePath path = dir / u"frame.exr";
    ASSERT_TRUE(fb->saveExr(path, IFrameBuffer::ExrStats(), PixelRect()));
    // Reads with OpenEXR instead of loadExr: a row flip made the same way in writing and merging
    // would cancel out in a round trip and stay hidden.
    Imf::InputFile file(nativeOf(path).c_str());
    std::vector<float> red(W * H);
    std::vector<float> alpha(W * H);
    Imf::FrameBuffer slices;
    const Imath::Box2i window = file.header().dataWindow();
    // Without explicit strides the values lie packed line after line, so column x of file line n
    // is at n * W + x.
    slices.insert("R", Imf::Slice::Make(Imf::FLOAT, red.data(), window));
    slices.insert("A", Imf::Slice::Make(Imf::FLOAT, alpha.data(), window));
    file.setFrameBuffer(slices);
    // Both line numbers are inclusive: 0 to 4 reads all five lines.
    file.readPixels(window.min.y, window.max.y);
    // File line 0 is the top frame row.
    EXPECT_NEAR(red[0 * W + 2], fb->getPixelValue(Pixel(2, H - 1), -1, 0)[0], 1e-6f);
    // The last file line, 4, holds frame row 0 + 5 - 1 - 4 = 0, the bottom one.
    EXPECT_NEAR(red[(H - 1) * W + 2], fb->getPixelValue(Pixel(2, 0), -1, 0)[0], 1e-6f);
    // A pixel without weight stores its alpha sum over 1e-6 (here 0).
    EXPECT_EQ(alpha[0 * W + (W - 1)], 0.f);
    // fill gave pixel (1, 0) two samples of weight 1, so its stored alpha is the sum divided by 2.
    EXPECT_NEAR(alpha[(H - 1) * W + 1], fb->alphaSum(Pixel(1, 0)) / 2.f, 1e-6f);
}

TEST(FrameBufferExrTest, SaveThenLoadRestoresColoursWeightsAndAlpha) {
    auto source = makeFrameBuffer();
    fill(*source);
    TestDirectory dir;
    const FilePath path = dir / u"frame.exr";
    IFrameBuffer::ExrStats stats;
    stats.rays = 77;
    // A negative time must survive the trip through text. The parser takes a sign here, while a
    // negative ray count makes it refuse the file, as the test of damaged dumps shows.
    stats.renderTime = -5;
    ASSERT_TRUE(source->saveExr(path, stats, PixelRect()));

    // The target starts without samples, so after the merge its means and weights come from the
    // file alone.
    auto target = makeFrameBuffer();
    const Optional<IFrameBuffer::ExrStats> loaded = target->loadExr(path);
    ASSERT_TRUE(loaded.hasValue());
    EXPECT_EQ(loaded->rays, 77u);
    EXPECT_EQ(loaded->renderTime, -5);
    EXPECT_FALSE(loaded->missingElements);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Float4 a = source->getPixelValue(Pixel(x, y), -1, 0);
            const Float4 b = target->getPixelValue(Pixel(x, y), -1, 0);
            for (int lane = 0; lane < 4; ++lane) {
                // Colours are compared with a tolerance because the merge multiplies by the weight
                // and divides by it again, which may round. The empty pixel (6, 4) is covered too:
                // its weight 0 makes the merge skip it, and it stays zero.
                ASSERT_NEAR(b[lane], a[lane], 1e-6f) << x << "," << y;
            }
            // Element colours come back; their weights are the beauty's.
            const Float4 e = target->getPixelValue(Pixel(x, y), 0, 0);
            ASSERT_NEAR(e[0], source->getPixelValue(Pixel(x, y), 0, 0)[0], 1e-6f);
            ASSERT_EQ(e[3], a[3]);
            // The file holds alpha as a mean, so the sum is divided by the weight on saving and
            // multiplied by it on loading; the tolerance allows for both roundings.
            ASSERT_NEAR(target->alphaSum(Pixel(x, y)), source->alphaSum(Pixel(x, y)), 1e-5f);
        }
    }
    // The second element of the same name has its own channels.
    EXPECT_NEAR(target->getPixelValue(Pixel(3, 2), 1, 0)[2], 2.f, 1e-6f);
}

TEST(FrameBufferExrTest, MergingABandTouchesOnlyItsRowsAndTheSameFileTwiceDoublesWeights) {
    auto source = makeFrameBuffer();
    fill(*source);
    TestDirectory dir;
    const FilePath band = dir / u"band.exr";
    // The end is exclusive, so y from 1 to 3 saves rows 1 and 2, the two that the loop below
    // expects to be filled.
    ASSERT_TRUE(source->saveExr(band, IFrameBuffer::ExrStats(), PixelRect(0, 1, W, 3)));
    // Both merges use this one copy of the bytes.
    const Stack<std::uint8_t, HeapAllocator, int> bytes = bytesOf(band);

    auto target = makeFrameBuffer();
    ASSERT_TRUE(target->accumulateFromExr(bytes).hasValue());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Float4 b = target->getPixelValue(Pixel(x, y), -1, 0);
            if (y == 1 || y == 2) {
                ASSERT_EQ(b[3], source->getPixelValue(Pixel(x, y), -1, 0)[3]) << x << "," << y;
                ASSERT_NEAR(b[0], source->getPixelValue(Pixel(x, y), -1, 0)[0], 1e-6f);
            } else {
                ASSERT_EQ(b[3], 0.f) << x << "," << y;
            }
        }
    }
    // Nothing recognises a file that was merged before. The second pass adds the weights again
    // while the mean stays: (c W + c W) / (2 W) = c.
    ASSERT_TRUE(target->accumulateFromExr(bytes).hasValue());
    for (int x = 0; x < W; ++x) {
        const Float4 a = source->getPixelValue(Pixel(x, 2), -1, 0);
        const Float4 b = target->getPixelValue(Pixel(x, 2), -1, 0);
        // Exact comparison is possible since doubling a small whole number does not round in a
        // float.
        EXPECT_EQ(b[3], 2.f * a[3]);
        EXPECT_NEAR(b[1], a[1], 1e-6f);
        EXPECT_NEAR(target->getPixelValue(Pixel(x, 2), 0, 0)[0], source->getPixelValue(Pixel(x, 2), 0, 0)[0],
                    1e-5f);
    }
}

/// Writes an EXR image with the given windows, float channels (values in file order) and
/// attributes; returns its bytes.
struct CraftedExr {
    // The two windows are set separately, so an image can claim pixels outside its own frame.
    Imath::Box2i display;
    Imath::Box2i data;
    // Keyed by the full channel name. A channel that is absent here is absent in the file, and
    // OpenEXR then fills the reader's slice with 0.
    std::map<std::string, std::vector<float>> channels;
    std::map<std::string, std::string> strings;
    std::map<std::string, float> floats;
    std::vector<std::string> intAttributes;

    Stack<std::uint8_t, HeapAllocator, int> bytes(const TestDirectory& dir) const {
        Imf::Header header(display, data);
        for (const auto& [name, value] : strings) {
            header.insert(name, Imf::StringAttribute(value));
        }
        for (const auto& [name, value] : floats) {
            header.insert(name, Imf::FloatAttribute(value));
        }
        for (const std::string& name : intAttributes) {
            header.insert(name, Imf::IntAttribute(1));
        }
        Imf::FrameBuffer slices;
        const int width = data.max.x - data.min.x + 1;
        for (const auto& [name, values] : channels) {
            header.channels().insert(name, Imf::Channel(Imf::FLOAT));
            // Slice::Make counts from the corner of the data window, so values[0] is the window's
            // first pixel even when the window starts at column -2.
            slices.insert(name, Imf::Slice::Make(Imf::FLOAT, values.data(), data, sizeof(float),
                                                 std::size_t(width) * sizeof(float)));
        }
        // Each call overwrites the same file in the directory; the bytes returned are a copy and
        // stay valid.
        const FilePath path = dir / u"crafted.exr";
        {
            // The inner scope matters: OpenEXR writes the line offsets when the file object is
            // destroyed, so it must be gone before bytesOf reads the file.
            Imf::OutputFile file(nativeOf(path).c_str(), header);
            file.setFrameBuffer(slices);
            file.writePixels(data.max.y - data.min.y + 1);
        }
        return bytesOf(path);
    }
};

/// A valid dump of the whole frame: every pixel weight 1, colour 0.5, with the channel
/// attributes, statistics and a splat coefficient.
CraftedExr validDump() {
    CraftedExr exr;
    exr.display = Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(W - 1, H - 1));
    exr.data = exr.display;
    const std::size_t n = std::size_t(W) * H;
    // The names match the prefixes that makeFrameBuffer's elements get, "N." and "N.-0", plus the
    // splat channels. A change to the element names there has to be repeated here.
    for (const char* name : {"R", "G", "B", "N.R", "N.G", "N.B", "N.-0R", "N.-0G", "N.-0B",
                             "VELMIX_FB_SPLATTINGR", "VELMIX_FB_SPLATTINGG", "VELMIX_FB_SPLATTINGB"}) {
        exr.channels[name] = std::vector<float>(n, 0.5f);
    }
    exr.channels["VELMIX_FB_WEIGHTS"] = std::vector<float>(n, 1.f);
    exr.channels["A"] = std::vector<float>(n, 1.f);
    // Parsed as rays 1, samples 2, passes 3 and time 4; the merge test below checks the 3.
    exr.strings["velmix.customMetadata"] = "1 2 3 4";
    exr.floats["velmix.splatting.coefficient"] = 0.5f;
    // One entry for N is enough for both elements, because the attribute is looked up by the plain
    // name and not by the channel prefix.
    exr.intAttributes = {"velmix.ch.BEAUTY", "velmix.ch.N"};
    return exr;
}

TEST(FrameBufferExrTest, DumpsFromOtherMachinesAreCheckedBeforeAnythingChanges) {
    TestDirectory dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each entry damages one aspect of a fresh valid dump, so that a refusal can be traced to it.
    const struct {
        const char* name;
        std::function<void(CraftedExr&)> damage;
    } cases[] = {
        {"display window one pixel larger",
         [](CraftedExr& e) {
             e.display.max.x += 1;
             e.data = e.display;
         }},
        {"data window left of the frame",
         [](CraftedExr& e) {
             e.data.min.x = -2;
             // Columns -2 to 6 make the window W + 2 = 9 wide, so each channel grows from 35 to 45
             // values. The added ones are finite, which leaves the window's position as the reason
             // for the refusal.
             for (auto& [name, values] : e.channels) {
                 values.resize(std::size_t(W + 2) * H, 1.f);
             }
         }},
        {"data window above the frame",
         [](CraftedExr& e) {
             e.data.max.y = H + 1;
             for (auto& [name, values] : e.channels) {
                 values.resize(std::size_t(W) * (H + 2), 1.f);
             }
         }},
        {"NaN weight", [nan](CraftedExr& e) { e.channels["VELMIX_FB_WEIGHTS"][3] = nan; }},
        {"negative weight", [](CraftedExr& e) { e.channels["VELMIX_FB_WEIGHTS"][5] = -1.f; }},
        {"infinite weight", [inf](CraftedExr& e) { e.channels["VELMIX_FB_WEIGHTS"][0] = inf; }},
        {"NaN colour", [nan](CraftedExr& e) { e.channels["N.G"][7] = nan; }},
        {"infinite alpha", [inf](CraftedExr& e) { e.channels["A"][1] = inf; }},
        {"NaN splat", [nan](CraftedExr& e) { e.channels["VELMIX_FB_SPLATTINGR"][2] = nan; }},
        {"NaN splat coefficient", [nan](CraftedExr& e) { e.floats["velmix.splatting.coefficient"] = nan; }},
        {"statistics with a letter", [](CraftedExr& e) { e.strings["velmix.customMetadata"] = "1 2x 3 4"; }},
        {"statistics cut short", [](CraftedExr& e) { e.strings["velmix.customMetadata"] = "5 6"; }},
        {"negative statistics", [](CraftedExr& e) { e.strings["velmix.customMetadata"] = "-1 2 3 4"; }},
    };
    for (const auto& c : cases) {
        // The splat buffer is needed here: without it the merge would not look at the coefficient
        // or the splat channels, and the two cases that damage them would be accepted.
        auto fb = makeFrameBuffer(true);
        fill(*fb);
        // Differs from the dump's 0.5, so a scale taken over from the file would show in the
        // comparison.
        fb->setSplatScale(3.f);
        const State before(*fb);
        CraftedExr exr = validDump();
        c.damage(exr);
        EXPECT_FALSE(fb->accumulateFromExr(exr.bytes(dir)).hasValue()) << c.name;
        EXPECT_TRUE(sameBits(before, State(*fb))) << c.name;
    }

    // The undamaged dump merges; its splat coefficient is handed out, the frame's own stays.
    auto fb = makeFrameBuffer(true);
    fb->setSplatScale(3.f);
    float coefficient = 0.f;
    const Optional<IFrameBuffer::ExrStats> merged = fb->accumulateFromExr(validDump().bytes(dir), &coefficient);
    ASSERT_TRUE(merged.hasValue());
    EXPECT_EQ(merged->passes, 3u);
    EXPECT_EQ(coefficient, 0.5f);
    EXPECT_EQ(fb->splatScale(), 3.f);
    // Splats are added as stored, 0 + 0.5, without applying either coefficient.
    EXPECT_EQ(fb->splat(Pixel(1, 1))[2], 0.5f);
    EXPECT_EQ(fb->getPixelValue(Pixel(1, 1), -1, 0)[3], 1.f);
}

TEST(FrameBufferExrTest, TruncatedBytesAndMissingFilesYieldNothing) {
    auto source = makeFrameBuffer();
    fill(*source);
    TestDirectory dir;
    const FilePath path = dir / u"frame.exr";
    ASSERT_TRUE(source->saveExr(path, IFrameBuffer::ExrStats(), PixelRect()));
    const Stack<std::uint8_t, HeapAllocator, int> bytes = bytesOf(path);
    auto target = makeFrameBuffer();
    // The target holds samples already, so a partial merge would alter existing sums as well as
    // empty pixels.
    fill(*target);
    const State before(*target);
    // The cuts leave no data at all, a piece of the header, half of the file, and everything
    // except the last byte, which belongs to the pixel data.
    for (int keep : {0, 10, bytes.size() / 2, bytes.size() - 1}) {
        Stack<std::uint8_t, HeapAllocator, int> cut;
        for (int i = 0; i < keep; ++i) {
            cut.push(bytes[i]);
        }
        EXPECT_FALSE(target->accumulateFromExr(cut).hasValue()) << keep;
    }
    EXPECT_FALSE(target->loadExr(dir / u"missing.exr").hasValue());
    // One comparison at the end covers all five failed attempts, as it would show a change left by
    // any of them.
    EXPECT_TRUE(sameBits(before, State(*target)));
}

TEST(FrameBufferExrTest, ForeignFilesAndSplatsWithoutPartners) {
    TestDirectory dir;
    // A plain RGB image of the right size: nothing merges, the elements are reported missing.
    CraftedExr plain;
    plain.display = Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(W - 1, H - 1));
    plain.data = plain.display;
    // With no weights channel in the file, all weights are read as 0, so the red values of 0.7 are
    // loaded but never added.
    plain.channels["R"] = std::vector<float>(W * H, 0.7f);
    auto fb = makeFrameBuffer();
    const Optional<IFrameBuffer::ExrStats> foreign = fb->accumulateFromExr(plain.bytes(dir));
    ASSERT_TRUE(foreign.hasValue());
    // Raised because the file lacks the velmix.ch attributes. It is only reported in the result
    // and does not refuse the file.
    EXPECT_TRUE(foreign->missingElements);
    // No statistics attribute means default statistics, while a malformed one would refuse the
    // file.
    EXPECT_EQ(foreign->rays, 0u);
    EXPECT_EQ(fb->getPixelValue(Pixel(2, 2), -1, 0)[3], 0.f);

    // Without a splat buffer the splat channels and coefficient are ignored.
    auto noSplats = makeFrameBuffer(false);
    ASSERT_TRUE(noSplats->accumulateFromExr(validDump().bytes(dir)).hasValue());
    EXPECT_EQ(noSplats->splatScale(), 0.f);
    // With one, a file without the coefficient leaves the splats alone.
    CraftedExr noCoefficient = validDump();
    // Removes the coefficient but keeps the splat channels. The merge reads splats only when the
    // file has a coefficient and the frame a splat buffer.
    noCoefficient.floats.clear();
    auto withSplats = makeFrameBuffer(true);
    withSplats->setSplatScale(2.f);
    ASSERT_TRUE(withSplats->accumulateFromExr(noCoefficient.bytes(dir)).hasValue());
    EXPECT_EQ(withSplats->splatScale(), 2.f);
    EXPECT_EQ(withSplats->splat(Pixel(1, 1))[0], 0.f);
}

TEST(FrameBufferExrTest, RectanglesAndPaths) {
    auto fb = makeFrameBuffer();
    fill(*fb);
    TestDirectory dir;
    // Nothing left after clipping: nothing written.
    EXPECT_FALSE(fb->saveExr(dir / u"empty.exr", IFrameBuffer::ExrStats(), PixelRect(3, 3, 3, 3)));
    // Clamping moves both corners to (7, 5), which leaves a rectangle of width 0.
    EXPECT_FALSE(fb->saveExr(dir / u"outside.exr", IFrameBuffer::ExrStats(), PixelRect(50, 50, 60, 60)));
    // A rectangle reaching past the frame is cut to it.
    ASSERT_TRUE(fb->saveExr(dir / u"past.exr", IFrameBuffer::ExrStats(), PixelRect(-3, 2, 100, 100)));
    Imf::InputFile file(nativeOf(dir / u"past.exr").c_str());
    EXPECT_EQ(file.header().dataWindow().min, Imath::V2i(0, 2));
    // (-3, 2) to (100, 100) is clamped to (0, 2) to (7, 5); the data window's inclusive maximum is
    // one less, (6, 4).
    EXPECT_EQ(file.header().dataWindow().max, Imath::V2i(W - 1, H - 1));
    // A folder that does not exist fails without throwing, with the system's reason.
    errno = 0;
    EXPECT_FALSE(fb->saveExr(dir / u"no/such/folder/x.exr", IFrameBuffer::ExrStats(), PixelRect()));
    EXPECT_EQ(errno, ENOENT);
}

// The last bytes of a file are written as it is finished (the line offsets, after the pixels):
// when they do not reach the file (here over the file-size limit), the save fails with the
// system's reason instead of leaving a cut file that reads as written.
TEST(FrameBufferExrTest, ASaveWhoseLastBytesFailSaysSoWithTheReason) {
    auto fb = makeFrameBuffer();
    fill(*fb);
    TestDirectory dir;
    ASSERT_TRUE(fb->saveExr(dir / u"whole.exr", IFrameBuffer::ExrStats(), PixelRect()));
    // The size of a complete save of this frame is the measure for the limit set below.
    const auto size = std::filesystem::file_size(nativeOf(dir / u"whole.exr"));
    // Makes sure that 16 bytes can be taken off without wrapping below zero and that the limit
    // still leaves room for most of the file.
    ASSERT_GT(size, 64u);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with EFBIG instead.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limit.rlim_cur = rlim_t(size - 16);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    errno = 0;
    const bool written = fb->saveExr(dir / u"cut.exr", IFrameBuffer::ExrStats(), PixelRect());
    // Taken at once, since the calls that restore the limit and the handler may change errno.
    const int error = errno;
    // Restored before the checks: the limit holds for the entire process and would also hit files
    // written by later tests or by the test's own output.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
}

TEST(FrameBufferTextTest, UniqueNames) {
    const std::unordered_set<String> names = {u"N.", u"N.-0", u"M"};
    // The suffix counts up from -0 until the name is free: "N." and "N.-0" are taken, so -1 is
    // next. A free name such as Q comes back unchanged.
    EXPECT_EQ(FrameBuffer::makeUniqueName(u"N.", names), String(u"N.-1"));
    EXPECT_EQ(FrameBuffer::makeUniqueName(u"M", names), String(u"M-0"));
    EXPECT_EQ(FrameBuffer::makeUniqueName(u"Q", names), String(u"Q"));
}

} // namespace
} // namespace Velmix
