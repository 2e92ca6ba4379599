// The layer's render-time side: meshes with channels and normals, serialised evaluation, the
// built-in maps through shading points (also from many threads), the Standard and
// Multi/Sub-Object materials in scene files, the Omni light's illumination, render elements and
// window painting.

#include "base/image/Image.h"
#include "base/image/ImageWriter.h"
#include "host/app/RenderElements.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostSerial.h"
#include "host/objects/HostText.h"
#include "host/objects/Lights.h"
#include "host/objects/Primitives.h"
#include "host/scene/SceneFile.h"
#include "host/testing/HostTesting.h"
#include "host/testing/TestShadeContext.h"
#include "host/ui/HostWindows.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Velmix::Host {
namespace {

using namespace Testing;

/// An object whose evaluation waits until the test lets it go (to hold a serial section open).
class BlockingObject : public GeomObject {
public:
    Class_ID ClassID() override { return Class_ID(0x7e570020, 1); }
    // Reports that evaluation has begun, then sleeps until release. The wait gives up m_lock while
    // sleeping, which lets waitEntered and release take it. The base class evaluates after the
    // inner block ends, so the lock is not held during that call.
    ObjectState Eval(TimeValue t) override {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        }
        return GeomObject::Eval(t);
    }
    // Returns at once if Eval has already been entered, because m_entered is never set back; the
    // order in which the two threads get here does not matter.
    void waitEntered() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    // The flag stays set, so an evaluation that starts after this call passes straight through
    // instead of waiting.
    void release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    // Guards both flags below. One condition variable serves both waits, which is why the
    // notifications go to all waiters and each wait tests its own flag.
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

class ShadingLayerTest : public HostFixture {
public:
    // The violation count is cleared after the base set-up, so a test starts from zero whatever
    // earlier tests or the set-up itself added.
    void SetUp() override {
        HostFixture::SetUp();
        ResetSerialViolations();
    }
    /// A 2 x 2 image: top row red, green; bottom row blue, white (rows counted from the top).
    MSTR writeImage(const char* name) {
        Bitmap image(2, 2, true);
        const BMM_Color_fl top[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
        // The half-transparent white pixel is what the alpha cases of the bitmap test sample.
        const BMM_Color_fl bottom[2] = {{0, 0, 1, 1}, {1, 1, 1, 0.5f}};
        image.PutPixels(0, 0, 2, top);
        image.PutPixels(0, 1, 2, bottom);
        BitmapInfo info;
        info.SetName(toHost((folder / name).genericStr()));
        EXPECT_TRUE(image.Write(&info)) << fromHost(image.LastError()).toUtf8();
        // The name is read back from the info that was used for writing. A failed write is
        // recorded as a test failure, but the name is still returned.
        return MSTR(info.Filename());
    }
    void saveAndReopen() {
        // Writes the scene, empties the host and loads the file again, so what a test finds
        // afterwards came from the file. Callers look their nodes up again by name instead of
        // using earlier pointers. A failing ASSERT leaves this helper but not the test that called
        // it.
        const MSTR path = toHost((folder / "scene.vxs").genericStr());
        ASSERT_TRUE(host->SaveToFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
        host->resetScene();
        ASSERT_TRUE(host->LoadFromFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    }
};

TEST_F(ShadingLayerTest, EvaluationsOfTwoThreadsAtOnceAreCountedAndSerialisedOnesAreNot) {
    auto* blocking = new BlockingObject();
    INode* slow = host->CreateObjectNode(blocking, u"Slow");
    INode* other = addThing(u"Other");
    // The first thread parks inside Eval. Waiting for its entry before evaluating the other node
    // guarantees the overlap, without relying on timing, and that one overlap is the expected
    // count of 1.
    std::thread first([&] { slow->EvalWorldState(0); });
    blocking->waitEntered();
    other->EvalWorldState(0);
    // Has to come before the join: the first thread cannot finish until it is released.
    blocking->release();
    first.join();
    EXPECT_EQ(SerialViolationCount(), 1);

    // The same two calls one after the other, and nested calls on one thread, are fine.
    ResetSerialViolations();
    auto* sphere = new SphereObject();
    INode* ball = host->CreateObjectNode(sphere, u"Ball");
    // Eight threads make 50 rounds each, 400 in total, all under this one lock. Many threads may
    // therefore evaluate without a violation as long as their calls do not overlap.
    std::mutex hostLock;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                // Held to the end of the round, so evaluation, mesh building and mesh deletion
                // form one serial section.
                std::lock_guard<std::mutex> guard(hostLock);
                Object* object = ball->EvalWorldState(0).obj;
                struct : View {
                    Point2 ViewToScreen(Point3 p) override { return Point2(p.x, p.y); }
                } view;
                BOOL needDelete = 0;
                Mesh* mesh = static_cast<GeomObject*>(object)->GetRenderMesh(0, ball, view, needDelete);
                // When the flag comes back set, the mesh belongs to the caller and must be deleted
                // here; otherwise the object keeps it.
                if (needDelete) {
                    mesh->DeleteThis();
                }
            }
        });
    }
    // The threads use ball and hostLock by reference, so they must end before the count is read
    // and before these locals go away.
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(SerialViolationCount(), 0);
}

