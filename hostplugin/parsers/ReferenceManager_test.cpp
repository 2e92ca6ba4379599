// The change tracker: what it references and reports at a render's start, and how host messages,
// notifications and callbacks become its change sets in interactive renders.

#include "hostplugin/parsers/ReferenceManager.h"

#include "base/io/FileSystem.h"
#include "core/api/IStats.h"
#include "core/api/NullCoreTesting.h"
#include "host/objects/AssetEnum.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Notifications.h"
#include "host/scene/AssetResolution.h"
#include "host/testing/HostTesting.h"
#include "hostplugin/maxApi/ParamChangeReactions.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Velmix {
namespace {

using namespace Testing;

// Only the translation is written; the rest of the transform stays as a default-constructed
// Matrix3 holds it, the same value the tests use as the viewport's starting transform.
Host::Matrix3 translation(float x, float y, float z) {
    Host::Matrix3 tm;
    tm.SetTrans(Host::Point3(x, y, z));
    return tm;
}

/// An object that names one file for rendering.
class FileThing : public Host::Testing::Thing {
public:
    explicit FileThing(Host::MSTR name) : file(std::move(name)) {}
    // The file is reported only in an enumeration for rendering. When the caller asks for missing
    // files only, it is reported just if its path resolves to nothing, so an existing file stays
    // out of the tracker's missing list.
    void EnumAuxFiles(Host::AssetEnumCallback& callback, Host::DWORD flags) override {
        const Host::AssetUser asset(file, Host::kBitmapAsset);
        if ((flags & Host::FILE_ENUM_RENDER) &&
            (!(flags & Host::FILE_ENUM_MISSING_ONLY) || asset.GetFullFilePath().empty())) {
            callback.RecordAsset(asset);
        }
        // The base class enumerates whatever the flags were, so its own part of the walk is not
        // cut off when this object's file is left out.
        Thing::EnumAuxFiles(callback, flags);
    }
    Host::MSTR file;
};

/// Statistics whose rendering stage has lasted a set time.
class StageTimeStats final : public IStats {
public:
    // The stage is fixed to rendering, so the time a test puts into renderingTime is the rendering
    // time the interrupt rule sees, without a real render or any waiting.
    int getCurrentStage() const override { return STAGE_RENDERING; }
    void setStage(int) override {}
    int getStageTime(int stage) const override { return stage == STAGE_RENDERING ? renderingTime : 0; }
    int getTotalTime() const override { return renderingTime; }
    std::uint64_t getCounter(int) const override { return 0; }
    void reset() override { renderingTime = 0; }
    int getStageFlag() const override { return 0; }
    IFrameBuffer::ExrStats getExrStats() const override { return IFrameBuffer::ExrStats(); }
    void addExrStats(const IFrameBuffer::ExrStats&) override {}
    String formatRenderStamp(const String&, bool) const override { return String(); }
    int renderingTime = 0;
};

/// A core that counts the cancels of its running render; nothing else is used.
class CancelCountingCore final : public Testing::NullCore {
public:
    IStats* getStats() override { return &stats; }
    void cancelRender() override { ++cancels; }
    bool isCancelled() const override { return cancels > 0; }
    // The core claims to be inside a frame from the start, so a tracker under test finds a run
    // that can be cancelled. isCancelled turns true with the first cancel.
    bool isInRenderFrame() const override { return true; }
    StageTimeStats stats;
    int cancels = 0;
};

using ReferenceManagerTest = Host::Testing::HostFixture;

TEST_F(ReferenceManagerTest, ARenderStartCollectsTheMissingFilesOfTheWholeHierarchy) {
    const FilePath present = folder / "present.png";
    // The stream is a temporary, so the file is written and closed at the end of this statement
    // and is on disk before the enumeration looks for it.
    std::ofstream(present.genericStr().toUtf8()) << "x";
    Host::INode* parent = host->CreateObjectNode(new FileThing(u"gone/wood.png"), u"Parent");
    Host::INode* child = host->CreateObjectNode(new FileThing(Host::toHost(present.genericStr())), u"Child");
    Host::INode* grandchild = host->CreateObjectNode(new FileThing(u"gone/stone.png"), u"Grandchild");
    // A second node naming the same missing file must not give a second entry, since missingAssets
    // is a set and the error message prints one line per entry.
    host->CreateObjectNode(new FileThing(u"gone/wood.png"), u"Again");
    parent->AttachChild(child);
    child->AttachChild(grandchild);
    // A node whose object has no file name must add nothing to the missing files, yet it still
    // counts as a tracked item.
    host->CreateObjectNode(new FileThing(Host::NULL_ASSET_TEXT), u"None");

    ReferenceManager references;
    // With the flag false, the first track call has to begin the render-begin pass itself and
    // report that by setting the flag.
    bool began = false;
    references.track(host->GetRootNode(), began);
    EXPECT_TRUE(began) << "tracking begins the render-begin pass";
    EXPECT_EQ(references.missingAssets, (std::set<String>{"gone/stone.png", "gone/wood.png"}));
    EXPECT_EQ(references.trackedCount, 6) << "the root and five nodes, each once";
    // The parent was already reached through the root, so tracking it directly must leave the
    // count at 6: the root, Parent, Child, Grandchild, Again and None.
    references.track(parent, began);
    EXPECT_EQ(references.trackedCount, 6) << "a tracked item is not tracked again";
    // Clearing also ends the render-begin pass that track began, not only the sets and flags.
    references.clearChanges();
    EXPECT_TRUE(references.missingAssets.empty());
    references.release();
}

// A scene of two boxes that share one material, so that a material change has to be traced to more
// than one node, and a renderer whose settings drive the tracker. Tests call start() to get a
// tracker without pending changes, make an edit and read the change sets.
class InteractiveTrackerTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        box = addBox(*host, u"Box", 10.f, Host::Point3(0, 0, 0));
        other = addBox(*host, u"Other", 10.f, Host::Point3(30, 0, 0));
        material = standardMaterial(u"Red", Host::Color(0.8f, 0.1f, 0.1f));
        box->SetMtl(material);
        other->SetMtl(material);
    }
    // The tracker references scene nodes and the renderer, so it lets go of them before the base
    // fixture takes the host down. This also runs when an assertion ends a test early.
    void TearDown() override {
        if (tracker) {
            tracker->release();
            tracker.reset();
        }
        RendererFixture::TearDown();
    }
    // Plays the part of the frame routine up to the end of a first translation. The settings are
    // written before the tracker is built, because its constructor decides from them whether to
    // follow the host's callbacks.
    ReferenceManager& start(bool interactive, int minRenderTime = 0, ICore* core = nullptr) {
        renderer->settings().set(RendererSetting::IS_INTERACTIVE, PropertyValue(interactive));
        renderer->settings().set(RendererSetting::INTERACTIVE_MIN_RENDER_TIME, PropertyValue(minRenderTime));
        // The new tracker is constructed before the assignment destroys an old one. Loops
        // therefore release and reset the former tracker before calling start(), or two trackers
        // would follow the host at the same time.
        tracker = std::make_unique<ReferenceManager>(0, host->GetRootNode(), renderer->settings().getBlock(),
                                                     &renderer->settings(), false, core, renderer);
        // True because beginRenderPass has already begun the pass, so track must not begin
        // another.
        bool began = true;
        tracker->beginRenderPass();
        tracker->track(host->GetRootNode(), began);
        // A new tracker has settingsChanged and environmentChanged raised so that the first
        // translation covers everything. Without this call, hasChanges() would be true before any
        // edit.
        tracker->clearChanges();
        return *tracker;
    }
    VelmixMax* renderer = nullptr;
    Host::INode* box = nullptr;
    Host::INode* other = nullptr;
    Host::Mtl* material = nullptr;
    std::unique_ptr<ReferenceManager> tracker;
};

