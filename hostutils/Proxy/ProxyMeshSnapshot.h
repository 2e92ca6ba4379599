#pragma once
// The target of a proxy sample read: vertices and mapping coordinates go straight into a host mesh,
// triangles become its faces, and the file's normals become the mesh's explicit normals (corners
// whose normal index is outside the file's table are completed from the smoothing groups). The
// normals also decide each face's smoothing group, for those that read the groups alone: a face
// whose corner normals all lie along its face normal is flat (no group), any other joins the
// smooth group.

#include "core/api/MeshSnapshot.h"
#include "host/objects/Object.h"

#include <array>
#include <vector>

namespace Velmix {

class ProxyMeshSnapshot : public Io::Abstract::MeshSnapshot {
public:
    explicit ProxyMeshSnapshot(Host::Mesh& mesh) : m_mesh(mesh) { m_mesh = Host::Mesh(); }

    StridedView<Pos> allocateVertices(int count) override {
        m_mesh.setNumVerts(count);
        return view<Pos>(m_mesh.verts);
    }
    StridedView<Dir> allocateNormals(int count) override {
        m_normals.assign(std::size_t(count > 0 ? count : 0), Host::Point3());
        return view<Dir>(m_normals);
    }
    StridedView<Pos> allocateMapChannel(int channel, int count) override {
        if (channel < 0 || channel >= Host::Mesh::MAX_MESHMAPS || count <= 0) {
            return StridedView<Pos>();
        }
        if (channel >= m_mesh.getNumMaps()) {
            m_mesh.setNumMaps(channel + 1);
        }
        m_mesh.maps[std::size_t(channel)].tv.assign(std::size_t(count), Host::Point3());
        return view<Pos>(m_mesh.maps[std::size_t(channel)].tv);
    }
    void addTriangle(const MeshTriangle& triangle) override {
        Host::Face face;
        const IndexTriple& v = triangle.vertexKey(0);
        for (int k = 0; k < 3; ++k) {
            face.v[k] = std::uint32_t(v[k]);
        }
        face.matId = triangle.materialId == 0xFFFF ? 0 : triangle.materialId;
        face.flags = (triangle.edgeVisible[0] ? Host::EDGE_A : 0) | (triangle.edgeVisible[1] ? Host::EDGE_B : 0) |
                     (triangle.edgeVisible[2] ? Host::EDGE_C : 0);
        m_mesh.faces.push_back(face);
        const IndexTriple& n = triangle.normalKey(0);
        m_normalFaces.push_back({n[0], n[1], n[2]});
        const int channels = std::min(triangle.mappingCount(), m_mesh.getNumMaps());
        for (int c = 0; c < channels; ++c) {
            Host::MeshMap& map = m_mesh.maps[std::size_t(c)];
            if (map.tv.empty()) {
                continue;
            }
            map.tf.resize(m_mesh.faces.size() - 1);
            const IndexTriple& t = triangle.mapping(c);
            map.tf.push_back(Host::TVFace{{std::uint32_t(t[0]), std::uint32_t(t[1]), std::uint32_t(t[2])}});
        }
    }
    StridedView<Pos> getVertices() override { return view<Pos>(m_mesh.verts); }
    StridedView<Dir> getNormals() override { return view<Dir>(m_normals); }
    StridedView<Pos> getMapChannel(int channel) override {
        return channel >= 0 && channel < m_mesh.getNumMaps() ? view<Pos>(m_mesh.maps[std::size_t(channel)].tv)
                                                             : StridedView<Pos>();
    }
    int getMapChannelCount() override { return m_mesh.getNumMaps(); }

    /// Scales the vertices, gives every channel with coordinates one face per triangle and the
    /// faces their smoothing groups. False (and the mesh emptied) when an index points outside the
    /// sample.
    bool finish(float scale) {
        for (Host::Point3& p : m_mesh.verts) {
            p = p * scale;
        }
        const std::size_t faces = m_mesh.faces.size();
        for (Host::MeshMap& map : m_mesh.maps) {
            if (!map.tv.empty()) {
                map.tf.resize(faces);
            } else {
                map.tf.clear();
            }
        }
        for (std::size_t f = 0; f < faces; ++f) {
            m_mesh.faces[f].smGroup = smoothingGroup(f);
        }
        if (!m_mesh.isValid()) {
            m_mesh = Host::Mesh();
            return false;
        }
        m_mesh.SpecifyNormals();
        Host::MeshNormalSpec& spec = *m_mesh.GetSpecifiedNormals();
        spec.SetNumNormals(int(m_normals.size()));
        for (std::size_t i = 0; i < m_normals.size(); ++i) {
            spec.SetNormal(int(i), m_normals[i]);
        }
        spec.SetNumFaces(int(faces));
        for (std::size_t f = 0; f < faces; ++f) {
            for (int k = 0; k < 3; ++k) {
                const int n = m_normalFaces[f][std::size_t(k)];
                spec.SetNormalIndex(int(f), k, n >= 0 && std::size_t(n) < m_normals.size() ? n : -1);
            }
        }
        spec.CheckNormals();
        return true;
    }

private:
    template <typename T, typename V> static StridedView<T> view(std::vector<V>& values) {
        return values.empty() ? StridedView<T>()
                              : StridedView<T>{reinterpret_cast<T*>(values.data()), std::int32_t(sizeof(V)),
                                               std::int32_t(values.size())};
    }

    std::uint32_t smoothingGroup(std::size_t f) const {
        const std::array<int, 3>& n = m_normalFaces[f];
        const Host::Face& face = m_mesh.faces[f];
        const std::size_t vertexCount = m_mesh.verts.size();
        if (face.v[0] >= vertexCount || face.v[1] >= vertexCount || face.v[2] >= vertexCount) {
            return 0;
        }
        const Host::Point3 a = m_mesh.verts[face.v[0]];
        const Host::Point3 e1 = m_mesh.verts[face.v[1]] - a;
        const Host::Point3 e2 = m_mesh.verts[face.v[2]] - a;
        const Host::Point3 cross{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const float length = cross.Length();
        if (!(length > 0.f)) {
            return 1;
        }
        for (int k = 0; k < 3; ++k) {
            if (n[k] < 0 || std::size_t(n[k]) >= m_normals.size()) {
                return 1;
            }
            const Host::Point3& normal = m_normals[std::size_t(n[k])];
            const float dot = (normal.x * cross.x + normal.y * cross.y + normal.z * cross.z) /
                              (length * std::max(normal.Length(), 1e-20f));
            if (dot < 0.9999f) {
                return 1;
            }
        }
        return 0;
    }

    Host::Mesh& m_mesh;
    std::vector<Host::Point3> m_normals;
    std::vector<std::array<int, 3>> m_normalFaces;
};

} // namespace Velmix