// Covers computed normals on a box and a sphere, then a mix of given and computed normals, and
// last a round trip of normals, map channels and face data through a scene file.
TEST_F(ShadingLayerTest, MeshNormalsFollowSmoothingGroupsAndChannelsSurviveAScene) {
    Mesh box;
    BuildBoxMesh(box, 2.f);
    box.SpecifyNormals();
    MeshNormalSpec* normals = box.GetSpecifiedNormals();
    ASSERT_NE(normals, nullptr);
    normals->CheckNormals();
    // Six sides of one group each: four normals per side, all along the side's axis.
    EXPECT_EQ(normals->GetNumNormals(), 24);
    for (int f = 0; f < box.getNumFaces(); ++f) {
        const Point3& a = box.verts[box.faces[f].v[0]];
        // The reference normal comes from the face's winding, so the check fails for flipped faces
        // as well as for normals smoothed across an edge.
        const Point3 faceNormal = Normalize(CrossProd(box.verts[box.faces[f].v[1]] - a, box.verts[box.faces[f].v[2]] - a));
        for (int c = 0; c < 3; ++c) {
            const Point3& n = normals->Normal(normals->GetNormalIndex(f, c));
            EXPECT_NEAR(DotProd(n, faceNormal), 1.f, 1e-5f) << "face " << f << " corner " << c;
        }
    }
    // A sphere is one group: one normal per vertex, pointing outwards.
    Mesh sphere;
    BuildSphereMesh(sphere, 3.f, 16);
    ASSERT_TRUE(sphere.isValid());
    sphere.SpecifyNormals();
    sphere.GetSpecifiedNormals()->CheckNormals();
    EXPECT_EQ(sphere.GetSpecifiedNormals()->GetNumNormals(), sphere.getNumVerts());
    for (int f = 0; f < sphere.getNumFaces(); ++f) {
        for (int c = 0; c < 3; ++c) {
            const Point3& n = sphere.GetSpecifiedNormals()->Normal(sphere.GetSpecifiedNormals()->GetNormalIndex(f, c));
            // A cosine of 0.98 allows about 11 degrees between the normal and the exact radial
            // direction, which leaves room for the coarse facets.
            EXPECT_GT(DotProd(n, Normalize(sphere.verts[sphere.faces[f].v[c]])), 0.98f);
        }
    }

    // Explicit normals stay; the other corners are completed from the groups, and the table
    // holds only what some corner uses.
    const Point3 tilted = Normalize(Point3(0.f, 0.6f, 0.8f));
    BuildBoxMesh(box, 2.f);
    box.SpecifyNormals();
    normals = box.GetSpecifiedNormals();
    // The first pass gives normals to face 0 and has the rest computed. The second invalidates the
    // table and computes again; the same checks must hold, so given normals have to outlive an
    // invalidation.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 0) {
            normals->SetNumNormals(1);
            // Set at three times unit length, yet expected back as the unit vector (0, 0.6, 0.8):
            // stored or checked normals end up normalised.
            normals->SetNormal(0, tilted * 3.f);
            normals->SetNumFaces(box.getNumFaces());
            // The three corners of face 0 share entry 0. The corners of the other faces get no
            // index here, which leaves them for CheckNormals to fill in.
            for (int c = 0; c < 3; ++c) {
                normals->SetNormalIndex(0, c, 0);
            }
        } else {
            normals->Invalidate();
        }
        normals->CheckNormals();
        // The checks read a copy of the mesh, so they also prove that copying a mesh carries its
        // normals, indices and explicit marks along.
        Mesh copy = box;
        const MeshNormalSpec& spec = *copy.GetSpecifiedNormals();
        EXPECT_TRUE(spec.GetNormalExplicit(0));
        EXPECT_NEAR((spec.Normal(0) - tilted).Length(), 0.f, 1e-6f);
        // Counts how many corners refer to each table entry; an entry left at zero would be an
        // unused normal.
        std::vector<int> uses(std::size_t(spec.GetNumNormals()), 0);
        for (int f = 0; f < copy.getNumFaces(); ++f) {
            const Point3& a = copy.verts[copy.faces[f].v[0]];
            const Point3 faceNormal =
                Normalize(CrossProd(copy.verts[copy.faces[f].v[1]] - a, copy.verts[copy.faces[f].v[2]] - a));
            for (int c = 0; c < 3; ++c) {
                const int i = spec.GetNormalIndex(f, c);
                // Must stop the test before the next line, where a negative index would turn into
                // a huge unsigned one.
                ASSERT_GE(i, 0);
                ++uses[std::size_t(i)];
                // Entry 0 belongs to face 0 alone: a computed corner must not be merged into the
                // given normal, and face 0 must not be given a computed one.
                EXPECT_EQ(i == 0, f == 0) << "face " << f << " corner " << c;
                EXPECT_EQ(spec.GetNormalExplicit(i), f == 0);
                if (f != 0) {
                    EXPECT_NEAR(DotProd(spec.Normal(i), faceNormal), 1.f, 1e-5f) << "face " << f << " corner " << c;
                }
            }
        }
        EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0) << "no unused normal";
    }

    // Channels 1 and 3 and the explicit normals of an editable mesh come back from a scene file.
    TriObject* tri = CreateNewTriObject();
    BuildBoxMesh(tri->mesh, 1.f);
    tri->mesh.SpecifyNormals();
    tri->mesh.GetSpecifiedNormals()->SetNumNormals(1);
    tri->mesh.GetSpecifiedNormals()->SetNormal(0, tilted);
    tri->mesh.GetSpecifiedNormals()->SetNumFaces(tri->mesh.getNumFaces());
    // One single corner, the second of face 2, gets the given normal, so the reload has to keep
    // the explicit mark per corner and not per face.
    tri->mesh.GetSpecifiedNormals()->SetNormalIndex(2, 1, 0);
    tri->mesh.setMapSupport(3);
    tri->mesh.setNumMapVerts(3, 2);
    tri->mesh.mapVerts(3)[1] = Point3(0.25f, 0.5f, 0.75f);
    for (int f = 0; f < tri->mesh.getNumFaces(); ++f) {
        // The third index alternates between the two map vertices, so faces differ: face 7 gets 7
        // % 2 = 1, the value looked for after loading.
        tri->mesh.mapFaces(3)[f] = TVFace{{0, 1, std::uint32_t(f % 2)}};
    }
    // Visibility and material id are set on the same face, to show that neither overwrites the
    // other in memory or in the file.
    tri->mesh.faces[4].flags |= FACE_HIDDEN;
    tri->mesh.faces[4].setMatID(5);
    host->CreateObjectNode(tri, u"Box");
    saveAndReopen();
    INode* node = host->GetINodeByName(u"Box");
    ASSERT_NE(node, nullptr);
    const Mesh& mesh = static_cast<TriObject*>(node->GetObjectRef())->mesh;
    // The count covers channels 0 to 3, so it is 4 even though channel 2 is unused and must come
    // back without support.
    EXPECT_EQ(mesh.getNumMaps(), 4);
    EXPECT_TRUE(mesh.mapSupport(1));
    EXPECT_FALSE(mesh.mapSupport(2));
    EXPECT_TRUE(mesh.mapSupport(3));
    EXPECT_EQ(mesh.maps[3].tv[1], Point3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(mesh.maps[3].tf[7].t[2], 1u);
    EXPECT_TRUE(mesh.faces[4].Hidden());
    EXPECT_EQ(mesh.faces[4].getMatID(), 5);
    // The loaded mesh is seen as const, and CheckNormals changes the normals it works on, so a
    // copy is used.
    Mesh reloaded = mesh;
    MeshNormalSpec* given = reloaded.GetSpecifiedNormals();
    ASSERT_NE(given, nullptr);
    given->CheckNormals();
    // The index is looked up through the corner instead of being assumed to be 0, so the check
    // does not depend on how the table is ordered.
    const int i = given->GetNormalIndex(2, 1);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(given->GetNormalExplicit(i));
    EXPECT_NEAR((given->Normal(i) - tilted).Length(), 0.f, 1e-6f);
    // The neighbouring corner of the same face was never given a normal, so its computed one must
    // not be marked explicit.
    EXPECT_FALSE(given->GetNormalExplicit(given->GetNormalIndex(2, 0)));
}

