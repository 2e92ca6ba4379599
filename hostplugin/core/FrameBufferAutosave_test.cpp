// The autosave rings: periodic files at the interval on the steady clock, first missing then
// oldest slot, wrapping; one final file after a render; failures reported; material-editor
// renders never autosave.

#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/SettingIds.h"
#include "hostplugin/core/FrameBufferAutosave.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace Velmix {
namespace {

using namespace Testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FrameBufferAutosaveTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        MaxSettings& settings = renderer->settings();
        settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
        settings.set(RendererSetting::VFB_AUTOSAVE_ENABLE, PropertyValue(true));
        settings.set(RendererSetting::VFB_AUTOSAVE_INTERVAL, PropertyValue(0.01f));
        settings.set(RendererSetting::VFB_AUTOSAVE_FILENAME, PropertyValue((folder / "shot.EXR").genericStr()));
        settings.set(RendererSetting::VFB_AUTOSAVE_COUNT, PropertyValue(3));
        settings.set(RendererSetting::VFB_AUTOSAVE_COUNT_END, PropertyValue(2));
        host->SetRendWidth(8);
        host->SetRendHeight(6);
        camera = addCamera(*host, u"Cam", Host::Point3(0, -10, 0), Host::Point3(0, 0, 0));
    }
    FrameBufferAutosave make(const FilePath& working = FilePath()) {
        return FrameBufferAutosave(renderer->settings(), params, working.isEmpty() ? folder : working,
                                   MaxEnvironment::get()->mainCore()->getStats());
    }
    IFrameBuffer* frameBuffer() { return MaxEnvironment::get()->mainFrameBuffer(); }
    /// The names of the folder's autosave files.
    std::set<std::string> files() {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.nativeUtf8())) {
            if (entry.path().filename().string().starts_with("shot")) {
                names.insert(entry.path().filename().string());
            }
        }
        return names;
    }
    void touch(const std::string& name, fs::file_time_type time) {
        std::ofstream(fs::path(folder.nativeUtf8()) / name) << "old";
        fs::last_write_time(fs::path(folder.nativeUtf8()) / name, time);
    }

    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
    RenderParams params;
};

TEST_F(FrameBufferAutosaveTest, FileNamesFollowTheBaseNameWithoutItsExtension) {
    const FrameBufferAutosave autosave = make();
    EXPECT_EQ(autosave.intervalMs(), 600);
    EXPECT_EQ(autosave.fileName(false, 0), folder / "shot_001.exr");
    EXPECT_EQ(autosave.fileName(true, 2), folder / "shot_end003.exr");
    EXPECT_EQ(autosave.fileName(false, 99999), folder / "shot_100000.exr");
    // A relative name lies in the working folder.
    renderer->settings().set(RendererSetting::VFB_AUTOSAVE_FILENAME, PropertyValue(String("take")));
    EXPECT_EQ(make(FilePath(u"/work/velmix")).fileName(false, 4), FilePath(u"/work/velmix") / "take_005.exr");
    // The probe of the setup leaves no file behind.
    EXPECT_TRUE(files().empty());
}

// The periodic ring starts at the first missing file, else at the oldest, and then wraps; saves
// come only once an interval has passed since the last one.
TEST_F(FrameBufferAutosaveTest, PeriodicSavesFillTheRingFromTheFirstFreeOrOldestSlot) {
    ASSERT_TRUE(host->RenderOneFrame(0, camera));
    for (const std::string& name : files()) {
        fs::remove(fs::path(folder.nativeUtf8()) / name);
    }
    const fs::file_time_type now = fs::file_time_type::clock::now();
    touch("shot_001.exr", now - 1h);
    touch("shot_003.exr", now - 2h);
    {
        // The interval counts from the construction, which lies between these two readings.
        const auto before = FrameBufferAutosave::Clock::now();
        FrameBufferAutosave autosave = make();
        const auto start = FrameBufferAutosave::Clock::now();
        EXPECT_EQ(autosave.nextSlot(), 1);
        autosave.tick(frameBuffer(), before + 599ms);
        EXPECT_FALSE(fs::exists((folder / "shot_002.exr").nativeUtf8()));
        autosave.tick(frameBuffer(), start + 600ms);
        EXPECT_TRUE(fs::exists((folder / "shot_002.exr").nativeUtf8()));
        EXPECT_TRUE(fs::exists((folder / "shot_002_toneMapped.exr").nativeUtf8()));
        EXPECT_EQ(autosave.nextSlot(), 2);
        // The next one waits a full interval from the last save.
        autosave.tick(frameBuffer(), start + 1100ms);
        EXPECT_EQ(autosave.nextSlot(), 2);
        autosave.tick(frameBuffer(), start + 1200ms);
        autosave.tick(frameBuffer(), start + 1800ms);
        EXPECT_EQ(autosave.nextSlot(), 1);
        EXPECT_GT(fs::file_size((folder / "shot_003.exr").nativeUtf8()), 3u);
        EXPECT_GT(fs::file_size((folder / "shot_001.exr").nativeUtf8()), 3u);
    }
    // With every file present the oldest one is next: 002 was written first.
    fs::last_write_time((folder / "shot_002.exr").nativeUtf8(), now - 3h);
    EXPECT_EQ(make().nextSlot(), 1);
    EXPECT_EQ(make().chooseSlot(false, 0), -1);
}

