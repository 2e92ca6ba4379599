// The mesh proxy: time to samples in every animation mode, blended render meshes, files that cannot
// be used, the round trip from a host mesh node through a written proxy file, failed writes, the
// batch re-save, the published functions, a file changed on disk between renders, and what the
// viewport shows and hits in each display method.

#include "hostutils/Proxy/Proxy.h"
#include "hostutils/Proxy/CustomMarkerRenderItem.h"

#include "base/io/FileSystem.h"
#include "core/misc/io/geometry/MeshTesting.h"
#include "core/misc/io/geometry/VxGeoMeshFile.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/Renderer.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Notifications.h"
#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"
#include "host/testing/PanelLayout.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/Dialogs.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/UiScript.h"
#include "host/ui/Viewports.h"
#include "hostutils/MeshBuilders/MeshBuilders.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Host::Point3;

/// A sample: one triangle moved along x by its index, so a blend shows in the vertices.
Testing::MeshSampleData triangleSample(float x) {
    // The three corners share the single normal at index 0, so a test that swaps in another normal
    // changes the shading of the whole triangle without touching the face. Sample 2, for example,
    // has its corners at x = 2, 3 and 2, and its four cloud points move with it.
    Testing::MeshSampleData s;
    s.vertices = {Pos(x, 0, 0), Pos(x + 1, 0, 0), Pos(x, 1, 0)};
    s.normals = {Dir(0, 0, 1)};
    MeshTriangle t;
    t.vertexTriple = IndexTriple(0, 1, 2);
    t.normalTriple = IndexTriple(0, 0, 0);
    t.materialId = 0;
    s.triangles = {t};
    s.points = {Pos(x, 0, 0), Pos(x + 0.5f, 0.5f, 0), Pos(x, 0.5f, 0), Pos(x + 0.25f, 0.25f, 0)};
    return s;
}

/// A proxy file of count samples, one frame (160 ticks) apart.
void writeAnimatedFile(const FilePath& path, int count) {
    // The samples are built in memory first and saved in one call. ASSERT_TRUE leaves only this
    // helper when saving fails; the calling test goes on and meets the failure at its own check of
    // the file.
    Testing::InMemoryMesh mesh;
    for (int i = 0; i < count; ++i) {
        mesh.samples.push_back(triangleSample(float(i)));
    }
    // This is the step from one sample to the next, not the length of the whole file: with four
    // samples the info text reports 4.0 frames. Times are read back in whole ticks, so the value
    // is rounded up; one that falls slightly below a frame would come back a tick short of 160.
    mesh.duration = 33334;
    mesh.objectName = u"Source";
    mesh.materialName = u"Clay";
    Io::VxGeoMeshFile file(path, Testing::disk());
    ASSERT_TRUE(file.save(mesh)) << file.getErrorMessage().toUtf8();
}