// One sampling case: setup adjusts a freshly made map, which is then evaluated at uvw and compared
// with expected, alpha included.
struct MapCase {
    const char* name;
    Point3 uvw;
    std::function<void(BitmapTex&)> setup;
    AColor expected;
};

TEST_F(ShadingLayerTest, BitmapMapSamplesItsFileThroughCoordinatesAndOutput) {
    const MSTR file = writeImage("tiles.png");
    // In a two-pixel image 0.25 and 0.75 are texel centres, so filtering mixes in no neighbour. V
    // runs upwards while rows count downwards, so 0.75 is the top row. The wrapped case (1.25,
    // -0.25) becomes (0.25, 0.75), which is red. Moving u from 0.25 by half a tile lands on 0.75,
    // green, in either direction. Inversion turns red into cyan and leaves alpha at 1.
    const std::vector<MapCase> cases = {
        {"top left texel", {0.25f, 0.75f, 0}, [](BitmapTex&) {}, {1, 0, 0, 1}},
        {"top right texel", {0.75f, 0.75f, 0}, [](BitmapTex&) {}, {0, 1, 0, 1}},
        {"bottom left texel", {0.25f, 0.25f, 0}, [](BitmapTex&) {}, {0, 0, 1, 1}},
        {"file alpha", {0.75f, 0.25f, 0}, [](BitmapTex&) {}, {1, 1, 1, 0.5f}},
        {"no alpha", {0.75f, 0.25f, 0}, [](BitmapTex& m) { m.SetAlphaSource(ALPHA_NONE); }, {1, 1, 1, 1}},
        {"wrapped coordinate", {1.25f, -0.25f, 0}, [](BitmapTex&) {}, {1, 0, 0, 1}},
        {"offset by half a tile",
         {0.25f, 0.75f, 0},
         [](BitmapTex& m) { static_cast<StdUVGen*>(m.GetTheUVGen())->SetUVTransform(0.5f, 0.f, 1.f, 1.f, 0.f); },
         {0, 1, 0, 1}},
        {"inverted output",
         {0.25f, 0.75f, 0},
         [](BitmapTex& m) { static_cast<StdTexoutGen*>(m.GetTexout())->SetInvert(1); },
         {0, 1, 1, 1}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* map = new BitmapTex();
        // The file is named before the case's setup runs, and Update follows both, so the
        // evaluation sees the finished settings.
        map->SetMapName(file.c_str());
        c.setup(*map);
        Interval valid = FOREVER;
        map->Update(0, valid);
        TestShadeContext sc;
        sc.uvw = c.uvw;
        const AColor got = map->EvalColor(sc);
        // The colours are 0 or 1, which 8 bits hold exactly, so the tolerance is tight. Half alpha
        // becomes 127/255 or 128/255, about 0.002 off, and needs the wider one below.
        EXPECT_NEAR(got.r, c.expected.r, 1e-3f);
        EXPECT_NEAR(got.g, c.expected.g, 1e-3f);
        EXPECT_NEAR(got.b, c.expected.b, 1e-3f);
        // 8-bit alpha of the file.
        EXPECT_NEAR(got.a, c.expected.a, 3e-3f);
        // No material or other map refers to this one, so the test disposes of it itself.
        map->MaybeAutoDelete();
    }

    // A missing file evaluates black and says so when the files load.
    auto* missing = new BitmapTex();
    missing->SetMapName(u"/nowhere/missing.png");
    // The load reports failure through its 0 result. The evaluation below must still work without
    // a bitmap, giving zero alpha along with black.
    EXPECT_EQ(missing->LoadMapFiles(0), 0);
    TestShadeContext sc;
    EXPECT_EQ(missing->EvalColor(sc), AColor(0, 0, 0, 0));
    missing->MaybeAutoDelete();
}

/// Counts its own deletion: an output that only watches its bitmap.
class WatchingOutput : public BitmapIO {
public:
    // Keeps a reference to the caller's counter, so the counter must live longer than the output.
    explicit WatchingOutput(int& deleted) : m_deleted(deleted) {}
    ~WatchingOutput() override { ++m_deleted; }
    // The remaining overrides are inert answers that make the class concrete; the test uses
    // nothing but its destructor.
    int NumExtensions() override { return 0; }
    const MCHAR* Ext(int) override { return u""; }
    const MCHAR* LongDesc() override { return u""; }
    const MCHAR* ShortDesc() override { return u""; }
    const MCHAR* AuthorName() override { return u""; }
    const MCHAR* CopyrightMessage() override { return u""; }
    const MCHAR* OtherMessage1() override { return u""; }
    const MCHAR* OtherMessage2() override { return u""; }
    unsigned int Version() override { return 1; }
    int Capability() override { return 0; }
    void ShowAbout(HWND) override {}
    int GetImageInfo(BitmapInfo*) override { return 0; }
    int GetImageInfoDlg(HWND, BitmapInfo*, const MCHAR*) override { return 0; }
    Bitmap* Load(BitmapInfo*, Bitmap*) override { return nullptr; }

private:
    int& m_deleted;
};

TEST_F(ShadingLayerTest, BuiltInMapsGiveTheSameAnswersFromManyThreadsAndBitmapsDeleteTheirOutputs) {
    const MSTR file = writeImage("tiles.png");
    auto* bitmap = new BitmapTex();
    bitmap->SetMapName(file.c_str());
    auto* checker = new CheckerTex();
    // The checker now refers to the bitmap map, so evaluating the checker reaches both built-in
    // maps, and releasing the checker at the end is enough for the pair.
    checker->SetSubTexmap(1, bitmap);
    Interval valid = FOREVER;
    // Both maps are brought up to date once, before any thread starts; the threads below do
    // nothing but evaluate them.
    bitmap->Update(0, valid);
    checker->Update(0, valid);
    // Each call makes its own shading point, because a context belongs to the thread that made it;
    // the maps are what the threads share.
    auto evaluate = [&](int i) {
        TestShadeContext sc;
        // 97 and 89 have no common factor, so the pair of remainders first repeats after 97 * 89 =
        // 8633 steps and all 4000 points differ.
        sc.uvw = Point3(float(i % 97) / 97.f, float(i % 89) / 89.f, 0.f);
        const AColor c = checker->EvalColor(sc);
        // Folds the four channels into one number with different weights, so swapped channels show
        // up too: pure red gives 1 and pure blue gives 4, each plus 8 for full alpha.
        return c.r + 2.f * c.g + 4.f * c.b + 8.f * c.a;
    };
    // Reference answers, computed on one thread. The workers only read them afterwards, so the
    // vector needs no lock.
    std::vector<float> expected(4000);
    for (int i = 0; i < 4000; ++i) {
        expected[std::size_t(i)] = evaluate(i);
    }
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 4000; ++i) {
                // Compared exactly, since the same calculation on the same input has to give the
                // same float on every thread.
                if (evaluate(i) != expected[std::size_t(i)]) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    // The checker's cells: colour 1 at (0.75, 0.25), the bitmap (the second slot) at (0.25, 0.25),
    // where the image's bottom-left texel is blue.
    TestShadeContext sc;
    sc.uvw = Point3(0.75f, 0.25f, 0);
    EXPECT_EQ(checker->EvalColor(sc), AColor(0, 0, 0, 1));
    sc.uvw = Point3(0.25f, 0.25f, 0);
    const AColor blue = checker->EvalColor(sc);
    EXPECT_NEAR(blue.r, 0.f, 1e-3f);
    EXPECT_NEAR(blue.b, 1.f, 1e-3f);

    int deleted = 0;
    // The bitmap takes over the output. Naming the file again, even with the same name, drops the
    // loaded bitmap, and its output must be deleted with it exactly once.
    bitmap->GetBitmap(0)->AddOutput(new WatchingOutput(deleted));
    bitmap->SetMapName(file.c_str());
    EXPECT_EQ(deleted, 1);
    checker->MaybeAutoDelete();
}

TEST_F(ShadingLayerTest, StandardAndMultiMaterialsSurviveAScene) {
    const MSTR file = writeImage("wood.png");
    auto* standard = new StdMat2();
    standard->SetName(u"Wood");
    standard->SetDiffuseAt(Color(0.2f, 0.4f, 0.6f), 0);
    standard->SetShininessAt(0.35f, 0);
    standard->SetSpecularLevelAt(1.5f, 0);
    standard->SetSelfIllumColorOn(1);
    standard->SetSelfIllumColorAt(Color(1, 0.5f, 0), 0);
    auto* map = new BitmapTex();
    map->SetMapName(file.c_str());
    // The map and its amount go into one slot while another slot, which has no map, is switched
    // off. The file must therefore keep the on/off state separately from the map itself.
    standard->SetSubTexmap(ID_DI, map);
    standard->SetTexmapAmt(ID_DI, 0.75f, 0);
    standard->EnableMap(ID_BU, 0);
    auto* multi = new MultiMtl();
    multi->SetName(u"Multi");
    // The slots are made before slot 1 and the table entries at index 2 are filled.
    multi->SetNumSubMtls(3);
    multi->SetSubMtl(1, standard);
    // The arguments are parameter, time, value and index: slot 2 gets id 7, and the next line
    // disables it. Slot 2 is given no material here, so its settings must survive on their own.
    multi->pblock->SetValue(MultiMtl::IDS, 0, 7, 2);
    multi->pblock->SetValue(MultiMtl::ENABLED, 0, 0, 2);
    // Assigning the multi-material to a node is what puts it in the scene; the standard material
    // and the bitmap are saved because they are reached from it.
    addThing(u"Carrier")->SetMtl(multi);
    saveAndReopen();

    Mtl* loaded = host->GetINodeByName(u"Carrier")->GetMtl();
    ASSERT_NE(loaded, nullptr);
    // Checked before the cast to MultiMtl below; a mismatch ends the test instead of reading the
    // wrong type. The sub-material gets the same treatment.
    ASSERT_EQ(loaded->ClassID(), MULTI_MATERIAL_CID);
    EXPECT_TRUE(loaded->IsMultiMtl());
    EXPECT_EQ(loaded->NumSubMtls(), 3);
    auto* loadedMulti = static_cast<MultiMtl*>(loaded);
    EXPECT_EQ(loadedMulti->pblock->GetInt(MultiMtl::IDS, 0, 2), 7);
    EXPECT_EQ(loadedMulti->pblock->GetInt(MultiMtl::ENABLED, 0, 2), 0);
    Mtl* sub = loaded->GetSubMtl(1);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->ClassID(), STANDARD_MATERIAL_CID);
    auto* wood = static_cast<StdMat2*>(sub);
    EXPECT_EQ(wood->GetName(), u"Wood");
    EXPECT_EQ(wood->GetDiffuseAt(0), Color(0.2f, 0.4f, 0.6f));
    EXPECT_FLOAT_EQ(wood->GetShininessAt(0), 0.35f);
    EXPECT_FLOAT_EQ(wood->GetShader()->GetSpecularLevel(0), 1.5f);
    EXPECT_TRUE(wood->GetSelfIllumColorOnAt(0));
    EXPECT_FLOAT_EQ(wood->GetTexmapAmt(ID_DI, 0), 0.75f);
    EXPECT_FALSE(wood->SubTexmapOn(ID_BU));
    EXPECT_TRUE(wood->SubTexmapOn(ID_DI));
    Texmap* diffuse = wood->GetSubTexmap(ID_DI);
    ASSERT_NE(diffuse, nullptr);
    // Goes through the map's interface instead of a cast, which also shows that a loaded map still
    // answers to that id.
    BaseInterface* found = diffuse->GetInterface(BITMAPTEX_INTERFACE);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(MSTR(static_cast<BitmapTexInterface*>(found)->GetBitmapTex()->GetMapName()), file);
}

