// Host meshes into core geometry groups: vertices and normals of every motion sample, mapping
// channels, one triangle per visible face (displaced when its material displaces), the
// topology fall-back, particle systems moved by their particles' velocities, the sampling of a
// node's object over the shutter and the node transform.

#include "base/common/Utils.h"
#include "core/api/DisplacedTriangleData.h"
#include "core/api/IGeometryGroup.h"
#include "core/api/TriangleData.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/Particles.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Velmix {

namespace {

/// What one sample contributes: its private copy (when made), where its vertices and normals
/// start in the group, and the normals used.
struct SampleState {
    // Filled only when the sample's mesh is not owned and brings no normals of its own: normals
    // are then built on this copy, so the host's mesh is left as it was.
    Host::Mesh copy;
    int firstNormal = 0;
    int firstVertex = 0;
    // Points into the sample's mesh or into the copy above, so it is valid only while that mesh
    // lives and this state stays at its address.
    Host::MeshNormalSpec* normals = nullptr;
    int normalsAdded = 0;
};

// Keeps an index inside 0 to count - 1: with a count of 10, index 12 becomes 9 and -1 becomes 0. A
// count of 0 gives 0 rather than an inverted range, which std::clamp does not allow.
int clampIndex(int index, int count) { return std::clamp(index, 0, std::max(count - 1, 0)); }

/// One call of buildGeometryGroup: the samples' vertices and normals, the first sample's mapping
/// channels, then one triangle per face that renders.
class GroupBuilder {
public:
    // Needs at least one sample with its mesh set, since the first mesh is dereferenced here. The
    // group's arrays are held by reference and appended to, so indices are offset by what the
    // group already holds.
    GroupBuilder(SceneParser& parser, Stack<MeshSample>& samples, const Stack<DisplacementRecord>& displacements,
                 Host::ParticleObject* particles, IGeometryGroup* group)
        : m_parser(parser), m_params(parser.params()), m_samples(samples), m_displacements(displacements),
          m_particles(particles), m_group(group), m_sampleCount(samples.size()), m_mesh0(*samples[0].mesh),
          m_vertices(group->getVertices()), m_normals(group->getNormals()), m_mapCoords(group->getMapCoords()),
          m_mapIndices(group->getMapIndices()) {}

    /// True when at least one triangle was added.
    bool build(Host::INode* node);

private:
    bool addSampleVertices();
    void dropMotionBlur(Host::INode* node);
    void addMapChannels();
    void prepareParticleVertices();
    Host::Point3 velocityOf(int particle);
    std::int32_t defaultIndex();
    void faceTriples(int f, const Host::Face& face0, AnimatedType<IndexTriple>& vertexTriples,
                     AnimatedType<IndexTriple>& normalTriples);
    bool keepFace(AnimatedType<IndexTriple>& vertexTriples, AnimatedType<IndexTriple>& normalTriples) const;
    void addTriangle(int f, const Host::Face& face0, const AnimatedType<IndexTriple>& vertexTriples,
                     const AnimatedType<IndexTriple>& normalTriples, bool displaceAllowed);
    void releaseSamples();

