/*
 * Holds triangle meshes with their mapping channels and specified normals, saves and loads them in
 * chunks, evaluates a stack of modifiers over a base object, and stores a camera's settings. An
 * evaluation asks the base object for its state, copies the object and runs the modifiers over the
 * copy, which the derived object owns until its next evaluation. Mesh loading derives its counts
 * from chunk lengths or checks them against these, then validates the face indices once everything
 * is read. Normals are rebuilt on demand, after a change has cleared their built flag.
 */
#include "host/objects/Object.h"

#include "host/objects/HostSerial.h"
#include "host/objects/Node.h"
#include "host/scene/SaveLoad.h"

#include <algorithm>
#include <map>

namespace Velmix::Host {

namespace {

// Saved files carry these ids. After renumbering one, Load would treat the old chunk as unknown
// and pass over it.
constexpr std::uint16_t CHUNK_MESH_VERTS = 0x0100;
constexpr std::uint16_t CHUNK_MESH_FACES = 0x0101;
constexpr std::uint16_t CHUNK_MESH_TVERTS = 0x0102;
constexpr std::uint16_t CHUNK_MESH_TVFACES = 0x0103;
constexpr std::uint16_t CHUNK_MESH_MAP = 0x0104;
constexpr std::uint16_t CHUNK_MESH_NORMALS = 0x0105;
constexpr std::uint16_t CHUNK_DERIVED_COUNT = 0x0200;
constexpr std::uint16_t CHUNK_CAMERA = 0x0300;

// Mesh elements are read only when the chunk holds exactly count records of this size.
template <typename T>
IOResult readArray(ILoad* iload, std::vector<T>& items, std::size_t recordSize) {
    // A length of 0 passes and gives an empty array; 30 bytes of 12-byte records leave 6 over and
    // are refused.
    const std::uint64_t length = iload->CurChunkLength();
    if (length % recordSize != 0) {
        return IO_ERROR;
    }
    // The chunk length alone gives the count: 36 bytes of 12-byte records make three items.
    // recordSize must not exceed sizeof(T), since each read puts that many bytes into one item.
    items.resize(std::size_t(length / recordSize));
    for (T& item : items) {
        ULONG read = 0;
        if (iload->Read(&item, ULONG(recordSize), &read) != IO_OK) {
            return IO_ERROR;
        }
    }
    return IO_OK;
}

// Writes the items as raw memory, so the layout in the file is that of the struct. An empty array
// still gets its chunk, with nothing in it, which readArray turns back into an empty array.
template <typename T>
void writeArray(ISave* isave, std::uint16_t chunk, const std::vector<T>& items) {
    isave->BeginChunk(chunk);
    ULONG written = 0;
    if (!items.empty()) {
        isave->Write(items.data(), ULONG(items.size() * sizeof(T)), &written);
    }
    isave->EndChunk();
}

// Specified normals with explicit ones: normal count, per normal its direction and whether it is
// explicit, face count, per face its three normal indices (-1: completed from the groups).
void writeNormalsChunk(ISave* isave, Mesh& mesh) {
    MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
    bool anyExplicit = false;
    // The test of spec in the loop condition covers the null case too: nothing is then found
    // explicit, and the function returns before it uses the pointer.
    for (int i = 0; spec && i < spec->GetNumNormals(); ++i) {
        anyExplicit = anyExplicit || spec->GetNormalExplicit(i);
    }
    // Normals that come from the smoothing groups alone are not saved, because CheckNormals can
    // build them again from the mesh.
    if (!anyExplicit) {
        return;
    }
    isave->BeginChunk(CHUNK_MESH_NORMALS);
    WriteValue(isave, std::int32_t(spec->GetNumNormals()));
    for (int i = 0; i < spec->GetNumNormals(); ++i) {
        WriteValue(isave, spec->Normal(i));
        WriteValue(isave, std::uint8_t(spec->GetNormalExplicit(i) ? 1 : 0));
    }
    WriteValue(isave, std::int32_t(spec->GetNumFaces()));
    for (int f = 0; f < spec->GetNumFaces(); ++f) {
        for (int c = 0; c < 3; ++c) {
            WriteValue(isave, std::int32_t(spec->GetNormalIndex(f, c)));
        }
    }
    isave->EndChunk();
}

IOResult readNormalsChunk(ILoad* iload, Mesh& mesh) {
    const std::uint64_t length = iload->CurChunkLength();
    std::int32_t normals = -1;
    // 13 bytes a normal, 12 a face: counts beyond the chunk are damage.
    if (ReadValue(iload, normals) != IO_OK || normals < 0 || std::uint64_t(normals) * 13u > length) {
        return IO_ERROR;
    }
    // The first call invalidates the table, so it has to come before the table is sized and
    // filled.
    mesh.SpecifyNormals();
    MeshNormalSpec& spec = *mesh.GetSpecifiedNormals();
    spec.SetNumNormals(normals);
    for (int i = 0; i < normals; ++i) {
        Point3 n;
        std::uint8_t isExplicit = 0;
        if (ReadValue(iload, n) != IO_OK || ReadValue(iload, isExplicit) != IO_OK) {
            return IO_ERROR;
        }
        // Assigning through Normal(i) keeps the saved direction as it was and leaves the explicit
        // flag to the next call; SetNormal would normalise the direction and set the flag.
        spec.Normal(i) = n;
        spec.SetNormalExplicit(i, isExplicit != 0);
    }
    std::int32_t faces = -1;
    if (ReadValue(iload, faces) != IO_OK || faces < 0 || std::uint64_t(faces) * 12u > length) {
        return IO_ERROR;
    }
    spec.SetNumFaces(faces);
    for (int f = 0; f < faces; ++f) {
        for (int c = 0; c < 3; ++c) {
            std::int32_t index = -1;
            if (ReadValue(iload, index) != IO_OK) {
                return IO_ERROR;
            }
            // An index outside the table becomes -1 instead of failing the load, so the corner is
            // later completed from the smoothing groups.
            spec.SetNormalIndex(f, c, index >= 0 && index < normals ? index : -1);
        }
    }
    return IO_OK;
}

// One mapping channel other than 1: channel, vertex count, vertices, then one face per mesh face.
IOResult readMapChunk(ILoad* iload, Mesh& mesh) {
    std::int32_t channel = -1, count = -1;
    if (ReadValue(iload, channel) != IO_OK || ReadValue(iload, count) != IO_OK || channel < 0 ||
        channel >= Mesh::MAX_MESHMAPS || count < 0) {
        return IO_ERROR;
    }
    // The first 8 bytes are the channel and the count. With 4 vertices in an 80-byte chunk, 80 - 8
    // - 48 leaves 24 bytes, which is two 12-byte faces. Each size is compared before it is
    // subtracted, because the lengths are unsigned and would wrap below zero.
    const std::uint64_t length = iload->CurChunkLength();
    if (length < 8 || (length - 8) < std::uint64_t(count) * sizeof(Point3) ||
        (length - 8 - std::uint64_t(count) * sizeof(Point3)) % sizeof(TVFace) != 0) {
        return IO_ERROR;
    }
    // The list only grows here, so channels that were read earlier keep their data and skipped
    // numbers become empty channels.
    mesh.maps.resize(std::max(mesh.maps.size(), std::size_t(channel) + 1));
    MeshMap& map = mesh.maps[std::size_t(channel)];
    map.tv.resize(std::size_t(count));
    ULONG read = 0;
    if (count > 0 && iload->Read(map.tv.data(), ULONG(std::size_t(count) * sizeof(Point3)), &read) != IO_OK) {
        return IO_ERROR;
    }
    // Whatever follows the vertices is faces. Their number is not compared with the mesh here, as
    // the mesh faces may not be loaded yet; isValid does it at the end.
    map.tf.resize(std::size_t((length - 8 - std::uint64_t(count) * sizeof(Point3)) / sizeof(TVFace)));
    if (!map.tf.empty() && iload->Read(map.tf.data(), ULONG(map.tf.size() * sizeof(TVFace)), &read) != IO_OK) {
        return IO_ERROR;
    }
    return IO_OK;
}

} // namespace

// By default an object evaluates to itself: the state points at this object and not at a copy.
// Whoever wants to change the result takes a ShallowCopy first, as IDerivedObject::Eval does.
ObjectState Object::Eval(TimeValue t) {
    ObjectState state(this);
    state.validity = ObjectValidity(t);
    return state;
}

// The mask is ignored and the whole object cloned, which covers whatever channels the caller is
// going to change.
Object* Object::ShallowCopy(ChannelMask) {
    RemapDir remap;
    return static_cast<Object*>(remap.CloneRef(this));
}

// Copies the object and its direct references but shares what those refer to. If the object
// references A and A references B, B is entered in the remap as its own copy, so cloning A through
// the same remap finds the original B.
Object* CopySharingReferencedTargets(Object* object) {
    if (!object) {
        return nullptr;
    }
    RemapDir remap;
    for (int i = 0; i < object->NumRefs(); ++i) {
        ReferenceTarget* held = object->GetReference(i);
        if (!held) {
            continue;
        }
        for (int j = 0; j < held->NumRefs(); ++j) {
            if (ReferenceTarget* shared = held->GetReference(j)) {
                remap.AddEntry(shared, shared);
            }
        }
    }
    return static_cast<Object*>(remap.CloneRef(object));
}

// Mesh --------------------------------------------------------------------------------------

Mesh::Mesh() { m_normals.m_parent = this; }

// The normals point back at the mesh they are built from. Each copy has to be pointed at its own
// mesh, as the assignment below does too, or CheckNormals could read the vertices of another one.
Mesh::Mesh(const Mesh& other)
    : verts(other.verts), faces(other.faces), maps(other.maps), m_specified(other.m_specified),
      m_normals(other.m_normals) {
    m_normals.m_parent = this;
}

Mesh& Mesh::operator=(const Mesh& other) {
    if (this != &other) {
        verts = other.verts;
        faces = other.faces;
        maps = other.maps;
        m_specified = other.m_specified;
        m_normals = other.m_normals;
        m_normals.m_parent = this;
    }
    return *this;
}

Mesh::~Mesh() = default;

// Points are transformed before they are added, so the box fits the transformed mesh; transforming
// the corners of an untransformed box can give a larger one. Without vertices the box keeps its
// initial state.
Box3 Mesh::getBoundingBox(const Matrix3* tm) const {
    Box3 box;
    for (const Point3& v : verts) {
        box += tm ? tm->PointTransform(v) : v;
    }
    return box;
}

// Confirms that every face index can address its array. An index equal to the count is already too
// large: 8 vertices allow 0 to 7.
bool Mesh::isValid() const {
    for (const Face& face : faces) {
        for (std::uint32_t v : face.v) {
            if (v >= verts.size()) {
                return false;
            }
        }
    }
    for (const MeshMap& map : maps) {
        // A channel has one map face for each mesh face or none at all: a mesh of 12 faces accepts
        // 12 or 0, but not 10.
        if (!map.tf.empty() && map.tf.size() != faces.size()) {
            return false;
        }
        for (const TVFace& face : map.tf) {
            for (std::uint32_t t : face.t) {
                if (t >= map.tv.size()) {
                    return false;
                }
            }
        }
    }
    return maps.size() <= std::size_t(MAX_MESHMAPS);
}

// Counts out of range are clamped, not refused. Shrinking the list discards the data of the
// channels cut off.
void Mesh::setNumMaps(int n) { maps.resize(std::size_t(std::clamp(n, 0, int(MAX_MESHMAPS)))); }

bool Mesh::mapSupport(int channel) const {
    return channel >= 0 && channel < int(maps.size()) && maps[std::size_t(channel)].IsUsed();
}

// Turning support on sizes the map faces to the present face count, so it has to be called again
// after the number of mesh faces changes, or isValid fails. Map vertices are left to
// setNumMapVerts. Turning it off empties the channel but keeps its place in the list.
void Mesh::setMapSupport(int channel, bool support) {
    if (channel < 0 || channel >= MAX_MESHMAPS) {
        return;
    }
    if (channel >= int(maps.size())) {
        maps.resize(std::size_t(channel) + 1);
    }
    MeshMap& map = maps[std::size_t(channel)];
    if (support) {
        map.tf.resize(faces.size());
    } else {
        map.tf.clear();
        map.tv.clear();
    }
}

int Mesh::getNumMapVerts(int channel) const {
    return channel >= 0 && channel < int(maps.size()) ? int(maps[std::size_t(channel)].tv.size()) : 0;
}

// Does nothing for a channel that is not in the list yet, so setMapSupport or setNumMaps comes
// first. A negative count empties the channel.
void Mesh::setNumMapVerts(int channel, int n) {
    if (channel >= 0 && channel < int(maps.size())) {
        maps[std::size_t(channel)].tv.resize(std::size_t(n < 0 ? 0 : n));
    }
}

// Null stands for a channel out of range as well as for an empty one. The pointer leads into the
// vector and must be fetched again after the channel's vertices are resized.
Point3* Mesh::mapVerts(int channel) {
    return channel >= 0 && channel < int(maps.size()) && !maps[std::size_t(channel)].tv.empty()
               ? maps[std::size_t(channel)].tv.data()
               : nullptr;
}

TVFace* Mesh::mapFaces(int channel) {
    return channel >= 0 && channel < int(maps.size()) && !maps[std::size_t(channel)].tf.empty()
               ? maps[std::size_t(channel)].tf.data()
               : nullptr;
}

// Only the first call invalidates the table, so normals set since then survive further calls.
void Mesh::SpecifyNormals() {
    if (!m_specified) {
        m_specified = true;
        m_normals.Invalidate();
    }
}

int MeshNormalSpec::GetNormalIndex(int face, int corner) const {
    if (face < 0 || face >= int(m_faces.size()) || corner < 0 || corner > 2) {
        return -1;
    }
    return m_faces[std::size_t(face)][std::size_t(corner)];
}

// Added entries start as not explicit. Clearing m_built makes the next CheckNormals rebuild the
// table; the setters below do the same when they change something.
void MeshNormalSpec::SetNumNormals(int n) {
    const std::size_t count = std::size_t(std::max(n, 0));
    m_normals.resize(count);
    m_explicit.resize(count, false);
    m_built = false;
}

void MeshNormalSpec::SetNumFaces(int n) {
    // The value -1 marks a corner without a normal of its own, which CheckNormals completes.
    m_faces.resize(std::size_t(std::max(n, 0)), {-1, -1, -1});
    m_built = false;
}

// Setting a direction also marks it explicit, and that is what makes CheckNormals keep it; entries
// without the mark are dropped in a rebuild.
void MeshNormalSpec::SetNormal(int i, const Point3& normal) {
    if (i < 0 || i >= GetNumNormals()) {
        return;
    }
    m_normals[std::size_t(i)] = Normalize(normal);
    m_explicit[std::size_t(i)] = true;
    m_built = false;
}

void MeshNormalSpec::SetNormalExplicit(int i, bool on) {
    if (i >= 0 && i < GetNumNormals()) {
        m_explicit[std::size_t(i)] = on;
        m_built = false;
    }
}

bool MeshNormalSpec::GetNormalExplicit(int i) const {
    return i >= 0 && i < GetNumNormals() && m_explicit[std::size_t(i)];
}

// The normal index itself is not checked. CheckNormals gives the corner a built normal when the
// index lies outside the table or names an entry that is not explicit.
void MeshNormalSpec::SetNormalIndex(int face, int corner, int normal) {
    if (face >= 0 && face < GetNumFaces() && corner >= 0 && corner < 3) {
        m_faces[std::size_t(face)][std::size_t(corner)] = normal;
        m_built = false;
    }
}

// Sets the explicit normals aside, builds a full set from the faces, then merges the two corner by
// corner. Of the mesh only the face count is compared with the last build, so after an edit that
// just moves vertices or changes smoothing groups, m_built has to be cleared to get new normals.
void MeshNormalSpec::CheckNormals() {
    if (!m_parent || (m_built && m_faces.size() == m_parent->faces.size())) {
        return;
    }
    // Explicit normals keep their place in front of the table, in their order; corners that
    // point at one keep it, every other corner is completed from the smoothing groups.
    std::vector<Point3> kept;
    // Translates an index of the old table into a place among the explicit normals, or -1. For
    // three normals of which the last two are explicit it holds -1, 0, 1.
    std::vector<int> keptIndex(m_normals.size(), -1);
    for (std::size_t i = 0; i < m_normals.size(); ++i) {
        if (m_explicit[i]) {
            keptIndex[i] = int(kept.size());
            kept.push_back(m_normals[i]);
        }
    }
    // The corner indices are moved out before m_faces is refilled, because the merge still needs
    // them. They use the old table's numbering.
    std::vector<std::array<int, 3>> given = std::move(m_faces);
    const Mesh& mesh = *m_parent;
    m_normals.clear();
    m_faces.assign(mesh.faces.size(), {-1, -1, -1});
    // One normal per (vertex, smoothing groups) class; faces without groups get their own.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> shared;
    std::vector<Point3> faceNormals(mesh.faces.size());
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        if (face.v[0] >= mesh.verts.size() || face.v[1] >= mesh.verts.size() || face.v[2] >= mesh.verts.size()) {
            // Such a face keeps its initial normal, but the next loop still gives its corners
            // indices.
            continue;
        }
        const Point3& a = mesh.verts[face.v[0]];
        // Not normalised: the length weights the face by its area.
        faceNormals[f] = CrossProd(mesh.verts[face.v[1]] - a, mesh.verts[face.v[2]] - a);
    }
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        for (int c = 0; c < 3; ++c) {
            int index;
            // Each corner gets an entry of its own with the face normal, so the face is shaded
            // flat: two such triangles make six entries.
            if (face.smGroup == 0) {
                index = int(m_normals.size());
                m_normals.push_back(faceNormals[f]);
            } else {
                // The whole group value is part of the key, so faces share a normal only when
                // their values are equal. At one vertex, values 1 and 3 give two normals although
                // they have a bit in common.
                auto [found, added] = shared.try_emplace({face.v[c], face.smGroup}, int(m_normals.size()));
                if (added) {
                    m_normals.push_back(Point3());
                }
                index = found->second;
                m_normals[std::size_t(index)] = m_normals[std::size_t(index)] + faceNormals[f];
            }
            m_faces[f][std::size_t(c)] = index;
        }
    }
    for (Point3& n : m_normals) {
        n = Normalize(n);
    }
    // Without explicit normals the built table is already the final one.
    if (!kept.empty()) {
        // The built normals that some corner still uses follow the explicit ones.
        std::vector<int> builtIndex(m_normals.size(), -1);
        std::vector<Point3> table = kept;
        for (std::size_t f = 0; f < m_faces.size(); ++f) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Faces beyond the given ones, added after the indices were set, count as having
                // no normal of their own.
                const int old = f < given.size() ? given[f][c] : -1;
                if (old >= 0 && std::size_t(old) < keptIndex.size() && keptIndex[std::size_t(old)] >= 0) {
                    m_faces[f][c] = keptIndex[std::size_t(old)];
                    continue;
                }
                const int built = m_faces[f][c];
                if (built < 0) {
                    continue;
                }
                // A built normal gets its final index when a corner first uses it. After two
                // explicit normals the first one used becomes 2 and the next 3; one whose corners
                // all have explicit normals is left out.
                if (builtIndex[std::size_t(built)] < 0) {
                    builtIndex[std::size_t(built)] = int(table.size());
                    table.push_back(m_normals[std::size_t(built)]);
                }
                m_faces[f][c] = builtIndex[std::size_t(built)];
            }
        }
        m_normals = std::move(table);
    }
    // The explicit normals fill the front of the table, so marking the first kept.size() entries
    // restores their flags, and the next rebuild keeps them again.
    m_explicit.assign(m_normals.size(), false);
    std::fill(m_explicit.begin(), m_explicit.begin() + std::ptrdiff_t(kept.size()), true);
    m_built = true;
}

