#include "standalone/ScenePack.h"

#include "base/common/Exception.h"
#include "base/io/DirectoryVfs.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "core/api/ICore.h"
#include "core/api/IScene.h"
#include "core/api/SettingIds.h"
#include "standalone/NullLogger.h"
#include "standalone/PackFileTesting.h"
#include "standalone/PackFileVfs.h"
#include "standalone/RecordingDirectoryVfs.h"
#include "standalone/SceneReading.h"
#include "standalone/StandaloneJob.h"
#include "standalone/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace Velmix {
namespace {

using Testing::readBytes;

/// One scene read into a core scene of its own.
class SceneRead {
public:
    SceneRead() : m_core(ICore::createInstance(u"ScenePackTest")), m_logger(m_core->getStats()) {
        job.core = m_core;
        job.scene = m_core->createScene();
        job.settings = &settings;
        job.logger = &m_logger;
    }
    ~SceneRead() {
        m_core->destroyScene(job.scene);
        ICore::destroyInstance(m_core);
    }
    void read(const SharedPtr<Io::Abstract::VirtualFileSystem>& files, const FilePath& scene) {
        SceneReading::read(job, files, scene);
    }

    StandaloneJob job;
    StandaloneSettings settings;

private:
    ICore* m_core;
    NullLogger m_logger;
};

std::vector<std::string> namesOf(const Stack<FilePath>& files) {
    std::vector<std::string> names;
    for (const FilePath& f : files) {
        names.push_back(f.genericStr().toUtf8());
    }
    return names;
}

// A scene read through the recorder names every file it took; its pack holds them and the
// master's settings files, and the scene reads from the pack alone with those settings applied.
TEST(ScenePack, APackHoldsEveryFileTheSceneTookAndReadsOnItsOwn) {
    struct Case {
        const char* folder;
        const char16_t* scene;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"samples/envlit", u"envlit.scn",
         {"checker.png", "envlit.conf", "envlit.mtl", "envlit.scn", "geometry/cube.obj", "geometry/ground.obj",
          "sky.hdr"}},
        {"samples/cornell", u"cornell.scn", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TestDirectory dir;
        const FilePath folder(String::fromUtf8(std::string(VELMIX_SOURCE_DIR "/") + c.folder));
        auto recorder = makeShared<RecordingDirectoryVfs>(folder);
        {
            SceneRead master;
            master.read(recorder, FilePath(c.scene));
        }
        const Stack<FilePath> taken = recorder->files();
        if (!c.files.empty()) {
            EXPECT_EQ(namesOf(taken), c.files);
        }
        const FilePath conf = dir / u"master.conf";
        std::ofstream(conf.nativeUtf8()) << "int image.width = 37\n";
        const FilePath pack = dir / u"scene.pack";
        const ScenePack::Summary summary = ScenePack::write(*recorder, FilePath(c.scene), taken, Stack<FilePath>{conf}, pack);
        // The scene once (as export.scn), every other file and the settings file.
        EXPECT_EQ(summary.files, taken.size() + 1);
        EXPECT_EQ(summary.bytes, Io::fileSize(pack));

        auto packed = makeShared<PackFileVfs>(pack);
        EXPECT_TRUE(packed->fileExists(FilePath(u"velmix-master-1.conf")));
        EXPECT_FALSE(packed->fileExists(FilePath(c.scene)));
        SceneRead node;
        node.settings.set(Setting::IMAGE_WIDTH, PropertyValue(5));
        ASSERT_NO_THROW(node.read(packed, FilePath(ScenePack::SCENE_ENTRY)));
        EXPECT_EQ(node.settings.get(Setting::IMAGE_WIDTH).getInt(), 37);
    }
}

TEST(ScenePack, AFileThatCannotBePackedIsNamedAndLeavesNoPack) {
    TestDirectory dir;
    Testing::writeBytes(dir / u"scene.scn", "<scene><confFile>a.conf</confFile></scene>");
    Testing::writeBytes(dir / u"a.conf", "int image.width = 10\n");
    Testing::writeBytes(dir / u"export.scn", "<scene/>");
    const Io::DirectoryVfs files(dir.path());
    const FilePath pack = dir / u"out.pack";
    struct Case {
        const char* what;
        Stack<FilePath> names;
        Stack<FilePath> confs;
        std::string message;
    };
    const Case cases[] = {
        {"a file gone since the scene was read", {FilePath(u"a.conf"), FilePath(u"geometry/gone.obj")}, {},
         "The scene's file 'geometry/gone.obj' cannot be packed for the render nodes: Cannot open"},
        {"a settings file of the master that is gone", {}, {dir / u"missing.conf"},
         "The settings file '" + (dir / u"missing.conf").genericStr().toUtf8() +
             "' cannot be packed for the render nodes"},
        {"a file named as the pack's scene", {FilePath(u"export.scn")}, {},
         "The scene refers to a file named 'export.scn', a name the pack for the render nodes keeps for its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ScenePack::write(files, FilePath(u"scene.scn"), c.names, c.confs, pack);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage().toUtf8().rfind(c.message, 0), 0u) << e.getMessage().toUtf8();
        }
        EXPECT_FALSE(Io::fileExists(pack));
    }
}

TEST(ScenePack, SettingsFilesAreNamedAtTheEndOfTheScene) {
    const Stack<String> two{u"velmix-master-1.conf", u"velmix-master-2.conf"};
    const std::string added =
        "<confFile>velmix-master-1.conf</confFile>\n<confFile>velmix-master-2.conf</confFile>\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("<scene><camera/></scene>")) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        std::string scene;
        Stack<String> names;
        std::string expected;
    };
    const Case cases[] = {
        {"<scene><camera/></scene>\n", two, "<scene><camera/>" + added + "</scene>\n"},
        {"<SCENE><camera/></SCENE >", two, "<SCENE><camera/>" + added + "</SCENE >"},
        {utf16, two, "<scene><camera/>" + added + "</scene>"},
        {"<scene>\xC3\xA9</scene>", Stack<String>{u"a.conf"}, "<scene>\xC3\xA9<confFile>a.conf</confFile>\n</scene>"},
        // Without settings files the scene goes as it is, whatever it holds.
        {utf16, {}, utf16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScenePack::withSettingsFiles(c.scene, c.names), c.expected) << c.scene;
    }
    EXPECT_THROW(ScenePack::withSettingsFiles("<scen/>", two), Exception);
}

} // namespace
} // namespace Velmix
