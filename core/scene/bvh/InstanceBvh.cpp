#include "core/scene/bvh/InstanceBvh.h"

#include "core/scene/Scene.h"
#include "core/scene/bvh/SahSplitter.h"
#include "core/scene/bvh/StructureBuilder.h"
#include "core/scene/bvh/StructureBuilderFactory.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"

namespace Velmix {

InstanceBvh::~InstanceBvh() = default;

void InstanceBvh::clear() {
    m_structures.clear();
    std::vector<Leaf>().swap(m_leaves);
    m_nodes.clear();
}

void InstanceBvh::build(FrameContext& session) {
    Detail::SessionBuildControl control(session);
    const FrameSettings& settings = session.frameSettings();
    build(*session.scene(), &session,
          wrapFunction<AutoPtr<Abstract::AccStructure>(GeometryGroup&)>([&](GeometryGroup& group) {
              AutoPtr<Abstract::StructureBuilder> builder =
                  ComponentsFactory::createStructureBuilder(settings, group.primitiveCount());
              return builder->build(session, group);
          }),
          control);
}

void InstanceBvh::build(Scene& scene, FrameContext* session, const StructureFactory& makeStructure,
                        Detail::BuildControl& control) {
    clear();
    m_session = session;
    for (GeometryGroup* group : scene.geometryGroups) {
        m_structures[group] = makeStructure(*group);
    }

    std::vector<Leaf> items;
    std::vector<BBox> boxes;
    for (const auto& [group, structure] : m_structures) {
        const BBox local = structure->getBounds();
        const bool hasPrimitives = group->primitiveCount() > 0;
        for (SceneInstance* instance : group->instances) {
            BBox box(Float4(0.f), Float4(0.f));
            if (hasPrimitives) {
                // Over the whole shutter as the rays see the instance, also between its keys.
                box = instance->worldBoundsOver(local, 0.f, 1.f);
            }
            items.push_back(Leaf{structure.get(), instance});
            boxes.push_back(box);
        }
    }
    if (items.empty()) {
        return;
    }
    Detail::SahSplitter::Parameters parameters;
    parameters.instances = true;
    Detail::SahSplitter splitter(parameters, control);
    if (!splitter.build(boxes.data(), int(boxes.size()), m_nodes)) {
        return;
    }
    m_leaves.reserve(items.size());
    for (int index : splitter.order()) {
        m_leaves.push_back(items[index]);
    }
}

bool InstanceBvh::intersect(ShadeContext& context, HitList& hits) const {
    return intersectQuery(context, hits, [&](const Abstract::AccStructure& structure, SceneInstance& instance,
                                             HitList& list) { return structure.intersect(context, instance, list); });
}

} // namespace Velmix