// Reads the file byte for byte; binary mode keeps line ends as they are, which matters because the
// tests cut and patch the bytes at exact positions. A file that cannot be opened gives an empty
// vector, so callers check the size before they rely on the content.
std::vector<char> readBytes(const FilePath& path) {
    std::ifstream in(path.nativeUtf8(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}
// Replaces whatever the path held before. The stream is closed when the function returns, so the
// bytes are on disk before a proxy is pointed at the file.
void writeBytes(const FilePath& path, const std::vector<char>& bytes) {
    std::ofstream out(path.nativeUtf8(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The fixture for the proxy tests: it makes the proxy class known to the host for the length of
// one test and offers short ways to put proxies and spheres into the scene. The base fixture is
// set up first and torn down last, because the steps between them work on its host.
class ProxyTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        // The module name has to match the one TearDown hands to RemoveModule, otherwise the class
        // stays registered for the tests that follow.
        Host::GetClassDirectory().AddClass(getProxyCd(), u"utilities");
    }
    void TearDown() override {
        // The order counts: the command panel lets go of the object it edits, then the scene drops
        // its objects, and after that the class they were made from is taken out of the directory.
        host->endCommandPanelEdit();
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    // Makes a proxy the way the host would, through its class description, and puts it on a node.
    // The returned pointer stays usable while the node is in the scene; tests that reload or reset
    // the scene look the object up again by node name or make a new one.
    Proxy* newProxy(const Host::MCHAR* name = u"Proxy") {
        // The pointer goes through Animatable before it becomes a Proxy, so that the second
        // static_cast can adjust the address if Proxy has several bases. Casting straight from an
        // untyped pointer would skip that adjustment.
        auto* proxy = static_cast<Proxy*>(static_cast<Host::Animatable*>(getProxyCd()->Create(0)));
        // Creation by mouse would clear this state at its end. Here it is cleared by hand, because
        // a proxy still being created does not start picking a scene node.
        proxy->setCreating(false);
        host->CreateObjectNode(proxy, name);
        return proxy;
    }
    void setFile(Proxy* proxy, const FilePath& path) {
        // Setting the parameter is enough to open the file: the tests ask hasValidFile right after
        // this call, with no separate load step.
        proxy->pblock->SetValue(Proxy::FILENAME, 0, Host::toHost(path.genericStr()).c_str());
    }
    Host::INode* sphereNode(const Host::MCHAR* name, float radius) {
        auto* sphere = new Host::SphereObject();
        sphere->SetRadius(radius);
        return host->CreateObjectNode(sphere, name);
    }
};

// Checks the mapping from host time to file samples apart from any mesh. With four samples 160
// ticks apart, the sample position is (time minus offset) times speed, divided by 160; the
// animation mode then decides what happens outside positions 0 to 3.
TEST_F(ProxyTest, TimeMapsToSamplesInEveryAnimationMode) {
    const FilePath file = folder / "anim.vxgeo";
    writeAnimatedFile(file, 4);
    Proxy* proxy = newProxy();
    setFile(proxy, file);
    ASSERT_TRUE(proxy->hasValidFile()) << proxy->fileError().toUtf8();
    ASSERT_TRUE(proxy->isAnimated());
    EXPECT_FLOAT_EQ(proxy->ticksPerSample(0), 160.f);

    // first and second are the samples to mix and fraction is the share of second. A second of -1
    // means the first sample is used unmixed, and -1 in both means that nothing is shown at that
    // time.
    struct Case {
        const char* what;
        int mode;
        float speed;
        float offsetFrames;
        bool enabled;
        Host::TimeValue t;
        int first;
        int second;
        float fraction;
    };
    // Some rows traced: 560 / 160 = 3.5, which repeat reads as half way from sample 3 to 0, while
    // ping pong holds sample 3. Tick 800 is position 5, which ping pong has turned back to sample
    // 2. With an offset of two frames, (400 - 320) / 160 = 0.5; at double speed, 120 * 2 / 160 =
    // 1.5. Position 4001 in repeat is 4001 mod 4 = 1.
    const Case cases[] = {
        {"repeat inside", 0, 1, 0, true, 80, 0, 1, 0.5f},
        {"repeat last blends to first", 0, 1, 0, true, 560, 3, 0, 0.5f},
        {"repeat before start", 0, 1, 0, true, -80, 3, 0, 0.5f},
        {"repeat far after", 0, 1, 0, true, 160 * 4001, 1, 2, 0.f},
        {"ping pong at the turn", 1, 1, 0, true, 560, 3, -1, 0.f},
        {"ping pong backwards", 1, 1, 0, true, 800, 2, 1, 0.f},
        {"ping pong before start", 1, 1, 0, true, -80, 1, 0, 0.5f},
        {"freeze before start", 2, 1, 0, true, -80, 0, -1, 0.f},
        {"freeze after end", 2, 1, 0, true, 1600, 3, -1, 0.f},
        {"freeze inside blends", 2, 1, 0, true, 200, 1, 2, 0.25f},
        {"hide before start", 3, 1, 0, true, -80, -1, -1, 0.f},
        {"hide after end", 3, 1, 0, true, 640, -1, -1, 0.f},
        {"hide at last sample", 3, 1, 0, true, 480, 3, -1, 0.f},
        {"offset of two frames", 0, 1, 2, true, 400, 0, 1, 0.5f},
        {"double speed", 0, 2, 0, true, 120, 1, 2, 0.5f},
        {"backwards", 0, -1, 0, true, 80, 3, 0, 0.5f},
        {"speed zero freezes at sample 0", 0, 0, 0, true, 400, 0, -1, 0.f},
        {"animation off", 0, 1, 0, false, 400, 0, -1, 0.f},
        {"lowest time", 0, 1, 0, true, Host::TIME_NegInfinity + 1, 3, 0, 0.f},
        {"mode outside the list", 7, 1, 0, true, 80, -1, -1, 0.f},
    };
    // Every row sets all four animation parameters, so no value is carried over from the row
    // before and rows can be added or moved freely.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host::IParamBlock2* b = proxy->pblock;
        b->SetValue(Proxy::ANIMATION_MODE, 0, c.mode);
        b->SetValue(Proxy::ANIMATION_SPEED, 0, c.speed);
        b->SetValue(Proxy::ANIMATION_OFFSET, 0, c.offsetFrames);
        b->SetValue(Proxy::ANIMATION_ENABLED, 0, c.enabled ? 1 : 0);
        if (b->GetInt(Proxy::ANIMATION_MODE, 0) != c.mode) {
            // The block keeps its range; an outside value reaches the mapping only from old scenes.
            continue;
        }
        const ProxySample s = proxy->sampleAt(c.t);
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.second, c.second);
        // For the lowest time just the pair of samples is compared; the fraction in that row is a
        // placeholder. The point of the row is that a time at the far end of the range still maps
        // to samples 3 and 0.
        if (std::string(c.what) != "lowest time") {
            EXPECT_NEAR(s.fraction, c.fraction, 1e-5f);
        }
    }
}

// Follows the sample mapping into the meshes handed to a renderer, and covers what a render
// changes on the proxy for its duration.
TEST_F(ProxyTest, RenderMeshBlendsSamplesAndHidesOutsideTheFrames) {
    const FilePath file = folder / "anim.vxgeo";
    writeAnimatedFile(file, 4);
    Proxy* proxy = newProxy();
    setFile(proxy, file);
    Host::INode* node = host->GetINodeByName(u"Proxy");
    // GetRenderMesh wants a view. This one maps points straight to the screen by dropping z, which
    // is enough here because the expected mesh is the same wherever it is looked at from.
    struct NoView : Host::View {
        Host::Point2 ViewToScreen(Point3 p) override { return {p.x, p.y}; }
    } view;
    // GetRenderMesh reports through this flag who owns the mesh. The caller deletes it when the
    // flag is set; otherwise the mesh belongs to the object, and deleting it would pull it from
    // under its owner.
    Host::BOOL needDelete = 0;
    // Between sample 1 and 2 the triangle stands half way.
    Host::Mesh* mesh = proxy->GetRenderMesh(160 + 80, node, view, needDelete);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumVerts(), 3);
    // Tick 240 is position 1.5. Vertex 0 stands at x = 1 in sample 1 and at x = 2 in sample 2,
    // which gives 1.5; vertex 1 is one unit further along.
    EXPECT_NEAR(mesh->verts[0].x, 1.5f, 1e-5f);
    EXPECT_NEAR(mesh->verts[1].x, 2.5f, 1e-5f);
    EXPECT_TRUE(mesh->isValid());
    if (needDelete) {
        mesh->DeleteThis();
    }
    // Hidden outside the file's frames: no mesh, an empty cache, no crash.
    proxy->pblock->SetValue(Proxy::ANIMATION_MODE, 0, 3);
    // Mode 3 hides the proxy outside its samples, which span ticks 0 to 480. Both -1000 and 1600
    // lie outside, so callers of GetRenderMesh have to expect a null mesh as a normal answer.
    EXPECT_EQ(proxy->GetRenderMesh(-1000, node, view, needDelete), nullptr);
    EXPECT_EQ(proxy->GetRenderMesh(160 * 10, node, view, needDelete), nullptr);
    proxy->updateCache(160 * 10);
    // NO_TIME marks a cache that stands for no moment at all, so that a hidden time is not
    // mistaken for one whose mesh was read.
    EXPECT_EQ(proxy->cachedTime(), Proxy::NO_TIME);
    // A render of a frame inside the range reads Freeze and gives the mode back afterwards.
    proxy->RenderBegin(160);
    // RenderBegin overwrites the animation mode in the parameter block itself, so RenderBegin and
    // RenderEnd have to come in pairs: without the second call the scene would keep Freeze in
    // place of the user's mode.
    EXPECT_EQ(proxy->pblock->GetInt(Proxy::ANIMATION_MODE, 0), 2);
    proxy->RenderEnd(160);
    EXPECT_EQ(proxy->pblock->GetInt(Proxy::ANIMATION_MODE, 0), 3);
    // Constant topology: the object changes at every tick.
    EXPECT_EQ(proxy->ObjectValidity(80).Start(), Host::TIME_NegInfinity);
    // Start and end both at TIME_NegInfinity describe an interval that covers no ordinary time, so
    // a result evaluated at one tick is not reused at the next.
    EXPECT_EQ(proxy->ObjectValidity(80).End(), Host::TIME_NegInfinity);
}

// Follows explicit normals along the whole way: from file to mesh, through a blend of two samples,
// and from a mesh node into a second file. Normals rebuilt from smoothing groups would point
// straight up for this flat triangle, so the lean tells the two apart.
TEST_F(ProxyTest, TheFilesCustomNormalsReachTheMeshAndAreBlendedAndWrittenAgain) {
    // Two samples of the triangle whose one normal leans towards +y, then towards -y.
    const Point3 leanA = Host::Normalize(Point3(0.f, 0.6f, 0.8f));
    // The two leans mirror each other in y. Their average is (0, 0, 0.8), so the half way check
    // below also requires the blended normal to be brought back to length 1.
    const Point3 leanB = Host::Normalize(Point3(0.f, -0.6f, 0.8f));
    Testing::InMemoryMesh source;
    for (const Point3& lean : {leanA, leanB}) {
        Testing::MeshSampleData s = triangleSample(0.f);
        // Only the normal's value is exchanged. The triangle's corners still refer to index 0, so
        // the whole face leans.
        s.normals = {Dir(lean.x, lean.y, lean.z)};
        source.samples.push_back(s);
    }
    source.duration = 33334;
    const FilePath file = folder / "leaning.vxgeo";
    {
        // The inner scope ends the writer before the proxy opens the same path.
        Io::VxGeoMeshFile out(file, Testing::disk());
        ASSERT_TRUE(out.save(source)) << out.getErrorMessage().toUtf8();
    }
    Proxy* proxy = newProxy();
    setFile(proxy, file);
    ASSERT_TRUE(proxy->hasValidFile()) << proxy->fileError().toUtf8();
    // Gives the normals of the first face's corners, or an empty list when the mesh has no
    // explicit normals. An empty list makes a loop over it check nothing, so the presence of the
    // normals has to be checked separately.
    auto cornerNormals = [](Host::Mesh& mesh) {
        std::vector<Point3> normals;
        Host::MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
        if (!spec) {
            return normals;
        }
        // CheckNormals comes before the reads: corners without an index of their own are completed
        // by it, and their normals are not settled until then.
        spec->CheckNormals();
        for (int c = 0; c < 3; ++c) {
            normals.push_back(spec->Normal(spec->GetNormalIndex(0, c)));
        }
        return normals;
    };
    Host::Mesh first;
    ASSERT_TRUE(proxy->readSampleMesh(0, first));
    for (const Point3& n : cornerNormals(first)) {
        EXPECT_NEAR((n - leanA).Length(), 0.f, 1e-5f);
    }
    // The normal has to be marked explicit as well as having the right value. One that is not
    // explicit may be computed anew from the smoothing groups, and the lean would be lost.
    EXPECT_TRUE(first.GetSpecifiedNormals()->GetNormalExplicit(0));
    // Half way between the samples the normals stand straight up.
    struct NoView : Host::View {
        Host::Point2 ViewToScreen(Point3 p) override { return {p.x, p.y}; }
    } view;
    Host::BOOL needDelete = 0;
    Host::INode* node = host->GetINodeByName(u"Proxy");
    Host::Mesh* half = proxy->GetRenderMesh(80, node, view, needDelete);
    ASSERT_NE(half, nullptr);
    const std::vector<Point3> blended = cornerNormals(*half);
    // Without this check a mesh that lost its explicit normals would give an empty list and pass
    // the loop below.
    ASSERT_EQ(blended.size(), 3u);
    for (const Point3& n : blended) {
        EXPECT_NEAR((n - Point3(0, 0, 1)).Length(), 0.f, 1e-5f);
    }
    if (needDelete) {
        half->DeleteThis();
    }
    // A proxy made from a mesh node with those normals writes them again.
    Host::TriObject* tri = Host::CreateNewTriObject();
    // The mesh is assigned by value together with its explicit normals, so the node carries them
    // independently of the first proxy.
    tri->mesh = first;
    Host::INode* leaning = host->CreateObjectNode(tri, u"Leaning");
    Proxy* copy = newProxy(u"Copy");
    // The arguments after the node are first frame, last frame, number of cloud points and samples
    // per frame. Frames 0 to 0 at one sample a frame give a file with a single sample.
    ASSERT_TRUE(copy->createAndLoad(folder / "again.vxgeo", leaning, 0, 0, 10, 1));
    Host::Mesh again;
    ASSERT_TRUE(copy->readSampleMesh(0, again));
    for (const Point3& n : cornerNormals(again)) {
        EXPECT_NEAR((n - leanA).Length(), 0.f, 1e-5f);
    }
}

// Each unusable file has to leave the proxy in a state the host can go on working with: a readable
// reason in the info text, and calls for a mesh, a polygon count or a conversion that still
// answer.
TEST_F(ProxyTest, FilesThatCannotBeUsedGiveTheirReasonAndNoMesh) {
    const FilePath good = folder / "good.vxgeo";
    writeAnimatedFile(good, 2);
    // The damaged files are made from a good one, so each differs from a readable file in just the
    // one respect under test.
    const std::vector<char> bytes = readBytes(good);
    ASSERT_GT(bytes.size(), 40u);

    const FilePath truncated = folder / "truncated.vxgeo";
    // The cut falls at half the length, wherever that happens to be, so the expected text for this
    // row is no more than the start "Error: ".
    writeBytes(truncated, std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)));
    const FilePath headerOnly = folder / "header.vxgeo";
    writeBytes(headerOnly, std::vector<char>(bytes.begin(), bytes.begin() + 12));
    const FilePath otherFormat = folder / "other.vxgeo";
    std::vector<char> other = bytes;
    // Changing the very first byte is enough for the reader to refuse the file as another format,
    // although the rest of it is intact.
    other[0] = 'D';
    writeBytes(otherFormat, other);
    const FilePath newer = folder / "newer.vxgeo";
    std::string text(bytes.begin(), bytes.end());
    // The string is built from the byte range and keeps embedded zero bytes, so the whole file can
    // be searched and written back. "Version: " has nine characters, which puts the digit to
    // replace at offset 9 from the match.
    const std::size_t at = text.find("Version: 5");
    ASSERT_NE(at, std::string::npos);
    text[at + 9] = '9';
    writeBytes(newer, std::vector<char>(text.begin(), text.end()));

    const FilePath refusedObj = folder / "refused.obj";
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before the proxy reads it.
    std::ofstream(refusedObj.nativeUtf8()) << "v 0 0 0\nf 1 2 3\n";

    // info is the beginning of the expected text, not the whole of it, so a row can be as exact as
    // its reason allows.
    struct Case {
        const char* what;
        FilePath path;
        std::string info;
    };
    const Case cases[] = {
        {"an OBJ statement its reader refuses", refusedObj,
         "Error: OBJ file '" + refusedObj.genericStr().toUtf8() + "' (line 2): Invalid face declaration\nWhole line: f 1 2 3"},
        {"missing", folder / "missing.vxgeo", "Error: File does not exist!"},
        {"cut in half", truncated, "Error: "},
        {"header cut", headerOnly, "Error: "},
        {"another format", otherFormat, "Error: Not a Velmix proxy file."},
        {"a later version", newer, "Error: Unsupported proxy file version 9"},
    };
    // One proxy goes through all the files in turn, so each row also shows that the error of the
    // row before has been replaced.
    Proxy* proxy = newProxy();
    Host::INode* node = host->GetINodeByName(u"Proxy");
    struct NoView : Host::View {
        Host::Point2 ViewToScreen(Point3 p) override { return {p.x, p.y}; }
    } view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setFile(proxy, c.path);
        const std::string info = proxy->infoText().toUtf8();
        // rfind with position 0 can match only at the very start, which makes this a test for
        // "begins with".
        EXPECT_EQ(info.rfind(c.info, 0), 0u) << info;
        Host::BOOL needDelete = 0;
        Host::Mesh* mesh = proxy->GetRenderMesh(0, node, view, needDelete);
        if (mesh) {
            // A cut file may still open; whatever it gives is a mesh whose indices hold.
            EXPECT_TRUE(mesh->isValid());
            if (needDelete) {
                mesh->DeleteThis();
            }
        }
        int faces = -1, vertices = -1;
        // The return value is true even with no usable file; the counts themselves are not
        // checked, since a cut file may still deliver some geometry.
        EXPECT_TRUE(proxy->PolygonCount(0, faces, vertices));
        // Conversion gives an object even when the file gives none, so the host does not have to
        // handle a null here. The object belongs to the caller, who deletes it.
        Host::Object* converted = proxy->ConvertToType(0, Host::TRIOBJ_CID);
        ASSERT_NE(converted, nullptr);
        converted->DeleteThis();
    }
    // Names that name no file.
    for (const char16_t* name : {u"", Proxy::EMPTY_ASSET}) {
        // Both names count as "no file chosen", which is a different state from a file that
        // failed: the text carries no error and there is no file object.
        proxy->pblock->SetValue(Proxy::FILENAME, 0, name);
        EXPECT_EQ(proxy->infoText().toUtf8(), "[No proxy loaded]");
        EXPECT_EQ(proxy->meshFile(), nullptr);
    }
}