    SceneParser& m_parser;
    RenderParams& m_params;
    Stack<MeshSample>& m_samples;
    const Stack<DisplacementRecord>& m_displacements;
    Host::ParticleObject* m_particles;
    IGeometryGroup* m_group;
    // The number of samples in use, which falls to 1 when motion blur is given up; m_samples keeps
    // its full size, so the meshes of the unused samples are still released.
    int m_sampleCount;
    // Refers to the first sample's mesh, which releaseSamples() may delete; nothing may read it
    // after that call.
    Host::Mesh& m_mesh0;
    std::vector<SampleState> m_states;
    Stack<Pos>& m_vertices;
    Stack<Dir>& m_normals;
    Stack<Pos>& m_mapCoords;
    Stack<std::int32_t>& m_mapIndices;
    int m_channels = 0;
    // Where each channel's coordinates start in m_mapCoords; added to the mesh's own mapping index
    // to get an index into the group.
    std::vector<int> m_channelBase;
    /// Every corner has at least one mapping entry.
    int m_cornerEntries = 1;
    // Index of the shared (0, 0, 0) coordinate, or -1 until a corner first needs it.
    int m_defaultCoordinate = -1;
    int m_totalNormals = 0;
    int m_firstVertex0 = 0;
    int m_vertexCount0 = 0;
    std::vector<Host::Point3> m_velocities;
    // Marks which velocities have been fetched. A separate flag is needed because a zero velocity
    // is a valid result and could not mean "not yet asked".
    std::vector<bool> m_velocityKnown;
};

// Runs the stages in a fixed order: vertices and normals come first because faces index into them,
// then mapping channels and room for particle copies, then the faces, and the release of the
// meshes last.
bool GroupBuilder::build(Host::INode* node) {
    {
        std::lock_guard<std::recursive_mutex> guard(m_parser.lock());
        // The states get their final size before addSampleVertices() stores pointers into their
        // copies; growing the vector later could move the copies and leave those pointers
        // dangling.
        m_states.resize(std::size_t(m_sampleCount));
    }
    m_vertices.reserve(m_vertices.size() + m_sampleCount * m_mesh0.getNumVerts());
    // On failure the first sample's data is already in the group, so the build goes on with that
    // sample alone. Data pushed by other accepted samples stays in the arrays without being
    // indexed by a face.
    if (!addSampleVertices()) {
        dropMotionBlur(node);
    }
    addMapChannels();
    prepareParticleVertices();

    const bool displaceAllowed =
        !m_params.inMtlEdit && Host::GetCOREInterface() && Host::GetCOREInterface()->GetRendDisplacement();
    int triangles = 0;
    // Read once the samples have added their normals, as this is the upper bound faceTriples()
    // clamps normal indices to.
    m_totalNormals = m_normals.size();
    for (int f = 0; f < m_mesh0.getNumFaces(); ++f) {
        const Host::Face& face0 = m_mesh0.faces[std::size_t(f)];
        if (face0.Hidden() && !m_params.renderHidden) {
            continue;
        }
        AnimatedType<IndexTriple> vertexTriples;
        AnimatedType<IndexTriple> normalTriples;
        faceTriples(f, face0, vertexTriples, normalTriples);
        if (!keepFace(vertexTriples, normalTriples)) {
            continue;
        }
        addTriangle(f, face0, vertexTriples, normalTriples, displaceAllowed);
        ++triangles;
    }
    releaseSamples();
    return triangles > 0;
}

/// The vertices and normals of every sample (of the first alone with particles); false when a
/// later sample's topology differs from the first's.
bool GroupBuilder::addSampleVertices() {
    // Each sample is appended as a block of its own and its start recorded. With two samples of
    // 100 vertices in an empty group, the second starts at 100 and its vertex 7 is group vertex
    // 107.
    for (int i = 0; i < m_sampleCount; ++i) {
        Host::Mesh* mesh = m_samples[i].mesh;
        SampleState& state = m_states[std::size_t(i)];
        // An owned mesh belongs to this build and may be changed, so its normals are specified in
        // place. A mesh that is not owned is copied first unless it already has normals.
        if (m_samples[i].ownsMesh) {
            mesh->SpecifyNormals();
            state.normals = mesh->GetSpecifiedNormals();
        } else {
            Host::MeshNormalSpec* given = mesh->GetSpecifiedNormals();
            if (given && given->GetNumNormals() > 0) {
                state.normals = given;
            } else {
                std::lock_guard<std::recursive_mutex> guard(m_parser.lock());
                state.copy = *mesh;
                state.copy.SpecifyNormals();
                state.normals = state.copy.GetSpecifiedNormals();
            }
        }
        state.normals->CheckNormals();
        state.firstNormal = m_normals.size();
        state.firstVertex = m_vertices.size();
        if (i > 0) {
            // Faces are matched between samples by their number alone, so the counts must equal
            // the first sample's. The test comes before the pushes, so a rejected sample adds
            // nothing to the group.
            const bool sameCounts =
                mesh->getNumVerts() == m_mesh0.getNumVerts() && mesh->getNumFaces() == m_mesh0.getNumFaces();
            const bool sameNormals =
                i < 2 || m_states[std::size_t(i - 1)].normalsAdded == m_states[std::size_t(i - 2)].normalsAdded;
            if (!sameCounts || !sameNormals) {
                return false;
            }
        }
        for (const Host::Point3& v : mesh->verts) {
            m_vertices.push(Pos(v.x, v.y, v.z));
        }
        for (int n = 0; n < state.normals->GetNumNormals(); ++n) {
            const Host::Point3& v = state.normals->Normal(n);
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            // Normals are brought to unit length: (0, 3, 4) has length 5 and becomes (0, 0.6,
            // 0.8). One with zero or non-finite length is replaced, not skipped, because the face
            // corners refer to normals by position and a gap would shift those that follow.
            m_normals.push(length > 0.f && std::isfinite(length) ? Dir(v.x / length, v.y / length, v.z / length)
                                                                 : Dir(1.f, 0.f, 0.f));
        }
        state.normalsAdded = state.normals->GetNumNormals();
        if (m_particles) {
            // The later samples are the first one moved by the particles' velocities.
            break;
        }
    }
    return true;
}

// Falls back to the first sample and reports the node, when there is one. It must run before the
// particle room and the faces, which both size their work by m_sampleCount.
void GroupBuilder::dropMotionBlur(Host::INode* node) {
    DEBUG_PRINT("Aborting motion blur for object with " + toString(m_mesh0.getNumFaces()) + " faces");
    std::lock_guard<std::recursive_mutex> guard(m_parser.lock());
    m_sampleCount = 1;
    String text = "Geometry motion blur is not supported on meshes with changing topology - such meshes will be "
                  "rendered without the motion blur.";
    if (node) {
        text += "\nOffending object: " + Host::fromHost(node->GetName());
    }
    logObjectError(node, 29, text, "Select object");
}

/// Mapping channels of the first sample: one coordinate block per channel.
void GroupBuilder::addMapChannels() {
    // The group's tag carries the channel count, which is also the number of mapping entries per
    // corner, except that a mesh with no channels still writes one entry.
    m_channels = std::min(m_mesh0.getNumMaps(), int(Host::Mesh::MAX_MESHMAPS));
    m_group->setTag(m_channels);
    m_channelBase.assign(std::size_t(m_channels), 0);
    for (int c = 0; c < m_channels; ++c) {
        m_channelBase[std::size_t(c)] = m_mapCoords.size();
        const Host::MeshMap& map = m_mesh0.maps[std::size_t(c)];
        for (const Host::Point3& uv : map.tv) {
            const float squared = uv.x * uv.x + uv.y * uv.y + uv.z * uv.z;
            // The squared length tests the three components at once. It also overflows for very
            // large finite values, such as 1e20 whose square exceeds the float range, and those
            // become zero too. A coordinate is pushed in either case so that indices stay in step.
            m_mapCoords.push(std::isfinite(squared) ? Pos(uv.x, uv.y, uv.z) : Pos(0.f, 0.f, 0.f));
        }
    }
    // Leaves neither array empty when the group has no coordinates at all. The triangles do not
    // use this index entry: their entries start after it.
    if (m_mapCoords.isEmpty()) {
        m_mapCoords.push(Pos(0.f, 0.f, 0.f));
        m_mapIndices.push(0);
    }
    m_cornerEntries = std::max(m_channels, 1);
    // Three corners per face, each with one entry per channel: 100 faces with 2 channels need 600
    // entries.
    m_mapIndices.reserve(m_mapIndices.size() + m_mesh0.getNumFaces() * m_cornerEntries * 3);
}

/// Corners of a mesh without mapping channels, and of channels without coordinates, take the
/// coordinate (0, 0, 0), as the host gives them.
std::int32_t GroupBuilder::defaultIndex() {
    // The coordinate is added on first use and then shared, so a mesh whose corners are fully
    // mapped gains no extra coordinate here.
    if (m_defaultCoordinate < 0) {
        m_defaultCoordinate = m_mapCoords.size();
        m_mapCoords.push(Pos(0.f, 0.f, 0.f));
    }
    return std::int32_t(m_defaultCoordinate);
}

/// Particles: room for the moved copies of the first sample's vertices, one copy per sample.
void GroupBuilder::prepareParticleVertices() {
    m_firstVertex0 = m_states[0].firstVertex;
    m_vertexCount0 = m_mesh0.getNumVerts();
    if (m_particles && m_sampleCount > 1) {
        // Sample i's copy starts i vertex counts after the first. With 100 vertices starting at 0
        // and 3 samples the array grows to 300, and vertex 7 of sample 2 is at 207. The new places
        // get their positions in faceTriples().
        m_vertices.resize(m_firstVertex0 + m_sampleCount * m_vertexCount0);
    }
}

/// The velocity of the particle a face belongs to (its material id), in units per tick.
Host::Point3 GroupBuilder::velocityOf(int particle) {
    // The cache grows to the highest particle number seen, so the host is asked for a particle's
    // velocity once and not once per corner. The velocity is taken at the first sample's time and
    // treated as constant over the shutter.
    if (std::size_t(particle) >= m_velocities.size()) {
        m_velocities.resize(std::size_t(particle) + 1);
        m_velocityKnown.resize(std::size_t(particle) + 1, false);
    }
    if (!m_velocityKnown[std::size_t(particle)]) {
        m_velocities[std::size_t(particle)] = m_particles->ParticleVelocity(m_samples[0].time, particle);
        m_velocityKnown[std::size_t(particle)] = true;
    }
    return m_velocities[std::size_t(particle)];
}

/// The face's vertex and normal indices in every sample; with particles the moved vertices are
/// written here.
void GroupBuilder::faceTriples(int f, const Host::Face& face0, AnimatedType<IndexTriple>& vertexTriples,
                               AnimatedType<IndexTriple>& normalTriples) {
    // With one sample the count is left alone and only sample 0 is written.
    if (m_sampleCount > 1) {
        vertexTriples.setSamplesCount(m_sampleCount);
        normalTriples.setSamplesCount(m_sampleCount);
    }
    for (int i = 0; i < m_sampleCount; ++i) {
        IndexTriple v, n;
        if (m_particles) {
            // Particles have only the first state filled. The same normals serve every sample
            // because the particles are moved without being turned.
            const SampleState& state = m_states[0];
            const Host::Point3 velocity = i > 0 ? velocityOf(face0.getMatID()) : Host::Point3();
            const float elapsed = float(m_samples[i].time - m_samples[0].time);
            for (int k = 0; k < 3; ++k) {
                const int source = int(face0.v[k]) + m_firstVertex0;
                v[k] = std::int32_t(source + i * m_vertexCount0);
                n[k] = clampIndex(state.normals->GetNormalIndex(f, k) + state.firstNormal, m_totalNormals);
                if (i > 0) {
                    // Always starts from the first sample's position and not the previous one's,
                    // so faces of one particle that share a vertex write the same result again
                    // instead of adding the motion twice. A velocity of 0.5 per tick over 80 ticks
                    // moves it by 40.
                    const Pos at = m_vertices[source];
                    m_vertices[v[k]] = Pos(at.x() + velocity.x * elapsed, at.y() + velocity.y * elapsed,
                                           at.z() + velocity.z * elapsed);
                }
            }
        } else {
            // Without particles each sample has its own vertex block and its own face, so the
            // corner indices are read from that sample's mesh.
            const SampleState& state = m_states[std::size_t(i)];
            const Host::Face& face = m_samples[i].mesh->faces[std::size_t(f)];
            for (int k = 0; k < 3; ++k) {
                v[k] = std::int32_t(face.v[k]) + state.firstVertex;
                n[k] = clampIndex(state.normals->GetNormalIndex(f, k) + state.firstNormal, m_totalNormals);
            }
        }
        vertexTriples.setSample(i, v);
        normalTriples.setSample(i, n);
    }
}

/// A still face is dropped when degenerate (or not a number); a face whose samples all agree
/// keeps one value.
bool GroupBuilder::keepFace(AnimatedType<IndexTriple>& vertexTriples, AnimatedType<IndexTriple>& normalTriples) const {
    // The value tested is the squared length of the edges' cross product, not the area itself:
    // corners (0, 0, 0), (2, 0, 0) and (0, 3, 0) give 36, corners on one line give 0. A NaN fails
    // the comparison, so such a face is dropped as well.
    if (m_sampleCount == 1) {
        const IndexTriple& v = vertexTriples.getSample(0);
        const Dir e1 = m_vertices[v[1]] - m_vertices[v[0]];
        const Dir e2 = m_vertices[v[2]] - m_vertices[v[0]];
        const float area = cross(e1, e2).lengthSquared();
        return area > 0.f;
    }
    // Positions and normals are compared, not indices, because the indices differ between samples
    // even when nothing moves. Comparing neighbours is enough: if each equals the one before, they
    // all equal the first.
    bool moves = false;
    for (int i = 1; i < m_sampleCount && !moves; ++i) {
        for (int k = 0; k < 3 && !moves; ++k) {
            const Pos a = m_vertices[vertexTriples.getSample(i - 1)[k]];
            const Pos b = m_vertices[vertexTriples.getSample(i)[k]];
            const Dir na = m_normals[normalTriples.getSample(i - 1)[k]];
            const Dir nb = m_normals[normalTriples.getSample(i)[k]];
            moves = a.x() != b.x() || a.y() != b.y() || a.z() != b.z() || na.x() != nb.x() || na.y() != nb.y() ||
                    na.z() != nb.z();
        }
    }
    if (!moves) {
        // Both are copied out before setValue() replaces the samples they are read from.
        const IndexTriple v = vertexTriples.getSample(0), n = normalTriples.getSample(0);
        vertexTriples.setValue(v);
        normalTriples.setValue(n);
    }
    return true;
}

/// The face's triangle with its edges, mapping entries and ids, displaced when its material
/// displaces and the host renders displacement.
void GroupBuilder::addTriangle(int f, const Host::Face& face0, const AnimatedType<IndexTriple>& vertexTriples,
                               const AnimatedType<IndexTriple>& normalTriples, bool displaceAllowed) {
    const int materialId = face0.getMatID();
    // Material ids beyond the record count wrap around: id 5 with 3 records uses record 2. The
    // empty check also keeps the remainder from dividing by zero.
    const DisplacementRecord* record =
        m_displacements.isEmpty() ? nullptr : &m_displacements[materialId % m_displacements.size()];
    const bool displaced = record && record->map && displaceAllowed;
    DisplacedTriangleData displacedData;
    TriangleData plain;
    // A reference to whichever object is used, so the common fields are filled by one piece of
    // code and the displacement fields can still be set on the same object below.
    TriangleData& data = displaced ? static_cast<TriangleData&>(displacedData) : plain;
    data.vertexIndices = vertexTriples;
    data.normalIndices = normalTriples;
    // The flags are shifted by one place: slot 0 takes edge B, slot 1 edge C and slot 2 edge A.
    data.edgeVisible[0] = (face0.flags & Host::EDGE_B) ? 1 : 0;
    data.edgeVisible[1] = (face0.flags & Host::EDGE_C) ? 1 : 0;
    data.edgeVisible[2] = (face0.flags & Host::EDGE_A) ? 1 : 0;
    for (int k = 0; k < 3; ++k) {
        // A corner's entries lie next to each other in channel order, so channel c of corner k is
        // at mapIndexStart[k] + c. Each channel must therefore push exactly one entry, mapped or
        // not.
        data.mapIndexStart[k] = m_mapIndices.size();
        for (int c = 0; c < m_cornerEntries; ++c) {
            const Host::MeshMap* map = c < m_channels ? &m_mesh0.maps[std::size_t(c)] : nullptr;
            // A channel may have fewer faces than the mesh, or point past its own coordinates;
            // such corners take the default. Otherwise the channel's start is added: index 4 in a
            // channel starting at 120 becomes 124.
            const bool mapped =
                map && std::size_t(f) < map->tf.size() && std::size_t(map->tf[std::size_t(f)].t[k]) < map->tv.size();
            m_mapIndices.push(mapped ? std::int32_t(map->tf[std::size_t(f)].t[k]) + m_channelBase[std::size_t(c)]
                                     : defaultIndex());
        }
    }
    // Material id in the upper 32 bits, face number in the lower: material 2 and face 7 give 2 *
    // 2^32 + 7 = 8589934599. The face number is the mesh's own, so skipped faces leave gaps.
    data.faceId = (std::uint64_t(std::uint32_t(materialId)) << 32) | std::uint32_t(f);
    data.materialId = materialId;
    if (displaced) {
        displacedData.displacementMap = record->map;
        displacedData.minHeight = record->levelMin;
        displacedData.maxHeight = record->levelMax;
        displacedData.waterLevel = record->waterLevel;
        displacedData.checkConstant = record->flagA;
        displacedData.sharedVertices = record->flagB;
        displacedData.signedVectors = record->vectorFlag;
        displacedData.displacementMode = record->vectorMode;
        displacedData.tangentChannel = record->mapChannel;
        displacedData.smoothingGroups = face0.smGroup;
    }
    m_group->addPrimitive(data);
}

/// The meshes the samples made for this build go now.
void GroupBuilder::releaseSamples() {
    std::lock_guard<std::recursive_mutex> guard(m_parser.lock());
    // Goes over the full sample list, not m_sampleCount, so meshes of samples given up by the
    // topology fall-back are deleted too. Clearing the pointer keeps a mesh from being deleted
    // twice.
    for (int i = 0; i < m_samples.size(); ++i) {
        if (m_samples[i].ownsMesh && m_samples[i].mesh) {
            m_samples[i].mesh->DeleteThis();
            m_samples[i].mesh = nullptr;
        }
    }
}

} // namespace

