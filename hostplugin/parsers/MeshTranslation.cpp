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
#include "hostplugin/core/RenderParams.h"
#include "hostplugin/maxApi/HostConversions.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/velmixApi/MaxLogger.h"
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
    Host::Mesh copy;
    int firstNormal = 0;
    int firstVertex = 0;
    Host::MeshNormalSpec* normals = nullptr;
    int normalsAdded = 0;
};

int clampIndex(int index, int count) { return std::clamp(index, 0, std::max(count - 1, 0)); }

} // namespace

bool buildGeometryGroup(SceneParser& parser, Host::INode* node, Stack<MeshSample>& samples,
                        const Stack<DisplacementRecord>& displacements, Host::ParticleObject* particles,
                        IGeometryGroup* group) {
    RenderParams& params = parser.params();
    int sampleCount = samples.size();
    Host::Mesh& mesh0 = *samples[0].mesh;
    std::vector<SampleState> states;
    {
        std::lock_guard<std::recursive_mutex> guard(parser.lock());
        states.resize(std::size_t(sampleCount));
    }
    Stack<Pos>& vertices = group->getVertices();
    Stack<Dir>& normals = group->getNormals();
    Stack<Pos>& mapCoords = group->getMapCoords();
    Stack<std::int32_t>& mapIndices = group->getMapIndices();
    vertices.reserve(vertices.size() + sampleCount * mesh0.getNumVerts());

    bool topologyBroken = false;
    for (int i = 0; i < sampleCount; ++i) {
        Host::Mesh* mesh = samples[i].mesh;
        SampleState& state = states[std::size_t(i)];
        if (samples[i].ownsMesh) {
            mesh->SpecifyNormals();
            state.normals = mesh->GetSpecifiedNormals();
        } else {
            Host::MeshNormalSpec* given = mesh->GetSpecifiedNormals();
            if (given && given->GetNumNormals() > 0) {
                state.normals = given;
            } else {
                std::lock_guard<std::recursive_mutex> guard(parser.lock());
                state.copy = *mesh;
                state.copy.SpecifyNormals();
                state.normals = state.copy.GetSpecifiedNormals();
            }
        }
        state.normals->CheckNormals();
        state.firstNormal = normals.size();
        state.firstVertex = vertices.size();
        if (i > 0) {
            const bool sameCounts = mesh->getNumVerts() == mesh0.getNumVerts() &&
                                    mesh->getNumFaces() == mesh0.getNumFaces();
            const bool sameNormals = i < 2 || states[std::size_t(i - 1)].normalsAdded ==
                                                  states[std::size_t(i - 2)].normalsAdded;
            if (!sameCounts || !sameNormals) {
                topologyBroken = true;
                break;
            }
        }
        for (const Host::Point3& v : mesh->verts) {
            vertices.push(Pos(v.x, v.y, v.z));
        }
        for (int n = 0; n < state.normals->GetNumNormals(); ++n) {
            const Host::Point3& v = state.normals->Normal(n);
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            normals.push(length > 0.f && std::isfinite(length) ? Dir(v.x / length, v.y / length, v.z / length)
                                                               : Dir(1.f, 0.f, 0.f));
        }
        state.normalsAdded = state.normals->GetNumNormals();
        if (particles) {
            // The later samples are the first one moved by the particles' velocities.
            break;
        }
    }
    if (topologyBroken) {
        DEBUG_PRINT("Aborting motion blur for object with " + toString(mesh0.getNumFaces()) + " faces");
        std::lock_guard<std::recursive_mutex> guard(parser.lock());
        sampleCount = 1;
        String text = "Geometry motion blur is not supported on meshes with changing topology - such meshes will be "
                      "rendered without the motion blur.";
        if (node) {
            text += "\nOffending object: " + Host::fromHost(node->GetName());
        }
        logObjectError(node, 29, text, "Select object");
    }

    // Mapping channels of the first sample: one coordinate block per channel.
    const int channels = std::min(mesh0.getNumMaps(), int(Host::Mesh::MAX_MESHMAPS));
    group->setTag(channels);
    std::vector<int> channelBase(std::size_t(channels), 0);
    for (int c = 0; c < channels; ++c) {
        channelBase[std::size_t(c)] = mapCoords.size();
        const Host::MeshMap& map = mesh0.maps[std::size_t(c)];
        for (const Host::Point3& uv : map.tv) {
            const float squared = uv.x * uv.x + uv.y * uv.y + uv.z * uv.z;
            mapCoords.push(std::isfinite(squared) ? Pos(uv.x, uv.y, uv.z) : Pos(0.f, 0.f, 0.f));
        }
    }
    if (mapCoords.isEmpty()) {
        mapCoords.push(Pos(0.f, 0.f, 0.f));
        mapIndices.push(0);
    }
    // Corners of a mesh without mapping channels, and of channels without coordinates, take the
    // coordinate (0, 0, 0), as the host gives them; every corner has at least one entry.
    const int cornerEntries = std::max(channels, 1);
    int defaultCoordinate = -1;
    const auto defaultIndex = [&] {
        if (defaultCoordinate < 0) {
            defaultCoordinate = mapCoords.size();
            mapCoords.push(Pos(0.f, 0.f, 0.f));
        }
        return std::int32_t(defaultCoordinate);
    };
    mapIndices.reserve(mapIndices.size() + mesh0.getNumFaces() * cornerEntries * 3);

    // Particles: room for the moved copies of the first sample's vertices, one copy per sample.
    const int firstVertex0 = states[0].firstVertex, vertexCount0 = mesh0.getNumVerts();
    std::vector<Host::Point3> velocities;
    std::vector<bool> velocityKnown;
    if (particles && sampleCount > 1) {
        vertices.resize(firstVertex0 + sampleCount * vertexCount0);
    }
    // The velocity of the particle a face belongs to (its material id), in units per tick.
    const auto velocityOf = [&](int particle) {
        if (std::size_t(particle) >= velocities.size()) {
            velocities.resize(std::size_t(particle) + 1);
            velocityKnown.resize(std::size_t(particle) + 1, false);
        }
        if (!velocityKnown[std::size_t(particle)]) {
            velocities[std::size_t(particle)] = particles->ParticleVelocity(samples[0].time, particle);
            velocityKnown[std::size_t(particle)] = true;
        }
        return velocities[std::size_t(particle)];
    };

    const bool displaceAllowed = !params.inMtlEdit && Host::GetCOREInterface() &&
                                 Host::GetCOREInterface()->GetRendDisplacement();
    int triangles = 0;
    const int totalNormals = normals.size();
    for (int f = 0; f < mesh0.getNumFaces(); ++f) {
        const Host::Face& face0 = mesh0.faces[std::size_t(f)];
        if (face0.Hidden() && !params.renderHidden) {
            continue;
        }
        AnimatedType<IndexTriple> vertexTriples;
        AnimatedType<IndexTriple> normalTriples;
        if (sampleCount > 1) {
            vertexTriples.setSamplesCount(sampleCount);
            normalTriples.setSamplesCount(sampleCount);
        }
        for (int i = 0; i < sampleCount; ++i) {
            IndexTriple v, n;
            if (particles) {
                const SampleState& state = states[0];
                const Host::Point3 velocity = i > 0 ? velocityOf(face0.getMatID()) : Host::Point3();
                const float elapsed = float(samples[i].time - samples[0].time);
                for (int k = 0; k < 3; ++k) {
                    const int source = int(face0.v[k]) + firstVertex0;
                    v[k] = std::int32_t(source + i * vertexCount0);
                    n[k] = clampIndex(state.normals->GetNormalIndex(f, k) + state.firstNormal, totalNormals);
                    if (i > 0) {
                        const Pos at = vertices[source];
                        vertices[v[k]] = Pos(at.x() + velocity.x * elapsed, at.y() + velocity.y * elapsed,
                                             at.z() + velocity.z * elapsed);
                    }
                }
            } else {
                const SampleState& state = states[std::size_t(i)];
                const Host::Face& face = samples[i].mesh->faces[std::size_t(f)];
                for (int k = 0; k < 3; ++k) {
                    v[k] = std::int32_t(face.v[k]) + state.firstVertex;
                    n[k] = clampIndex(state.normals->GetNormalIndex(f, k) + state.firstNormal, totalNormals);
                }
            }
            vertexTriples.setSample(i, v);
            normalTriples.setSample(i, n);
        }
        if (sampleCount == 1) {
            const IndexTriple& v = vertexTriples.getSample(0);
            const Dir e1 = vertices[v[1]] - vertices[v[0]];
            const Dir e2 = vertices[v[2]] - vertices[v[0]];
            const float area = cross(e1, e2).lengthSquared();
            if (!(area > 0.f)) {
                // Degenerate (or not a number): dropped.
                continue;
            }
        } else {
            bool moves = false;
            for (int i = 1; i < sampleCount && !moves; ++i) {
                for (int k = 0; k < 3 && !moves; ++k) {
                    const Pos a = vertices[vertexTriples.getSample(i - 1)[k]];
                    const Pos b = vertices[vertexTriples.getSample(i)[k]];
                    const Dir na = normals[normalTriples.getSample(i - 1)[k]];
                    const Dir nb = normals[normalTriples.getSample(i)[k]];
                    moves = a.x() != b.x() || a.y() != b.y() || a.z() != b.z() || na.x() != nb.x() ||
                            na.y() != nb.y() || na.z() != nb.z();
                }
            }
            if (!moves) {
                const IndexTriple v = vertexTriples.getSample(0), n = normalTriples.getSample(0);
                vertexTriples.setValue(v);
                normalTriples.setValue(n);
            }
        }
        const int materialId = face0.getMatID();
        const DisplacementRecord* record =
            displacements.isEmpty() ? nullptr : &displacements[materialId % displacements.size()];
        const bool displaced = record && record->map && displaceAllowed;
        DisplacedTriangleData displacedData;
        TriangleData plain;
        TriangleData& data = displaced ? static_cast<TriangleData&>(displacedData) : plain;
        data.vertexIndices = vertexTriples;
        data.normalIndices = normalTriples;
        data.edgeVisible[0] = (face0.flags & Host::EDGE_B) ? 1 : 0;
        data.edgeVisible[1] = (face0.flags & Host::EDGE_C) ? 1 : 0;
        data.edgeVisible[2] = (face0.flags & Host::EDGE_A) ? 1 : 0;
        for (int k = 0; k < 3; ++k) {
            data.mapIndexStart[k] = mapIndices.size();
            for (int c = 0; c < cornerEntries; ++c) {
                const Host::MeshMap* map = c < channels ? &mesh0.maps[std::size_t(c)] : nullptr;
                const bool mapped =
                    map && std::size_t(f) < map->tf.size() && std::size_t(map->tf[std::size_t(f)].t[k]) < map->tv.size();
                mapIndices.push(mapped ? std::int32_t(map->tf[std::size_t(f)].t[k]) + channelBase[std::size_t(c)]
                                       : defaultIndex());
            }
        }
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
        group->addPrimitive(data);
        ++triangles;
    }

    std::lock_guard<std::recursive_mutex> guard(parser.lock());
    for (int i = 0; i < samples.size(); ++i) {
        if (samples[i].ownsMesh && samples[i].mesh) {
            samples[i].mesh->DeleteThis();
            samples[i].mesh = nullptr;
        }
    }
    return triangles > 0;
}

AnimatedType<AffineTm> SceneParser::nodeTransform(Host::INode* node) {
    RenderParams& params = *m_params;
    Host::Interval valid = Host::FOREVER;
    const AffineTm still = toAffineTm(node->GetObjTMAfterWSM(params.time, &valid));
    AnimatedType<AffineTm> result(still);
    const int start = params.shutterOpen, end = params.shutterClose;
    if ((valid.InInterval(start) && valid.InInterval(end)) || !params.geometryMotionBlur) {
        return result;
    }
    const int n = std::max(params.transformSegments, 1);
    result.setSamplesCount(n + 1);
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
    return buildGeometryGroup(*this, node, samples, displacements, sampled ? particles : nullptr, group);
}

Host::Object* getBaseObject(Host::INode* node, Host::TimeValue t) {
    Host::Object* object = node->GetObjectRef();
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