TEST_F(ShadingLayerTest, OmniLightIlluminatesPointsFacingItWithItsColourTimesMultiplier) {
    auto* light = new OmniLight();
    light->SetRGBColor(0, Point3(1.f, 0.5f, 0.25f));
    light->SetIntensity(0, 2.f);
    INode* node = host->CreateObjectNode(light, u"Omni");
    node->SetNodeTM(0, Matrix3::Translation(Point3(0, 0, 10)));
    INode* excluded = addThing(u"Hidden");
    // Written straight into the parameter block, so the descriptor and GetExclusionList must both
    // read the list from there.
    light->pblock->Append(OmniLight::EXCLUDED, 1, &excluded);
    std::unique_ptr<ObjLightDesc> desc(light->CreateLightDesc(nullptr, node));
    RendContext rc;
    // The descriptor is updated for the time and then for the view before it is asked to
    // illuminate. With the default matrix as the view, the light position stays the node's (0, 0,
    // 10).
    desc->Update(0, rc, nullptr, 1, 1);
    desc->UpdateViewDepParams(Matrix3());
    EXPECT_EQ(desc->lightPos, Point3(0, 0, 10));
    TestShadeContext sc;
    Point3 normal(0, 0, 1), dir;
    Color colour;
    float dotNL = 0.f, diffuse = 0.f;
    // Expects (1, 0.5, 0.25) * 2 = (2, 1, 0.5). The direction runs from the point to the light, so
    // a normal along +Z gives a cosine of 1.
    ASSERT_TRUE(desc->Illuminate(sc, normal, colour, dir, dotNL, diffuse));
    EXPECT_EQ(colour, Color(2.f, 1.f, 0.5f));
    EXPECT_EQ(dir, Point3(0, 0, 1));
    EXPECT_FLOAT_EQ(dotNL, 1.f);
    // Turned away from the light, the same point must be reported as not lit.
    normal = Point3(0, 0, -1);
    EXPECT_FALSE(desc->Illuminate(sc, normal, colour, dir, dotNL, diffuse));
    const ExclList& list = desc->GetExclList();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.TestFlag(NT_AFFECT_ILLUM));
    EXPECT_FALSE(list.TestFlag(NT_INCLUDE));

    // The general light's list is the block's: an include list set through it is what the
    // renderer's descriptor sees.
    EXPECT_EQ(light->GetExclusionList().Count(), 1);
    ExclList lit;
    lit.SetFlag(NT_INCLUDE);
    // The illumination flag is never set here but is expected in the final flags, so a new list
    // starts with it on; clearing the shadow flag leaves include and illumination.
    lit.SetFlag(NT_AFFECT_SHADOWCAST, false);
    lit.Append(node);
    lit.Append(excluded);
    light->SetExclusionList(lit);
    EXPECT_TRUE(light->Include());
    const ExclList& read = light->GetExclusionList();
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read[1], excluded);
    EXPECT_EQ(read.Flags(), NT_INCLUDE | NT_AFFECT_ILLUM);
    // Asks a newly made descriptor, so that the list is the one set just above.
    EXPECT_EQ(std::unique_ptr<ObjLightDesc>(light->CreateLightDesc(nullptr, node))->GetExclList().Count(), 2);
}

