/*
 * Turns a translated scene into plain text, so that two translations can be compared as strings
 * and the first differing line shows where they part. The scene-wide lines come first, then one
 * section per node found through the parser's index, with the same number formatting for all
 * floats. The parser and the scene should belong to the same translation, and the host nodes must
 * still exist, because their names are looked up by handle.
 */
#pragma once
// A text of what a translation made, for comparing translations: the camera, the environment,
// the light-shader count and, per node by name, its geometry groups (every array and the
// primitives' material ids) and its instance (materials and host data). Independent of the order
// in which groups were made and of node handles.

#include "base/common/String.h"
#include "core/api/CameraData.h"
#include "core/api/IGeometryGroup.h"
#include "core/api/IInstance.h"
#include "core/api/IPrimitive.h"
#include "core/api/IScene.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace Velmix::Testing {

// Four significant digits keep small rounding differences out of the comparison: 1234.56 becomes
// "1235". Negative zero equals 0.0 and so prints as "0" rather than "-0".
inline std::string number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.4g", double(v) == 0.0 ? 0.0 : double(v));
    return buffer;
}

// Writes the first three components; a difference in the fourth does not show in the dump.
inline std::string four(const Float4& v) { return number(v[0]) + " " + number(v[1]) + " " + number(v[2]); }

// Arrays are written in their stored order, so the same shape with its vertices in another order
// gives a different text.
inline std::string dumpGroup(IGeometryGroup& group) {
    std::ostringstream out;
    out << "    group tag=" << group.getTag() << " primitives=" << group.primitiveCount()
        << " instances=" << group.instanceCount() << "\n      vertices:";
    for (const Pos& p : group.getVertices()) {
        out << " (" << four(p.asFloat4()) << ")";
    }
    out << "\n      normals:";
    for (const Dir& d : group.getNormals()) {
        out << " (" << four(d.asFloat4()) << ")";
    }
    out << "\n      mapCoords:";
    for (const Pos& p : group.getMapCoords()) {
        out << " (" << four(p.asFloat4()) << ")";
    }
    out << "\n      mapIndices:";
    for (std::int32_t i : group.getMapIndices()) {
        out << " " << i;
    }
    out << "\n      materialIds:";
    for (int i = 0; i < group.primitiveCount(); ++i) {
        out << " " << group.getPrimitive(i)->getMaterialId();
    }
    out << "\n";
    return out.str();
}

inline std::string dumpTranslation(SceneParser& parser, IScene& scene) {
    std::ostringstream out;
    // Values that vary over time are sampled at 0.5 only; a change that leaves that sample alone
    // is not seen.
    const CameraData& camera = scene.getCamera();
    out << "camera type=" << int(camera.type) << " fov=" << number(camera.fov.getValue(0.5f))
        << " origin=(" << four(camera.origin.getValue(0.5f).asFloat4()) << ") target=("
        << four(camera.target.getValue(0.5f).asFloat4()) << ") region=(" << number(camera.regionStart.x) << " "
        << number(camera.regionStart.y) << " " << number(camera.regionEnd.x) << " " << number(camera.regionEnd.y)
        << ")\n";
    const ColorOrMap environment = scene.getEnvironment();
    // The map is identified by name, since a pointer would differ between translations.
    out << "environment colour=(" << four(environment.getColor().asFloat4()) << ") map="
        << (environment.hasMap() ? environment.getMap()->getName().toUtf8() : std::string("none")) << "\n";
    out << "lightShaders=" << scene.lightShaderCount() << " volumeShaders=" << scene.volumeShaderCount() << "\n";
    // Sorting by name gives a stable order where handles would not. Node names must be unique:
    // with a duplicate, the later handle replaces the earlier one. Handles without a living node
    // are skipped.
    std::map<std::string, Host::ULONG> byName;
    for (const auto& [handle, groups] : parser.index().nodeGroups) {
        if (Host::INode* node = Host::INode::FindByHandle(handle)) {
            byName[Host::fromHost(node->GetName()).toUtf8()] = handle;
        }
    }
    for (const auto& [name, handle] : byName) {
        out << "node " << name << "\n";
        // The handle was taken from this same index, so at cannot throw here.
        for (IGeometryGroup* group : parser.index().nodeGroups.at(handle)) {
            out << dumpGroup(*group);
        }
        if (IInstance* instance = parser.index().findInstance(handle)) {
            out << "    instance materials=" << instance->materialCount();
            // Instances with no data, or data of another type, get only the material count. The
            // shading node is used unchecked and must be set. The stream returns to decimal after
            // the hash because std::hex would otherwise stay in force for the following nodes.
            if (auto* data = dynamic_cast<MaxInstanceData*>(instance->getInstanceData())) {
                out << " objectId=" << data->objectId << " index=" << data->instanceIndex << " colour=("
                    << four(data->instanceColor) << ") shading=" << Host::fromHost(data->shadingNode->GetName()).toUtf8()
                    << " renderInfos=" << data->renderInfos.size() << " hash=" << std::hex << data->hash << std::dec;
            }
            out << "\n";
        }
    }
    return out.str();
}

} // namespace Velmix::Testing
