// Particle systems and instancer objects into the core scene: one geometry group per distinct
// shape mesh, one instance per particle or published instance. A particle's instance carries
// its index (seen by host maps as the material id), its age and life span, and with geometry
// motion blur transform samples along its speed over the shutter; its materials are its group's,
// one chosen per particle when the group has a material chooser. An instancer's instances are
// the node's transform samples after each instance's own transform, with the node's materials.

#include "base/common/String.h"
#include "core/api/ICore.h"
#include "core/api/IGeometryGroup.h"
#include "core/api/IInstance.h"
#include "core/api/IScene.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Particles.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <map>

namespace Velmix {

namespace {

/// The code of the warning about instancer records without a shape.
constexpr int INSTANCER_WARNING = 34;
/// Particles between two looks at a stop request.
constexpr int STOP_CHECK_INTERVAL = 1024;

/// The group made for a shape mesh on its first use; null when the mesh has no triangles.
IGeometryGroup* shapeGroup(SceneParser& parser, std::map<Host::Mesh*, IGeometryGroup*>& shapes, Host::Mesh* mesh,
                           const Stack<DisplacementRecord>& displacements) {
    // The mesh pointer is the key, so particles that return the same mesh share one group. A null
    // entry goes in first, and a second call for the same mesh returns whatever the first call
    // left there.
    const auto [found, added] = shapes.try_emplace(mesh, nullptr);
    if (!added) {
        return found->second;
    }
    IScene& scene = *parser.context().scene;
    IGeometryGroup* group = scene.createGeometryGroup(-1);
    Stack<MeshSample> samples;
    samples.push(MeshSample{mesh, false, parser.params().time});
    if (!buildGeometryGroup(parser, nullptr, samples, displacements, nullptr, group)) {
        // A mesh that gives no geometry must not leave an empty group in the scene. The null stays
        // in the map, so later particles with this mesh are skipped without another build.
        scene.destroyGeometryGroup(group);
        group = nullptr;
    }
    found->second = group;
    return group;
}

// Host colour as floats in x, y and z. The fourth component is a fixed negative value, not an
// alpha taken from the host.
Float4 wireColour(Host::DWORD wire) {
    const Host::Point3 c = Host::WireColorToPoint3(wire);
    return Float4(c.x, c.y, c.z, -1.f / 255.f);
}

} // namespace

// Updates the particle system at the render time, then walks its particles once. Materials are
// converted at the first particle of each particle group and geometry at the first use of each
// mesh; both are looked up after that. An object without the particle interface produces nothing.
void SceneParser::translateParticles(const NodeEntry& entry, Host::Object* evaluated) {
    RenderParams& params = *m_params;
    const Host::TimeValue t = params.time;
    Host::INode* node = entry.node;
    auto* ext = evaluated ? static_cast<Host::IParticleObjectExt*>(evaluated->GetInterface(Host::PARTICLEOBJECTEXT_INTERFACE))
                          : nullptr;
    if (!ext) {
        return;
    }
    int count = 0;
    {
        // The update and the count are taken under one lock, so no other holder of m_lock can come
        // between them and the count belongs to this update.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        ext->UpdateParticles(node, t);
        count = ext->NumParticles();
    }
    // A copy, so the caller's entry keeps its own node and material. The owner stays the particle
    // system, while the node changes with the particle's group.
    NodeEntry pseudo = entry;
    pseudo.owner = node;
    pseudo.scattered = true;

    struct Group {
        Stack<IMaterialSet> materials;
        Stack<NodeRenderInfo> infos;
        Stack<DisplacementRecord> displacements;
        Host::IParticleMaterialChooser* chooser = nullptr;
        Host::IParticleGroup* group = nullptr;
        int counter = 0;
    };
    // Keyed by the group's node. Particles without a group node share the null key, and so share
    // one set of converted materials.
    std::map<Host::INode*, Group> groups;
    std::map<Host::Mesh*, IGeometryGroup*> shapes;
    const int segments = params.transformSegments;
    // Zero segments would leave no interval to interpolate over and a division by zero below, so
    // blur then counts as off.
    const bool blur = params.geometryMotionBlur && segments > 0;
    // The node's address serves as the instance value, the same for all the instances made here.
    const std::uint64_t value = std::uint64_t(reinterpret_cast<std::uintptr_t>(node));
    for (int i = 0; i < count; ++i) {
        // Also true at particle 0, so a stop that is already requested creates no instance.
        // Leaving the loop still reaches the indexing below, which records the groups made so far.
        if (i % STOP_CHECK_INTERVAL == 0 && m_context.core->isStopRequested()) {
            break;
        }
        Host::Mesh* shape = ext->GetParticleShapeByIndex(i);
        if (!shape) {
            // Skipping does not renumber: the following particles keep their own index i in the
            // instance data.
            continue;
        }
        Host::INode* groupNode = ext->GetParticleGroup(i);
        const auto [found, added] = groups.try_emplace(groupNode);
        Group& group = found->second;
        // The pseudo entry takes the node and material of the particle's own group every time:
        // particles of several groups may come in any order.
        pseudo.node = groupNode ? groupNode : node;
        // The host interfaces are looked up once per group, at its first particle. Each step may
        // give null: no group node, no particle flow object, no action list or no chooser among
        // the actions.
        if (added) {
            Host::Object* pf = groupNode ? Host::GetPFObject(groupNode->GetObjectRef()) : nullptr;
            group.group = pf ? static_cast<Host::IParticleGroup*>(pf->GetInterface(Host::PARTICLEGROUP_INTERFACE)) : nullptr;
            Host::BaseInterface* actions = group.group ? group.group->GetActionList() : nullptr;
            group.chooser = actions ? static_cast<Host::IParticleMaterialChooser*>(
                                          actions->GetInterface(Host::PARTICLE_MATERIAL_CHOOSER_INTERFACE))
                                    : nullptr;
        }
        // Without a group interface the material and wire colour come from the particle system's
        // own node.
        pseudo.instanceMaterial = group.group ? group.group->GetMaterial() : node->GetMtl();
        pseudo.instanceColor = wireColour(group.group ? group.group->GetWireColor() : node->GetWireColor());
        if (added) {
            // Must follow the assignments of node, material and colour above, because the pseudo
            // entry is what gets converted. Run earlier, it would see the values of the previous
            // particle's group.
            convertNodeMaterials(pseudo, group.materials, group.infos, group.displacements);
        }
        pseudo.instanceIndex = i;
        IGeometryGroup* geometry = shapeGroup(*this, shapes, shape, group.displacements);
        if (!geometry) {
            continue;
        }
        Host::Matrix3 tm;
        ext->GetParticleTMByIndex(i, tm);
        AnimatedType<AffineTm> transform(toAffineTm(tm));
        if (blur) {
            // Units per tick, since it is multiplied by a difference of host times.
            const Host::Point3 speed = ext->GetParticleSpeedByIndex(i);
            // Both ends of the shutter are sampled, hence one sample more than there are segments.
            transform.setSamplesCount(segments + 1);
            for (int j = 0; j <= segments; ++j) {
                const float f = float(j) / float(segments);
                // With the shutter from 360 to 440, t at 400 and 2 segments, the times are 360,
                // 400 and 440, so the offsets are -40, 0 and 40 ticks of speed. The cast drops
                // fractions of a tick.
                const auto tj = Host::TimeValue(float(params.shutterOpen) * (1.f - f) + float(params.shutterClose) * f);
                Host::Matrix3 moved = tm;
                // Only the translation moves; rotation and scale stay as they are at t in every
                // sample.
                moved.SetTrans(tm.GetTrans() + speed * float(tj - t));
                transform.setSample(j, toAffineTm(moved));
            }
        }
        MaxInstanceData* data = createInstanceData(pseudo, group.infos);
        data->materialIdOverride = i;
        data->particleAge = ext->GetParticleAgeByIndex(i);
        data->particleLifeSpan = ext->GetParticleLifeSpanByIndex(i);
        IInstance* instance = geometry->addInstance(transform, value, data);
        if (group.chooser) {
            // The counter belongs to the group and advances only for particles that became
            // instances, so a skipped particle does not use up a turn.
            const int chosen = group.chooser->GetMaterialIndex(group.counter++);
            const int sets = group.materials.size();
            if (sets > 0) {
                // The double remainder keeps the index in range for negative answers too: with 3
                // sets, 4 gives 1 and -1 gives 2.
                instance->addMaterial(group.materials[((chosen % sets) + sets) % sets]);
            }
        } else {
            for (const IMaterialSet& set : group.materials) {
                instance->addMaterial(set);
            }
        }
    }
    for (const auto& [mesh, geometry] : shapes) {
        // Meshes without triangles are still in the map, as null.
        if (geometry) {
            m_index.addGroup(node, geometry);
        }
    }
    m_index.addScatterSource(node);
}

// Places one instance per published record that has a usable mesh. The records are borrowed from
// the instancer between beginInstances and endInstances, so a new early return between the two
// locked blocks would skip the release.
void SceneParser::translateInstancer(const NodeEntry& entry) {
    const Host::TimeValue t = m_params->time;
    Host::INode* node = entry.node;
    Host::Object* reference = node->GetObjectRef();
    auto* instancer =
        reference ? static_cast<Host::IInstancerInterface*>(reference->GetInterface(Host::INSTANCER_INTERFACE)) : nullptr;
    if (!instancer) {
        return;
    }
    int count = 0;
    const Host::InstancerRecord* records = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Paired with the three closing calls after the loop; the record pointer is used only
        // between them.
        instancer->beginInstances(t);
        unsigned char description[16];
        instancer->describe(description);
        records = instancer->instances(count);
    }
    Stack<IMaterialSet> materials;
    Stack<NodeRenderInfo> infos;
    Stack<DisplacementRecord> displacements;
    // Converted once, before the loop, since all the instances take the node's materials.
    convertNodeMaterials(entry, materials, infos, displacements);
    std::map<Host::Mesh*, IGeometryGroup*> shapes;
    const std::uint64_t value = std::uint64_t(reinterpret_cast<std::uintptr_t>(node));
    int withoutShape = 0;
    // A null record array means no instances, whatever the count says.
    for (int i = 0; records && i < count; ++i) {
        if (i % STOP_CHECK_INTERVAL == 0 && m_context.core->isStopRequested()) {
            break;
        }
        const Host::InstancerRecord& record = records[i];
        if (!record.mesh) {
            ++withoutShape;
            continue;
        }
        IGeometryGroup* geometry = shapeGroup(*this, shapes, record.mesh, displacements);
        if (!geometry) {
            continue;
        }
        const AffineTm own = toAffineTm(record.tm);
        // The record's transform applies first, then the node's: with a node scaled by 2 and
        // raised by 100, a record at x = 10 lands at x = 20, z = 100.
        AnimatedType<AffineTm> transform(entry.transform.getInlineValue() * own);
        if (entry.transform.isAnimated()) {
            transform.setSamplesCount(entry.transform.getSamplesCount());
            for (int j = 0; j < entry.transform.getSamplesCount(); ++j) {
                // The record's transform is constant over the shutter, so the movement comes from
                // the node's samples alone.
                transform.setSample(j, entry.transform.getSample(j) * own);
            }
        }
        IInstance* instance = geometry->addInstance(transform, value, createInstanceData(entry, infos));
        for (const IMaterialSet& set : materials) {
            instance->addMaterial(set);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        instancer->releaseInstances();
        instancer->endDescribe();
        instancer->endInstances(t);
    }
    // One message for the whole instancer instead of one per record. A record whose mesh has no
    // triangles is dropped as well but not counted here.
    if (withoutShape > 0) {
        logObjectWarning(node, INSTANCER_WARNING,
                         toString(withoutShape) + " of the " + toString(count) + " instances of instancer '" +
                             Host::fromHost(node->GetName()) + "' have no shape (their source node is gone or renders "
                             "nothing) and are left out.",
                         "Select object");
    }
    for (const auto& [mesh, geometry] : shapes) {
        if (geometry) {
            m_index.addGroup(node, geometry);
        }
    }
    m_index.addScatterSource(node);
}

} // namespace Velmix