// TriObject ---------------------------------------------------------------------------------

Mesh* GeomObject::GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) {
    SerialSection section("GeomObject::GetRenderMesh");
    needDelete = 0;
    if (!CanConvertToType(TRIOBJ_CID)) {
        return nullptr;
    }
    Object* converted = ConvertToType(t, TRIOBJ_CID);
    if (!converted) {
        return nullptr;
    }
    // The mesh is copied out before the converted object goes, since that object may be a
    // temporary one. When the conversion returned this very object, it must not be deleted.
    auto* mesh = new Mesh(static_cast<TriObject*>(converted)->mesh);
    if (converted != this) {
        converted->DeleteThis();
    }
    needDelete = 1;
    return mesh;
}

// Hands out the object's own mesh without copying it, so needDelete stays 0 and the pointer lasts
// no longer than the object.
Mesh* TriObject::GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) {
    SerialSection section("TriObject::GetRenderMesh");
    needDelete = 0;
    return &mesh;
}

ReferenceTarget* TriObject::Clone(RemapDir& remap) {
    auto* copy = new TriObject();
    copy->mesh = mesh;
    BaseClone(this, copy, remap);
    return copy;
}

IOResult TriObject::Save(ISave* isave) {
    // The arrays are written as raw structs and their counts recovered from these sizes, so a
    // changed struct has to stop the build rather than alter the file format.
    static_assert(sizeof(Point3) == 12 && sizeof(Face) == 20 && sizeof(TVFace) == 12);
    writeArray(isave, CHUNK_MESH_VERTS, mesh.verts);
    writeArray(isave, CHUNK_MESH_FACES, mesh.faces);
    // Channel 1 keeps the chunks older files have; every other used channel has its own chunk.
    if (mesh.mapSupport(1)) {
        writeArray(isave, CHUNK_MESH_TVERTS, mesh.maps[1].tv);
        writeArray(isave, CHUNK_MESH_TVFACES, mesh.maps[1].tf);
    }
    for (int channel = 0; channel < mesh.getNumMaps(); ++channel) {
        if (channel == 1 || !mesh.mapSupport(channel)) {
            continue;
        }
        const MeshMap& map = mesh.maps[std::size_t(channel)];
        isave->BeginChunk(CHUNK_MESH_MAP);
        WriteValue(isave, std::int32_t(channel));
        WriteValue(isave, std::int32_t(map.tv.size()));
        ULONG written = 0;
        if (!map.tv.empty()) {
            isave->Write(map.tv.data(), ULONG(map.tv.size() * sizeof(Point3)), &written);
        }
        isave->Write(map.tf.data(), ULONG(map.tf.size() * sizeof(TVFace)), &written);
        isave->EndChunk();
    }
    writeNormalsChunk(isave, mesh);
    return IO_OK;
}

