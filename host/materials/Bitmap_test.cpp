// What the host's bitmap files hold: colour linear in float files and display-encoded in 8-bit
// ones; data (a bitmap marked as holding it) as it is in both.

#include "host/materials/Bitmap.h"

#include "base/image/Image.h"
#include "base/io/FilePath.h"
#include "base/io/TestDirectory.h"
#include "host/objects/HostText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix::Host {
namespace {

TEST(HostBitmapTest, FilesEncodeColourForDisplayAndStoreDataAsItIs) {
    TestDirectory directory;
    const struct {
        const char* file;
        bool data;
        float stored;
    } cases[] = {
        {"colour.exr", false, 0.3f},
        {"colour.png", false, std::pow(0.3f, 1.f / 2.2f)},
        {"data.exr", true, 0.3f},
        {"data.png", true, 0.3f},
        {"data.tga", true, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Bitmap bitmap(4, 2, true);
        bitmap.SetHoldsData(c.data);
        bitmap.Fill(BMM_Color_fl{0.3f, 0.3f, 0.3f, 1.f});
        const FilePath path(String::fromUtf8(directory.native().string() + "/" + c.file));
        BitmapInfo info;
        info.SetName(toHost(path.nativeStr()));
        ASSERT_EQ(bitmap.Write(&info), 1) << fromHost(bitmap.LastError()).toUtf8();
        const Image image(path, ImageFormat::FROM_FILE_NAME);
        // The reader's decoding undone: what the file stores.
        const float stored = std::pow(image.getRgba(1, 1).r(), 1.f / image.descriptor().gamma);
        EXPECT_NEAR(stored, c.stored, 0.003f);
    }
}

} // namespace
} // namespace Velmix::Host