// Takes a sphere through the whole life of a proxy: written from a node, loaded, compared with its
// source, saved in a scene, opened again and turned back into an ordinary mesh.
TEST_F(ProxyTest, ProxyOfAMeshNodeWritesLoadsAndTakesTheNodesState) {
    Host::INode* source = sphereNode(u"Ball", 10.f);
    auto* material = new Host::Testing::TestMtl();
    material->SetName(u"Clay");
    source->SetMtl(material);
    source->SetWireColor(0x00336699);
    // The source stands away from the origin on purpose. The proxy's node has to take over this
    // transform while the file's vertices stay in object space; with the position written into the
    // vertices too, the ball would be moved twice.
    source->SetNodeTM(0, Host::Matrix3::Translation(Point3(5, 6, 7)));
    Proxy* proxy = newProxy();
    const FilePath file = folder / "ball.vxgeo";
    String error;
    ASSERT_TRUE(proxy->createAndLoad(file, source, 0, 0, 500, 1, &error)) << error.toUtf8();
    ASSERT_TRUE(Io::fileExists(file));
    ASSERT_TRUE(proxy->hasValidFile()) << proxy->fileError().toUtf8();
    EXPECT_EQ(proxy->meshFile()->getSampleCount(), 1);
    EXPECT_EQ(proxy->meshFile()->getOriginalObjectName().toUtf8(), "Ball");
    EXPECT_EQ(proxy->meshFile()->getOriginalMaterialName().toUtf8(), "Clay");

    Host::INode* node = host->GetINodeByName(u"Proxy");
    // The node takes over material, wire colour and transform, so the proxy can stand in for the
    // source in the scene without further settings.
    EXPECT_EQ(node->GetMtl(), material);
    EXPECT_EQ(node->GetWireColor(), 0x00336699u);
    EXPECT_EQ(node->GetNodeTM(0).GetTrans(), Point3(5, 6, 7));

    // The proxy's mesh is the sphere's: same vertices, same faces, same smooth normals.
    struct NoView : Host::View {
        Host::Point2 ViewToScreen(Point3 p) override { return {p.x, p.y}; }
    } view;
    // Two flags, because the two meshes come from different objects and each has its own answer
    // about who deletes it.
    Host::BOOL deleteSource = 0, deleteProxy = 0;
    Host::Object* sphere = source->EvalWorldState(0).obj;
    Host::Mesh* original = static_cast<Host::GeomObject*>(sphere)->GetRenderMesh(0, source, view, deleteSource);
    Host::Mesh* loaded = proxy->GetRenderMesh(0, node, view, deleteProxy);
    ASSERT_NE(original, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getNumVerts(), original->getNumVerts());
    ASSERT_EQ(loaded->getNumFaces(), original->getNumFaces());
    for (int i = 0; i < original->getNumVerts(); ++i) {
        EXPECT_NEAR((loaded->verts[std::size_t(i)] - original->verts[std::size_t(i)]).Length(), 0.f, 1e-5f);
    }
    // The comparison works on copies, since SpecifyNormals and CheckNormals alter a mesh that may
    // belong to its object. The copy a is also needed further down, when the original may have
    // been deleted and the scene reloaded.
    Host::Mesh a = *original, b = *loaded;
    a.SpecifyNormals();
    b.SpecifyNormals();
    a.GetSpecifiedNormals()->CheckNormals();
    b.GetSpecifiedNormals()->CheckNormals();
    // Every seventh face is compared, which spreads the check over the sphere at a fraction of the
    // cost. Both normals are normalized first, so a difference in length does not count.
    for (int f = 0; f < a.getNumFaces(); f += 7) {
        for (int k = 0; k < 3; ++k) {
            const Point3 na = a.GetSpecifiedNormals()->Normal(a.GetSpecifiedNormals()->GetNormalIndex(f, k));
            const Point3 nb = b.GetSpecifiedNormals()->Normal(b.GetSpecifiedNormals()->GetNormalIndex(f, k));
            EXPECT_NEAR((Host::Normalize(na) - Host::Normalize(nb)).Length(), 0.f, 1e-4f) << f << " " << k;
        }
    }
    if (deleteSource) {
        original->DeleteThis();
    }
    if (deleteProxy) {
        loaded->DeleteThis();
    }

    // Saved and opened again, the proxy opens its file.
    const Host::MSTR scene = Host::toHost((folder / "scene.vxs").genericStr());
    // After the load the test looks its objects up by name again; the pointers from before belong
    // to the scene that was replaced.
    ASSERT_TRUE(host->SaveToFile(scene.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    ASSERT_TRUE(host->LoadFromFile(scene.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    auto* reopened = dynamic_cast<Proxy*>(host->GetINodeByName(u"Proxy")->GetObjectRef());
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->hasValidFile());
    // A proxy read from a scene has to count as finished, or it would refuse to pick a scene node.
    EXPECT_FALSE(reopened->creating());

    // Duplicate to mesh: a mesh node beside the proxy node.
    reopened->duplicateToMesh();
    Host::INode* duplicate = host->GetINodeByName(u"Proxy-mesh");
    ASSERT_NE(duplicate, nullptr);
    auto* tri = dynamic_cast<Host::TriObject*>(duplicate->GetObjectRef());
    ASSERT_NE(tri, nullptr);
    // The duplicate has the face count of the full sphere, compared with the copy taken before the
    // scene was reloaded.
    EXPECT_EQ(tri->mesh.getNumFaces(), a.getNumFaces());
}

// In quiet mode there is nobody to read a message box, so a failed write has to reach the caller
// through the return value and the error text.
TEST_F(ProxyTest, AFailedWriteIsAFailureAlsoInQuietMode) {
    ASSERT_TRUE(host->GetQuietMode());
    Host::INode* source = sphereNode(u"Ball", 10.f);
    Proxy* proxy = newProxy();
    // A name is set first so that the failure has something to clear; with an empty parameter the
    // check below would prove nothing.
    setFile(proxy, folder / "old.vxgeo");
    String error;
    // The folder does not exist, so the write fails although the source node itself is fine.
    // Afterwards the parameter is empty and the proxy does not point at a file that was not
    // written.
    EXPECT_FALSE(proxy->createAndLoad(folder / "no-such-folder" / "ball.vxgeo", source, 0, 0, 100, 1, &error));
    EXPECT_FALSE(error.isEmpty());
    const Host::MCHAR* name = proxy->pblock->GetStr(Proxy::FILENAME, 0);
    EXPECT_EQ(Host::MSTR(name ? name : u""), u"");
    // A node that gives no triangles fails the same way.
    Host::INode* camera = host->CreateObjectNode(new Host::GenCamera(), u"Cam");
    EXPECT_FALSE(proxy->createAndLoad(folder / "cam.vxgeo", camera, 0, 0, 100, 1, &error));
    // A source without triangles must leave no file behind, not even an empty one, since a later
    // load would find it.
    EXPECT_FALSE(Io::fileExists(folder / "cam.vxgeo"));
    // Scripts see the failure.
    const Host::CallOutcome outcome = Host::CallPublishedFunction(
        u"ProxyFp.fromScene(\"Proxy\", \"Cam\", \"" + Host::toHost((folder / "cam.vxgeo").genericStr()) + u"\")");
    // ok says that the call could be made and gave a result, not that the proxy was written. The
    // result itself is 0 for success and 1 for failure, so a script has to look at the text.
    ASSERT_TRUE(outcome.ok) << Host::fromHost(outcome.text).toUtf8();
    EXPECT_EQ(outcome.text, u"1");
}

// Calls the functions as a script would, by name and with text arguments. The rows share the node
// P and one file, and later rows depend on earlier ones.
TEST_F(ProxyTest, PublishedFunctions) {
    sphereNode(u"Ball", 4.f);
    newProxy(u"P");
    host->CreateObjectNode(new Host::GenCamera(), u"Cam");
    const Host::MSTR file = Host::toHost((folder / "p.vxgeo").genericStr());
    struct Case {
        Host::MSTR call;
        Host::MSTR result;
    };
    // The order matters: the first row needs P before it has a file, and the name "Ball" can be
    // read only after the second row has written one. The sphere has no material, hence "[none]".
    // In the seventh row the target is a sphere and not a proxy, so nothing can be loaded into it
    // and the result is 1.
    const Case cases[] = {
        {u"ProxyFp.originalObjectName(\"P\")", u"\"\""},
        {u"ProxyFp.fromScene(\"P\", \"Ball\", \"" + file + u"\")", u"0"},
        {u"ProxyFp.originalObjectName(\"P\")", u"\"Ball\""},
        {u"ProxyFp.originalMaterialName(\"P\")", u"\"[none]\""},
        {u"ProxyFp.originalObjectName(\"Ball\")", u"\"[ERROR] Provided node is not a Velmix Proxy\""},
        {u"ProxyFp.originalMaterialName(undefined)", u"\"[ERROR] 1 parameter - pointer to proxy node - is required\""},
        {u"ProxyFp.fromScene(\"Ball\", \"Ball\", \"" + file + u"\")", u"1"},
        {u"ProxyFp.fromSceneAnimated(\"P\", \"Ball\", \"" + file + u"\", 0, 9, 100, 2)", u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Host::fromHost(c.call).toUtf8());
        const Host::CallOutcome outcome = Host::CallPublishedFunction(c.call);
        ASSERT_TRUE(outcome.ok) << Host::fromHost(outcome.text).toUtf8();
        EXPECT_EQ(outcome.text, c.result);
    }
    // Frames 0 to 9 at two samples a frame: 20 samples of 80 ticks.
    auto* proxy = dynamic_cast<Proxy*>(host->GetINodeByName(u"P")->GetObjectRef());
    ASSERT_TRUE(proxy->hasValidFile());
    EXPECT_EQ(proxy->meshFile()->getSampleCount(), 20);
    // The step is 80 ticks but comes back as 79: it is stored in microseconds without its fraction
    // and read in whole ticks, so the small loss cuts off a full tick.
    EXPECT_FLOAT_EQ(proxy->ticksPerSample(0), 79.f);

    // A file that cannot be written fails the call, and the log names it with the reason.
    const String unwritable = (folder / "missing" / "p.vxgeo").genericStr();
    const Host::CallOutcome failed =
        Host::CallPublishedFunction(u"ProxyFp.fromScene(\"P\", \"Ball\", \"" + Host::toHost(unwritable) + u"\")");
    ASSERT_TRUE(failed.ok) << Host::fromHost(failed.text).toUtf8();
    EXPECT_EQ(failed.text, u"1");
    // Gathers over all log lines, as other messages may surround the one wanted. The path and the
    // system's reason have to stand in the same line to count.
    bool named = false;
    for (const Host::MSTR& line : host->logLines()) {
        const std::string text = Host::fromHost(line).toUtf8();
        named = named || (text.find("Cannot save to the specified file " + unwritable.toUtf8() + ": ") != std::string::npos &&
                          text.find("No such file or directory") != std::string::npos);
    }
    EXPECT_TRUE(named);
}

// A proxy made by script stores the point cloud of the plug-in's one surface sampler: the points
// of the source's render mesh as sampleMeshPoints spreads them, also for a mesh whose faces all
// lack area (every point on its last face); never more than a file stores.
TEST_F(ProxyTest, TheStoredPointCloudIsThePluginsSurfaceSampling) {
    sphereNode(u"Ball", 4.f);
    Host::TriObject* flat = Host::CreateNewTriObject();
    // A box without height whose faces are then collapsed to one vertex each, so that no face has
    // an area to spread points by.
    Host::BuildBoxMesh(flat->mesh, 0.f);
    flat->mesh.verts[7] = Point3(1.f, 2.f, 3.f);
    for (Host::Face& face : flat->mesh.faces) {
        face.v[1] = face.v[2] = face.v[0];
    }
    // The last face gets a different first corner. Its other two corners still coincide, so its
    // area stays zero, but it can now be told from the other faces by where its points lie.
    flat->mesh.faces.back().v[0] = 7;
    host->CreateObjectNode(flat, u"Flat");
    newProxy(u"P");
    for (const char16_t* source : {u"Ball", u"Flat"}) {
        SCOPED_TRACE(String(source).toUtf8());
        // Each source writes a file of its own, so the second round cannot pass by reading the
        // cloud of the first.
        const Host::MSTR file = Host::toHost((folder / (String(source) + u".vxgeo")).genericStr());
        const Host::CallOutcome outcome = Host::CallPublishedFunction(u"ProxyFp.fromSceneAnimated(\"P\", \"" +
                                                                      Host::MSTR(source) + u"\", \"" + file +
                                                                      u"\", 0, 0, 300, 1)");
        ASSERT_TRUE(outcome.ok) << Host::fromHost(outcome.text).toUtf8();
        ASSERT_EQ(outcome.text, u"0");
        auto* proxy = dynamic_cast<Proxy*>(host->GetINodeByName(u"P")->GetObjectRef());
        ASSERT_TRUE(proxy->hasValidFile()) << proxy->fileError().toUtf8();
        Array<Pos> stored;
        ASSERT_TRUE(proxy->meshFile()->readPointCloud(0, stored, 1.f));
        Host::INode* node = host->GetINodeByName(source);
        struct NoView : Host::View {
            Host::Point2 ViewToScreen(Point3 p) override { return {p.x, p.y}; }
        } view;
        Host::BOOL deleteMesh = 0;
        Host::Mesh* mesh = static_cast<Host::GeomObject*>(node->EvalWorldState(0).obj)->GetRenderMesh(0, node, view, deleteMesh);
        ASSERT_NE(mesh, nullptr);
        // The expected points come from the same function on the source's render mesh, with the
        // same count. Comparing them index by index below requires the sampling to give the same
        // points in the same order on each call.
        const Array<Float4> expected = sampleMeshPoints(*mesh, 300);
        if (deleteMesh) {
            mesh->DeleteThis();
        }
        // Both sizes are asserted before the loop, which indexes 300 entries of each array.
        ASSERT_EQ(stored.size(), 300);
        ASSERT_EQ(expected.size(), 300);
        for (int i = 0; i < 300; ++i) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_NEAR(stored[i].asFloat4()[k], expected[i][k], 1e-5f) << i << " " << k;
            }
        }
    }
    // A script asking for more points than a file stores gets the most it stores.
    const Host::MSTR file = Host::toHost((folder / "huge.vxgeo").genericStr());
    // The count asked for is the largest 32 bit int. The call still succeeds; the request is cut
    // to MAX_PROXY_POINT_CLOUD and not refused.
    const Host::CallOutcome outcome = Host::CallPublishedFunction(u"ProxyFp.fromSceneAnimated(\"P\", \"Flat\", \"" +
                                                                  file + u"\", 0, 0, 2147483647, 1)");
    ASSERT_TRUE(outcome.ok) << Host::fromHost(outcome.text).toUtf8();
    ASSERT_EQ(outcome.text, u"0");
    auto* proxy = dynamic_cast<Proxy*>(host->GetINodeByName(u"P")->GetObjectRef());
    Array<Pos> stored;
    ASSERT_TRUE(proxy->meshFile()->readPointCloud(0, stored, 1.f));
    EXPECT_EQ(stored.size(), MAX_PROXY_POINT_CLOUD);
}

// One folder holds files that convert, files that fail in two different ways and one already in
// the proxy format. The report has to count three conversions and two failures and leave the last
// one out of both.
TEST_F(ProxyTest, BatchResaveConvertsOlderFilesBesideThemAndListsFailures) {
    const FilePath root = folder / "meshes";
    ASSERT_TRUE(Io::createDirs(root / "sub"));
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0 0\nvt 1 0 0\nvt 0 1 0\nvn 0 0 1\n"
                                 "f 1/1/1 2/2/1 3/3/1\n";
    // The three files cover a plain name, an extension in capitals and a file in a subfolder.
    for (const FilePath& p : {root / "a.obj", root / "B.OBJ", root / "sub" / "c.obj"}) {
        std::ofstream(p.nativeUtf8()) << triangle;
    }
    std::ofstream((root / "broken.vxbin").nativeUtf8()) << "not a mesh";
    // An OBJ file its reader refuses is one that cannot be loaded, and the log says why.
    std::ofstream((root / "refused.obj").nativeUtf8()) << triangle << "f 1 2 3\n";
    writeAnimatedFile(root / "keep.vxgeo", 1);
    Proxy* proxy = newProxy();
    const String report = proxy->convertFolder(root);
    const std::string text = report.toUtf8();
    EXPECT_EQ(text.rfind("Successfully resaved 3 proxies.\n2 proxies failed:\n", 0), 0u) << text;
    // The two failures are worded differently: the unreadable .vxbin file is listed under "Cannot
    // save", the refused OBJ file under "Cannot load". A change to either text has to be made here
    // too.
    EXPECT_NE(text.find("Cannot save: " + (root / "broken.vxbin").genericStr().toUtf8() + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Cannot load: " + (root / "refused.obj").genericStr().toUtf8() + "\n"), std::string::npos)
        << text;
    std::string log;
    for (const Host::MSTR& line : host->logLines()) {
        log += Host::fromHost(line).toUtf8() + "\n";
    }
    EXPECT_NE(log.find("Cannot load " + (root / "refused.obj").genericStr().toUtf8() + ": OBJ file '" +
                       (root / "refused.obj").genericStr().toUtf8() + "' (line 9): Invalid face declaration"),
              std::string::npos)
        << log;
    // The new extension is added to the whole old name: B.OBJ becomes B.OBJ.vxgeo. Files of one
    // base name but different formats thus do not overwrite each other's results.
    for (const FilePath& p : {root / "a.obj.vxgeo", root / "B.OBJ.vxgeo", root / "sub" / "c.obj.vxgeo"}) {
        SCOPED_TRACE(p.genericStr().toUtf8());
        Io::VxGeoMeshFile converted(p, Testing::disk());
        ASSERT_TRUE(converted.isValid()) << converted.getErrorMessage().toUtf8();
        EXPECT_EQ(converted.getSampleCount(), 1);
    }
    // The source stays where it is, and keep.vxgeo gets no second extension, so running the
    // conversion twice on a folder does not pile up copies.
    EXPECT_TRUE(Io::fileExists(root / "a.obj"));
    EXPECT_FALSE(Io::fileExists(root / "keep.vxgeo.vxgeo"));
    EXPECT_EQ(proxy->pblock->GetInt(Proxy::CACHE_IN_RAM, 0), 1);
}

// The file name does not change in this test, so nothing but the start of a render can make the
// proxy notice the new content.
TEST_F(ProxyTest, AFileChangedOnDiskIsOpenedAgainWhenARenderBegins) {
    const FilePath file = folder / "changing.vxgeo";
    writeAnimatedFile(file, 1);
    Proxy* proxy = newProxy();
    setFile(proxy, file);
    proxy->updateCache(0);
    // Sample 0 reaches from x = 0 to x = 1. Asking for the bounds makes sure the first version has
    // really been read before the file is replaced.
    EXPECT_NEAR(proxy->bounds().pmax.x, 1.f, 1e-6f);
    writeAnimatedFile(file, 3);
    proxy->RenderBegin(0);
    proxy->RenderEnd(0);
    ASSERT_TRUE(proxy->hasValidFile());
    EXPECT_EQ(proxy->meshFile()->getSampleCount(), 3);
}

// "Keep in memory" follows the display method for an animated proxy: the full mesh turns it on,
// and leaving that method turns it off again.
TEST_F(ProxyTest, DisplayMethodsSetKeepInMemoryAndOldDensitiesAreConverted) {
    const FilePath file = folder / "anim.vxgeo";
    writeAnimatedFile(file, 4);
    Proxy* proxy = newProxy();
    setFile(proxy, file);
    Host::IParamBlock2* b = proxy->pblock;
    // An animated proxy does not keep its mesh, unless the full mesh is shown.
    EXPECT_EQ(b->GetInt(Proxy::CACHE_IN_RAM, 0), 0);
    b->SetValue(Proxy::PREVIZ_TYPE, 0, 3);
    EXPECT_EQ(b->GetInt(Proxy::CACHE_IN_RAM, 0), 1);
    b->SetValue(Proxy::PREVIZ_TYPE, 0, 2);
    EXPECT_EQ(b->GetInt(Proxy::CACHE_IN_RAM, 0), 0);
    const std::string info = proxy->infoText().toUtf8();
    // Four samples of 160 ticks are 640 ticks, or 4.0 frames; the seconds are shown with one
    // decimal, so 4 / 30 = 0.133 reads 0.1. The lines end in \r\n, as the system's multi-line edit
    // box needs them to break.
    EXPECT_EQ(info, "Animated proxy\r\n Samples: 4\r\n Duration:\r\n  Seconds: "
                    "0.1\r\n  Frames: 4.0\r\n\r\n"
                    "Unloaded from RAM\r\n");
}

// Viewport recordings of every display method: what is drawn and counted, and what is hit.
TEST_F(ProxyTest, ViewportShowsEachDisplayMethodAndHitsIt) {
    Host::INode* source = sphereNode(u"Ball", 10.f);
    Proxy* proxy = newProxy();
    Host::INode* node = host->GetINodeByName(u"Proxy");
    Host::HostViewport& viewport = host->viewport();
    viewport.perspective = true;
    // The matrix inside Inverse is the camera's place in the world: it stands at y = -60 and looks
    // along +y at the origin. The viewport wants the opposite direction, world to view, hence the
    // inverse.
    viewport.affineTM = Host::Inverse(Host::Matrix3({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, -60, 0}));
    // The source is hidden because the proxy takes its place at the origin, where both would
    // otherwise cover the same pixels.
    source->Hide(1);

    // Draws the view afresh on each call and keeps the primitives of the proxy's node alone, so a
    // count reflects the parameters as they are at that moment.
    auto record = [&] { return Host::Testing::redrawnPrimitivesOf(*host, node); };
    const auto count = Host::Testing::countOfKind;
    // Without a file: the icon (a closed square and two diagonals), its box 0.2 s high.
    proxy->pblock->SetValue(Proxy::VIEWPORT_ICON_SIZE, 0, 5.f);
    std::vector<Host::ViewportPrimitive> icon = record();
    EXPECT_EQ(count(icon, Host::ViewportPrimitive::POLYLINE), 3);
    Host::Box3 box;
    proxy->GetLocalBoundBox(0, node, &viewport, box);
    // With an icon size of 5 the box reaches 5 in x and y, and 0.2 * 5 = 1 in height.
    EXPECT_EQ(box.pmax, Point3(5, 5, 1));
    int faces = 0, vertices = 0;
    proxy->PolygonCount(0, faces, vertices);
    EXPECT_EQ(faces, 0);
    EXPECT_EQ(vertices, 8);

    ASSERT_TRUE(proxy->createAndLoad(folder / "ball.vxgeo", source, 0, 0, 2000, 1));
    proxy->pblock->SetValue(Proxy::POINTCLOUD_DENSITY, 0, 0.5f);
    // A vertex count of -1 means "not compared"; it is used for the full mesh, where the face
    // count is the check.
    struct Case {
        int method;
        int faces;
        int vertices;
        int polylines;
        int markers;
        int meshFaces;
    };
    // Read from the file instead of written as a number, so the test holds for whatever
    // tessellation the sphere uses. Without a file the count is 0.
    const int sphereFaces = proxy->meshFile() ? [&] {
        Host::Mesh m;
        proxy->readSampleMesh(0, m);
        return m.getNumFaces();
    }() : 0;
    // Method 0 is a solid box of 12 triangles, method 1 its 12 edges as lines, method 2 the point
    // cloud and method 3 the full mesh. For the points, density 0.5 of the 2000 stored leaves 1000
    // markers, which are also what the vertex count reports.
    const Case cases[] = {
        {0, 12, 8, 0, 0, 12},
        {1, 0, 8, 12, 0, 0},
        {2, 0, 1000, 0, 1000, 0},
        {3, sphereFaces, -1, 0, 0, sphereFaces},
    };
    const Host::IPoint2 centre(viewport.width / 2, viewport.height / 2);
    const Host::IPoint2 corner(5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        proxy->pblock->SetValue(Proxy::PREVIZ_TYPE, 0, c.method);
        const std::vector<Host::ViewportPrimitive> drawn = record();
        EXPECT_EQ(count(drawn, Host::ViewportPrimitive::POLYLINE), c.polylines);
        EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MARKER), c.markers);
        // Faces may be recorded as mesh faces or as single triangles, so the two kinds are added
        // and the test does not depend on which way a method draws.
        EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MESH_FACE) + count(drawn, Host::ViewportPrimitive::TRIANGLE),
                  c.meshFaces);
        proxy->PolygonCount(0, faces, vertices);
        EXPECT_EQ(faces, c.faces);
        if (c.vertices >= 0) {
            EXPECT_EQ(vertices, c.vertices);
        }
        // The object is hit where it shows (the view's centre, a box corner, a point), not in a
        // corner of the view.
        Host::IPoint2 p = centre;
        Point3 screen;
        Host::GraphicsWindow* gw = viewport.getGW();
        // A wire box and a cloud may have nothing exactly at the centre, so the mouse goes to a
        // place known to be drawn: the projected lowest corner of the box, or the first cloud
        // point. The projection is rounded to whole pixels.
        if (c.method == 1 && gw->worldToScreen(proxy->bounds().pmin, screen)) {
            p = Host::IPoint2(int(std::lround(screen.x)), int(std::lround(screen.y)));
        } else if (c.method == 2 && gw->worldToScreen(proxy->points().front(), screen)) {
            p = Host::IPoint2(int(std::lround(screen.x)), int(std::lround(screen.y)));
        }
        EXPECT_NE(proxy->HitTest(0, node, Host::HITTYPE_POINT, 0, 0, &p, &viewport), 0);
        p = corner;
        EXPECT_EQ(proxy->HitTest(0, node, Host::HITTYPE_POINT, 0, 0, &p, &viewport), 0);
        // A drawing of each method for a person to look at (kept when VELMIX_PROXY_VIEWPORT_PNG
        // names a file prefix).
        record();
        const char* out = std::getenv("VELMIX_PROXY_VIEWPORT_PNG");
        const FilePath png = out ? FilePath(String::fromUtf8(std::string(out) + std::to_string(c.method) + ".png"))
                                 : folder / ("method" + toString(c.method) + ".png");
        Host::MSTR error;
        // The picture is made from the window's recording, which has just been refilled by the
        // redraw after the hit tests.
        EXPECT_TRUE(Host::SavePicture(Host::DrawViewport(*gw, gw->recording()), png, error))
            << Host::fromHost(error).toUtf8();
    }
    // Density 0 draws no point and counts no vertex.
    proxy->pblock->SetValue(Proxy::PREVIZ_TYPE, 0, 2);
    proxy->pblock->SetValue(Proxy::POINTCLOUD_DENSITY, 0, 0.f);
    EXPECT_EQ(count(record(), Host::ViewportPrimitive::MARKER), 0);
    proxy->PolygonCount(0, faces, vertices);
    EXPECT_EQ(vertices, 0);
}