TEST_F(ShadingLayerTest, RenderElementsAndBakeElementsAreListedAndFreed) {
    IRenderElementMgr* manager = host->GetRenderElementMgr(0);
    ASSERT_NE(manager, nullptr);
    class Element : public MaxRenderElement {
    public:
        Class_ID ClassID() override { return Class_ID(0x7e570030, 1); }
    };
    auto* element = new Element();
    element->SetElementName(u"Shadows");
    EXPECT_TRUE(manager->AddRenderElement(element));
    // Adding the same element twice is refused, and the count must stay at 1.
    EXPECT_FALSE(manager->AddRenderElement(element));
    EXPECT_EQ(manager->NumRenderElements(), 1);
    EXPECT_EQ(MSTR(static_cast<IRenderElement*>(manager->GetRenderElement(0))->ElementName()), u"Shadows");
    EXPECT_TRUE(manager->RemoveRenderElement(element));
    EXPECT_EQ(manager->NumRenderElements(), 0);

    INode* node = addThing(u"Baked");
    auto* bake = static_cast<INodeBakeProperties*>(node->GetInterface(INodeBakeProperties::ID));
    ASSERT_NE(bake, nullptr);
    // Asking again must return the same object, otherwise bake elements added through one pointer
    // would be missing from the next.
    EXPECT_EQ(bake, node->GetInterface(INodeBakeProperties::ID));
    class Baked : public MaxBakeElement10 {};
    bake->AddBakeElement(new Baked());
    EXPECT_EQ(bake->GetNumBakeElements(), 1);
}

