/*
 * Makes box and sphere meshes, draws a box outline and scatters points over the surface of a mesh.
 * The two builders replace whatever the caller's mesh held, set the array sizes first and then
 * fill them by computed index, so the size formulas and the loops must be changed together. The
 * point sampler only reads its mesh: one pass adds up triangle areas, a second picks triangles
 * from those sums. No state is kept between calls.
 */
#include "hostutils/MeshBuilders/MeshBuilders.h"

#include "base/geometry/MathConstants.h"
#include "base/geometry/RandomMath.h"
#include "host/objects/Object.h"
#include "host/ui/GraphicsWindow.h"
#include "hostutils/Scatter/RandomGenerators.h"

#include <cmath>
#include <cstdint>

namespace Velmix {

namespace {

constexpr float INV_TWO_PI = 1.f / (2.f * Math::PI);
constexpr float INV_PI = 1.f / Math::PI;

Host::Face makeFace(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint16_t edges, std::uint16_t matId) {
    Host::Face face;
    face.v[0] = a;
    face.v[1] = b;
    face.v[2] = c;
    face.flags = edges;
    face.matId = matId;
    return face;
}

/// Texture coordinates of a unit direction; the third coordinate repeats u.
Host::Point3 directionUv(const Host::Point3& d) {
    // atan2 returns -pi to pi, and negative angles are moved up a full turn so that u runs from 0
    // to 1. Direction (0, -1, 0) gives -pi/2, then 3pi/2, so u is 0.75 and v is 0.5.
    float u = std::atan2(d.y, d.x);
    if (u < 0.f) {
        u += 2.f * Math::PI;
    }
    u *= INV_TWO_PI;
    // The minus sign puts v = 1 at the +z pole and v = 0 at the -z pole.
    const float v = std::acos(-d.z) * INV_PI;
    return Host::Point3(u, v, u);
}

} // namespace

void buildBoxMesh(Host::Mesh& mesh, const MeshBox& box) {
    mesh = Host::Mesh();
    mesh.setNumVerts(8);
    mesh.setNumFaces(12);
    for (int j = 0; j < 8; ++j) {
        // Each bit of j picks one axis, and a set bit means the minimum. Corner 0 is the maximum
        // corner, 7 the minimum, and 5 (binary 101) has minimum x, maximum y and minimum z.
        mesh.verts[std::size_t(j)] = Host::Point3((j & 1) ? box.min[0] : box.max[0], (j & 2) ? box.min[1] : box.max[1],
                                                  (j & 4) ? box.min[2] : box.max[2]);
    }
    // Three corners and a smoothing group per triangle, two triangles per side. No two sides share
    // a group bit, which keeps the box edges sharp.
    static constexpr std::uint32_t FACES[12][4] = {
        {4, 1, 0, 1},  {1, 4, 5, 1},  {3, 6, 2, 2},  {6, 3, 7, 2},  {5, 3, 1, 4},  {3, 5, 7, 4},
        {2, 4, 0, 8},  {4, 2, 6, 8},  {6, 5, 4, 16}, {5, 6, 7, 16}, {1, 2, 0, 0},  {2, 1, 3, 0},
    };
    for (int f = 0; f < 12; ++f) {
        // The first two corners of each triangle span the side's diagonal. That edge is left
        // unflagged, so only the real box edges show.
        Host::Face face = makeFace(FACES[f][0], FACES[f][1], FACES[f][2], Host::EDGE_B | Host::EDGE_C, 0);
        face.smGroup = FACES[f][3];
        mesh.faces[std::size_t(f)] = face;
    }
}

// Vertex 0 is the top pole, 1 the bottom pole, and the rings follow from top to bottom. Fewer than
// 2 segments or no ring yields an empty mesh.
void buildSphereMesh(Host::Mesh& mesh, float radius, int segments, int rings, unsigned short materialCycle) {
    if (segments < 2 || rings < 1) {
        mesh = Host::Mesh();
        return;
    }
    const int S = segments;
    const int R = rings;
    // A cycle of 0 would divide by zero: it counts as 1.
    const int M = materialCycle > 0 ? materialCycle : 1;
    // V counts the vertices and L is the first vertex of the lowest ring. With S = 4 and R = 2, V
    // is 10, L is 6 and there are 16 faces: 8 between the rings and 4 at each pole.
    const int V = R * S + 2;
    const int L = (R - 1) * S + 2;
    mesh = Host::Mesh();
    mesh.setNumVerts(V);
    mesh.setNumFaces(2 * R * S);
    mesh.setMapSupport(1, true);
    mesh.setNumMapVerts(1, V + 2 * S);
    Host::Point3* tv = mesh.mapVerts(1);
    Host::TVFace* tf = mesh.mapFaces(1);

    mesh.verts[0] = Host::Point3(0.f, 0.f, radius);
    mesh.verts[1] = Host::Point3(0.f, 0.f, -radius);
    tv[0] = directionUv(Host::Point3(0.f, 0.f, 1.f));
    tv[0].x = tv[0].z = 0.f;
    tv[0].y = 1.f;
    tv[1] = directionUv(Host::Point3(0.f, 0.f, -1.f));
    tv[1].x = tv[1].z = 0.f;
    tv[1].y = 0.f;

    // Dividing by R + 1 keeps the rings off the poles; a single ring lies on the equator.
    const float dTheta = Math::PI / float(R + 1);
    const float dPhi = 2.f * Math::PI / float(S);
    float theta = 0.f;
    for (int k = 1; k <= R; ++k) {
        theta += dTheta;
        const float rho = std::sin(theta) * radius;
        const float z = std::cos(theta) * radius;
        float phi = 0.f;
        for (int i = 0; i < S; ++i) {
            const int index = 2 + (k - 1) * S + i;
            const Host::Point3 p(std::cos(phi) * rho, std::sin(phi) * rho, z);
            mesh.verts[std::size_t(index)] = p;
            tv[index] = directionUv(Host::Normalize(p));
            phi += dPhi;
        }
    }
    float phi = 0.f;
    for (int i = 0; i < S; ++i) {
        const float u = phi * INV_TWO_PI;
        // A pole is one vertex but needs a different u for different segments, so it gets S extra
        // texture vertices. With S = 4 and V = 10, the top row is 10 to 13 and the bottom row 14
        // to 17.
        tv[V + i] = Host::Point3(u, 1.f, u);
        tv[V + S + i] = Host::Point3(u, 0.f, u);
        phi += dPhi;
    }

    int f = 0;
    int m = 0;
    // Writes the mesh face and its texture face at the same index, then moves on. It reads m at
    // call time, so m has to be advanced before the call.
    auto put = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint16_t edges, std::uint32_t ta,
                   std::uint32_t tb, std::uint32_t tc) {
        Host::Face face = makeFace(a, b, c, edges, std::uint16_t(m));
        face.smGroup = 1;
        mesh.faces[std::size_t(f)] = face;
        tf[f].t[0] = ta;
        tf[f].t[1] = tb;
        tf[f].t[2] = tc;
        ++f;
    };
    constexpr std::uint16_t ALL = Host::EDGE_A | Host::EDGE_B | Host::EDGE_C;
    for (int i = 0; i < S; ++i) {
        for (int j = 0; j <= R - 2; ++j) {
            const std::uint32_t a = std::uint32_t(2 + j * S + i);
            // In the last segment the step leads back to the start of the ring. 1 - S wraps as an
            // unsigned number, and the addition wraps back: with S = 4, a = 5 gives a + o = 2.
            const std::uint32_t o = i == S - 1 ? std::uint32_t(1 - S) : 1u;
            const std::uint32_t b = a + std::uint32_t(S);
            m = (m + 1) % M;
            // Both halves of a quad share one material id. Only the first half flags edges,
            // leaving out the diagonal; the other sides are flagged by neighbouring faces.
            put(a, b, a + o, Host::EDGE_A | Host::EDGE_C, a, b, a + o);
            put(a + o, b, b + o, 0, a + o, b, b + o);
        }
    }
    // Fans from both poles to the nearest ring. The bottom fan lists its ring vertices in reverse,
    // so that its faces also point outwards.
    for (int a = 2; a <= S; ++a) {
        m = (m + 1) % M;
        const std::uint32_t ua = std::uint32_t(a);
        put(0, ua, ua + 1, ALL, std::uint32_t(V + a - 2), ua, ua + 1);
        put(1, std::uint32_t(L - 1 + a), std::uint32_t(L - 2 + a), ALL, std::uint32_t(V + S + a - 2),
            std::uint32_t(L - 1 + a), std::uint32_t(L - 2 + a));
    }
    m = (m + 1) % M;
    put(0, std::uint32_t(S + 1), 2, ALL, std::uint32_t(V), std::uint32_t(S + 1), 2);
    put(1, std::uint32_t(L), std::uint32_t(L + S - 1), ALL, std::uint32_t(V + S), std::uint32_t(L),
        std::uint32_t(L + S - 1));
}