TEST_F(ProxyTest, PointCloudsFallBackOnOlderDevicesAndIconAndWireBoxAreConsolidated) {
    Host::INode* source = sphereNode(u"Ball", 10.f);
    source->Hide(1);
    // A second proxy without a file, which therefore shows its icon; it is used further down to
    // compare the keys of two proxies.
    Proxy* empty = newProxy(u"Empty");
    Proxy* proxy = newProxy();
    Host::INode* node = host->GetINodeByName(u"Proxy");
    node->SetWireColor(0x0000ff00);
    ASSERT_TRUE(proxy->createAndLoad(folder / "ball.vxgeo", source, 0, 0, 200, 1));
    // The colour is set again because createAndLoad has given the node the wire colour of the
    // source. In 0x0000ff00 the middle byte is green, which matches the (0, 1, 0) expected of the
    // markers.
    node->SetWireColor(0x0000ff00);
    proxy->pblock->SetValue(Proxy::POINTCLOUD_DENSITY, 0, 1.f);
    proxy->pblock->SetValue(Proxy::PREVIZ_TYPE, 0, 2);
    auto mine = [&](Host::INode* of) { return Host::Testing::redrawnPrimitivesOf(*host, of); };
    Host::IDisplayManager* manager = Host::GetIDisplayManager();
    // The feature level belongs to the display manager and outlives this test's objects, so it is
    // remembered here and put back after each change.
    const int level = manager->GetDeviceFeatureLevel();
    struct Case {
        const char* name;
        int featureLevel;
        int marker;
    };
    // A current device draws the vertex buffer's points (dots in their colours); an older one
    // draws the same points as legacy markers in the first point's colour.
    for (const Case& c : {Case{"current device", 110, Host::DOT_MRKR}, Case{"older device", 40, 13}}) {
        SCOPED_TRACE(c.name);
        manager->SetDeviceFeatureLevel(c.featureLevel);
        const std::vector<Host::ViewportPrimitive> points = mine(node);
        // Density 1 keeps all 200 stored points, and both ways of drawing have to show the same
        // number.
        ASSERT_EQ(points.size(), 200u);
        for (const Host::ViewportPrimitive& p : points) {
            EXPECT_EQ(p.kind, Host::ViewportPrimitive::MARKER);
            EXPECT_EQ(p.marker, c.marker);
            EXPECT_EQ(p.colours.at(0), Point3(0, 1, 0));
        }
        EXPECT_NEAR((points.front().world.at(0) - proxy->points().front()).Length(), 0.f, 1e-4f);
    }
    manager->SetDeviceFeatureLevel(level);
    // Made after the level is restored: the item has to see a device that can draw from vertex
    // buffers, or it would take the fallback path and have none to check.
    CustomMarkerRenderItem current;
    EXPECT_FALSE(current.fallback());
    current.AddMarker(Point3(1, 2, 3), Host::DOT_MRKR, Host::Color(1, 0, 0));
    Host::DrawContext draw;
    current.Realize(draw);
    ASSERT_EQ(current.vertexBuffers().size(), 2u);
    EXPECT_EQ(current.vertexBuffers()[0].size(), 4u);
    ASSERT_EQ(current.vertexBuffers()[1].size(), 1u);
    // Packed with red in the lowest byte and alpha in the highest: opaque red (1, 0, 0) is
    // 0xff0000ff. With red and blue exchanged it would read 0xffff0000.
    EXPECT_EQ(current.vertexBuffers()[1][0].colour, 0xff0000ffu);
    manager->SetDeviceFeatureLevel(49);
    CustomMarkerRenderItem older;
    EXPECT_TRUE(older.fallback());
    older.AddMarker(Point3(1, 2, 3), Host::DOT_MRKR, Host::Color(1, 0, 0));
    older.Realize(draw);
    // On the fallback path Realize builds no vertex buffers at all, so code that reads them has to
    // ask fallback first.
    EXPECT_TRUE(older.vertexBuffers().empty());
    manager->SetDeviceFeatureLevel(level);

    // The icon and the wire box are handed in with the proxy's own keys.
    for (const Host::ViewportPrimitive& p : mine(host->GetINodeByName(u"Empty"))) {
        // The keys are compared by address, so each line of the icon has to carry the very key
        // object its proxy owns, not an equal one.
        EXPECT_EQ(p.consolidationKey, &empty->iconKey());
    }
    proxy->pblock->SetValue(Proxy::PREVIZ_TYPE, 0, 1);
    // The count is taken before the redraw and compared afterwards; a key that is not told of a
    // change could let the host go on showing a box put together earlier.
    const int updates = proxy->wireBoxKey().updates();
    const std::vector<Host::ViewportPrimitive> box = mine(node);
    ASSERT_EQ(box.size(), 12u);
    for (const Host::ViewportPrimitive& p : box) {
        EXPECT_EQ(p.consolidationKey, &proxy->wireBoxKey());
    }
    EXPECT_GT(proxy->wireBoxKey().updates(), updates) << "the wire box's key is told before it is drawn";
    // Two proxies must not share a key, or the host could treat the icon of one as that of the
    // other.
    EXPECT_NE(static_cast<const void*>(&empty->iconKey()), static_cast<const void*>(&proxy->iconKey()));
}