// The spot and directional lights keep their cone, decay and overshoot through a scene file, and
// their descriptors light what their cones reach.
TEST_F(ShadingLayerTest, SpotAndDirectionalLightsComeBackFromASceneFileAndLightTheirCones) {
    auto* spot = new SpotLight();
    spot->SetHotspotAndFalloff(20.f, 30.f);
    spot->SetDecay(DECAY_INVSQ, 5.f);
    host->CreateObjectNode(spot, u"Spot")->SetNodeTM(0, Matrix3::Translation(Point3(0, 0, 10)));
    auto* beam = new DirectionalLight();
    beam->SetHotspotAndFalloff(2.f, 3.f);
    host->CreateObjectNode(beam, u"Beam")->SetNodeTM(0, Matrix3::Translation(Point3(0, 0, 10)));
    // The scene goes through bytes in memory, so no file is written. The loaded scene is separate
    // from the host's, and the name passed to the loader is just a label here.
    SceneContents saved;
    saved.root = host->GetRootNode();
    const std::vector<std::uint8_t> bytes = SaveSceneBytes(saved);
    SceneContents scene = LoadSceneBytes(bytes.data(), bytes.size(), u"lights.vxs");
    // Guards the two child lookups. The children are expected in the order they were created, the
    // spot first.
    ASSERT_EQ(scene.root->NumberOfChildren(), 2);
    INode* spotNode = scene.root->GetChildNode(0);
    INode* beamNode = scene.root->GetChildNode(1);
    ASSERT_EQ(spotNode->GetObjectRef()->ClassID(), FSPOT_LIGHT_CID);
    ASSERT_EQ(beamNode->GetObjectRef()->ClassID(), DIR_LIGHT_CID);
    const struct {
        INode* node;
        Point3 point;
        bool lit;
        float value;
    } cases[] = {
        // Straight below the spot, 10 away: (5 / 10)^2 of its light.
        {spotNode, Point3(0, 0, 0), true, 0.25f},
        // 45 degrees off its axis, outside the falloff.
        {spotNode, Point3(10, 0, 0), false, 0.f},
        // Inside the beam's hotspot radius, whatever the distance; outside its falloff radius none.
        {beamNode, Point3(1, 0, -100), true, 1.f},
        {beamNode, Point3(4, 0, 0), false, 0.f},
    };
    for (const auto& c : cases) {
        // The class ids were checked above, which makes this cast valid. Each case gets its own
        // descriptor, updated for time and view before use.
        auto* light = static_cast<LightObject*>(c.node->GetObjectRef());
        std::unique_ptr<ObjLightDesc> desc(light->CreateLightDesc(nullptr, c.node));
        RendContext rc;
        desc->Update(0, rc, nullptr, 1, 1);
        desc->UpdateViewDepParams(Matrix3());
        TestShadeContext sc;
        sc.position = c.point;
        Point3 normal(0, 0, 1), dir;
        Color colour;
        float dotNL = 0.f, diffuse = 0.f;
        EXPECT_EQ(desc->Illuminate(sc, normal, colour, dir, dotNL, diffuse) != 0, c.lit);
        // The colour is compared for lit points alone, since an unlit result leaves nothing to
        // compare.
        if (c.lit) {
            EXPECT_NEAR(colour.r, c.value, 1e-5f);
        }
    }
    // Frees the loaded copy, not the host's own root held in saved. The descriptors made from its
    // nodes ended with their loop rounds, so nothing refers to them any more.
    DeleteSceneContents(scene);
}

} // namespace
} // namespace Velmix::Host