// A whole render: the final ring gets one file per render (first free, then the oldest); a
// material-editor render and a cancelled one write none.
TEST_F(FrameBufferAutosaveTest, ARenderThatEndsWellWritesTheNextFinalFile) {
    MaxSettings& settings = renderer->settings();
    settings.set(RendererSetting::VFB_AUTOSAVE_COUNT, PropertyValue(0));
    ASSERT_TRUE(host->RenderOneFrame(0, camera));
    EXPECT_EQ(files(), (std::set<std::string>{"shot_end001.exr", "shot_end001_toneMapped.exr"}));
    ASSERT_TRUE(host->RenderOneFrame(0, camera));
    fs::last_write_time((folder / "shot_end001.exr").nativeUtf8(), fs::file_time_type::clock::now() - 1h);
    ASSERT_TRUE(host->RenderOneFrame(0, camera));
    EXPECT_EQ(files(), (std::set<std::string>{"shot_end001.exr", "shot_end001_toneMapped.exr", "shot_end002.exr",
                                              "shot_end002_toneMapped.exr"}));
    EXPECT_GT(fs::last_write_time((folder / "shot_end001.exr").nativeUtf8()),
              fs::last_write_time((folder / "shot_end002.exr").nativeUtf8()));

    RenderParams editor;
    editor.inMtlEdit = 1;
    FrameBufferAutosave preview(settings, editor, folder, MaxEnvironment::get()->mainCore()->getStats());
    EXPECT_EQ(preview.finalCount(), 0);
    EXPECT_EQ(preview.periodicCount(), 0);
}

// An unwritable folder: the setup warns for both rings and switches the periodic one off; a
// periodic or final save that fails later is reported and the periodic saves stop.
TEST_F(FrameBufferAutosaveTest, SavesThatCannotBeWrittenAreReported) {
    ASSERT_TRUE(host->RenderOneFrame(0, camera));
    MaxSettings& settings = renderer->settings();
    settings.set(RendererSetting::VFB_AUTOSAVE_FILENAME, PropertyValue(String("/nonexistent-folder/shot.exr")));
    FrameBufferAutosave missing = make();
    EXPECT_EQ(logged("Cannot create final autosave EXR file: \"/nonexistent-folder/shot\"."), 1);
    EXPECT_EQ(logged("Cannot create autosave EXR file: \"/nonexistent-folder/shot\". Autosaving will be disabled for "
                     "this render."),
              1);
    EXPECT_EQ(missing.periodicCount(), 0);
    EXPECT_FALSE(missing.saveFinal(frameBuffer()));
    EXPECT_EQ(logged("Cannot write final autosave EXR file: \"/nonexistent-folder/shot_end001.exr\"."), 1);

    // The folder goes away after the setup.
    const FilePath gone = folder / "gone";
    fs::create_directory(gone.nativeUtf8());
    settings.set(RendererSetting::VFB_AUTOSAVE_FILENAME, PropertyValue((gone / "shot").genericStr()));
    FrameBufferAutosave later = make();
    ASSERT_EQ(later.periodicCount(), 3);
    fs::remove(gone.nativeUtf8());
    later.tick(frameBuffer(), FrameBufferAutosave::Clock::now() + 1s);
    EXPECT_EQ(logged("Cannot write autosave EXR file: \"" + (gone / "shot_001.exr").genericStr().toUtf8() +
                     "\". Autosaving will be disabled for this render."),
              1);
    EXPECT_EQ(later.periodicCount(), 0);
}

} // namespace
} // namespace Velmix