IOResult TriObject::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult read = IO_OK;
        switch (iload->CurChunkID()) {
        case CHUNK_MESH_VERTS:
            read = readArray(iload, mesh.verts, sizeof(Point3));
            break;
        case CHUNK_MESH_FACES:
            read = readArray(iload, mesh.faces, sizeof(Face));
            break;
        case CHUNK_MESH_TVERTS:
            // Channel 1 needs a list of at least two entries; the maximum keeps a longer list that
            // an earlier chunk made.
            mesh.maps.resize(std::max<std::size_t>(mesh.maps.size(), 2));
            read = readArray(iload, mesh.maps[1].tv, sizeof(Point3));
            break;
        case CHUNK_MESH_TVFACES:
            mesh.maps.resize(std::max<std::size_t>(mesh.maps.size(), 2));
            read = readArray(iload, mesh.maps[1].tf, sizeof(TVFace));
            break;
        case CHUNK_MESH_MAP:
            read = readMapChunk(iload, mesh);
            break;
        case CHUNK_MESH_NORMALS:
            read = readNormalsChunk(iload, mesh);
            break;
        default:
            break;
        }
        // Closed before the result is looked at, so a failed read leaves no chunk open.
        iload->CloseChunk();
        if (read != IO_OK) {
            iload->SetLoadError(u"damaged mesh data");
            return IO_ERROR;
        }
    }
    // The loop ends on any result other than IO_OK; all but IO_ERROR count as the normal end of
    // the data.
    if (result == IO_ERROR) {
        return IO_ERROR;
    }
    // Checked after the loop because chunks may come in any order, and indices can be judged only
    // when faces, vertices and channels are all there.
    if (!mesh.isValid()) {
        iload->SetLoadError(u"mesh face refers to a vertex that does not exist");
        return IO_ERROR;
    }
    return IO_OK;
}