TEST_F(ProxyTest, TheIconTakesTheNodeStateColourAndOnlyRenderItemsShowDependents) {
    Proxy* proxy = newProxy();
    Host::INode* node = host->GetINodeByName(u"Proxy");
    // The colour is stored with blue in the third byte, so 0x00ff0000 is (0, 0, 1), the wire
    // colour expected below.
    node->SetWireColor(0x00ff0000);
    const Point3 wire(0, 0, 1);
    const Point3 selection = Host::GetUIColor(Host::COLOR_SELECTION);
    const Point3 freeze = Host::GetUIColor(Host::COLOR_FREEZE);
    const Point3 dependency = Host::GetColorManColor(Host::COLORMAN_SHOW_DEPENDENCIES);
    // The same icon is drawn along two paths, and a row gives the colour for each: items for the
    // render items, window for the older Display call.
    struct Case {
        const char* name;
        bool selected, frozen, dependent;
        Point3 items;
        Point3 window;
    };
    // In the render items the dependency colour wins even over selection. Display takes no notice
    // of it: the dependent node shows its wire colour there, and the selection colour when it is
    // also selected.
    for (const Case& c : {Case{"wire", false, false, false, wire, wire},
                          Case{"selected", true, false, false, selection, selection},
                          Case{"frozen", false, true, false, freeze, freeze},
                          Case{"dependent", false, false, true, dependency, wire},
                          Case{"dependent and selected", true, false, true, dependency, selection}}) {
        SCOPED_TRACE(c.name);
        // Selection is cleared, and the frozen and dependent states are set in each round, so no
        // state of the row before is left on the node.
        host->ClearNodeSelection();
        if (c.selected) {
            Host::INodeTab selected;
            selected.AppendOne(node);
            host->SelectNodeTab(selected, 1);
        }
        node->Freeze(c.frozen);
        node->SetDependent(c.dependent);
        auto* display = dynamic_cast<Host::IObjectDisplay2*>(proxy->GetInterface(Host::IOBJECT_DISPLAY2_INTERFACE_ID));
        ASSERT_NE(display, nullptr);
        Host::RenderItemContainer items;
        Host::UpdateNodeContext nodeContext{node};
        ASSERT_TRUE(display->UpdatePerNodeItems(Host::UpdateDisplayContext{0, false}, nodeContext, items));
        // The whole icon is one render item, although it consists of three lines.
        ASSERT_EQ(items.GetNumberOfRenderItems(), 1u);
        Host::DrawContext draw{node, 0};
        std::vector<Host::ViewportPrimitive> icon;
        // Realize comes first: it prepares the item for the node in the draw context, and Record
        // then reports what was prepared.
        items.GetRenderItem(0).Get()->Realize(draw);
        items.GetRenderItem(0).Get()->Record(icon);
        ASSERT_EQ(icon.size(), 3u);
        for (const Host::ViewportPrimitive& line : icon) {
            EXPECT_EQ(line.colours.at(0), c.items);
        }
        Host::GraphicsWindow* gw = host->viewport().getGW();
        // The recording may still hold primitives of an earlier round. Cleared here, it contains
        // exactly the three lines of this Display call.
        gw->clearRecording();
        proxy->Display(0, node, &host->viewport(), 0);
        ASSERT_EQ(gw->recording().primitives.size(), 3u);
        EXPECT_EQ(gw->recording().primitives[0].colours.at(0), c.window);
    }
}

