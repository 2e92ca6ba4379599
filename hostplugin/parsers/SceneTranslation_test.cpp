// The translation of a host scene into a core scene: a dump of everything it made against a
// golden file (VELMIX_UPDATE_GOLDEN=1 rewrites it), the same dump from the serial and the
// parallel translation, the nodes left out with their warnings, no node evaluation from two
// threads at once, and the render meshes sampled over the shutter.

#include "base/io/FileSystem.h"
#include "base/system/Environment.h"
#include "core/api/ICore.h"
#include "host/objects/Constraints.h"
#include "host/objects/HostSerial.h"
#include "host/objects/HostText.h"
#include "host/objects/Particles.h"
#include "host/objects/Primitives.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/SceneDump.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace Velmix {
namespace {

using namespace Testing;

/// A triangle that grows with time; the host keeps its render mesh and reuses it at the next
/// evaluation. Records the times it was asked for.
class GrowingTriangle : public Host::GeomObject {
public:
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e570010, 0x1); }
    void GetClassName(Host::MSTR& name) override { name = u"GrowingTriangle"; }
    Host::Interval ObjectValidity(Host::TimeValue t) override { return animated ? Host::Interval(t, t) : Host::FOREVER; }
    Host::Mesh* GetRenderMesh(Host::TimeValue t, Host::INode*, Host::View&, Host::BOOL& needDelete) override {
        times.push_back(t);
        const float size = 10.f + float(t) / 80.f;
        mesh.verts = {{0, 0, 0}, {size, 0, 0}, {0, size, 0}};
        mesh.faces = {Host::Face{{0, 1, 2}, 1}};
        needDelete = 0;
        return &mesh;
    }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new GrowingTriangle(); }

    bool animated = true;
    Host::Mesh mesh;
    std::vector<Host::TimeValue> times;
};

/// A box that records the thread of the last request for its render mesh (the translation's,
/// which comes after every other).
class ThreadRecordingBox : public Host::GeomObject {
public:
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e570012, 0x1); }
    void GetClassName(Host::MSTR& name) override { name = u"ThreadRecordingBox"; }
    Host::Mesh* GetRenderMesh(Host::TimeValue, Host::INode*, Host::View&, Host::BOOL& needDelete) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            thread = std::this_thread::get_id();
        }
        auto* mesh = new Host::Mesh();
        Host::BuildBoxMesh(*mesh, 4.f);
        needDelete = 1;
        return mesh;
    }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new ThreadRecordingBox(); }
    std::thread::id last() {
        std::lock_guard<std::mutex> guard(lock);
        return thread;
    }

    std::mutex lock;
    std::thread::id thread;
};

/// Two particles of one triangle each: particle 0 at rest, particle 1 moving a quarter unit a
/// tick along x. Records the times its mesh and its velocities were asked for.
class TwoParticles : public Host::ParticleObject {
public:
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e570011, 0x1); }
    void GetClassName(Host::MSTR& name) override { name = u"TwoParticles"; }
    Host::Interval ObjectValidity(Host::TimeValue t) override { return animated ? Host::Interval(t, t) : Host::FOREVER; }
    Host::Mesh* GetRenderMesh(Host::TimeValue t, Host::INode*, Host::View&, Host::BOOL& needDelete) override {
        meshTimes.push_back(t);
        const float x = ParticlePosition(t, 1).x;
        mesh.verts = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {x, 0, 0}, {x + 4, 0, 0}, {x, 4, 0}};
        mesh.faces = {Host::Face{{0, 1, 2}, 1, 0}, Host::Face{{3, 4, 5}, 1, 1}};
        needDelete = 0;
        return &mesh;
    }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new TwoParticles(); }
    int NumParticles() override { return 2; }
    Host::Point3 ParticlePosition(Host::TimeValue t, int i) override {
        return i == 1 ? Host::Point3(20.f + 0.25f * float(t), 0, 0) : Host::Point3();
    }
    Host::Point3 ParticleVelocity(Host::TimeValue t, int i) override {
        velocityTimes.push_back(t);
        return i == 1 ? Host::Point3(0.25f, 0, 0) : Host::Point3();
    }
    float ParticleSize(Host::TimeValue, int) override { return 4.f; }

    bool animated = true;
    Host::Mesh mesh;
    std::vector<Host::TimeValue> meshTimes;
    std::vector<Host::TimeValue> velocityTimes;
};

class SceneTranslationTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::ResetSerialViolations();
    }
    /// The scene every case translates.
    Host::INode* buildScene() {
        Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, -60, 30), Host::Point3(0, 0, 5));
        Host::INode* crate = addBox(*host, u"Crate", 10.f, Host::Point3(0, 0, 5));
        crate->SetMtl(standardMaterial(u"Wood", Host::Color(0.6f, 0.4f, 0.2f), u"/nowhere/wood.exr"));
        crate->SetWireColor(0x204080);
        addSphere(*host, u"Ball", 5.f, Host::Point3(15, 0, 5), 6);
        // One object, two nodes: one group with two instances.
        Host::TriObject* plank = Host::CreateNewTriObject();
        plank->mesh.verts = {{-5, -1, 0}, {5, -1, 0}, {5, 1, 0}, {-5, 1, 0}};
        plank->mesh.faces = {Host::Face{{0, 1, 2}, 1}, Host::Face{{0, 2, 3}, 1}};
        host->CreateObjectNode(plank, u"PlankA")->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 20, 0)));
        host->CreateObjectNode(plank, u"PlankB")->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 25, 0)));
        // A degenerate face and a hidden face are dropped.
        Host::TriObject* broken = Host::CreateNewTriObject();
        broken->mesh.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
        broken->mesh.faces = {Host::Face{{0, 1, 2}}, Host::Face{{0, 1, 3}}, Host::Face{{0, 2, 1}}};
        broken->mesh.faces[2].flags |= Host::FACE_HIDDEN;
        host->CreateObjectNode(broken, u"Broken")->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(-20, 0, 0)));
        // A node squashed flat is left out with a warning.
        Host::INode* flat = addBox(*host, u"Flat", 4.f, Host::Point3(0, 0, 0));
        flat->SetNodeTM(0, Host::Matrix3({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {30, 0, 0}));
        // Sub-materials by face material id.
        Host::INode* multi = addBox(*host, u"Multi", 6.f, Host::Point3(-15, 10, 3));
        auto* multiMtl = new Host::MultiMtl();
        multiMtl->SetName(u"Two");
        multiMtl->SetNumSubMtls(2);
        multiMtl->SetSubMtl(0, standardMaterial(u"Red", Host::Color(1, 0, 0)));
        multiMtl->SetSubMtl(1, standardMaterial(u"Blue", Host::Color(0, 0, 1)));
        multi->SetMtl(multiMtl);
        for (int f = 6; f < 12; ++f) {
            static_cast<Host::TriObject*>(multi->GetObjectRef())->mesh.faces[std::size_t(f)].setMatID(1);
        }
        // A host light and a hidden node.
        auto* omni = new Host::OmniLight();
        host->CreateObjectNode(omni, u"Omni")->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(0, 0, 50)));
        addBox(*host, u"Ghost", 3.f, Host::Point3(0, 0, 40))->Hide(1);
        host->SetBackGround(0, Host::Point3(0.2f, 0.3f, 0.4f));
        return camera;
    }
    /// Translates the scene through the camera and returns the dump.
    std::string translate(Host::INode* camera, bool parallel,
                          const std::function<void(MaxSettings&)>& configure = nullptr) {
        VelmixMax* renderer = makeRenderer();
        MaxSettings& settings = renderer->settings();
        if (configure) {
            configure(settings);
        }
        settings.set(RendererSetting::MULTITHREADED_PARSING, PropertyValue(parallel));
        ICore* core = MaxEnvironment::get()->mainCore();
        IScene* scene = core->createScene();
        RenderParams params;
        Host::RendParams rp;
        rp.width = 64;
        rp.height = 48;
        params.setupFromOpen(renderer, host->GetRootNode(), camera, rp, 0, nullptr, settings);
        setupViewAndShutter(params, 0, Host::FrameRendParams(), Host::ViewParams(), settings);
        const TranslationContext context{core, scene, &settings};
        std::string dump;
        {
            SceneParser parser(context, params, nullptr);
            setupCamera(params, *scene, settings);
            parser.translateAll();
            dump = dumpTranslation(parser, *scene);
        }
        core->destroyScene(scene);
        return dump;
    }
};

