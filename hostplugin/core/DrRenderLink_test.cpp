// The plug-in's side of distributed rendering, against a distributed-rendering object that records
// what it is given: the master's job and its temporary scene, the cases that keep the frame on this
// machine, the slave's polls and results on a clock of the test's, and the nodes' messages.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "core/api/DrJob.h"
#include "core/api/ICore.h"
#include "core/api/IDistributedRender.h"
#include "core/api/SettingIds.h"
#include "host/objects/HostText.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/DrRenderLink.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <cstdlib>
#include <deque>
#include <filesystem>

namespace Velmix {
namespace {

using namespace Testing;

// Stands in for the nodes and the local node server. Each call leaves a trace that a test can
// count, and each poll takes the next scripted entry of answers, so a test decides when the server
// ends the frame or is lost.
class RecordingDistributedRender : public IDistributedRender {
public:
    void discoverNodes(Array<DrNodeAddress>&, const String&) override {}
    void beginRender(const DrJob& job) override {
        jobs.push_back(job);
        // Sampled here because the link removes its temporary scene in finish(); a later look at
        // the disk could not show that the file was there when the job was handed over.
        sceneExistedAtBegin = Io::fileExists(job.scenePath);
    }
    void sendResults(IFrameBuffer*, IStats*, bool allBands) override { sends.push_back(allBands); }
    int pollLocalServer() override {
        ++polls;
        // With no scripted answer the node server counts as connected, so ticks go on without
        // stopping the frame.
        if (answers.empty()) {
            return DR_CONNECTED;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void disconnectLocalServer() override { ++disconnects; }
    bool connectLocalServer() override { return true; }
    bool sendLocalMessage(const String&) override { return true; }
    int getNodeCount() override { return 0; }
    void getNodeInfo(int, bool& active, int& ms, String& name) override {
        active = false;
        ms = -1;
        name.clear();
    }
    String getDiscoveryWarning() override { return String(); }
    // Empty unless a test fills it; the link then finds no node that took part and says so in the
    // log.
    Array<DrNodeReport> getLastFrameReport() override { return report; }

    std::vector<DrJob> jobs;
    bool sceneExistedAtBegin = false;
    std::vector<bool> sends;
    std::deque<int> answers;
    int polls = 0;
    int disconnects = 0;
    Array<DrNodeReport> report;
};

// Fills record and params by hand, so that a DrRenderLink can be started, ticked and finished
// without rendering a frame. Distributed rendering is on and the render stamp off, as the stamp
// would add a warning of its own.
class DrRenderLinkTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        call("createCamera(\"Cam\", 0.8)");
        call("createBox(\"Box\", 10)");
        record.settings = &renderer->settings();
        record.frameBuffer = MaxEnvironment::get()->mainFrameBuffer();
        record.core = MaxEnvironment::get()->mainCore();
        params.sceneRoot = host->GetRootNode();
        params.viewNode = host->GetINodeByName(u"Cam");
        // Time is in ticks, so this is frame 7; the master's job must then carry the frame name
        // "7".
        params.time = 7 * Host::GetTicksPerFrame();
        settings().set(RendererSetting::DR_ENABLE, PropertyValue(true));
        settings().set(RendererSetting::RENDERSTAMP_USE, PropertyValue(false));
    }
    MaxSettings& settings() { return renderer->settings(); }
    // Appends the texts one by one and unaltered, so that blanks, tabs and comment marks reach the
    // link's own parsing.
    void addNodeEntries(std::initializer_list<const char16_t*> entries) {
        for (const char16_t* entry : entries) {
            const Host::MCHAR* texts[] = {entry};
            settings().getBlock()->Append(Host::ParamID(RendererSetting::DR_SLAVE_ADDRESSES), 1, texts);
        }
    }

