#pragma once
// Geometry helpers of the viewport representations of the plug-in's scene objects: a box and a UV
// sphere filled into a host mesh, a wire box drawn into a graphics window, and points spread
// uniformly by area over a mesh's surface (the point clouds of the proxy and the scatter).
//
// Thread rules: the host's main thread; no state is kept between calls.

#include "base/common/Array.h"
#include "base/geometry/Float4.h"

namespace Velmix {

namespace Host {
class GraphicsWindow;
class Mesh;
} // namespace Host

/// An axis-aligned box: its minimum and its maximum corner (x, y, z used).
struct MeshBox {
    Float4 min;
    Float4 max;
};

/// Replaces mesh by the 12 triangles of the box. Vertex j takes the minimum x when bit 0 of j is
/// set (else the maximum), likewise y with bit 1 and z with bit 2, so vertex 0 is the maximum
/// corner and vertex 7 the minimum corner. The two triangles of a side share one smoothing group
/// (+y 1, -y 2, -x 4, +x 8, -z 16, +z none); edge 0 of every face is hidden.
void buildBoxMesh(Host::Mesh& mesh, const MeshBox& box);

/// Replaces mesh by a UV sphere of the radius about the origin, poles on the z axis: rings rings
/// of segments vertices between the two poles (vertex 0 at +z, vertex 1 at -z), 2 * rings *
/// segments faces in smoothing group 1, texture coordinates in channel 1 (u turns once about z,
/// v = 0 at -z and 1 at +z, with a seam row of its own at each pole). The faces' material IDs cycle
/// through 0 .. materialCycle - 1, one step per quad or pole pair, starting at 1 % materialCycle.
/// Fewer than 2 segments or 1 ring give an empty mesh; a materialCycle of 0 counts as 1.
void buildSphereMesh(Host::Mesh& mesh, float radius, int segments, int rings, unsigned short materialCycle);

/// Draws the 12 edges of the box as one open 16-point polyline (three retraced segments hidden
/// through the edge flags) in the window's current transform and colour.
void drawWireBox(Host::GraphicsWindow* gw, const MeshBox& box);

/// count points spread uniformly by area over the mesh's faces, in the mesh's own space (fourth
/// component 0). The same mesh and count give the same points on every call. A mesh without
/// faces gives none; a mesh whose faces all lack area puts every point on its last face.
Array<Float4> sampleMeshPoints(const Host::Mesh& mesh, std::size_t count);

} // namespace Velmix