// Each kind of scene edit lands in its own change set, so that the update rebuilds only what it must.
TEST_F(InteractiveTrackerTest, EditsLandInTheirChangeSets) {
    struct Case {
        const char* name;
        std::function<void(InteractiveTrackerTest&)> edit;
        std::set<Host::INode*> changed, moved, materialChanged;
        int deleted;
        bool environment;
    };
    // The rows edit one scene in turn and the edits pile up, so their order matters: the shared
    // material must change while both boxes still use it, before Box gets Blue and before Other is
    // deleted.
    const std::vector<Case> cases = {
        {"a node moves", [](InteractiveTrackerTest& t) { t.box->SetNodeTM(0, translation(5, 0, 0)); },
         {}, {box}, {}, 0, false},
        {"a shared material changes",
         [](InteractiveTrackerTest& t) {
             // One edit, two affected nodes: Box and Other both use this material, so both must
             // appear in materialChangedNodes while changedNodes stays empty.
             static_cast<Host::StdMat2*>(t.material)->SetDiffuseAt(Host::Color(0.1f, 0.8f, 0.1f), 0);
         },
         {}, {}, {box, other}, 0, false},
        {"a node gets another material",
         [](InteractiveTrackerTest& t) { t.box->SetMtl(standardMaterial(u"Blue", Host::Color(0.1f, 0.1f, 0.8f))); },
         {}, {}, {box}, 0, false},
        {"a node is deleted", [](InteractiveTrackerTest& t) { t.host->DeleteNode(t.other); }, {}, {}, {}, 1, false},
        {"a linked child is translated",
         [](InteractiveTrackerTest& t) {
             // The child is created after the tracker started, so the tracker learns of it through
             // the edit itself and must mark it for translation as a new node.
             Host::INode* child = addBox(*t.host, u"Child", 2.f, Host::Point3(0, 0, 20));
             t.box->AttachChild(child);
         },
         {}, {}, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (tracker) {
            tracker->release();
            tracker.reset();
        }
        ReferenceManager& references = start(true);
        c.edit(*this);
        EXPECT_TRUE(references.hasChanges());
        EXPECT_EQ(references.movedNodes, c.moved);
        EXPECT_EQ(references.materialChangedNodes, c.materialChanged);
        EXPECT_EQ(int(references.deletedHandles.size()), c.deleted);
        // The child does not exist when the table is built, so its row cannot list the pointer.
        // The node is recognised by its name instead.
        if (std::string(c.name) == "a linked child is translated") {
            ASSERT_EQ(references.changedNodes.size(), 1u);
            EXPECT_EQ(Host::fromHost((*references.changedNodes.begin())->GetName()), "Child");
        } else {
            EXPECT_EQ(references.changedNodes, c.changed);
        }
        references.clearChanges();
        EXPECT_FALSE(references.hasChanges());
    }
}

// A production tracker also holds references, so the move still sends it a message, which it must
// drop. The time change and the reset broadcast must not reach it at all, as it registers no
// callbacks.
TEST_F(InteractiveTrackerTest, AProductionRenderIgnoresEveryEditAndTheHostsNotifications) {
    const int before = Host::RegisteredNotificationCount();
    ReferenceManager& references = start(false);
    EXPECT_EQ(Host::RegisteredNotificationCount(), before) << "no notifications registered";
    box->SetNodeTM(0, translation(5, 0, 0));
    host->SetTime(10);
    Host::BroadcastNotification(Host::NOTIFY_SYSTEM_PRE_RESET);
    EXPECT_FALSE(references.hasChanges());
    EXPECT_FALSE(references.abortRequested);
}

TEST_F(InteractiveTrackerTest, TimeChangesRetranslateEverythingAndSceneResetsAbort) {
    ReferenceManager& references = start(true);
    host->SetTime(160);
    EXPECT_TRUE(references.settingsChanged);
    EXPECT_EQ(references.time(), 160);
    // With settingsChanged raised, the set comes from the references rather than from
    // changedNodes. It holds the two boxes but not the scene root, although the root is tracked
    // too.
    EXPECT_EQ(references.changedNodesForUpdate(), (std::set<Host::INode*>{box, other}));
    references.clearChanges();
    for (int code : {Host::NOTIFY_SYSTEM_PRE_RESET, Host::NOTIFY_SYSTEM_PRE_NEW, Host::NOTIFY_FILE_PRE_OPEN,
                     Host::NOTIFY_SYSTEM_SHUTDOWN}) {
        // Lowered before each broadcast, so that a flag left by the previous code cannot pass for
        // the reaction to this one.
        references.abortRequested = false;
        Host::BroadcastNotification(code);
        EXPECT_TRUE(references.abortRequested) << code;
    }
}

// Every row of the parameter change reactions: the message the block sends and what the tracker
// makes of it.
TEST_F(InteractiveTrackerTest, ParameterChangesGiveTheReactionOfTheirKind) {
    // Parameter changes count only for the host's current renderer, as the last test shows;
    // without this, the rows that expect a flag would fail.
    host->AssignCurRenderer(renderer);
    const struct {
        int id;
        const char* name;
        std::vector<Host::RefMessage> messages;
        bool settings, environment, elements;
    } rows[] = {
        {101, "geometry.accelerationStructure (scene, dialog layout)", {REFMSG_VELMIX_SETTINGS}, true, false, false},
        {1000, "mtlOverride (scene)", {REFMSG_VELMIX_SETTINGS}, true, false, false},
        {1085, "renderSelected.includeMode (scene)", {REFMSG_VELMIX_SETTINGS}, true, false, false},
        {185, "vfb.type (silent, dialog layout)", {}, false, false, false},
        {144, "progressive.passLimit (silent)", {}, false, false, false},
        {1077, "colormap.exposureType (silent)", {}, false, false, false},
        {120, "shading.renderEngine (other, dialog layout)", {REFMSG_VELMIX_OTHER}, false, true, false},
        {151, "bg.overrideDirect (other)", {REFMSG_VELMIX_OTHER}, false, true, false},
        {994, "adaptivity.enable (other, then elements)", {REFMSG_VELMIX_OTHER, REFMSG_VELMIX_ELEMENTS}, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(paramChangeMessages(row.id), row.messages);
        if (tracker) {
            tracker->release();
            tracker.reset();
        }
        ReferenceManager& references = start(true);
        renderer->onParamChanged(row.id);
        EXPECT_EQ(references.settingsChanged, row.settings);
        EXPECT_EQ(references.environmentChanged, row.environment);
        EXPECT_EQ(references.elementsChanged, row.elements);
        // sceneChanged comes with the other and elements messages but not with the settings
        // message. For example, 994 sends both and raises all three flags, while 101 raises
        // settingsChanged alone.
        EXPECT_EQ(references.sceneChanged, row.environment || row.elements);
    }
    // The dialog layout is decided apart from the messages: 185 and 144 both send none, yet only
    // 185 updates the layout.
    EXPECT_TRUE(paramChangeUpdatesDialogLayout(101));
    EXPECT_TRUE(paramChangeUpdatesDialogLayout(185));
    EXPECT_FALSE(paramChangeUpdatesDialogLayout(144));
}

// interactive.minRenderTime: a change cancels the running render at once only when the minimum
// render time is 0, the run began more than twice that time ago, or the core has rendered for
// longer than it; otherwise the change waits (marked) for the frame routine's next poll.
TEST_F(InteractiveTrackerTest, AChangeInterruptsARunOnlyByTheMinimumRenderTime) {
    // Times far from the limits, so that a slow machine does not cross one during the case.
    const struct {
        const char* name;
        int minRenderTime;
        // Milliseconds compared with twice the minimum: for 5000 the limit is 10000, so 9000
        // leaves a second to spare and 10100 is already past it, where further delay changes
        // nothing.
        int sinceRunBegan;
        // Milliseconds compared with the minimum itself, not its double: 4000 is below 5000 and
        // must wait, 5001 is above it and cancels, even though the run began 0 ms ago.
        int renderingTime;
        bool cancels;
    } rows[] = {
        {"no minimum render time", 0, 0, 0, true},
        {"a run that has just begun", 5000, 0, 0, false},
        {"a run that began less than twice the time ago", 5000, 9000, 0, false},
        {"a run that began more than twice the time ago", 5000, 10100, 0, true},
        {"a run that has rendered for less than the time", 5000, 0, 4000, false},
        {"a run that has rendered for longer than the time", 5000, 0, 5001, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (tracker) {
            tracker->release();
            tracker.reset();
        }
        // The tracker keeps a plain pointer to this core, which lives for one pass of the loop.
        // That is why the tracker is released and reset at the end of the body.
        CancelCountingCore core;
        ReferenceManager& references = start(true, row.minRenderTime, &core);
        EXPECT_EQ(references.minRenderTime, row.minRenderTime);
        // Moves the stored time back instead of sleeping. It is set after start() because
        // construction stores the current time there.
        references.lastRenderEnd = steadyMilliseconds() - row.sinceRunBegan;
        core.stats.renderingTime = row.renderingTime;
        EXPECT_EQ(references.mayInterrupt(), row.cancels);
        // From the second row on, the box already stands at this position, so the test relies on
        // the host sending the message even for an equal transform.
        box->SetNodeTM(0, translation(5, 0, 0));
        EXPECT_EQ(core.cancels, row.cancels ? 1 : 0);
        EXPECT_TRUE(references.hasChanges()) << "the change is kept for the next run either way";
        EXPECT_EQ(references.movedNodes, (std::set<Host::INode*>{box}));
        references.release();
        tracker.reset();
    }
}

// With no minimum render time, node, material, viewport and time changes cancel the run at once;
// the renderer's own parameter messages and the selection only mark the change.
TEST_F(InteractiveTrackerTest, WhichChangesCancelTheRunAtOnce) {
    host->AssignCurRenderer(renderer);
    // The selection row expects a change to be marked, so a render-selected mode is set before any
    // tracker starts.
    renderer->settings().set(RendererSetting::RENDER_SELECTED_MODE, PropertyValue(1));
    const struct {
        const char* name;
        std::function<void(InteractiveTrackerTest&)> edit;
        bool cancels;
    } rows[] = {
        {"a node moves", [](InteractiveTrackerTest& t) { t.box->SetNodeTM(0, translation(5, 0, 0)); }, true},
        {"a material changes",
         [](InteractiveTrackerTest& t) {
             static_cast<Host::StdMat2*>(t.material)->SetDiffuseAt(Host::Color(0.1f, 0.8f, 0.1f), 0);
         },
         true},
        {"the viewport changes",
         [](InteractiveTrackerTest& t) {
             t.host->viewport().affineTM = translation(0, 0, -50);
             // Changing the view alone tells the tracker nothing. The redraw calls its proc, which
             // compares the active viewport with the stored view; the render type in the next row
             // is noticed the same way.
             t.host->RedrawViews(0);
         },
         true},
        {"the area to render becomes a region",
         [](InteractiveTrackerTest& t) {
             t.host->SetRenderType(2);
             t.host->RedrawViews(0);
         },
         true},
        {"the time changes", [](InteractiveTrackerTest& t) { t.host->SetTime(160); }, true},
        {"a redraw of the same view", [](InteractiveTrackerTest& t) { t.host->RedrawViews(0); }, false},
        {"a scene setting changes", [](InteractiveTrackerTest& t) { t.renderer->onParamChanged(1000); }, false},
        {"another setting changes", [](InteractiveTrackerTest& t) { t.renderer->onParamChanged(120); }, false},
        {"the selection changes",
         [](InteractiveTrackerTest& t) { Host::BroadcastNotification(Host::NOTIFY_SELECTIONSET_CHANGED); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (tracker) {
            tracker->release();
            tracker.reset();
        }
        // Earlier rows leave the view, the render type and the time changed. They are put back
        // before the new tracker starts, so that these resets do not count as its changes.
        host->viewport().affineTM = Host::Matrix3();
        host->SetRenderType(0);
        host->SetTime(0);
        // Parameter changes of the set-up reach the renderer before the tracker starts.
        host->ProcessEvents();
        CancelCountingCore core;
        ReferenceManager& references = start(true, 0, &core);
        row.edit(*this);
        // Tested as more than zero, not as an exact count, because one edit may reach the tracker
        // by several messages. The minimum render time of 0 leaves the kind of change as the only
        // thing that decides.
        EXPECT_EQ(core.cancels > 0, row.cancels);
        // Rows that do not cancel must still leave a change for the next poll; only the redraw of
        // an unchanged view leaves nothing.
        EXPECT_EQ(references.hasChanges(), std::string(row.name) != "a redraw of the same view");
        references.release();
        tracker.reset();
    }
}

TEST_F(InteractiveTrackerTest, ARendererThatIsNotTheProductionRendererIgnoresParameterChanges) {
    ReferenceManager& references = start(true);
    // The tracker holds the first renderer while another becomes the production renderer.
    ASSERT_NE(makeRenderer(), renderer);
    // The same id raises settingsChanged in the reactions test, where this renderer is the current
    // one, so the flag staying low here comes from the renderer's role and not from the parameter.
    renderer->onParamChanged(1000);
    EXPECT_FALSE(references.settingsChanged);
}

} // namespace
} // namespace Velmix