TriObject* CreateNewTriObject() { return new TriObject(); }

// IDerivedObject ----------------------------------------------------------------------------

IDerivedObject::~IDerivedObject() {
    // The working copy is not among the references, so it has to be deleted here.
    if (m_working) {
        m_working->DeleteThis();
    }
}

Modifier* IDerivedObject::GetModifier(int index) {
    return index >= 0 && index < int(m_modifiers.size()) ? m_modifiers[std::size_t(index)] : nullptr;
}

// Place 0 is the top of the stack, applied last; a place equal to the list's size is next to the
// base object. Places out of range are clamped.
void IDerivedObject::AddModifier(Modifier* modifier, int before) {
    before = std::clamp(before, 0, int(m_modifiers.size()));
    // Open a reference slot at the place and move the later ones up.
    m_modifiers.insert(m_modifiers.begin() + before, nullptr);
    // Reference 0 is the base object, so the modifier at place 2 is reference 3.
    ReplaceReference(1 + before, modifier);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

void IDerivedObject::DeleteModifier(int index) {
    if (index < 0 || index >= int(m_modifiers.size())) {
        return;
    }
    // The reference is dropped while its slot still exists. After erasing first, 1 + index would
    // name the next modifier.
    DeleteReference(1 + index);
    m_modifiers.erase(m_modifiers.begin() + index);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_SUBANIM_STRUCTURE_CHANGED);
}