void drawWireBox(Host::GraphicsWindow* gw, const MeshBox& box) {
    const float x0 = box.min[0], y0 = box.min[1], z0 = box.min[2];
    const float x1 = box.max[0], y1 = box.max[1], z1 = box.max[2];
    const Host::Point3 points[16] = {
        {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1},
        {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0},
    };
    // One stroke covers all 12 edges but has to retrace three of them. The zeros at 9, 11 and 13
    // hide those repeats; the last entry starts no segment, as the line is not closed.
    static constexpr int EDGES[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0};
    gw->polyline(16, points, nullptr, 0, EDGES);
}

// Points are spread evenly by area, not by face. The seed is fixed, so the same mesh and count
// give the same points on each call.
Array<Float4> sampleMeshPoints(const Host::Mesh& mesh, std::size_t count) {
    const int faces = mesh.getNumFaces();
    if (faces == 0 || count == 0) {
        return Array<Float4>();
    }
    struct Tri {
        Float4 p, e1, e2;
    };
    Array<Tri> table(faces);
    Array<float> cumulative(faces);
    auto vertex = [&](std::uint32_t index) {
        // A face that refers to a missing vertex gets a default point instead of a read past the
        // array.
        if (index >= mesh.verts.size()) {
            return Float4();
        }
        const Host::Point3& v = mesh.verts[index];
        return Float4(v.x, v.y, v.z, 0.f);
    };
    float sum = 0.f;
    for (int k = 0; k < faces; ++k) {
        const Host::Face& face = mesh.faces[std::size_t(k)];
        const Float4 p = vertex(face.v[0]);
        const Float4 e1 = vertex(face.v[1]) - p;
        const Float4 e2 = vertex(face.v[2]) - p;
        const float cx = e1[1] * e2[2] - e1[2] * e2[1];
        const float cy = e1[2] * e2[0] - e1[0] * e2[2];
        const float cz = e1[0] * e2[1] - e1[1] * e2[0];
        // Half the length of the cross product is the triangle's area. The running sum never
        // falls, which the binary search below depends on.
        sum = std::sqrt(cx * cx + cy * cy + cz * cz) / 2.f + sum;
        table[k] = Tri{p, e1, e2};
        cumulative[k] = sum;
    }
    Array<Float4> points(std::int64_t(count) > INT32_MAX ? INT32_MAX : int(count));
    Xorshift64StarRng rng;
    rng.seed(1337);
    const float last = cumulative[faces - 1];
    for (int n = 0; n < points.size(); ++n) {
        const std::uint64_t y1 = rng.next();
        const float t = RandomMath::unitFloat(std::uint32_t(y1 >> 32)) * last;
        int lo = 0;
        int hi = faces;
        // Finds the first triangle whose sum exceeds t. With areas 1 and 3 the sums are 1 and 4,
        // so t = 0.5 picks the first and t = 1 the second. A triangle without area adds nothing
        // and is passed over.
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (cumulative[mid] > t) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        // If t reaches the total, as it does when all areas are 0, the search ends past the table
        // and the last triangle is used.
        const Tri& tri = table[lo < faces ? lo : faces - 1];
        const std::uint64_t y2 = rng.next();
        // The square root evens out the density, which would otherwise crowd towards one corner.
        // The low half of y1 is used here, as the high half chose the triangle. With s = 0.5 and w
        // = 0.5 the point is p + 0.25 e1 + 0.5 e2.
        const float s = std::sqrt(RandomMath::unitFloat(std::uint32_t(y1)));
        const float w = RandomMath::unitFloat(std::uint32_t(y2));
        points[n] = tri.p + tri.e1 * (s * w) + tri.e2 * (1.f - s);
    }
    return points;
}

} // namespace Velmix
