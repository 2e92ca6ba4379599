// A node holding the utilities plug-in's volume fractal: a geometry group of one analytic
// primitive, the record the fractal object fills from its parameters, with one instance that
// carries the node's materials.

#include "core/api/IGeometryGroup.h"
#include "core/api/IInstance.h"
#include "core/api/IScene.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/VolumeFractalSource.h"

namespace Velmix {

namespace {

// Turns a node whose base object can supply a fractal record into a core geometry group with one
// primitive and one instance, then enters both in the parser's index under the node. Materials are
// converted first, because the instance data is made from their render infos. Parameters the
// object had to replace are reported in a single warning for the node.
constexpr int FRACTAL_WARNING = 35;

} // namespace

void SceneParser::translateVolumeFractal(const NodeEntry& entry) {
    const Host::TimeValue t = m_params->time;
    Host::INode* node = entry.node;
    // The object is recognised by the interface it implements. For another object the cast gives
    // null, and the return comes before a group is created, so none is left behind empty.
    auto* fractal = dynamic_cast<Contract::VolumeFractalSource*>(getBaseObject(node, t));
    if (!fractal) {
        return;
    }
    IGeometryGroup* group = m_context.scene->createGeometryGroup(entry.id);
    Stack<IMaterialSet> sets;
    Stack<NodeRenderInfo> infos;
    Stack<DisplacementRecord> displacements;
    convertNodeMaterials(entry, sets, infos, displacements);
    MaxInstanceData* data = createInstanceData(entry, infos);
    // The node's address, widened to 64 bits, goes along as a number that no other live node
    // shares.
    IInstance* instance =
        group->addInstance(entry.transform, std::uint64_t(reinterpret_cast<std::uintptr_t>(node)), data);
    Host::Interval validity = Host::FOREVER;
    std::vector<std::string> replaced;
    const VolumeFractalData record = fractal->getVolumeFractalData(t, &validity, &replaced);
    if (!replaced.empty()) {
        std::string names;
        for (const std::string& name : replaced) {
            // The separator is left out while the text is empty, so two names give "a, b" with no
            // leading comma.
            names += (names.empty() ? "" : ", ") + name;
        }
        logObjectWarning(node, FRACTAL_WARNING,
                         "Volume fractal " + Host::fromHost(node->GetName()) +
                             ": parameters that are not finite are rendered with their defaults: " + String(names.c_str()),
                         "Select fractal");
    }
    // The sets are added in the order the conversion produced them.
    for (const IMaterialSet& set : sets) {
        instance->addMaterial(set);
    }
    group->addPrimitive(record);
    m_index.addGroup(node, group);
    m_index.setInstance(node, instance);
}

} // namespace Velmix