RefTargetHandle IDerivedObject::GetReference(int i) {
    if (i == 0) {
        return m_base;
    }
    return i >= 1 && i <= int(m_modifiers.size()) ? m_modifiers[std::size_t(i - 1)] : nullptr;
}

void IDerivedObject::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        // A target that is not an object is stored as null, never as a wrongly typed pointer.
        m_base = target && IsObjectSuperClass(target->SuperClassID()) ? static_cast<Object*>(target) : nullptr;
    } else if (i >= 1 && i <= int(m_modifiers.size())) {
        m_modifiers[std::size_t(i - 1)] = static_cast<Modifier*>(TargetOfKind(target, OSM_CLASS_ID));
    }
}

Object* IDerivedObject::FindBaseObject() { return m_base ? m_base->FindBaseObject() : nullptr; }

BOOL IDerivedObject::CanConvertToType(Class_ID id) { return m_base ? m_base->CanConvertToType(id) : 0; }

// Evaluates the whole stack again, which deletes the previous working copy; states from an earlier
// Eval must not be used afterwards.
Object* IDerivedObject::ConvertToType(TimeValue t, Class_ID id) {
    ObjectState state = Eval(t);
    return state.obj ? state.obj->ConvertToType(t, id) : nullptr;
}

// The returned state may point at m_working, so it lasts until the next Eval or the end of this
// object. Without a base it is empty; without modifiers, or when no copy can be made, the base's
// own state is passed on.
ObjectState IDerivedObject::Eval(TimeValue t) {
    if (m_working) {
        m_working->DeleteThis();
        m_working = nullptr;
    }
    if (!m_base) {
        return ObjectState();
    }
    ObjectState state = m_base->Eval(t);
    if (!state.obj || m_modifiers.empty()) {
        return state;
    }
    // Modifiers work on a copy of the channels they change so that the base object keeps its
    // own state.
    ChannelMask changed = 0;
    // Disabled modifiers are skipped below as well, so their channels need no copy.
    for (Modifier* modifier : m_modifiers) {
        if (modifier && modifier->IsEnabled()) {
            changed |= modifier->ChannelsChanged();
        }
    }
    Object* working = state.obj->ShallowCopy(changed);
    if (!working) {
        return state;
    }
    m_working = working;
    state.obj = working;
    ModContext context;
    // Measured once, before the first modifier runs, and not again between modifiers.
    context.box = working->GetBoundingBox(t);
    // The last entry is nearest to the base: three modifiers run as 2, 1, 0, each on the result of
    // the one before.
    for (int i = int(m_modifiers.size()) - 1; i >= 0; --i) {
        Modifier* modifier = m_modifiers[std::size_t(i)];
        if (!modifier || !modifier->IsEnabled()) {
            continue;
        }
        const Class_ID input = modifier->InputType();
        // An input type of defObjectClassID takes the object as it is. When no conversion is
        // possible or it returns null, the modifier is still called, with the unconverted object.
        if (input != defObjectClassID && state.obj->ClassID() != input && state.obj->CanConvertToType(input)) {
            // The modifier takes another kind of object: the one below is converted for it.
            Object* converted = state.obj->ConvertToType(t, input);
            if (converted && converted != state.obj) {
                // The old copy is the source of the conversion, so it goes only once the new
                // object exists.
                m_working->DeleteThis();
                m_working = state.obj = converted;
            }
        }
        modifier->ModifyObject(t, context, &state, nullptr);
        // The result holds only where all parts do: a base valid from 0 to 100 and a modifier
        // valid from 50 to 200 leave 50 to 100.
        state.validity &= modifier->LocalValidity(t);
        if (state.obj != m_working) {
            // The modifier replaced the object: the replacement is now the working copy.
            if (m_working) {
                // Ownership changes hands here: a modifier that replaces the object leaves
                // deleting both the old and the new one to this class.
                m_working->DeleteThis();
            }
            m_working = state.obj;
        }
    }
    return state;
}