TEST_F(ProxyTest, CreatedByMouseTheIconTakesTheDraggedSize) {
    // Looking down at the construction plane from 100 units above it.
    host->viewport().affineTM = Host::Inverse(Host::Matrix3::Translation(Point3(0, 0, 100)));
    Host::MSTR error;
    // Presses at (320, 240) and releases 40 pixels to the right. The press decides where the node
    // stands, here the origin, and the distance dragged decides the size of the icon.
    Host::INode* made = Host::Testing::createByDragging(*host, getProxyCd(), {320, 240}, {360, 240}, error);
    ASSERT_NE(made, nullptr) << Host::fromHost(error).toUtf8();
    auto* proxy = dynamic_cast<Proxy*>(made->GetObjectRef());
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->creating());
    EXPECT_GT(proxy->pblock->GetFloat(Proxy::VIEWPORT_ICON_SIZE, 0), 1.f);
    EXPECT_NEAR(made->GetNodeTM(0).GetTrans().Length(), 0.f, 1e-3f);
    // An abort removes it.
    EXPECT_EQ(
        host->createByMouse(getProxyCd(), {{Host::MouseEvent::POINT, {10, 10}}, {Host::MouseEvent::ABORT, {}}}, error),
        nullptr);
}

// Goes through the pick mode that the rollout's button starts: which nodes it accepts, how it
// ends, and what it does with the file name the user gives.
TEST_F(ProxyTest, PickingASceneNodeWritesTheChosenFile) {
    Host::INode* ball = sphereNode(u"Ball", 10.f);
    Proxy* proxy = newProxy();
    Host::INode* proxyNode = host->GetINodeByName(u"Proxy");
    Host::HostViewport& viewport = host->viewport();
    viewport.affineTM = Host::Inverse(Host::Matrix3({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, -60, 0}));
    // The ball stands at the origin and the camera looks straight at it, so the centre of the view
    // is sure to hit it.
    const Host::IPoint2 centre(viewport.width / 2, viewport.height / 2);
    const FilePath file = folder / "picked.vxgeo";

    // Without an answer to the file question nothing is written, and the mode ends.
    Host::SetFileDialogChoice(nullptr);
    proxyPickFromRollout(*proxy);
    ASSERT_NE(host->GetCurPickMode(), nullptr);
    Host::PickNodeCallback* filter = host->GetCurPickMode()->GetFilter();
    ASSERT_NE(filter, nullptr);
    // The filter takes the sphere and turns down the proxy's own node, a camera, which has no
    // triangles, and a null node, which stands for a pointer over empty space.
    EXPECT_TRUE(filter->Filter(ball));
    EXPECT_FALSE(filter->Filter(proxyNode));
    EXPECT_FALSE(filter->Filter(host->CreateObjectNode(new Host::GenCamera(), u"Cam")));
    EXPECT_FALSE(filter->Filter(nullptr));
    ASSERT_TRUE(host->pickAt(centre));
    // The mode ends with the pick, even though the file question got no answer; the user is not
    // left in it.
    EXPECT_EQ(host->GetCurPickMode(), nullptr);
    EXPECT_FALSE(Io::fileExists(file));

    // A second press leaves the mode.
    proxyPickFromRollout(*proxy);
    proxyPickFromRollout(*proxy);
    EXPECT_EQ(host->GetCurPickMode(), nullptr);

    // With a file: the picked node's mesh goes into it and the proxy loads it.
    Host::MSTR asked;
    // The callback refers to local variables of this test, so it has to be taken out again before
    // they go out of scope.
    Host::SetFileDialogChoice([&](const Host::MSTR&, const Host::MSTR& f, bool save) {
        asked = f;
        EXPECT_TRUE(save);
        return Host::toHost(file.genericStr());
    });
    proxyPickFromRollout(*proxy);
    ASSERT_TRUE(host->pickAt(centre));
    Host::SetFileDialogChoice(nullptr);
    EXPECT_EQ(asked, u"Velmix Proxy (*.vxgeo)|*.vxgeo");
    EXPECT_TRUE(Io::fileExists(file));
    ASSERT_TRUE(proxy->hasValidFile());
    EXPECT_EQ(proxy->meshFile()->getOriginalObjectName().toUtf8(), "Ball");
    // While it is being created the proxy does not pick.
    proxy->setCreating(true);
    proxyPickFromRollout(*proxy);
    EXPECT_EQ(host->GetCurPickMode(), nullptr);
}

