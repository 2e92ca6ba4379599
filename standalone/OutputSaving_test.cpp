#include "standalone/OutputSaving.h"

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "core/api/ICore.h"
#include "core/api/IRenderElement.h"
#include "core/api/RenderElementData.h"
#include "core/api/SettingIds.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "standalone/StandaloneJob.h"
#include "standalone/PackFileTesting.h"
#include "standalone/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <vector>

namespace Velmix {
namespace {

TEST(OutputSaving, FlagWordsOfTheOptions) {
    EXPECT_EQ(OutputSaving::bitmapFlags(true, false), 55);
    EXPECT_EQ(OutputSaving::bitmapFlags(false, false), 49);
    EXPECT_EQ(OutputSaving::bitmapFlags(true, true), 63);
    EXPECT_EQ(OutputSaving::bitmapFlags(false, true), 57);
}

TEST(OutputSaving, ElementFilesStayInTheOutputFolder) {
    struct Case {
        const char16_t* output;
        const char16_t* element;
        const char16_t* file;
    };
    const Case cases[] = {
        {u"out.png", u"Alpha", u"outAlpha.png"},
        {u"renders/frame.exr", u"ZDepth", u"renders/frameZDepth.exr"},
        {u"renders\\frame.exr", u"ZDepth", u"renders/frameZDepth.exr"},
        {u"/tmp/a.b/out.tga", u"", u"/tmp/a.b/out.tga"},
        {u"out.png", u"../../../etc/passwd", u"out.._.._.._etc_passwd.png"},
        {u"out.png", u"..", u"out__.png"},
        {u"out.png", u"/abs\\x", u"out_abs_x.png"},
        {u"out.png", u"line\nbreak\x01nul", u"outline_break_nul.png"},
        // No extension: no dot either.
        {u"out", u"Alpha", u"outAlpha"},
    };
    for (const Case& c : cases) {
        const FilePath file = OutputSaving::outputFile(FilePath(c.output), c.element, false);
        EXPECT_EQ(file, FilePath(c.file)) << String(c.element).toUtf8();
        EXPECT_EQ(file.parentDirectory(), FilePath(c.output).parentDirectory());
    }
    EXPECT_EQ(OutputSaving::outputFile(FilePath(u"d/out.png"), u"ignored", true), FilePath(u"d/out.png"));
}

class WriteOutputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = ICore::createInstance(u"OutputTest");
        job.core = core;
        job.settings = &settings;
        job.frameBuffer = core->createFrameBuffer();
        settings.set(Setting::IMAGE_WIDTH, PropertyValue(WIDTH));
        settings.set(Setting::IMAGE_HEIGHT, PropertyValue(HEIGHT));
    }
    void TearDown() override {
        core->destroyFrameBuffer(job.frameBuffer);
        ICore::destroyInstance(core);
    }

    /// The frame buffer set up with the elements, every pixel sampled once: the bottom row red,
    /// the rest grey.
    void fill(std::initializer_list<const char16_t*> elementNames) {
        job.renderElements = Array<SharedPtr<IRenderElement>>(int(elementNames.size()));
        int i = 0;
        for (const char16_t* name : elementNames) {
            job.renderElements[i++] = core->createRenderElement(RenderElementData(u"ZDepth", name));
        }
        core->setupFrame(&settings, job.frameBuffer, job.renderElements, nullptr);
        auto* frameBuffer = dynamic_cast<FrameBuffer*>(job.frameBuffer);
        ASSERT_NE(frameBuffer, nullptr);
        std::vector<Float4> elementValues(job.renderElements.size() + 8, Float4(0.75f, 0.75f, 0.75f, 1.f));
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const Float4 beauty = y == 0 ? Float4(0.8f, 0.1f, 0.05f, 1.f) : Float4(0.5f, 0.5f, 0.5f, 1.f);
                frameBuffer->addSample(Pixel(x, y), beauty, 1.f, 1.f, elementValues.data());
            }
        }
    }

    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const FilePath& file : Io::getFiles(dir.path(), Io::LIST_FILES)) {
            names.push_back(file.fileName().toUtf8());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr int WIDTH = 12;
    static constexpr int HEIGHT = 7;
    TestDirectory dir;
    ICore* core = nullptr;
    StandaloneSettings settings;
    StandaloneJob job;
};

TEST_F(WriteOutputsTest, BeautyAndEveryElementInTheirFormat) {
    fill({u"Depth", u"Other"});
    OutputSaving::writeOutputs(dir / u"out.png", job, true, false);
    OutputSaving::writeOutputs(dir / u"raw.exr", job, false, true);
    const std::vector<std::string> expected = {"out.png", "outDepth.png", "outOther.png",
                                               "raw.exr", "rawDepth.exr", "rawOther.exr"};
    EXPECT_EQ(filesInDir(), expected);

    const Image png(dir / u"out.png", ImageFormat::FROM_FILE_NAME);
    EXPECT_EQ(png.descriptor().width, WIDTH);
    EXPECT_EQ(png.descriptor().height, HEIGHT);
    EXPECT_EQ(png.descriptor().pixelFormatChannelCount(), 3);
    // Colour-mapped: the red bottom row survives the display transform.
    EXPECT_GT(png.getRgba(3, 0).r(), 0.7f);
    EXPECT_LT(png.getRgba(3, 0).g(), 0.2f);
    const Image exr(dir / u"raw.exr", ImageFormat::FROM_FILE_NAME);
    EXPECT_EQ(exr.descriptor().width, WIDTH);
    EXPECT_EQ(exr.descriptor().height, HEIGHT);
    EXPECT_EQ(exr.descriptor().pixelFormatChannelCount(), 4);
    // The image's bottom row is the frame buffer's row 0, linear in the EXR.
    const Rgb bottom = exr.getRgba(3, 0);
    EXPECT_NEAR(bottom.r(), 0.8f, 1e-4f);
    EXPECT_NEAR(bottom.g(), 0.1f, 1e-4f);
    const Rgb above = exr.getRgba(3, HEIGHT - 1);
    EXPECT_NEAR(above.r(), 0.5f, 1e-4f);
    EXPECT_NEAR(above.b(), 0.5f, 1e-4f);
}

