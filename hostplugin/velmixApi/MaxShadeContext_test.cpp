/*
 * Runs the surface and background contexts side by side over one fake core point and compares
 * their answers as short text. A table of rows drives most host operations, each row with fresh
 * contexts and a fresh copy of the point. Two further tests cover the commands by which another
 * plug-in reaches the core point, and the failed checks together with the map cache. The fixture
 * owns the nodes and the instance data that the contexts only point to.
 */
#include "hostplugin/velmixApi/MaxShadeContext.h"

#include "base/common/Exception.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/velmixApi/LightShadeContext.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/RenderShadePoint.h"
#include "hostutils/contract/testing/CorePoint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace Velmix {
namespace {

using Host::Point2;
using Host::Point3;
using Testing::CorePoint;

std::string text(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
        char buffer[32];
        // Three significant digits hide the error of the approximate length, so a distance near 4
        // prints as 4. The sign of a negative zero is kept, which is why negated directions are
        // expected as "-0 -0 1".
        std::snprintf(buffer, sizeof(buffer), "%.3g", double(v));
        out += (out.empty() ? "" : " ") + std::string(buffer);
    }
    return out;
}
std::string text(const Point3& p) { return text({p.x, p.y, p.z}); }

// One operation with its expected text for each context. The probe sees only the host interface,
// so the same lambda serves both, and a row without a setup runs on the fixture's point as it is.
struct Row {
    const char* name;
    std::function<std::string(Host::ShadeContext&)> probe;
    const char* surface;
    const char* background;
    /// Changes the point or the render before the contexts are made.
    std::function<void(CorePoint&, RenderParams&)> setup = [](CorePoint&, RenderParams&) {};
};

class MaxShadeContextTest : public ::testing::Test {
public:
    void SetUp() override {
        // The three nodes have different names so that the text of Node() shows which one was
        // chosen: the shading node with instance data, the scene root without it.
        tree = new Host::INode();
        tree->SetName(u"Tree");
        scatter = new Host::INode();
        scatter->SetName(u"Scatter");
        root = new Host::INode();
        root->SetName(u"Root");
        params.projType = Host::PROJ_PERSPECTIVE;
        params.time = 320;
        // Width and height differ so that swapping them would change the expected screen
        // coordinates.
        params.devWidth = 100;
        params.devHeight = 50;
        params.sceneRoot = root;
        // The values come back in the tests: 5 as the g-buffer id, the colour and index 3 through
        // the instance info command, and scatter as the shading node.
        data = new MaxInstanceData(tree, 5, Float4(0.1f, 0.2f, 0.3f, 1.f), 3, scatter, Stack<NodeRenderInfo>());
        point.instanceData = data;
        // A unit vector that differs from the geometric normal, so an answer built on the wrong
        // normal shows up in the reflection and refraction rows.
        point.shadingNormal = Dir(0.f, 0.6f, 0.8f);
        // A scale of 2 and a shift of 10 along x. Points and vectors give different results under
        // it, so a mix-up of the two is caught: x = 1 goes to -4.5 in object space as a point, but
        // 2 goes to 1 as a vector.
        point.instanceTm = AffineTm(2.f, 0.f, 0.f, 10.f, 0.f, 2.f, 0.f, 0.f, 0.f, 0.f, 2.f, 0.f);
    }
    void TearDown() override {
        // The data refers to the nodes, so it goes first. Nodes are released through the host's
        // DeleteThis and not by delete.
        delete data;
        for (Host::INode* node : {tree, scatter, root}) {
            node->DeleteThis();
        }
    }

    Host::INode* tree = nullptr;
    Host::INode* scatter = nullptr;
    Host::INode* root = nullptr;
    RenderParams params;
    MaxInstanceData* data = nullptr;
    CorePoint point;
};