TEST_F(SceneTranslationTest, TheDumpMatchesTheGoldenFileSeriallyAndInParallel) {
    Host::INode* camera = buildScene();
    const std::string serial = translate(camera, false);
    const std::string parallel = translate(camera, true);
    EXPECT_EQ(serial, parallel);
    EXPECT_EQ(Host::SerialViolationCount(), 0);

    const FilePath golden = FilePath(VELMIX_TEST_DATA_DIR) / "host/translation/scene.golden.txt";
    if (WinApi::getEnvironmentVariable("VELMIX_UPDATE_GOLDEN").getOr(String()) == String("1")) {
        std::ofstream(golden.nativeUtf8()) << parallel;
    }
    std::ifstream in(golden.nativeUtf8());
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(parallel, expected) << "VELMIX_UPDATE_GOLDEN=1 rewrites " << golden.genericStr().toUtf8();

    int zeroScale = 0, leftOut = 0;
    for (const std::string& line : hostLog()) {
        zeroScale += line.find("Geometry object(s) with zero scale will be ignored. Offending scene node(s): Flat") !=
                     std::string::npos;
        leftOut += line.find("cannot be rendered by this build") != std::string::npos;
    }
    // One warning per translation; the host light is one of the scene's light shaders.
    EXPECT_EQ(zeroScale, 2);
    EXPECT_EQ(leftOut, 0);
    EXPECT_NE(parallel.find("lightShaders=1 "), std::string::npos);
}

// Geometry motion blur samples a render mesh at the segment times from shutter open to close,
// copying the meshes the host reuses; without motion blur, or for an object valid over the whole
// shutter, the mesh is taken once at the frame's time.
TEST_F(SceneTranslationTest, ExplicitNormalsOfAMeshAreTranslatedAsGiven) {
    Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, 0, 60), Host::Point3(0, 0, 0));
    // A flat triangle (smooth group) whose normals lean as a proxy file gave them; the third
    // corner has none and is completed from the face.
    Host::TriObject* tri = Host::CreateNewTriObject();
    tri->mesh.verts = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    tri->mesh.faces = {Host::Face{{0, 1, 2}, 1}};
    tri->mesh.SpecifyNormals();
    Host::MeshNormalSpec& spec = *tri->mesh.GetSpecifiedNormals();
    spec.SetNumNormals(2);
    spec.SetNormal(0, Host::Point3(0, 0.6f, 0.8f));
    spec.SetNormal(1, Host::Point3(0.6f, 0, 0.8f));
    spec.SetNumFaces(1);
    spec.SetNormalIndex(0, 0, 0);
    spec.SetNormalIndex(0, 1, 1);
    host->CreateObjectNode(tri, u"Leaning");
    const std::string dump = translate(camera, false);
    const std::size_t at = dump.find("normals:");
    ASSERT_NE(at, std::string::npos) << dump;
    const std::string normals = dump.substr(at, dump.find('\n', at) - at);
    for (const char* expected : {"(0 0.6 0.8)", "(0.6 0 0.8)", "(0 0 1)"}) {
        EXPECT_NE(normals.find(expected), std::string::npos) << expected << "\n" << normals;
    }
}