// Takes over the owned meshes: they are deleted before it returns, whether or not a triangle was
// added. With particles only the first sample needs a mesh, but every sample needs its time.
bool buildGeometryGroup(SceneParser& parser, Host::INode* node, Stack<MeshSample>& samples,
                        const Stack<DisplacementRecord>& displacements, Host::ParticleObject* particles,
                        IGeometryGroup* group) {
    return GroupBuilder(parser, samples, displacements, particles, group).build(node);
}

AnimatedType<AffineTm> SceneParser::nodeTransform(Host::INode* node) {
    RenderParams& params = *m_params;
    Host::Interval valid = Host::FOREVER;
    const AffineTm still = toAffineTm(node->GetObjTMAfterWSM(params.time, &valid));
    AnimatedType<AffineTm> result(still);
    const int start = params.shutterOpen, end = params.shutterClose;
    // A validity interval that holds both ends of the shutter holds everything between them, so
    // one transform is enough.
    if ((valid.InInterval(start) && valid.InInterval(end)) || !params.geometryMotionBlur) {
        return result;
    }
    const int n = std::max(params.transformSegments, 1);
    result.setSamplesCount(n + 1);
    // Host times are whole ticks. When the samples lie close together, truncating their times
    // would make neighbours fall on the same tick and the motion advance in jumps, so those are
    // interpolated instead.
    const bool wide = float(Host::TICKS_PER_SECOND) / float(n) * params.shutterDuration > 2.f;
    for (int i = 0; i <= n; ++i) {
        const float f = float(i) / float(n);
        const float ti = (1.f - f) * float(start) + f * float(end);
        if (wide) {
            result.setSample(i, toAffineTm(node->GetObjTMAfterWSM(Host::TimeValue(ti))));
        } else {
            // Samples closer than two ticks: between the whole ticks around them.
            const float m = std::floor(ti);
            const AffineTm a = toAffineTm(node->GetObjTMAfterWSM(Host::TimeValue(m)));
            const AffineTm b = toAffineTm(node->GetObjTMAfterWSM(Host::TimeValue(m) + 1));
            // The weight is the fraction past the lower tick: for ti = 10.25 the result is 0.75 of
            // the transform at 10 plus 0.25 of the one at 11.
            const float w = ti - m;
            result.setSample(i, AffineTm((1.f - w) * a[0] + w * b[0], (1.f - w) * a[1] + w * b[1],
                                         (1.f - w) * a[2] + w * b[2]));
        }
    }
    return result;
}