ReferenceTarget* IDerivedObject::Clone(RemapDir& remap) {
    auto* copy = new IDerivedObject();
    // The slots have to exist first, because SetReference ignores an index beyond the list. The
    // working copy is not cloned; the new object makes its own when evaluated.
    copy->m_modifiers.resize(m_modifiers.size(), nullptr);
    for (int i = 0; i < NumRefs(); ++i) {
        copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    }
    BaseClone(this, copy, remap);
    return copy;
}

// The count lets Load open the slots before references are set, as SetReference would drop
// modifiers that have no slot.
IOResult IDerivedObject::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_DERIVED_COUNT);
    WriteValue(isave, std::int32_t(m_modifiers.size()));
    isave->EndChunk();
    return IO_OK;
}

IOResult IDerivedObject::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == CHUNK_DERIVED_COUNT) {
            std::int32_t count = 0;
            // The upper limit keeps a damaged number from causing a huge allocation.
            if (ReadValue(iload, count) != IO_OK || count < 0 || count > 100000) {
                iload->SetLoadError(u"damaged modifier count");
                return IO_ERROR;
            }
            m_modifiers.assign(std::size_t(count), nullptr);
        }
        iload->CloseChunk();
    }
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

// A null base is allowed; Eval returns an empty state until one is referenced.
IDerivedObject* CreateDerivedObject(Object* base) {
    auto* derived = new IDerivedObject();
    if (base) {
        derived->ReferenceObject(base);
    }
    return derived;
}