TEST_F(SceneTranslationTest, RenderMeshesAreSampledOverTheShutterOnlyWhenTheyChange) {
    const struct {
        const char* name;
        bool motionBlur;
        bool animated;
        int segments;
        int samples;
    } cases[] = {
        {"motion blur off", false, true, 3, 1},
        {"valid over the whole shutter", true, false, 3, 1},
        {"animated, 3 segments", true, true, 3, 4},
        {"animated, 1 segment", true, true, 1, 2},
    };
    Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, 0, 60), Host::Point3(0, 0, 0));
    auto* triangle = new GrowingTriangle();
    host->CreateObjectNode(triangle, u"Growing");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        triangle->animated = c.animated;
        triangle->times.clear();
        const std::string dump = translate(camera, true, [&c](MaxSettings& settings) {
            settings.set(RendererSetting::MB_USE_GEOMETRY, PropertyValue(c.motionBlur));
            settings.set(RendererSetting::MB_SEGMENTS_GEOMETRY, PropertyValue(c.segments));
        });
        ASSERT_EQ(int(triangle->times.size()), c.samples);
        for (std::size_t i = 1; i < triangle->times.size(); ++i) {
            EXPECT_LT(triangle->times[i - 1], triangle->times[i]);
        }
        if (c.samples > 1) {
            // From shutter open to close (a shutter centred on the frame's time), evenly.
            const int open = triangle->times.front();
            const int close = triangle->times.back();
            EXPECT_EQ(open, -close);
            EXPECT_GT(close, 0);
            for (std::size_t i = 0; i < triangle->times.size(); ++i) {
                EXPECT_EQ(triangle->times[i], open + (close - open) * int(i) / c.segments);
            }
        }
        // Each sample's triangle is its own: the group holds a corner per sample.
        std::set<std::string> corners;
        for (const Host::TimeValue t : triangle->times) {
            corners.insert("(" + number(10.f + float(t) / 80.f) + " 0 0)");
        }
        EXPECT_EQ(int(corners.size()), c.samples);
        for (const std::string& corner : corners) {
            EXPECT_NE(dump.find(corner), std::string::npos) << corner << "\n" << dump;
        }
    }
}