bool SceneParser::sampleObjectMeshes(Host::INode* node, Host::Object* object,
                                     const Stack<DisplacementRecord>& displacements, IGeometryGroup* group) {
    RenderParams& params = *m_params;
    const Host::TimeValue t = params.time;
    bool sampled = false;
    if (params.geometryMotionBlur) {
        // The object is sampled over time only if its validity does not reach both shutter ends;
        // otherwise one mesh at the current time does.
        const Host::Interval valid = object->ObjectValidity(t);
        sampled = !(valid.InInterval(params.shutterOpen) && valid.InInterval(params.shutterClose));
    }
    const int segments = std::max(params.geometrySegments, 1);
    const int count = sampled ? segments + 1 : 1;
    Stack<MeshSample> samples;
    samples.resize(count);
    std::vector<Host::Mesh> locals;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Sized once, before addresses of its elements go into the samples, so those pointers stay
        // valid. The vector also outlives the call to buildGeometryGroup() that reads them.
        locals.resize(std::size_t(count));
    }
    for (int i = 0; i < count; ++i) {
        // open (1 - i / segments) + close i / segments, truncated towards zero, in whole numbers:
        // in floats a sample that falls on a tick can land on its neighbour.
        samples[i].time = sampled ? Host::TimeValue((std::int64_t(params.shutterOpen) * (segments - i) +
                                                     std::int64_t(params.shutterClose) * i) /
                                                    segments)
                                  : t;
    }
    Host::ParticleObject* particles = nullptr;
    for (int i = 0; i < count; ++i) {
        MeshSample& sample = samples[i];
        Host::Object* current = object;
        Host::Mesh* mesh = nullptr;
        bool owns = false;
        const Contract::LightShapeInterface* shape = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            if (sampled) {
                current = node->EvalWorldState(sample.time, 1).obj;
            }
            particles = dynamic_cast<Host::ParticleObject*>(current);
            if (current && current->SuperClassID() == Host::GEOMOBJECT_CLASS_ID) {
                Host::BOOL needDelete = 0;
                mesh = static_cast<Host::GeomObject*>(current)->GetRenderMesh(sample.time, node, params.view, needDelete);
                owns = needDelete != 0;
            } else if (current && current->ClassID() == Contract::LIGHT_CLASS_ID) {
                shape = static_cast<const Contract::LightShapeInterface*>(
                    current->GetInterface(Contract::LightShapeInterface::ID));
            }
        }
        if (shape) {
            mesh = const_cast<Host::Mesh*>(const_cast<Contract::LightShapeInterface*>(shape)->GetShapeMesh(sample.time));
            owns = false;
        }
        if (!mesh) {
            // Ownership has not yet passed to buildGeometryGroup(), so the owned meshes of the
            // earlier samples are deleted here. The failing sample has none to release.
            for (int k = 0; k < i; ++k) {
                if (samples[k].ownsMesh && samples[k].mesh) {
                    std::lock_guard<std::recursive_mutex> guard(m_lock);
                    samples[k].mesh->DeleteThis();
                }
            }
            return false;
        }
        sample.mesh = mesh;
        sample.ownsMesh = owns;
        // Leaves before the copy below: no further evaluation follows, so the host's mesh can be
        // used directly.
        if (particles) {
            // The particles' velocities make the later samples from this one.
            break;
        }
        if (count > 1 && !owns) {
            // The host reuses its mesh at the next evaluation: keep a copy.
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            locals[std::size_t(i)] = *mesh;
            sample.mesh = &locals[std::size_t(i)];
        }
    }
    // A particle system that is not sampled is passed on without its particles and built as an
    // ordinary still mesh.
    return buildGeometryGroup(*this, node, samples, displacements, sampled ? particles : nullptr, group);
}

// Walks down through derived objects to the one beneath them. The result is null if the node has
// no object, and it can still be a derived object if that one refers to nothing.
Host::Object* getBaseObject(Host::INode* node, Host::TimeValue t) {
    Host::Object* object = node->GetObjectRef();
    // A reference to an external object is replaced by its evaluated result at time t before the
    // walk begins.
    if (object && object->ClassID() == HostClassIds::XREF_OBJECT) {
        object = node->EvalWorldState(t, 1).obj;
    }
    while (object && object->SuperClassID() == Host::GEN_DERIVOB_CLASS_ID) {
        Host::Object* below = static_cast<Host::IDerivedObject*>(object)->GetObjRef();
        if (!below) {
            break;
        }
        object = below;
    }
    return object;
}

} // namespace Velmix