    // Goes stale when a test resets the scene or restarts the plug-in; renderer and
    // record.settings must then be set again together.
    VelmixMax* renderer = nullptr;
    RenderRecord record;
    RenderParams params;
    RecordingDistributedRender distributed;
};

TEST_F(DrRenderLinkTest, TheMasterDescribesTheJobAndRemovesItsTemporaryScene) {
    // Of these seven entries three are nodes. Surrounding blanks and tabs are cut, blank entries
    // are dropped, and so are those whose first visible character is #. "node#2 " stays as
    // "node#2", since a # further in is part of the name.
    addNodeEntries({u" 10.0.0.1\t", u"", u"   ", u"# render farm", u"  #off", u"node#2 ", u"render3"});
    settings().set(RendererSetting::DR_SEARCH_DURING_RENDER, PropertyValue(true));
    for (const bool retain : {false, true}) {
        SCOPED_TRACE(retain);
        // The recorder outlives the pass, so it is emptied here; otherwise jobs[0] would still be
        // the job without the retain folder.
        distributed.jobs.clear();
        settings().set(RendererSetting::DR_RETAIN_EXR, PropertyValue(retain));
        DrRenderLink link;
        link.start(record, params, &distributed);
        ASSERT_EQ(distributed.jobs.size(), 1u);
        EXPECT_TRUE(distributed.sceneExistedAtBegin);
        const DrJob& job = distributed.jobs[0];
        ASSERT_EQ(job.nodes.size(), 3);
        EXPECT_EQ(job.nodes[0], "10.0.0.1");
        EXPECT_EQ(job.nodes[1], "node#2");
        EXPECT_EQ(job.nodes[2], "render3");
        EXPECT_EQ(job.frameBuffer, record.frameBuffer);
        EXPECT_EQ(job.logger, MaxEnvironment::get()->logger());
        EXPECT_TRUE(job.searchNodes);
        EXPECT_EQ(job.hostVersion, "Max" + toString(getMaxVersion()));
        EXPECT_EQ(job.cameraName, "Cam");
        EXPECT_EQ(job.frameName, "7");
        EXPECT_EQ(job.retainFolder, retain ? MaxEnvironment::get()->workingDirectory() / u"drDump/" : FilePath());
        EXPECT_NE(job.messageCallback.get(), nullptr);
        // Beside the working directory, under a name of its own.
        const String name = job.scenePath.fileName();
        EXPECT_TRUE(name.startsWith(u"sent_scene-") && name.endsWith(u".max")) << name.toUtf8();
        EXPECT_EQ(FilePath(job.scenePath.parentDirectory()) / u"",
                  FilePath(FilePath(settings().get(Setting::SYSTEM_WORKING_DIRECTORY).getString()).parentDirectory()) / u"");
        EXPECT_TRUE(link.isDistributing());
        EXPECT_FALSE(link.isSlave());
        // A master is not to poll the local node server; that exchange belongs to a slave.
        link.tick();
        EXPECT_EQ(distributed.polls, 0);
        // Logs once per pass that no node took part, because the recorded report is empty; the two
        // passes give the count of 2 checked after the loop.
        link.finish();
        EXPECT_FALSE(Io::fileExists(job.scenePath));
        EXPECT_TRUE(distributed.sends.empty());
    }
    // No node of the (recorded) frame took part.
    EXPECT_EQ(logged("Distributed rendering: no render node took part; the frame was rendered on this machine alone"), 2);
}

TEST_F(DrRenderLinkTest, ACommandLineRenderSendsTheSceneFileItOpened) {
    const FilePath opened = folder / u"opened.vxs";
    // Saving gives the host a scene file on disk, and the net render flag below makes this a
    // command-line render. Both are needed: with the flag but no file, the link cannot provide a
    // scene and the frame stays local.
    ASSERT_TRUE(host->SaveToFile(Host::toHost(opened.nativeStr()).c_str()));
    host->setNetRender(true);
    addNodeEntries({u"10.0.0.1"});
    DrRenderLink link;
    link.start(record, params, &distributed);
    ASSERT_EQ(distributed.jobs.size(), 1u);
    // Compares the contents and not the paths, so the check holds wherever the job's scene file
    // lies.
    EXPECT_EQ(Testing::readBytes(distributed.jobs[0].scenePath), Testing::readBytes(opened));
    link.finish();
    // The clean-up in finish() may remove a temporary scene but must leave the opened file alone.
    EXPECT_TRUE(Io::fileExists(opened));
}

// What keeps the frame on this machine, and what only warns.
TEST_F(DrRenderLinkTest, ScenesTheNodesCannotRenderRightStayOnThisMachine) {
    // The message is a part of the log line that the case must add exactly once; distributed says
    // whether the job still goes out after it.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        const char* message;
        bool distributed;
    };
    // The lambdas capture by reference and run only at c.setUp(), after the scene has been
    // rebuilt, so they change the fresh scene and settings.
    const std::vector<Case> cases = {
        {"a scene that cannot be saved",
         [&] {
             // A command-line render of a scene that no file holds.
             host->setNetRender(true);
         },
         "Cannot save temporary DR scene to: \"", false},
        {"a camera whose name another node has",
         [&] {
             // The job identifies its view by cameraName, so a second node called "Cam" makes that
             // name ambiguous.
             call("createBox(\"Cam\", 5)");
         },
         "several nodes are named \"Cam\"", false},
        {"a free view", [&] { params.viewNode = nullptr; },
         "Distributed rendering from a free (non-camera) view can lead to incorrect results.", true},
        {"the render stamp", [&] { settings().set(RendererSetting::RENDERSTAMP_USE, PropertyValue(true)); },
         "Distributed rendering is enabled, but the render stamp is turned on.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->resetScene();
        // The first case leaves this flag on. Without the reset the later cases would also be
        // command-line renders of a scene that no file holds, and would fail for that reason.
        host->setNetRender(false);
        renderer = makeRenderer();
        record.settings = &renderer->settings();
        settings().set(RendererSetting::DR_ENABLE, PropertyValue(true));
        settings().set(RendererSetting::RENDERSTAMP_USE, PropertyValue(false));
        addNodeEntries({u"10.0.0.1"});
        call("createCamera(\"Cam\", 0.8)");
        params.sceneRoot = host->GetRootNode();
        // Looked up before setUp runs, while "Cam" is still unique; afterwards the second case's
        // box has the same name.
        params.viewNode = host->GetINodeByName(u"Cam");
        distributed.jobs.clear();
        c.setUp();
        // The log grows across the cases, so the check is for one more line than before, not for a
        // total.
        const int before = logged(c.message);
        DrRenderLink link;
        link.start(record, params, &distributed);
        EXPECT_EQ(logged(c.message), before + 1);
        EXPECT_EQ(distributed.jobs.size(), c.distributed ? 1u : 0u);
        EXPECT_EQ(link.isDistributing(), c.distributed);
        link.finish();
        // Checked for refused frames too: a start that gave up must not leave a file behind.
        EXPECT_FALSE(Io::fileExists(link.temporaryScene()));
        if (!c.distributed) {
            // At least one, not exactly one, since the second refused case still finds the line of
            // the first.
            EXPECT_GE(logged("The frame renders on this machine only."), 1);
        }
    }
    // Without dr.enable nothing goes to the nodes.
    settings().set(RendererSetting::DR_ENABLE, PropertyValue(false));
    DrRenderLink link;
    link.start(record, params, &distributed);
    EXPECT_TRUE(link.temporaryScene().isEmpty());
    EXPECT_FALSE(link.isDistributing());
}

// The content of an Error element is taken out of its tags and put into a sentence with the
// slave's name. Another element, or text that is not XML, is quoted whole as unrecognized:
// <Hello>x</Hello> keeps its tags in the log.
TEST_F(DrRenderLinkTest, NodesMessagesBecomeErrorsOfTheMastersLog) {
    struct Case {
        const char* message;
        const char* text;
    } cases[] = {
        // (The host's log shows line breaks as blanks.)
        {"<Error>no texture</Error>",
         "Slave '10.0.0.5' reported error: no texture The image may come out wrong (e.g. darker or missing objects) "
         "because of this."},
        {"<Hello>x</Hello>", "Slave '10.0.0.5' sent unrecognized message. Maybe Velmix version mismatch? Message: "
                             "<Hello>x</Hello>"},
        {"not xml", "sent unrecognized message. Maybe Velmix version mismatch? Message: not xml"},
        // Control characters from the peer are escaped.
        {"<Error>a\x1b[2Jb</Error>", "x1b[2Jb The image may come out wrong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const int before = logged(c.text);
        DrRenderLink::reportSlaveMessage(u"10.0.0.5", String::fromUtf8(c.message));
        EXPECT_EQ(logged(c.text), before + 1);
    }
}

// A host that a node server started: polls every 333 ms, results every dr.synchInterval seconds
// from the previous send, the end command stops the frame in order and a lost node server cancels
// it; the final result and the goodbye at the end.
TEST_F(DrRenderLinkTest, ASlavePollsItsNodeServerAndSendsResultsOnItsInterval) {
    // Slave mode is taken from the environment as the plug-in starts, so the plug-in is stopped,
    // the variable set and the plug-in started again. The variable is cleared before the first
    // assertion, so a failed start cannot leave it set for later tests.
    stopRendererPlugin();
    host->setNetRender(true);
    setenv("VelmixDrSlave", "SlaveMode", 1);
    const bool started = startRendererPlugin();
    unsetenv("VelmixDrSlave");
    ASSERT_TRUE(started);
    ASSERT_TRUE(MaxEnvironment::get()->isDrSlave());
    // The renderer, core and frame buffer from SetUp belong to the plug-in that was stopped, so
    // they are fetched again.
    renderer = makeRenderer();
    record.settings = &renderer->settings();
    record.core = MaxEnvironment::get()->mainCore();
    record.frameBuffer = MaxEnvironment::get()->mainFrameBuffer();
    params.rendParams.isNetRender = 1;

    for (const int answer : {int(IDistributedRender::DR_END_RECEIVED), int(IDistributedRender::DR_NOT_CONNECTED)}) {
        SCOPED_TRACE(answer);
        settings().set(RendererSetting::DR_SYNCH_INTERVAL, PropertyValue(2));
        record.scene = record.core->createScene();
        // A session for each pass, because the second must begin with no stop requested although
        // the first ended with one.
        record.core->beginSession(record.scene, record.settings, record.frameBuffer, MaxEnvironment::get()->logger(),
                                  HostRenderInfo());
        // Hides the fixture's recorder, so that polls, sends and disconnects count from zero in
        // each pass.
        RecordingDistributedRender distributed;
        std::int64_t now = 1000;
        // The link reads now by reference, so assigning to it moves the link's clock without any
        // waiting.
        DrRenderLink link([&now] { return now; });
        link.start(record, params, &distributed);
        EXPECT_TRUE(link.isSlave());
        // Slaves never distribute further.
        EXPECT_FALSE(link.isDistributing());
        EXPECT_EQ(link.sendIntervalMs(), 2000);
        // The link starts at 1000, so the first poll is due at 1333 and the next at 1666. The gap
        // up to 2999 brings one poll, not one for each 333 ms missed. The first send comes at
        // 3000, 2000 ms after the start; the second is not due at 4999, only at 5000.
        const struct Step {
            std::int64_t at;
            int polls;
            std::size_t sends;
        } steps[] = {{1332, 0, 0}, {1333, 1, 0}, {1500, 1, 0}, {1666, 2, 0},
                     {2999, 3, 0}, {3000, 3, 1}, {4999, 4, 1}, {5000, 4, 2}};
        for (const Step& step : steps) {
            now = step.at;
            link.tick();
            EXPECT_EQ(distributed.polls, step.polls) << step.at;
            EXPECT_EQ(distributed.sends.size(), step.sends) << step.at;
        }
        EXPECT_FALSE(record.core->isStopRequested());
        distributed.answers.push_back(answer);
        // The last poll was at 4999, so at 5333 the next one is due and takes the queued answer.
        now += 333;
        link.tick();
        EXPECT_TRUE(record.core->isStopRequested());
        // Both answers stop the frame, but only the lost connection also marks it as cancelled.
        EXPECT_EQ(record.core->isCancelled(), answer == IDistributedRender::DR_NOT_CONNECTED);
        link.finish();
        ASSERT_FALSE(distributed.sends.empty());
        // The last send, made in finish(), must cover all bands, also after a cancelled frame.
        EXPECT_TRUE(distributed.sends.back());
        EXPECT_EQ(distributed.disconnects, 1);
        // The session was begun on this scene, so it ends before the scene is destroyed.
        record.core->endSession();
        record.core->destroyScene(record.scene);
        record.scene = nullptr;
    }
}

} // namespace
} // namespace Velmix