// GenCamera ---------------------------------------------------------------------------------

RefResult GenCamera::EvalCameraState(TimeValue t, Interval& valid, CameraState* state) {
    // The settings are not animated: t plays no part and valid stays as the caller passed it. A
    // null state is accepted.
    if (state) {
        *state = m_state;
    }
    return REF_SUCCEED;
}

// Only 0 selects the near range; any other value means the far one, here and in SetEnvRange.
float GenCamera::GetEnvRange(TimeValue t, int which, Interval& valid) {
    return which == 0 ? m_state.nearRange : m_state.farRange;
}

void GenCamera::SetEnvRange(TimeValue t, int which, float range) {
    (which == 0 ? m_state.nearRange : m_state.farRange) = range;
}

ReferenceTarget* GenCamera::Clone(RemapDir& remap) {
    auto* copy = new GenCamera();
    copy->m_state = m_state;
    copy->m_multiPass = m_multiPass;
    copy->m_coneShown = m_coneShown;
    BaseClone(this, copy, remap);
    return copy;
}

// The order and width of these values are the file format, and Load reads them back in the same
// order.
IOResult GenCamera::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_CAMERA);
    WriteValue(isave, std::int32_t(m_state.isOrtho));
    WriteValue(isave, m_state.fov);
    WriteValue(isave, m_state.tdist);
    WriteValue(isave, std::int32_t(m_state.manualClip));
    WriteValue(isave, m_state.hither);
    WriteValue(isave, m_state.yon);
    WriteValue(isave, m_state.nearRange);
    WriteValue(isave, m_state.farRange);
    isave->EndChunk();
    return IO_OK;
}

IOResult GenCamera::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == CHUNK_CAMERA) {
            // The two flags are read as the 32-bit values Save wrote and assigned after the last
            // read succeeds. The other values go straight into m_state, so a failed load can leave
            // it partly changed.
            std::int32_t ortho = 0, manual = 0;
            if (ReadValue(iload, ortho) != IO_OK || ReadValue(iload, m_state.fov) != IO_OK ||
                ReadValue(iload, m_state.tdist) != IO_OK || ReadValue(iload, manual) != IO_OK ||
                ReadValue(iload, m_state.hither) != IO_OK || ReadValue(iload, m_state.yon) != IO_OK ||
                ReadValue(iload, m_state.nearRange) != IO_OK || ReadValue(iload, m_state.farRange) != IO_OK) {
                iload->SetLoadError(u"damaged camera data");
                return IO_ERROR;
            }
            m_state.isOrtho = ortho;
            m_state.manualClip = manual;
        }
        iload->CloseChunk();
    }
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

} // namespace Velmix::Host