TEST_F(MaxShadeContextTest, EveryOperationAnswersForSurfaceAndBackground) {
    // Lies 4 units straight ahead of the ray origin (1, 2, 3), which gives the camera rows their
    // depth of 4.
    const Point3 p(1.f, 2.f, -1.f);
    const std::vector<Row> rows = {
        {"ClassID", [](auto& sc) { return text({float(sc.ClassID().PartB() & 0xff)}); }, "197", "198"},
        {"ProjType", [](auto& sc) { return text({float(sc.ProjType())}); }, "0", "0"},
        {"CurTime", [](auto& sc) { return text({float(sc.CurTime())}); }, "320", "320"},
        {"Normal", [](auto& sc) { return text(sc.Normal()); }, "0 0.6 0.8", "-0 -0 1"},
        {"GNormal", [](auto& sc) { return text(sc.GNormal()); }, "0 0.707 0.707", "-0 -0 1"},
        {"V", [](auto& sc) { return text(sc.V()); }, "0 0 -1", "0 0 -1"},
        {"ReflectVector", [](auto& sc) { return text(sc.ReflectVector()); }, "0 0.96 0.28", "-0 -0 1"},
        {"RefractVector", [](auto& sc) { return text(sc.RefractVector(1.5f)); }, "0 -0.23 -0.973", "0 0 -1"},
        {"GetIOR", [](auto& sc) { return text({sc.GetIOR()}); }, "1.33", "1"},
        {"SetIOR", [](auto& sc) { sc.SetIOR(2.f); return text({sc.GetIOR()}); }, "2", "1"},
        {"CamPos", [](auto& sc) { return text(sc.CamPos()); }, "1 2 3", "1 2 3"},
        {"P", [](auto& sc) { return text(sc.P()); }, "1 2 -4", "1 2 -97"},
        {"DP", [](auto& sc) { return text(sc.DP()); }, "0.125 0.125 0.125", "0 0 0"},
        {"PObj", [](auto& sc) { return text(sc.PObj()); }, "-4.5 1 -2", "1 2 -97"},
        {"ObjectBox", [](auto& sc) { const Host::Box3 b = sc.ObjectBox(); return text(b.pmin) + " " + text(b.pmax); },
         "-1 -2 -3 4 5 6", "1e+30 1e+30 1e+30 -1e+30 -1e+30 -1e+30"},
        {"PObjRelBox", [](auto& sc) { return text(sc.PObjRelBox()); }, "0.25 0.5 0.75", "0 0 -1"},
        {"Curve", [](auto& sc) { return text({sc.Curve()}); }, "0", "0.001"},
        {"BarycentricCoords", [](auto& sc) { return text(sc.BarycentricCoords()); }, "0.2 0.3 0.5", "0 0 0"},
        {"FaceNumber and mtlNum", [](auto& sc) { return text({float(sc.FaceNumber()), float(sc.mtlNum)}); },
         "17 4", "0 0"},
        {"mtlNum of a particle", [](auto& sc) { return text({float(sc.mtlNum)}); }, "6", "0",
         [this](CorePoint&, RenderParams&) { data->materialIdOverride = 6; }},
        {"UVW", [](auto& sc) { return text(sc.UVW(3)); }, "3 0.5 0.25", "0.3 0.8 0"},
        {"UVW in the material editor", [](auto& sc) { return text(sc.UVW(3)) + " " + text(sc.UVW(0)); },
         "1 0.5 0.25 0 0.5 0.25", "1e-06 1e-06 0 1e-06 1e-06 0",
         [](CorePoint& core, RenderParams& r) {
             // In the editor the surface reads channel 3 as channel 1 and leaves 0 alone. The
             // background projects to the corner, where its clamp turns 0 into 1e-06.
             r.inMtlEdit = 1;
             core.projected = Vector2(0.f, 0.f);
         }},
        {"DUVW", [](auto& sc) { return text(sc.DUVW(1)); }, "0.0625 0.0312 0", "0 0 0"},
        {"DPdUVW",
         [](auto& sc) {
             Point3 dP[3];
             sc.DPdUVW(dP, 1);
             return text(dP[0]) + " " + text(dP[1]) + " " + text(dP[2]);
         },
         "1 2 3 4 5 6 7 8 9", "0 0 0 0 0 0 0 0 0"},
        {"BumpBasisVectors",
         [](auto& sc) {
             // The -1 values are markers. The background leaves them in place and answers 0, while
             // the surface overwrites both vectors and answers 1.
             Point3 dP[2] = {Point3(-1, -1, -1), Point3(-1, -1, -1)};
             const int answer = sc.BumpBasisVectors(dP, 0, 1);
             return text({float(answer)}) + " " + text(dP[0]) + " " + text(dP[1]);
         },
         "1 1 2 3 4 5 6", "0 -1 -1 -1 -1 -1 -1"},
        {"PointTo camera", [p](auto& sc) { return text(sc.PointTo(p, Host::REF_CAMERA)); }, "0 0 4", "0 0 4"},
        {"PointFrom camera", [p](auto& sc) { return text(sc.PointFrom(p, Host::REF_CAMERA)); }, "1 2 -1", "1 2 -1"},
        {"PointTo object", [p](auto& sc) { return text(sc.PointTo(p, Host::REF_OBJECT)); }, "-4.5 1 -0.5", "1 2 -1"},
        {"PointFrom object", [p](auto& sc) { return text(sc.PointFrom(p, Host::REF_OBJECT)); }, "12 4 -2", "1 2 -1"},
        {"VectorTo object", [](auto& sc) { return text(sc.VectorTo(Point3(2, 4, 6), Host::REF_OBJECT)); }, "1 2 3",
         "2 4 6"},
        {"VectorFrom object", [](auto& sc) { return text(sc.VectorFrom(Point3(1, 2, 3), Host::REF_OBJECT)); },
         "2 4 6", "1 2 3"},
        {"VectorTo world", [](auto& sc) { return text(sc.VectorTo(Point3(1, 2, 3), Host::REF_WORLD)); }, "1 2 3",
         "1 2 3"},
        {"ScreenCoord", [](auto& sc) { const Point2 q = sc.ScreenCoord(); return text({q.x, q.y}); }, "12 42", "30 9"},
        {"ScreenCoord of a deeper ray", [](auto& sc) { const Point2 q = sc.ScreenCoord(); return text({q.x, q.y}); },
         "12 42", "0 0",
         [](CorePoint& core, RenderParams&) {
             // At depth 2 the background projects the ray's origin, and the infinite x must lead
             // to (0, 0) instead of an integer cast. The surface does not use this projection, so
             // its answer stays at 12 42.
             core.depth = 2;
             core.projected = Vector2(std::numeric_limits<float>::infinity(), 3.f);
         }},
        {"ScreenUV",
         [](auto& sc) {
             Point2 uv, duv;
             // The surface gives zero derivatives, the background one pixel: 1/100 and 1/50.
             sc.ScreenUV(uv, duv);
             return text({uv.x, uv.y, duv.x, duv.y});
         },
         "0.126 0.144 0 0", "0.3 0.8 0.01 0.02"},
        {"Node", [](auto& sc) { return std::string(sc.Node() ? Host::fromHost(sc.Node()->GetName()).toUtf8() : "null"); },
         "Scatter", "null"},
        {"Node without instance data",
         [](auto& sc) { return std::string(sc.Node() ? Host::fromHost(sc.Node()->GetName()).toUtf8() : "null"); },
         "Root", "null", [](CorePoint& core, RenderParams&) { core.instanceData = nullptr; }},
        {"Execute instance info",
         [](auto& sc) {
             // The 9s show whether anything was written. The background does not know the command,
             // so it answers 0 and all of them survive.
             Point3 colour(9, 9, 9);
             int index = 9, face = 9;
             const auto answer = sc.Execute(INSTANCE_INFO_COMMAND, std::uintptr_t(&colour),
                                            std::uintptr_t(&index), std::uintptr_t(&face));
             return text({float(answer)}) + " " + text(colour) + " " + text({float(index), float(face)});
         },
         "1 0.1 0.2 0.3 3 17", "0 9 9 9 9 9"},
        {"Execute without instance data",
         [](auto& sc) {
             Point3 colour(9, 9, 9);
             int index = 9, face = 9;
             // Without instance data the surface still writes its defaults, black and -1 twice,
             // and answers 2. The background again touches nothing.
             const auto answer = sc.Execute(INSTANCE_INFO_COMMAND2, std::uintptr_t(&colour),
                                            std::uintptr_t(&index), std::uintptr_t(&face));
             return text({float(answer)}) + " " + text(colour) + " " + text({float(index), float(face)});
         },
         "2 0 0 0 -1 -1", "0 9 9 9 9 9", [](CorePoint& core, RenderParams&) { core.instanceData = nullptr; }},
        {"Execute instance id", [](auto& sc) { return text({float(sc.Execute(INSTANCE_ID_COMMAND))}); },
         "0", "0"},
        {"the core point for the other plug-in's maps",
         [](auto& sc) {
             const IShadeContext* found = renderPointOf(sc);
             // Comparing addresses proves that the context hands out the very point it was made
             // from and not a copy. The cast holds because both contexts in the table derive from
             // MaxShadeContextBase.
             return std::string(found == &static_cast<MaxShadeContextBase&>(sc).core() ? "core" : "other");
         },
         "core", "core"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CorePoint core = point;
        // Parameters and instance data are shared by all rows, so what an earlier setup changed
        // has to be put back here. Otherwise the editor flag or the material override 6 would leak
        // into later rows. A new setup that alters another shared field needs its own reset.
        params.inMtlEdit = 0;
        data->materialIdOverride = -1;
        // Must run before the contexts are made, because the surface constructor already reads the
        // instance data and the material override.
        row.setup(core, params);
        MaxShadeContext surface(core, nullptr, params);
        MaxBgShadeContext background(core, nullptr, params);
        EXPECT_EQ(row.probe(surface), row.surface);
        EXPECT_EQ(row.probe(background), row.background);
    }
}

// A light context counts as a surface point, but a background context does not: it yields its core
// point only through the general renderPointOf.
TEST_F(MaxShadeContextTest, AnotherPluginsMapReachesTheCorePointAndTheHitKeysByCommand) {
    MaxShadeContext surface(point, nullptr, params);
    LightShadeContext light(point, nullptr, params);
    MaxBgShadeContext background(point, nullptr, params);
    EXPECT_EQ(renderSurfacePointOf(surface), &point);
    EXPECT_EQ(renderSurfacePointOf(light), &point);
    EXPECT_EQ(renderSurfacePointOf(background), nullptr);
    EXPECT_EQ(renderPointOf(background), &point);
    RenderHitKeys keys;
    ASSERT_TRUE(renderHitKeysOf(surface, keys));
    EXPECT_EQ(keys.instanceKey, data->hash);
    EXPECT_EQ(keys.gbufferId, 5);
    // Both failing calls below, one on the background and one on a surface without instance data,
    // must leave these markers as they are.
    RenderHitKeys untouched{7, 8};
    EXPECT_FALSE(renderHitKeysOf(background, untouched));
    CorePoint bare = point;
    bare.instanceData = nullptr;
    MaxShadeContext withoutData(bare, nullptr, params);
    EXPECT_FALSE(renderHitKeysOf(withoutData, untouched));
    EXPECT_EQ(untouched.instanceKey, 7u);
    EXPECT_EQ(untouched.gbufferId, 8);
    // A host context is none of the renderer's.
    struct Plain : Host::ShadeContext {
        // These overrides return neutral values just so the class can be instantiated. Execute is
        // left to the host's own base, so the lookup finds no core point and has to return null.
        Host::BOOL InMtlEditor() override { return 0; }
        Host::LightDesc* Light(int) override { return nullptr; }
        Host::TimeValue CurTime() override { return 0; }
        int FaceNumber() override { return 0; }
        Point3 Normal() override { return Point3(); }
        Point3 GNormal() override { return Point3(); }
        Point3 V() override { return Point3(); }
        void SetView(Point3) override {}
        Point3 ReflectVector() override { return Point3(); }
        Point3 RefractVector(float) override { return Point3(); }
        Point3 CamPos() override { return Point3(); }
        Point3 P() override { return Point3(); }
        Point3 DP() override { return Point3(); }
        Point3 PObj() override { return Point3(); }
        Point3 DPObj() override { return Point3(); }
        Host::Box3 ObjectBox() override { return Host::Box3(); }
        Point3 PObjRelBox() override { return Point3(); }
        Point3 DPObjRelBox() override { return Point3(); }
        void ScreenUV(Point2&, Point2&) override {}
        Point2 ScreenCoord() override { return Point2(); }
        Point3 UVW(int) override { return Point3(); }
        Point3 DUVW(int) override { return Point3(); }
        void DPdUVW(Point3[3], int) override {}
        void GetBGColor(Host::Color&, Host::Color&, Host::BOOL) override {}
        Point3 PointTo(const Point3& p, Host::RefFrame) override { return p; }
        Point3 PointFrom(const Point3& p, Host::RefFrame) override { return p; }
        Point3 VectorTo(const Point3& p, Host::RefFrame) override { return p; }
        Point3 VectorFrom(const Point3& p, Host::RefFrame) override { return p; }
    } plain;
    EXPECT_EQ(renderPointOf(plain), nullptr);
}

TEST_F(MaxShadeContextTest, FailedChecksAndTheMapCache) {
    // A projection the render has not set up, and a reference frame outside 0..2, are failed checks.
    params.projType = -1;
    // Making a context with a bad projection succeeds; only the ProjType call throws.
    MaxShadeContext surface(point, nullptr, params);
    MaxBgShadeContext background(point, nullptr, params);
    EXPECT_THROW(surface.ProjType(), Exception);
    EXPECT_THROW(surface.PointTo(Point3(), Host::RefFrame(3)), Exception);
    EXPECT_THROW(background.PointTo(Point3(), Host::RefFrame(3)), Exception);

    // Without a record nothing is kept.
    auto* map = reinterpret_cast<Host::Texmap*>(std::uintptr_t(0x1000));
    Host::AColor colour;
    float value = 0.f;
    surface.PutCache(map, Host::AColor(1, 2, 3, 4));
    EXPECT_FALSE(surface.GetCache(map, colour));
    // With one: colour and float entries of one map are apart, a second store does not replace
    // the first, and the eighth store is dropped.
    MapCacheRecord record;
    MaxShadeContext cached(point, &record, params);
    cached.PutCache(map, Host::AColor(1, 2, 3, 4));
    cached.PutCache(map, 0.5f);
    // This store takes a third slot although the key is already present, which matters for the
    // count below.
    cached.PutCache(map, Host::AColor(5, 6, 7, 8));
    ASSERT_TRUE(cached.GetCache(map, colour));
    EXPECT_EQ(colour, Host::AColor(1, 2, 3, 4));
    ASSERT_TRUE(cached.GetCache(map, value));
    EXPECT_EQ(value, 0.5f);
    // Three slots are in use, so i = 0 to 3 fill the remaining four and i = 4 finds the record
    // full. The step of 16 keeps each float key, address + 1, apart from the neighbouring
    // addresses.
    for (int i = 0; i < 5; ++i) {
        cached.PutCache(reinterpret_cast<Host::Texmap*>(std::uintptr_t(0x2000 + 16 * i)), float(i));
    }
    EXPECT_EQ(record.count, MapCacheRecord::CAPACITY);
    // The last store that still fitted is found, and the one after it is not.
    auto* last = reinterpret_cast<Host::Texmap*>(std::uintptr_t(0x2000 + 16 * 3));
    EXPECT_TRUE(cached.GetCache(last, value));
    EXPECT_FALSE(cached.GetCache(reinterpret_cast<Host::Texmap*>(std::uintptr_t(0x2000 + 16 * 4)), value));
    // The background context shares the record the same way.
    MaxBgShadeContext bgCached(point, &record, params);
    EXPECT_TRUE(bgCached.GetCache(map, colour));
}

} // namespace
} // namespace Velmix
