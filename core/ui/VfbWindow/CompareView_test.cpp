#include "core/ui/VfbWindow/CompareView.h"

#include "core/api/SettingIds.h"
#include "core/ui/VfbWindow/HistoryStore.h"
#include "core/ui/VfbWindow/Regions.h"
#include "core/ui/VfbWindow/VfbTesting.h"

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Velmix {
namespace {

using Testing::PatternHost;

constexpr int W = 64;
constexpr int H = 48;

class HistoryFixture : public ::testing::Test {
protected:
    void SetUp() override { store.basePath = dir.path(); }
    /// Stores the live frame buffer; the snapshot's file path.
    SharedPtr<Viewable> snapshot() {
        EXPECT_TRUE(store.storeSnapshot(live.host.frameBuffer, live.host.core->getStats(), RgbBitmap(), 512));
        return store.at(store.count() - 1);
    }
    TestDirectory dir;
    PatternHost live{W, H};
    HistoryStore store;
};

TEST_F(HistoryFixture, SnapshotsAreWrittenLoadedBackAndReleased) {
    const SharedPtr<Viewable> item = snapshot();
    ASSERT_TRUE(Io::fileExists(item->getPath()));
    EXPECT_TRUE(HistoryStore::isSnapshotFileName(item->getPath().fileName())) << item->getPath().genericStr().toUtf8();
    EXPECT_EQ(item->getPath().parentDirectory(), (dir.path() / u"history").genericStr());
    EXPECT_TRUE(item->getName().endsWith(u" passes"));
    // Nothing is read until a channel is chosen; then the file's pixels are the frame's.
    EXPECT_EQ(item->getPixel(Pixel(3, 4), -1, 0)[0], 0.f);
    item->setChannel(-1, false);
    EXPECT_EQ(item->getStatus(), -1);
    const Float4 original = live.frameBuffer()->getPixelValue(Pixel(3, 4), -1, 0);
    EXPECT_NEAR(item->getPixel(Pixel(3, 4), -1, 0)[0], original[0], 1e-3f);
    EXPECT_NEAR(item->getAlpha(Pixel(3, 4)), 1.f, 1e-3f);
    // Outside the image: zeros, never a read beyond the buffers.
    EXPECT_EQ(item->getPixel(Pixel(W, 0), -1, 0)[0], 0.f);
    EXPECT_EQ(item->getAlpha(Pixel(-1, 3)), 0.f);
    item->releaseBuffers();
    EXPECT_FALSE(item->getFrameBuffer()->hasPixels());
}

TEST_F(HistoryFixture, NamesNeverRepeatAndRemovalDeletesOnlyItsFile) {
    const FilePath first = snapshot()->getPath();
    const FilePath second = snapshot()->getPath();
    EXPECT_NE(first, second);
    EXPECT_TRUE(store.removeAt(0));
    EXPECT_FALSE(Io::fileExists(first));
    EXPECT_TRUE(Io::fileExists(second));
    // The next snapshot after a removal gets a new name, not the removed item's count again.
    const FilePath third = snapshot()->getPath();
    EXPECT_NE(third, second);
    EXPECT_TRUE(Io::fileExists(second));
    EXPECT_TRUE(store.clear());
    EXPECT_FALSE(Io::fileExists(second));
    EXPECT_FALSE(Io::fileExists(third));
}

TEST_F(HistoryFixture, SizeCapDeletesOldSnapshotsButNoForeignFile) {
    // 512 x 512: the new snapshot's estimate alone is above a cap of 1 MiB.
    PatternHost large(512, 512);
    const auto storeLarge = [&] {
        return store.storeSnapshot(large.host.frameBuffer, large.host.core->getStats(), RgbBitmap(), 512);
    };
    ASSERT_TRUE(storeLarge());
    ASSERT_TRUE(storeLarge());
    const FilePath folder = store.folder();
    // A user's picture and another program's file in the folder.
    std::ofstream(folder.nativeUtf8() + "render.exr") << std::string(3 << 20, 'x');
    std::ofstream(folder.nativeUtf8() + "notes.txt") << "x";
    int removedRows = 0;
    auto observer = makeFunction<void(int)>([&removedRows](int) { ++removedRows; });
    addObserver(store.removalObservers, WeakPtr<Function<void(int)>>(observer));
    // A cap of 1 MiB: older snapshots go, oldest first, until one file is left; the new one is
    // written all the same.
    ASSERT_TRUE(store.storeSnapshot(large.host.frameBuffer, large.host.core->getStats(), RgbBitmap(), 1));
    EXPECT_EQ(removedRows, 1);
    EXPECT_EQ(store.count(), 2);
    EXPECT_TRUE(Io::fileExists(FilePath(folder.genericStr() + u"render.exr")));
    EXPECT_TRUE(Io::fileExists(FilePath(folder.genericStr() + u"notes.txt")));
}

TEST_F(HistoryFixture, DamagedOrForeignSnapshotFilesShowNotRendered) {
    struct Case {
        const char* name;
        std::function<void(const FilePath&)> spoil;
    };
    const Case cases[] = {
        {"cut short", [](const FilePath& p) { std::filesystem::resize_file(p.nativeUtf8(), 300); }},
        {"not an image", [](const FilePath& p) { std::ofstream(p.nativeUtf8()) << "hello"; }},
        {"missing", [](const FilePath& p) { Io::removeFile(p); }},
    };
    for (const Case& c : cases) {
        const SharedPtr<Viewable> item = snapshot();
        c.spoil(item->getPath());
        item->setChannel(-1, false);
        EXPECT_EQ(item->getStatus(), Viewable::NOT_RENDERED) << c.name;
        EXPECT_EQ(item->getPixel(Pixel(1, 1), -1, 0)[0], 0.f) << c.name;
        const RgbBitmap shown = item->getDisplayBitmap(-1, 1, 1, 0, PixelRect());
        EXPECT_EQ(shown.getWidth(), W) << c.name;
    }
    // A foreign picture of another size in place of a snapshot is refused the same way.
    PatternHost other(W * 2, H);
    const SharedPtr<Viewable> item = snapshot();
    ASSERT_TRUE(other.host.frameBuffer->saveExr(item->getPath(), IFrameBuffer::ExrStats(), PixelRect()));
    item->setChannel(-1, false);
    EXPECT_EQ(item->getStatus(), Viewable::NOT_RENDERED);
}

TEST_F(HistoryFixture, ComparisonJoinsBothSidesAtTheDivider) {
    CompareView view;
    int liveOnly = -1;
    auto observer = makeFunction<void(bool)>([&liveOnly](bool only) { liveOnly = only ? 1 : 0; });
    addObserver(view.liveOnlyChanged, WeakPtr<Function<void(bool)>>(observer));
    view.setLive(live.frameBuffer());
    EXPECT_EQ(view.getSplit(), W / 2);
    EXPECT_EQ(liveOnly, 1);
    const SharedPtr<Viewable> a = snapshot();
    // The live frame changes after the snapshot: cleared to black.
    live.host.frameBuffer->clearRegion(PixelRect(0, 0, W, H), false);
    view.setViewable(a.get(), CompareView::LEFT);
    EXPECT_EQ(liveOnly, 0);
    EXPECT_EQ(view.getLeft(), a.get());
    EXPECT_EQ(view.getRight(), view.getLive());
    const RgbBitmap joined = view.getDisplayBitmap(Pixel(1, 1), PixelRect(), -1, 2);
    ASSERT_EQ(joined.getWidth(), W);
    // Left of the divider the snapshot's red, from it on the live black.
    EXPECT_GT(joined(W / 2 - 1, 10).r, 100);
    EXPECT_EQ(joined(W / 2, 10).b, 0);
    EXPECT_EQ(joined(W / 2, 10).r, 0);
    // Dragged to the right edge: entirely A; the same snapshot again on the left returns it.
    view.beginDrag(Pixel(W / 2, 5), Pixel(0, 0), 1, 1);
    EXPECT_EQ(view.dragTo(Pixel(1000, 5), Pixel(0, 0), 1, 1), int(wxCURSOR_SIZEWE));
    EXPECT_EQ(view.getSplit(), W);
    view.endDrag();
    EXPECT_GT(view.getDisplayBitmap(Pixel(1, 1), PixelRect(), -1, 2)(W - 1, 10).b, 100);
    view.setViewable(a.get(), CompareView::LEFT);
    EXPECT_EQ(view.getLeft(), view.getLive());
    EXPECT_EQ(liveOnly, 1);
    EXPECT_FALSE(a->getFrameBuffer()->hasPixels());
}

TEST_F(HistoryFixture, SnapshotOfAnotherSizeShowsTheSizeMismatchText) {
    PatternHost other(W / 2, H);
    store.basePath = dir.path();
    ASSERT_TRUE(store.storeSnapshot(other.host.frameBuffer, other.host.core->getStats(), RgbBitmap(), 512));
    // The render went on at another size: the snapshot's source is now 64 wide.
    const SharedPtr<Viewable> item = store.at(0);
    other.host.settings.set(Setting::IMAGE_WIDTH, PropertyValue(W));
    other.host.core->setupFrame(&other.host.settings, other.host.frameBuffer, Array<SharedPtr<IRenderElement>>(),
                                other.host.logger);
    item->setChannel(-1, false);
    EXPECT_EQ(item->getStatus(), Viewable::SIZE_MISMATCH);
    const RgbBitmap text = item->getDisplayBitmap(-1, 1, 1, 0, PixelRect());
    int white = 0;
    int black = 0;
    for (int x = 0; x < text.getWidth(); ++x) {
        for (int y = 0; y < text.getHeight(); ++y) {
            white += text(x, y).r > 200;
            black += text(x, y).r < 20;
        }
    }
    // White text repeated over black.
    EXPECT_GT(white, 50);
    EXPECT_GT(black, white);
    EXPECT_EQ(item->getPixel(Pixel(0, 0), -1, 0)[0], 0.f);
}

} // namespace
} // namespace Velmix
