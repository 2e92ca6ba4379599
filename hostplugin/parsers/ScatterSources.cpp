/*
 * Turns four kinds of instancing source into scattered entries on the caller's stack, one for each
 * copy that can be used. Each expander reaches its source through an interface or through bound
 * functions, queries it for the render time and reads the copies in order. An entry id is taken
 * from the parser only once a copy has passed its checks, while instanceIndex keeps the copy's
 * number in the source's own list. Two sources have their transforms used as they stand; the other
 * two are combined with the placement of a node by timesOnTheRight. Sources with a closing call
 * get it from a scope guard.
 */
#include "hostplugin/parsers/ScatterSources.h"

#include "base/common/Utils.h"
#include "host/app/FunctionPublishing.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Instancers.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/parsers/ScatterPluginBinding.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/PluginContract.h"

#include <chrono>

namespace Velmix {

namespace {

/// Runs the body when the scope ends, also when an exception passes.
template <typename F>
class AtScopeEnd {
public:
    explicit AtScopeEnd(F body) : m_body(std::move(body)) {}
    // Destructors are noexcept by default, so a body that throws here would end the process.
    ~AtScopeEnd() { m_body(); }
    // Not copyable, because a second object would run the body a second time.
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    F m_body;
};

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Looks at the 3 by 3 linear part only; the translation in column 3 has no say in whether a
// transform is singular. A uniform scale of 3 gives 27, a flattened axis gives 0.
float determinant(const AffineTm& tm) {
    return tm[0][0] * (tm[1][1] * tm[2][2] - tm[1][2] * tm[2][1]) - tm[0][1] * (tm[1][0] * tm[2][2] - tm[1][2] * tm[2][0]) +
           tm[0][2] * (tm[1][0] * tm[2][1] - tm[1][1] * tm[2][0]);
}

// Uses up an id on each call, so call it only for a copy that will be pushed. Transform, colour
// and material are left for the caller to fill in.
NodeEntry scatteredEntry(SceneParser& parser, Host::INode* node, Host::INode* owner, int index) {
    NodeEntry entry;
    entry.node = node;
    entry.id = parser.takeEntryId();
    entry.owner = owner;
    entry.instanceIndex = index;
    entry.scattered = true;
    return entry;
}

} // namespace

// Red sits in the lowest byte: 0x336699 gives 0x99 / 255 = 0.6 red, 0.4 green and 0.2 blue.
Float4 wireColourOf(Host::INode* node) {
    const Host::Point3 wire = Host::WireColorToPoint3(node->GetWireColor());
    return Float4(wire.x, wire.y, wire.z, 1.f);
}

// The still value is multiplied even when there are samples, so both stay in step. Input without
// samples gives a result without samples.
AnimatedType<AffineTm> timesOnTheRight(const AnimatedType<AffineTm>& samples, const AffineTm& m) {
    AnimatedType<AffineTm> result(samples.getInlineValue() * m);
    if (samples.isAnimated()) {
        result.setSamplesCount(samples.getSamplesCount());
        for (int i = 0; i < samples.getSamplesCount(); ++i) {
            result.setSample(i, samples.getSample(i) * m);
        }
    }
    return result;
}

void expandScatter(SceneParser& parser, Host::INode* node, Stack<NodeEntry>& entries) {
    RenderParams& params = parser.params();
    Host::Object* scatter = node->GetObjectRef();
    if (!scatter || scatter->ClassID() != Contract::SCATTER_CLASS_ID) {
        return;
    }
    // The interface its class publishes, reached through its parameter block's descriptor.
    Host::IParamBlock2* block = scatter->GetParamBlock(0);
    // The block, its descriptor and the class behind it can each be missing; the interface is then
    // looked up by class id instead.
    Host::ClassDesc2* desc = block && block->GetDesc() ? block->GetDesc()->cd : nullptr;
    Host::BaseInterface* found =
        desc ? desc->GetInterface(Contract::ScatterFpOps::ID)
             : Host::GetInterface(Host::GEOMOBJECT_CLASS_ID, Contract::SCATTER_CLASS_ID, Contract::ScatterFpOps::ID);
    auto* ops = static_cast<Contract::ScatterFpOps*>(found);
    // The update has to come before the instances are counted and read; a result other than 0
    // means there is nothing to expand.
    if (!ops || ops->update(scatter, params.camToWorld.GetTrans(), params.time) != 0) {
        return;
    }
    const int count = ops->getNumInstances(scatter);
    for (int i = 0; i < count; ++i) {
        parser.keepHostAlive();
        Host::INode* source = ops->getInstanceObject(scatter, i);
        if (!source) {
            continue;
        }
        const AffineTm tm = toAffineTm(ops->getInstanceTm(scatter, i));
        // Only an exact zero is left out. Mirrored copies have a negative determinant and are
        // kept, as are very small ones.
        if (determinant(tm) == 0.f) {
            continue;
        }
        // The index is the position in the scatter's list, so it has gaps where instances were
        // skipped: with 1 and 2 left out of five, the entries carry 0, 3 and 4.
        NodeEntry entry = scatteredEntry(parser, source, node, i);
        entry.transform = AnimatedType<AffineTm>(tm);
        entry.instanceColor = wireColourOf(source);
        entry.instanceMaterial = source->GetMtl();
        entries.push(std::move(entry));
    }
}

void expandInstancerA(SceneParser& parser, Host::INode* node, Stack<NodeEntry>& entries) {
    const Host::TimeValue t = parser.params().time;
    Host::Object* object = node->GetObjectRef();
    auto* classInterface = static_cast<Host::RecordInstancerClassInterface*>(Host::GetInterface(
        Host::GEOMOBJECT_CLASS_ID, Host::RECORD_INSTANCER_CID, Host::RECORD_INSTANCER_CLASS_INTERFACE));
    auto* instances = object ? static_cast<Host::RecordInstancerInterface*>(
                                   object->GetInterface(Host::RECORD_INSTANCER_INTERFACE))
                             : nullptr;
    // A non-null instances pointer implies a non-null object, and the superclass check is what
    // makes the cast to GeomObject below valid.
    if (!classInterface || !instances || object->SuperClassID() != Host::GEOMOBJECT_CLASS_ID) {
        return;
    }
    classInterface->Begin();
    instances->Prepare(t);
    Host::BOOL ownsMesh = 0;
    // The mesh itself is not read here. The pointer is kept because ownsMesh may hand its deletion
    // to this function.
    Host::Mesh* mesh = static_cast<Host::GeomObject*>(object)->GetRenderMesh(t, node, parser.params().view, ownsMesh);
    // Set up before the records are asked for, so the early return for an empty list releases and
    // ends the instancer as well.
    const AtScopeEnd end([&] {
        instances->Release();
        instances->End(t);
        if (mesh && ownsMesh) {
            mesh->DeleteThis();
        }
    });
    int count = 0;
    const Host::InstanceRecord* records = instances->GetInstances(count);
    if (!records || count <= 0) {
        return;
    }
    // Fetched once for all copies, with the samples of the instancer node's motion if it has any.
    const AnimatedType<AffineTm> placement = parser.nodeTransform(node);
    for (int i = 0; i < count; ++i) {
        const Host::InstanceRecord& record = records[i];
        if (!record.source) {
            continue;
        }
        NodeEntry entry = scatteredEntry(parser, record.source, node, i);
        // The record's transform applies first. With the instancer turned a quarter about z and
        // standing at x = 100, a copy at (0, 5, 0) turns to (-5, 0, 0) and ends at (95, 0, 0).
        entry.transform = timesOnTheRight(placement, toAffineTm(record.transform()));
        entry.instanceColor = Float4(record.colour[0], record.colour[1], record.colour[2], 1.f);
        // A material in the record wins over the one on the copied node.
        entry.instanceMaterial = record.material ? record.material : record.source->GetMtl();
        entry.instanceId = record.id;
        entries.push(std::move(entry));
    }
}

void expandInstancerB(SceneParser& parser, Host::INode* node, Stack<NodeEntry>& entries) {
    const Host::TimeValue t = parser.params().time;
    Host::Object* object = node->GetObjectRef();
    Host::IParamBlock2* block = object ? object->GetParamBlock(0) : nullptr;
    auto* instances = object ? static_cast<Host::MatrixInstancerInterface*>(
                                   object->GetInterface(Host::MATRIX_INSTANCER_INTERFACE))
                             : nullptr;
    if (!block || !instances) {
        return;
    }
    Host::INode* source = block->GetINode(Host::MatrixInstancer::SOURCE, t);
    Host::INode* reference = block->GetINode(Host::MatrixInstancer::REFERENCE, 0);
    const int count = instances->GetInstanceCount(t);
    if (!source || count <= 0) {
        return;
    }
    // Without a reference node the copies stand in world space.
    const AnimatedType<AffineTm> placement =
        reference ? parser.nodeTransform(reference) : AnimatedType<AffineTm>(AffineTm::IDENTITY);
    // All copies repeat the same node, so its colour and material are read once before the loop.
    const Float4 colour = wireColourOf(source);
    Host::Mtl* material = source->GetMtl();
    for (int i = 0; i < count; ++i) {
        const AffineTm first = toAffineTm(instances->GetFirstMatrix(i, t));
        const AffineTm second = toAffineTm(instances->GetSecondMatrix(i, t));
        NodeEntry entry = scatteredEntry(parser, source, node, i);
        // Read from right to left: the second matrix applies first, then the first one, then the
        // reference node's placement.
        entry.transform = timesOnTheRight(placement, first * second);
        entry.instanceColor = colour;
        entry.instanceMaterial = material;
        entries.push(std::move(entry));
    }
}

// Takes no node, because the module answers for the whole scene: a second call in the same
// translation would add all copies again. The binding's pointers are called unchecked.
void expandMultiScatter(SceneParser& parser, ScatterPluginBinding& binding, Stack<NodeEntry>& entries) {
    const auto calculated = std::chrono::steady_clock::now();
    binding.calculateScatterProxy(parser.params().time);
    const int count = binding.getScatterProxyCount();
    const auto* records = static_cast<const ScatterProxyRecord*>(binding.getScatterProxy());
    DEBUG_PRINT("Multiscatter initialization took: " + toString(millisecondsSince(calculated)) + "ms.");
    // In place before the list is examined, so an empty or null list is released too. The records
    // belong to the module and are used only until this guard runs.
    const AtScopeEnd release([&] {
        const auto freed = std::chrono::steady_clock::now();
        binding.freeScatterProxy();
        DEBUG_PRINT("Multiscatter cleanup took: " + toString(millisecondsSince(freed)) + "ms.");
    });
    if (!records || count <= 0) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const ScatterProxyRecord& record = records[i];
        Host::INode* source = record.node;
        if (!source) {
            continue;
        }
        // The record names just the copied node, so that node is also given as the owner. The
        // index is the record's own number, not the loop's.
        NodeEntry entry = scatteredEntry(parser, source, source, record.index);
        entry.transform = AnimatedType<AffineTm>(toAffineTm(record.transform()));
        entry.instanceColor = Float4(record.colour[0], record.colour[1], record.colour[2], 1.f);
        entry.instanceMaterial = source->GetMtl();
        entries.push(std::move(entry));
        // Reached only for copies that were pushed, so a node from a skipped record is never
        // registered.
        parser.index().addScatterSource(source);
    }
}

} // namespace Velmix