// A particle object sampled over the shutter gives one mesh, at the shutter's open; the later
// samples are that mesh moved by the velocity of each face's particle (its material id) for the
// time since. Not sampled, it is one mesh like any other.
TEST_F(SceneTranslationTest, ParticleObjectsAreMovedByTheirParticlesVelocitiesOverTheShutter) {
    Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, 0, 60), Host::Point3(0, 0, 0));
    auto* particles = new TwoParticles();
    host->CreateObjectNode(particles, u"Particles");
    // A triangle's corners as the dump writes them.
    const auto triangle = [](float x) {
        return " (" + number(x) + " 0 0) (" + number(x + 4.f) + " 0 0) (" + number(x) + " 4 0)";
    };
    const struct {
        const char* name;
        bool motionBlur;
        bool animated;
        std::vector<Host::TimeValue> meshTimes;
        std::vector<Host::TimeValue> velocityTimes;
        std::string vertices;
    } cases[] = {
        {"motion blur off", false, true, {0}, {}, triangle(0) + triangle(20)},
        {"valid over the whole shutter", true, false, {0}, {}, triangle(0) + triangle(20)},
        // Shutter 1/50 s about time 0: samples at -48, -16, 16 and 48 ticks, 8 units apart.
        {"sampled, 3 segments", true, true, {-48}, {-48},
         triangle(0) + triangle(8) + triangle(0) + triangle(16) + triangle(0) + triangle(24) + triangle(0) + triangle(32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        particles->animated = c.animated;
        particles->meshTimes.clear();
        particles->velocityTimes.clear();
        const std::string dump = translate(camera, true, [&c](MaxSettings& settings) {
            settings.set(RendererSetting::MB_USE_GEOMETRY, PropertyValue(c.motionBlur));
            settings.set(RendererSetting::MB_SEGMENTS_GEOMETRY, PropertyValue(3));
        });
        EXPECT_EQ(particles->meshTimes, c.meshTimes);
        // Asked once for the moving particle; the one at rest too, once.
        std::set<Host::TimeValue> asked(particles->velocityTimes.begin(), particles->velocityTimes.end());
        EXPECT_EQ(std::vector<Host::TimeValue>(asked.begin(), asked.end()), c.velocityTimes);
        EXPECT_LE(particles->velocityTimes.size(), 2u);
        EXPECT_NE(dump.find("vertices:" + c.vertices + "\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("primitives=2 "), std::string::npos) << dump;
    }
}

// Nodes that another node's transform controller depends on are translated on the host thread
// after the parallel pass: the targets of path constraints (also as a later target, or inside a
// list, or a list inside a list), the object of an attachment, every link node of a link
// constraint, a look-at target. A node nothing depends on goes to a worker.
TEST_F(SceneTranslationTest, NodesThatTransformsDependOnAreTranslatedOnTheHostThread) {
    Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, -60, 0), Host::Point3(0, 0, 0));
    auto* target = new ThreadRecordingBox();
    auto* unrelated = new ThreadRecordingBox();
    host->CreateObjectNode(target, u"T")->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(10, 0, 0)));
    host->CreateObjectNode(unrelated, u"U")->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(-10, 0, 0)));
    call("createLine(\"Line\", [0, 0, 0], [0, 0, 10])");
    call("createBox(\"Parent\", 1)");
    const auto nestInAList = [this] {
        Host::Control* transform = host->GetINodeByName(u"F")->GetTMController();
        auto* outer = new Host::PositionListControl();
        outer->AppendItem(transform->GetPositionController());
        transform->SetPositionController(outer);
    };
    const auto lookAtTarget = [this] {
        Host::Control* lookAt = Host::CreateLookatControl();
        host->GetINodeByName(u"F")->SetTMController(lookAt);
        lookAt->SetTarget(host->GetINodeByName(u"T"));
    };
    const struct {
        const char* name;
        std::vector<std::string> calls;
        std::function<void()> then;
        bool onHostThread;
    } cases[] = {
        {"nothing follows it", {}, nullptr, false},
        {"a path's target", {"constrainToPath(\"F\", \"T\", 50)"}, nullptr, true},
        {"a path's second target", {"constrainToPath(\"F\", \"Line\", 50)", "addPathTarget(\"F\", \"T\", 1)"}, nullptr,
         true},
        {"a list's entry", {"constrainToPath(\"F\", \"T\", 50)", "addPositionOffset(\"F\", [0, 0, 1])"}, nullptr, true},
        {"a list inside a list", {"constrainToPath(\"F\", \"T\", 50)", "addPositionOffset(\"F\", [0, 0, 1])"},
         nestInAList, true},
        {"an attachment's object", {"attachToFace(\"F\", \"T\", 0, [0.3, 0.3, 0])"}, nullptr, true},
        {"a link node after the first", {"linkTo(\"F\", \"Parent\", 0)", "linkTo(\"F\", \"T\", 5)"}, nullptr, true},
        {"a look-at target", {}, lookAtTarget, true},
    };
    const std::thread::id hostThread = std::this_thread::get_id();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call("createBox(\"F\", 2)");
        for (const std::string& step : c.calls) {
            call(step);
        }
        if (c.then) {
            c.then();
        }
        translate(camera, true);
        EXPECT_NE(unrelated->last(), hostThread);
        EXPECT_NE(unrelated->last(), std::thread::id());
        EXPECT_EQ(target->last() == hostThread, c.onHostThread);
        host->DeleteNode(host->GetINodeByName(u"F"));
    }
}

} // namespace
} // namespace Velmix
