#pragma once
// Test and benchmark helper: a flat host mesh to scatter on.

#include "host/objects/Object.h"

#include <cstddef>
#include <cstdint>

namespace Velmix::Testing {

/// A square plane from -half to half in x and y at z = 0 of cells x cells quads (two triangles
/// each, one smoothing group).
inline Host::Mesh planeMesh(float half, int cells) {
    Host::Mesh mesh;
    const int n = cells + 1;
    mesh.setNumVerts(n * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            mesh.verts[std::size_t(j * n + i)] =
                Host::Point3(-half + 2.f * half * float(i) / float(cells), -half + 2.f * half * float(j) / float(cells), 0.f);
        }
    }
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const std::uint32_t a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
            Host::Face f1, f2;
            f1.v[0] = a, f1.v[1] = b, f1.v[2] = d, f1.smGroup = 1;
            f2.v[0] = a, f2.v[1] = d, f2.v[2] = c, f2.smGroup = 1;
            mesh.faces.push_back(f1);
            mesh.faces.push_back(f2);
        }
    }
    return mesh;
}

} // namespace Velmix::Testing