TEST_F(WriteOutputsTest, UnknownFormatWritesNothingOfThatOutput) {
    fill({u"Depth"});
    try {
        OutputSaving::writeOutputs(dir / u"out.xyz", job, true, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), u"Unrecognized bitmap format in filename \"" + (dir / u"out.xyz").genericStr() + u"\"");
    }
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(WriteOutputsTest, UnwritableFolderNamesTheOutputAndLeavesNoPartialFile) {
    fill({});
    const FilePath output = dir / u"missing/out.png";
    try {
        OutputSaving::writeOutputs(output, job, true, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), Exception::fileAccess(output, ENOENT).getMessage());
    }
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(WriteOutputsTest, AFileThatFailsLeavesTheOthersWrittenAndThePreviousFileIntact) {
    fill({u"Depth", u"Other"});
    // The element "Depth" cannot be renamed over a folder of its name; the previous beauty is
    // replaced only by a complete image.
    Io::createDirs(dir / u"outDepth.png");
    Testing::writeBytes(dir / u"out.png", "previous");
    try {
        OutputSaving::writeOutputs(dir / u"out.png", job, true, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage().toUtf8().rfind("Cannot open/read/write file '" + (dir / u"outDepth.png").genericStr().toUtf8() + "': ", 0), 0u)
            << e.getMessage().toUtf8();
    }
    const std::vector<std::string> written = {"out.png", "outOther.png"};
    EXPECT_EQ(filesInDir(), written);
    EXPECT_EQ(Image(dir / u"out.png", ImageFormat::PNG).descriptor().width, WIDTH);
}

TEST(OutputSaving, OutputsThatCannotBeWrittenAreFoundBeforeTheRender) {
    TestDirectory dir;
    Testing::writeBytes(dir / u"file", "a file, not a folder");
    Io::createDirs(dir / u"taken.png");
    struct Case {
        FilePath output;
        std::string error;
    };
    const std::string folder = dir.path().genericStr().toUtf8();
    const std::string formats =
        ": the extension of an output names its format, one of .exr, .png, .jpg, .jpeg, .bmp, .tga, .tif, .tiff or .gif";
    std::vector<Case> cases = {
        {dir / u"out.png", ""},
        {dir / u"out.EXR", ""},
        {dir / u"missing/out.png", "Cannot open/read/write file '" + folder + "/missing/out.png': No such file or directory"},
        {dir / u"file/out.png", "Cannot open/read/write file '" + folder + "/file/out.png': Not a directory"},
        {dir / u"taken.png", "Cannot open/read/write file '" + folder + "/taken.png': Is a directory"},
        // The formats that can be written are named, and a name without extension is shown as given.
        {dir / u"out.xyz", "Unrecognized bitmap format in filename \"" + folder + "/out.xyz\"" + formats},
        {dir / u"out", "Unrecognized bitmap format in filename \"" + folder + "/out\"" + formats},
        {dir / u"out.hdr", "Radiance HDR images cannot be written: \"" + folder + "/out.hdr\" (name the output .exr for a linear image)"},
    };
    // A folder that takes no new file, even for the administrator.
    if (Io::dirExists(FilePath(u"/sys"))) {
        cases.push_back({FilePath(u"/sys/out.png"), "Cannot open/read/write file '/sys/out.png': Permission denied"});
    }
    for (const Case& c : cases) {
        std::string message;
        try {
            OutputSaving::checkOutput(c.output);
        } catch (const Exception& e) {
            message = e.getMessage().toUtf8();
        }
        EXPECT_EQ(message, c.error) << c.output.genericStr().toUtf8();
    }
    // The check leaves nothing behind.
    EXPECT_EQ(Io::getFiles(dir.path(), Io::LIST_FILES).size(), 1u);
}

TEST_F(WriteOutputsTest, HostileElementNameWritesBesideTheBeauty) {
    fill({u"/../../escaped"});
    Io::createDirs(dir / u"a/b");
    OutputSaving::writeOutputs(dir / u"a/b/out.png", job, true, false);
    EXPECT_TRUE(filesInDir().empty());
    EXPECT_TRUE(Io::fileExists(dir / u"a/b/out_.._.._escaped.png"));
    EXPECT_FALSE(Io::fileExists(dir / u"escaped.png"));
}

} // namespace
} // namespace Velmix