TEST_F(ProxyTest, ScenesOfOlderBlockVersionsHaveTheirDensityInPercentConverted) {
    Proxy* proxy = newProxy();
    // The description is shared by the proxies of the class, which lets the test pretend to save
    // with another version and then read with the current one.
    Host::ParamBlockDesc2* desc = proxy->pblock->GetDesc();
    const Host::MSTR scene = Host::toHost((folder / "old.vxs").genericStr());
    struct Case {
        int savedVersion;
        float saved;
        float loaded;
    };
    // The saved and loaded values show the change: 50 percent becomes 0.5 and 5 percent becomes
    // 0.05, while the rows for version 649 and for the current version come back as they were
    // saved.
    for (const Case& c : {Case{100, 50.f, 0.5f}, Case{Proxy::BLOCK_VERSION, 0.05f, 0.05f}, Case{649, 0.5f, 0.5f},
                          Case{650, 5.f, 0.05f}}) {
        SCOPED_TRACE(c.savedVersion);
        host->resetScene();
        Proxy* saved = newProxy();
        // The other version is in force just for the save. The result is kept in a variable and
        // the version put back before the ASSERT, because a failed ASSERT leaves the test at once
        // and would leave the shared description changed.
        desc->version = c.savedVersion;
        saved->pblock->SetValue(Proxy::POINTCLOUD_DENSITY, 0, c.saved);
        const bool written = host->SaveToFile(scene.c_str());
        desc->version = Proxy::BLOCK_VERSION;
        ASSERT_TRUE(written) << Host::fromHost(host->GetLastFileError()).toUtf8();
        ASSERT_TRUE(host->LoadFromFile(scene.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
        auto* loaded = dynamic_cast<Proxy*>(host->GetINodeByName(u"Proxy")->GetObjectRef());
        ASSERT_NE(loaded, nullptr);
        EXPECT_NEAR(loaded->pblock->GetFloat(Proxy::POINTCLOUD_DENSITY, 0), c.loaded, 1e-6f);
    }
}

/// A triangle that moves one unit along x per frame.
class MovingTriangle : public Host::TriObject {
public:
    // Valid for a single tick, which marks the object as animated and makes it be evaluated anew
    // at each frame that is written.
    Host::Interval ObjectValidity(Host::TimeValue t) override { return Host::Interval(t, t); }
    Host::Object* ConvertToType(Host::TimeValue t, Host::Class_ID id) override {
        // Only a triangle object is on offer; a caller asking for another class gets null.
        if (id != Host::TRIOBJ_CID) {
            return nullptr;
        }
        Host::TriObject* tri = Host::CreateNewTriObject();
        // x is the time in frames, so a vertex tells which frame it was taken from: at tick 640 it
        // is 640 / 160 = 4.
        const float x = float(t) / float(Host::GetTicksPerFrame());
        tri->mesh.verts = {Point3(x, 0, 0), Point3(x + 1, 0, 0), Point3(x, 1, 0)};
        tri->mesh.faces.resize(1);
        tri->mesh.faces[0].v[0] = 0;
        tri->mesh.faces[0].v[1] = 1;
        tri->mesh.faces[0].v[2] = 2;
        tri->mesh.faces[0].smGroup = 1;
        return tri;
    }
};

TEST_F(ProxyTest, AnAnimatedNodeAsksForItsFramesAndKeepsTheChoice) {
    Host::INode* moving = host->CreateObjectNode(new MovingTriangle(), u"Moving");
    Proxy* proxy = newProxy();
    const FilePath file = folder / "moving.vxgeo";
    // Stands in for the user in the modal dialog. The host calls a plain function, so the object
    // travels in the context pointer; its steps then run in order against the open dialog.
    struct Driver {
        std::vector<std::function<void(Host::HWND)>> steps;
        static void act(Host::HWND dialog, int templateId, void* context) {
            auto* self = static_cast<Driver*>(context);
            ASSERT_EQ(templateId, 16018);
            for (auto& step : self->steps) {
                step(dialog);
            }
        }
    } driver;
    // The host keeps a pointer to a local object, so the driver is removed at the end of the test.
    Host::SetModalDialogDriver(&Driver::act, &driver);

    // Cancelled: nothing is written.
    driver.steps = {[](Host::HWND d) { Host::UiClick(d, 16015); }};
    EXPECT_FALSE(proxy->createFromNode(file, moving));
    EXPECT_FALSE(Io::fileExists(file));

    // A custom range of frames 2 to 4; a last frame set before the first follows it.
    driver.steps = {
        [](Host::HWND d) { Host::UiClick(d, 16010); }, [](Host::HWND d) { Host::UiSetSpinner(d, 16012, 2.f); },
        [](Host::HWND d) { Host::UiSetSpinner(d, 16014, 1.f); },
        [](Host::HWND d) { Host::UiSetSpinner(d, 16014, 4.f); }, [](Host::HWND d) { Host::UiClick(d, 16016); }};
    ASSERT_TRUE(proxy->createFromNode(file, moving));
    ASSERT_TRUE(proxy->hasValidFile()) << proxy->fileError().toUtf8();
    // Frames 2, 3 and 4 make three samples. Together with the offset of 2 this shows that the
    // first frame stayed put while the last one was pulled up to it.
    EXPECT_EQ(proxy->meshFile()->getSampleCount(), 3);
    // The file starts at frame 2 (written in microseconds, read back in whole ticks).
    EXPECT_NEAR(proxy->pblock->GetFloat(Proxy::ANIMATION_OFFSET, 0), 2.f, 0.01f);
    Host::Mesh third;
    ASSERT_TRUE(proxy->readSampleMesh(2, third));
    // Sample 2 of a file starting at frame 2 is frame 4, and the triangle's x equals its frame.
    EXPECT_NEAR(third.verts[0].x, 4.f, 1e-5f);
    // Played back, frame 3 shows the triangle at x = 3.
    struct NoView : Host::View {
        Host::Point2 ViewToScreen(Point3 p) override { return {p.x, p.y}; }
    } view;
    Host::BOOL needDelete = 0;
    // The extra tick and the tolerance of 0.02 leave room for times read back in whole ticks: one
    // tick moves the triangle by 1 / 160, about 0.006.
    Host::Mesh* at3 = proxy->GetRenderMesh(3 * 160 + 1, host->GetINodeByName(u"Proxy"), view, needDelete);
    ASSERT_NE(at3, nullptr);
    EXPECT_NEAR(at3->verts[0].x, 3.f, 0.02f);
    if (needDelete) {
        at3->DeleteThis();
    }

    // The dialog opens with the last choice: Create alone writes the same range again.
    driver.steps = {[](Host::HWND d) {
        EXPECT_TRUE(Host::IsDlgButtonChecked(d, 16010));
        Host::UiClick(d, 16016);
    }};
    ASSERT_TRUE(proxy->createFromNode(file, moving));
    EXPECT_EQ(proxy->meshFile()->getSampleCount(), 3);
    // The current frame alone.
    host->SetTime(7 * 160);
    driver.steps = {[](Host::HWND d) { Host::UiClick(d, 16008); }, [](Host::HWND d) { Host::UiClick(d, 16016); }};
    ASSERT_TRUE(proxy->createFromNode(file, moving));
    EXPECT_EQ(proxy->meshFile()->getSampleCount(), 1);
    // Writing evaluates the node at its frames, but the host's own time has to stay where the user
    // left it.
    EXPECT_EQ(host->GetTime(), 7 * 160);
    // The host's active time segment, frames 3 to 8.
    host->SetAnimRange(Host::Interval(3 * 160, 8 * 160));
    driver.steps = {[](Host::HWND d) { Host::UiClick(d, 16009); }, [](Host::HWND d) { Host::UiClick(d, 16016); }};
    ASSERT_TRUE(proxy->createFromNode(file, moving));
    // Both ends of the segment count: frames 3 to 8 give six samples, not five.
    EXPECT_EQ(proxy->meshFile()->getSampleCount(), 6);
    EXPECT_NEAR(proxy->pblock->GetFloat(Proxy::ANIMATION_OFFSET, 0), 3.f, 0.01f);
    Host::SetModalDialogDriver(nullptr, nullptr);
}

// Covers the progress display together with the four ways a cancel can go, and what each leaves on
// disk and in the proxy.
TEST_F(ProxyTest, MakingAProxyShowsProgressAndACancelDeletesTheHalfWrittenFile) {
    Host::INode* moving = host->CreateObjectNode(new MovingTriangle(), u"Moving");
    Proxy* proxy = newProxy();
    const FilePath kept = folder / "kept.vxgeo";
    const FilePath file = folder / "moving.vxgeo";
    ASSERT_TRUE(proxy->createAndLoad(kept, moving, 0, 0, 100, 1));
    const Host::MSTR keptName(proxy->pblock->GetStr(Proxy::FILENAME, 0));
    // cancelAt is the percentage at which Escape is pressed, with -1 for no press; answer is what
    // the message box returns, and boxes is how many boxes have to appear.
    struct Case {
        const char* name;
        int cancelAt;
        int answer;
        bool quiet;
        bool written;
        int boxes;
    };
    // Ten frames; the user presses Escape at 50 percent and answers the question.
    for (const Case& c : {Case{"not cancelled", -1, 0, false, true, 0},
                          Case{"cancel taken back", 50, Host::IDNO, false, true, 1},
                          Case{"cancel confirmed", 50, Host::IDYES, false, false, 1},
                          Case{"cancel in quiet mode", 50, 0, true, false, 0}}) {
        SCOPED_TRACE(c.name);
        // Each row starts with the same earlier file loaded, so that the row with a cancel can
        // show which file name is kept.
        ASSERT_TRUE(proxy->createAndLoad(kept, moving, 0, 0, 100, 1));
        host->cancelProgressAt(c.cancelAt);
        host->setQuiet(c.quiet);
        Host::SetMessageBoxAnswer(c.answer);
        const std::size_t boxes = Host::MessageBoxesShown().size();
        String error;
        EXPECT_EQ(proxy->createAndLoad(file, moving, 0, 9, 100, 1, &error), c.written);
        // The host's settings are put back before the checks, as a failed ASSERT would otherwise
        // carry them into later tests.
        host->setQuiet(false);
        Host::SetMessageBoxAnswer(0);
        host->cancelProgressAt(-1);
        const Host::HostApplication::Progress& progress = host->progress();
        EXPECT_EQ(progress.title, Host::MSTR(u"Creating Velmix Proxy ..."));
        EXPECT_FALSE(progress.showing);
        // The cancel flag has to be cleared afterwards; left set, it would stop the next operation
        // that asks for it.
        EXPECT_FALSE(host->GetCancel());
        ASSERT_FALSE(progress.percents.empty());
        EXPECT_EQ(progress.percents.front(), 0);
        // Progress is reported before a frame is written: ten frames give 0, 10 and so on up to
        // 90, not 100. A confirmed cancel at 50 ends the list there, while one taken back runs on
        // to 90.
        EXPECT_EQ(progress.percents.back(), c.written ? 90 : 50);
        // The question is the only box: a cancel shows no error.
        ASSERT_EQ(Host::MessageBoxesShown().size(), boxes + std::size_t(c.boxes));
        if (c.boxes) {
            EXPECT_EQ(Host::MessageBoxesShown().back(), Host::MSTR(u"Velmix: Really cancel Velmix proxy creation?"));
        }
        // In quiet mode nobody can be asked, so the cancel counts as confirmed: the file is
        // deleted without a box.
        EXPECT_EQ(Io::fileExists(file), c.written);
        EXPECT_EQ(proxy->hasValidFile(), c.written);
        if (c.written) {
            EXPECT_EQ(proxy->meshFile()->getSampleCount(), 10);
        } else {
            // Unloaded, its file name kept for "Reload from disk".
            EXPECT_EQ(Host::MSTR(proxy->pblock->GetStr(Proxy::FILENAME, 0)), keptName);
            EXPECT_EQ(error, String("cancelled"));
        }
        // Removes the result so that the next row's check for the file cannot be met by this
        // one's.
        Io::removeFile(file);
    }
}

// The Stats box breaks a long reason into lines that fit its width: the whole reason an OBJ file
// was refused is drawn, none of it past the box's right edge.
TEST_F(ProxyTest, TheStatsBoxShowsTheWholeReasonAFileWasRefused) {
    const FilePath refused = folder / "refused.obj";
    std::ofstream(refused.nativeUtf8()) << "v 0 0 0\nf 1 2 3\n";
    Proxy* proxy = newProxy();
    host->editInCommandPanel(proxy);
    setFile(proxy, refused);
    ASSERT_FALSE(proxy->hasValidFile());
    const Host::HWND page = host->commandPanel().GetPanelDlg(0);
    Host::SetWindowText(Host::GetDlgItem(page, Proxy::IDC_INFO), Host::toHost(proxy->infoText()).c_str());
    const Host::UiPicture picture = Host::DrawDialog(page);
    std::string drawn;
    int texts = 0;
    for (const Host::UiPicture::Text& text : picture.texts) {
        // The picture holds the texts of the whole page; only those drawn by the Stats box are of
        // interest.
        if (text.control != Host::GetDlgItem(page, Proxy::IDC_INFO)) {
            continue;
        }
        ++texts;
        // No line runs past the box's right edge (lines below its bottom scroll into it, as in the
        // system's edit; how many there are depends on the length of the test folder's path).
        EXPECT_LE(text.extent.right, text.clip.right) << Host::fromHost(text.text).toUtf8();
        drawn += Host::fromHost(text.text).toUtf8();
    }
    ASSERT_EQ(texts, 1);
    for (char& c : drawn) {
        // A line break put in to fit the width becomes a space, so "face" at the end of one line
        // and "declaration" on the next are still found as one phrase.
        c = c == '\n' || c == '\r' ? ' ' : c;
    }
    for (const char* words : {"Invalid face declaration", "Whole line: f 1 2 3"}) {
        EXPECT_NE(drawn.find(words), std::string::npos) << drawn;
    }
}

// Works the rollout through its controls, as a user would, and checks the effect on the proxy and
// on the other controls.
TEST_F(ProxyTest, RolloutOpensTypedFilesEnablesByMethodAndRunsItsButtons) {
    const FilePath file = folder / "anim.vxgeo";
    writeAnimatedFile(file, 4);
    Proxy* proxy = newProxy();
    host->editInCommandPanel(proxy);
    // Runs one command against the panel. A failure is recorded with the command's text, but the
    // test goes on, so later checks still report.
    auto ui = [this](const std::string& command) {
        Host::UiScript script(host->commandPanel());
        Host::MSTR error;
        const bool ok = script.run(Host::toHost(String::fromUtf8(command)), error);
        EXPECT_TRUE(ok) << command << ": " << Host::fromHost(error).toUtf8();
        return ok;
    };
    // The dialog is looked up at each use instead of being kept, so the helpers do not hold on to
    // a page that has been replaced.
    auto page = [this] { return host->commandPanel().GetPanelDlg(0); };
    auto enabled = [&](int id) { return Host::IsWindowEnabled(Host::GetDlgItem(page(), id)) != 0; };
    auto info = [&] {
        Host::MCHAR text[1024] = {};
        Host::GetWindowText(Host::GetDlgItem(page(), Proxy::IDC_INFO), text, 1024);
        return Host::fromHost(text).toUtf8();
    };
    EXPECT_EQ(info(), "[No proxy loaded]");
    ui("type 16017 \"" + file.genericStr().toUtf8() + "\" enter");
    ASSERT_TRUE(proxy->hasValidFile());
    // The page is painted before its text and its enabled controls are read, so the checks see
    // what the user would see.
    Host::PaintDialog(page());
    EXPECT_EQ(info(), proxy->infoText().toUtf8());
    // An animated proxy: "Keep in memory" only follows the method; the density only for points.
    EXPECT_FALSE(enabled(Proxy::IDC_CACHE_IN_RAM));
    EXPECT_FALSE(enabled(Proxy::IDC_DENSITY_SPIN));
    ui("select 5300 2");
    Host::PaintDialog(page());
    EXPECT_TRUE(enabled(Proxy::IDC_DENSITY_SPIN));
    EXPECT_EQ(proxy->pblock->GetInt(Proxy::PREVIZ_TYPE, 0), 2);
    ui("select 5300 3");
    EXPECT_EQ(proxy->pblock->GetInt(Proxy::CACHE_IN_RAM, 0), 1);
    // "Duplicate to mesh" and "Reload from disk".
    ui("click 5307");
    EXPECT_NE(host->GetINodeByName(u"Proxy-mesh"), nullptr);
    // The file is replaced under the same name with half the samples, so the count of 2 can come
    // only from the reload.
    writeAnimatedFile(file, 2);
    ui("click 5303");
    ASSERT_TRUE(proxy->hasValidFile());
    EXPECT_EQ(proxy->meshFile()->getSampleCount(), 2);
    // "Batch convert..." without a folder chosen does nothing; with one it reports.
    Host::SetFileDialogChoice(nullptr);
    const std::size_t boxes = Host::MessageBoxesShown().size();
    ui("click 5305");
    EXPECT_EQ(Host::MessageBoxesShown().size(), boxes);
    Host::SetFileDialogChoice(
        [&](const Host::MSTR&, const Host::MSTR&, bool) { return Host::toHost(folder.genericStr()); });
    ui("click 5305");
    ASSERT_EQ(Host::MessageBoxesShown().size(), boxes + 1);
    // The folder holds no file in an older format, just the proxy file itself, which is not
    // converted again. The count is 0 and no list of failures follows.
    EXPECT_EQ(Host::fromHost(Host::MessageBoxesShown().back()).toUtf8(),
              "Conversion result: Successfully resaved 0 proxies.");
    Host::SetFileDialogChoice(nullptr);
    // A drawing of the rollout for a person to look at, every label beside its control in full.
    Host::MSTR error;
    const Host::UiPicture picture = Host::DrawRollupWindow(host->commandPanel());
    EXPECT_TRUE(Host::SavePicture(picture, folder / "rollout.png", error));
    Host::Testing::ExpectCleanPanel(picture, page(), "Velmix Proxy");
}

// The file stays as written and the scene's unit changes, so the proxy has to scale what it reads
// by the unit now in force, both for its bounds and for its meshes.
TEST_F(ProxyTest, ANewSystemUnitReadsTheFileAgainInTheNewUnits) {
    Host::INode* source = sphereNode(u"Ball", 10.f);
    Proxy* proxy = newProxy();
    ASSERT_TRUE(proxy->createAndLoad(folder / "ball.vxgeo", source, 0, 0, 100, 1));
    Host::Mesh before;
    ASSERT_TRUE(proxy->readSampleMesh(0, before));
    EXPECT_NEAR(before.getBoundingBox().pmax.x, 10.f, 1e-3f);
    // Scene units of a centimetre: the same ball is a tenth as many units across.
    host->setUnitScale(10.0);
    EXPECT_TRUE(proxy->hasValidFile());
    Host::Box3 box;
    proxy->GetLocalBoundBox(0, host->GetINodeByName(u"Proxy"), &host->viewport(), box);
    // The bounds are asked before the mesh is read again, which shows that the unit change itself
    // brings them up to date: 10 / 10 = 1.
    EXPECT_NEAR(box.pmax.x, 1.f, 1e-3f);
    Host::Mesh after;
    ASSERT_TRUE(proxy->readSampleMesh(0, after));
    EXPECT_NEAR(after.getBoundingBox().pmax.x, 1.f, 1e-3f);
    host->setUnitScale(1.0);
    // A proxy that is gone hears of no further change.
    const int registered = Host::RegisteredNotificationCount();
    host->GetINodeByName(u"Proxy")->DeleteMe();
    host->resetScene();
    EXPECT_LT(Host::RegisteredNotificationCount(), registered);
    // A registration left behind would now call into a deleted object. The last call puts the unit
    // back for later tests.
    host->setUnitScale(2.0);
    host->setUnitScale(1.0);
}

TEST_F(ProxyTest, ConversionFollowsTheDisplayMethodAndACopyOpensItsOwnFile) {
    Host::INode* source = sphereNode(u"Ball", 10.f);
    Proxy* proxy = newProxy();
    ASSERT_TRUE(proxy->createAndLoad(folder / "ball.vxgeo", source, 0, 0, 100, 1));
    Host::Mesh full;
    ASSERT_TRUE(proxy->readSampleMesh(0, full));
    struct Case {
        int method;
        int faces;
    };
    // The converted mesh matches the display method. The wire box draws no faces but still
    // converts to the 12 of a box; the point cloud converts to an object with no faces, not to
    // null.
    for (const Case& c : {Case{0, 12}, Case{1, 12}, Case{2, 0}, Case{3, full.getNumFaces()}}) {
        SCOPED_TRACE(c.method);
        proxy->pblock->SetValue(Proxy::PREVIZ_TYPE, 0, c.method);
        EXPECT_TRUE(proxy->CanConvertToType(Host::TRIOBJ_CID));
        auto* tri = dynamic_cast<Host::TriObject*>(proxy->ConvertToType(0, Host::TRIOBJ_CID));
        ASSERT_NE(tri, nullptr);
        EXPECT_EQ(tri->mesh.getNumFaces(), c.faces);
        tri->DeleteThis();
    }
    // A copy has a file object of its own: unloading the original leaves it.
    auto* copy = static_cast<Proxy*>(Host::CloneRefHierarchy(proxy));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->hasValidFile());
    // The copy must have opened the file for itself. With a shared file object, unloading the
    // original would take the geometry from the copy as well.
    EXPECT_NE(copy->meshFile(), proxy->meshFile());
    proxy->unload();
    EXPECT_TRUE(copy->hasValidFile());
    // The copy was never put on a node, so no scene owns it and the test deletes it.
    copy->DeleteThis();
}

} // namespace
} // namespace Velmix
