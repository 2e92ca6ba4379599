/*
 * Checks the mesh, wire-box and sampling helpers by what they leave behind: the vertices, faces
 * and texture coordinates of a host mesh, the primitives a graphics window records, and the points
 * returned. The expectations come from geometry, such as outward normals, closed surfaces and
 * shares of area, next to exact counts, flags and corner positions. Each test builds its own
 * meshes, so the tests do not depend on their order; where a mesh is filled twice, the second
 * build must replace the first.
 */
#include "hostutils/MeshBuilders/MeshBuilders.h"

#include "host/objects/Object.h"
#include "host/ui/GraphicsWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <set>

namespace Velmix {
namespace {

using Host::Point3;

MeshBox unitBox() { return MeshBox{Float4(0.f, 0.f, 0.f, 0.f), Float4(1.f, 1.f, 1.f, 0.f)}; }

TEST(BuildBoxMesh, CornersFacesAndSmoothingGroups) {
    Host::Mesh mesh;
    // Three stale vertices are left in the mesh; the count of 8 below shows that the builder
    // replaces them and does not append.
    mesh.setNumVerts(3);
    buildBoxMesh(mesh, MeshBox{Float4(-1.f, -2.f, -3.f, 0.f), Float4(1.f, 2.f, 3.f, 0.f)});
    ASSERT_EQ(mesh.getNumVerts(), 8);
    ASSERT_EQ(mesh.getNumFaces(), 12);
    EXPECT_EQ(mesh.verts[0], Point3(1.f, 2.f, 3.f));
    EXPECT_EQ(mesh.verts[7], Point3(-1.f, -2.f, -3.f));
    // 5 is binary 101: bits 0 and 2 choose the minimum x and z, and the clear bit 1 the maximum y.
    EXPECT_EQ(mesh.verts[5], Point3(-1.f, 2.f, -3.f));
    EXPECT_TRUE(mesh.isValid());
    // Each side: two triangles sharing a group, all corners on that side's plane, normals outward.
    const std::uint32_t groups[6] = {1, 2, 4, 8, 16, 0};
    const Point3 outward[6] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int side = 0; side < 6; ++side) {
        for (int f = 2 * side; f < 2 * side + 2; ++f) {
            const Host::Face& face = mesh.faces[std::size_t(f)];
            EXPECT_EQ(face.smGroup, groups[side]) << f;
            EXPECT_EQ(face.matId, 0);
            EXPECT_EQ(face.flags, Host::EDGE_B | Host::EDGE_C) << f;
            const Point3 a = mesh.verts[face.v[0]], b = mesh.verts[face.v[1]], c = mesh.verts[face.v[2]];
            // With the winding reversed the dot product below would be near -1, and a corner off
            // the side's plane would tilt the normal away from the axis.
            const Point3 n = Host::Normalize(Host::CrossProd(b - a, c - a));
            EXPECT_GT(Host::DotProd(n, outward[side]), 0.99f) << "face " << f;
        }
    }
}

TEST(BuildSphereMesh, CountsPositionsAndTextureCoordinates) {
    Host::Mesh mesh;
    buildSphereMesh(mesh, 1.f, 32, 32, 1);
    ASSERT_EQ(mesh.getNumVerts(), 1026);
    ASSERT_EQ(mesh.getNumFaces(), 2048);
    // 32 rings of 32 plus two poles make 1026 texture vertices, and a further 32 for each pole
    // make 1090.
    ASSERT_EQ(mesh.getNumMapVerts(1), 1090);
    EXPECT_TRUE(mesh.isValid());
    for (const Host::Face& face : mesh.faces) {
        EXPECT_EQ(face.matId, 0);
        EXPECT_EQ(face.smGroup, 1u);
    }
    // 32 rings between the poles cut the half turn into 33 steps, so vertex 2, on the first ring,
    // lies pi / 33 away from +z.
    const float step = 3.14159265f / 33.f;
    EXPECT_NEAR(mesh.verts[2].x, std::sin(step), 1e-6f);
    EXPECT_NEAR(mesh.verts[2].y, 0.f, 1e-6f);
    EXPECT_NEAR(mesh.verts[2].z, std::cos(step), 1e-6f);
    EXPECT_EQ(mesh.verts[0], Point3(0.f, 0.f, 1.f));
    EXPECT_EQ(mesh.verts[1], Point3(0.f, 0.f, -1.f));
    for (const Point3& v : mesh.verts) {
        EXPECT_NEAR(v.Length(), 1.f, 1e-5f);
    }
    // Every edge of a closed surface is used by exactly two faces.
    std::multiset<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (const Host::Face& face : mesh.faces) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = face.v[k], b = face.v[(k + 1) % 3];
            // Neighbouring faces walk a shared edge in opposite directions; sorting its ends gives
            // both the same key.
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    for (const auto& edge : edges) {
        EXPECT_EQ(edges.count(edge), 2u) << edge.first << "-" << edge.second;
    }
    const Point3* tv = mesh.mapVerts(1);
    EXPECT_EQ(tv[0].y, 1.f);
    EXPECT_EQ(tv[1].y, 0.f);
    // Vertex 2 lies at phi = 0 near the top: u = 0, v close to 1.
    EXPECT_NEAR(tv[2].x, 0.f, 1e-6f);
    EXPECT_NEAR(tv[2].y, 1.f - 1.f / 33.f, 1e-5f);
    // The extra pole rows start at 1026, 32 entries each; entry 16 of 32 is half a turn, so u is
    // 0.5.
    EXPECT_NEAR(tv[1026 + 16].x, 0.5f, 1e-6f);
    EXPECT_EQ(tv[1026 + 32 + 16].y, 0.f);
}

TEST(BuildSphereMesh, MaterialIdsCyclePerQuad) {
    Host::Mesh mesh;
    buildSphereMesh(mesh, 2.f, 4, 3, 3);
    ASSERT_EQ(mesh.getNumFaces(), 24);
    // 4 segments x 2 bands = 8 quads (16 faces), then 3 pole pairs, then the closing pair.
    const int expected[12] = {1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
    for (int pair = 0; pair < 12; ++pair) {
        // The first pair has ID 1 % 3 = 1, and the cycle runs on into the pole pairs without a
        // restart.
        EXPECT_EQ(mesh.faces[std::size_t(2 * pair)].matId, expected[pair]) << pair;
        EXPECT_EQ(mesh.faces[std::size_t(2 * pair + 1)].matId, expected[pair]) << pair;
    }
    EXPECT_EQ(mesh.faces[0].flags, Host::EDGE_A | Host::EDGE_C);
    EXPECT_EQ(mesh.faces[1].flags, 0);

    // Sizes that make no sphere give an empty mesh; a cycle of 0 counts as 1.
    buildSphereMesh(mesh, 1.f, 1, 3, 1);
    EXPECT_EQ(mesh.getNumFaces(), 0);
    buildSphereMesh(mesh, 1.f, 4, 0, 1);
    EXPECT_EQ(mesh.getNumVerts(), 0);
    buildSphereMesh(mesh, 1.f, 4, 2, 0);
    ASSERT_EQ(mesh.getNumFaces(), 16);
    for (const Host::Face& face : mesh.faces) {
        EXPECT_EQ(face.matId, 0);
    }
}

TEST(DrawWireBox, OnePolylineDrawingEveryEdgeOnce) {
    for (const MeshBox& box : {unitBox(), MeshBox{Float4(2.f, 2.f, 2.f, 0.f), Float4(2.f, 2.f, 2.f, 0.f)}}) {
        Host::GraphicsWindow gw;
        drawWireBox(&gw, box);
        const auto& primitives = gw.recording().primitives;
        ASSERT_EQ(primitives.size(), 1u);
        const Host::ViewportPrimitive& line = primitives[0];
        ASSERT_EQ(line.points.size(), 16u);
        EXPECT_FALSE(line.closed);
        ASSERT_EQ(line.edgeStates.size(), 16u);
        std::set<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>> drawn;
        int visible = 0;
        // 16 points make 15 segments, and state i governs the one from point i to i + 1. With 12
        // visible, 3 are retraced.
        for (int i = 0; i + 1 < 16; ++i) {
            if (!line.edgeStates[std::size_t(i)]) {
                continue;
            }
            ++visible;
            auto a = std::make_tuple(line.points[std::size_t(i)].x, line.points[std::size_t(i)].y, line.points[std::size_t(i)].z);
            auto b = std::make_tuple(line.points[std::size_t(i + 1)].x, line.points[std::size_t(i + 1)].y,
                                     line.points[std::size_t(i + 1)].z);
            drawn.insert({std::min(a, b), std::max(a, b)});
        }
        EXPECT_EQ(visible, 12);
        // The second box is a single point: the line must still have its 12 visible segments, but
        // their ends coincide, so distinct edges are not counted.
        if (box.min[0] != box.max[0]) {
            EXPECT_EQ(drawn.size(), 12u);
        }
    }
}

TEST(SampleMeshPoints, UniformInsideTheFacesAndRepeatable) {
    Host::Mesh triangle;
    triangle.setNumVerts(3);
    triangle.verts = {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0)};
    triangle.setNumFaces(1);
    triangle.faces[0].v[0] = 0;
    triangle.faces[0].v[1] = 1;
    triangle.faces[0].v[2] = 2;
    const Array<Float4> points = sampleMeshPoints(triangle, 2000);
    ASSERT_EQ(points.size(), 2000);
    int leftHalf = 0;
    for (const Float4& p : points) {
        EXPECT_GE(p[0], -1e-6f);
        EXPECT_GE(p[1], -1e-6f);
        // x / 2 + y = 1 is the line through (2, 0) and (0, 1), the slanted side of the triangle.
        EXPECT_LE(p[0] / 2.f + p[1], 1.f + 1e-5f);
        EXPECT_EQ(p[2], 0.f);
        EXPECT_EQ(p[3], 0.f);
        leftHalf += p[0] < 1.f ? 1 : 0;
    }
    // Three quarters of the triangle's area lies left of x = 1.
    EXPECT_NEAR(leftHalf / 2000.0, 0.75, 0.04);
    const Array<Float4> again = sampleMeshPoints(triangle, 2000);
    ASSERT_EQ(again.size(), points.size());
    EXPECT_EQ(std::memcmp(again.data(), points.data(), sizeof(Float4) * std::size_t(points.size())), 0);
    EXPECT_EQ(sampleMeshPoints(triangle, 0).size(), 0);
    EXPECT_EQ(sampleMeshPoints(Host::Mesh(), 10).size(), 0);

    // Two boxes, one 8 times the area of the other (scale 2): area decides the share.
    Host::Mesh small, big;
    buildBoxMesh(small, unitBox());
    buildBoxMesh(big, MeshBox{Float4(10.f, 0.f, 0.f, 0.f), Float4(12.f, 2.f, 2.f, 0.f)});
    Host::Mesh both = small;
    for (Host::Face face : big.faces) {
        // The big box's vertices are appended behind the 8 of the small one, so its indices move
        // up by 8.
        for (auto& v : face.v) {
            v += 8;
        }
        both.faces.push_back(face);
    }
    both.verts.insert(both.verts.end(), big.verts.begin(), big.verts.end());
    int onBig = 0;
    for (const Float4& p : sampleMeshPoints(both, 5000)) {
        onBig += p[0] >= 10.f ? 1 : 0;
    }
    // The areas are 6 * 1 = 6 and 6 * 4 = 24, so 24 / 30 = 0.8 of the points belong on the big
    // box, whose x starts at 10.
    EXPECT_NEAR(onBig / 5000.0, 0.8, 0.03);
}

TEST(SampleMeshPoints, FacesWithoutAreaPutEveryPointOnTheLast) {
    Host::Mesh mesh;
    mesh.verts = {Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2), Point3(5, 0, 0)};
    mesh.setNumFaces(2);
    mesh.faces[0].v[0] = 0, mesh.faces[0].v[1] = 1, mesh.faces[0].v[2] = 2;
    // All three corners are vertex 3, so any point on this face is exactly (5, 0, 0).
    mesh.faces[1].v[0] = 3, mesh.faces[1].v[1] = 3, mesh.faces[1].v[2] = 3;
    for (const Float4& p : sampleMeshPoints(mesh, 50)) {
        EXPECT_EQ(p[0], 5.f);
        EXPECT_EQ(p[1], 0.f);
    }
}

} // namespace
} // namespace Velmix
