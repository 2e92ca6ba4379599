#pragma once
// Test helpers for ray tracing: a material with chosen tracing flags and opacity, a small world
// (scene, settings, logger, statistics, session) that builds groups, instances and quads, and a
// brute-force closest-hit reference over every primitive of every instance.

#include "base/common/SharedPtr.h"
#include "base/geometry/AnimatedType.h"
#include "base/thread/Scheduler.h"
#include "core/api/IMaterialSet.h"
#include "core/api/PropertyDescriptor.h"
#include "core/common/Stats.h"
#include "core/common/TestingHosts.h"
#include "core/core/RenderSession.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/GeometryTesting.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/materials/Material.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadeContext.h"

#include <atomic>
#include <limits>

namespace Velmix::Testing {

/// A material whose tracing flags follow from its opacity the way the materials derive them:
/// solid when it casts shadows, has no opacity map, is opaque and is no shadow catcher.
class TraceMaterial : public Abstract::Material {
public:
    explicit TraceMaterial(const Rgb& opacity = Rgb(1.f, 1.f, 1.f), bool castsShadows = true,
                           bool keepsTransparent = false, const SharedPtr<Abstract::Map>& opacityMap = nullptr) {
        properties.opacity = ColorOrMap(opacity, opacityMap);
        properties.castsShadows = castsShadows;
        properties.needsSpecialHandling = keepsTransparent;
        updateSolid();
    }
    void updateSolid() {
        properties.opaqueShadowBlocker = properties.castsShadows && !properties.opacity.hasMap() &&
                                         properties.opacity.getAverage() >= 0.999999f &&
                                         properties.shadowCatcherMode == 0;
    }
    String getName() const override { return String(u"TraceMaterial"); }
    Rgb evalEmission(const IShadeContext&) const override { return Rgb(0.f, 0.f, 0.f); }
    void applyBump(ShadeContext&) const override { bumps.fetch_add(1); }
    void prepare(const FrameSettings&) override {}
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }

    mutable std::atomic<int> bumps{0};
};

inline SharedPtr<Abstract::Material> traceMaterial(const Rgb& opacity = Rgb(1.f, 1.f, 1.f), bool castsShadows = true,
                                                   bool keepsTransparent = false) {
    return SharedPtr<Abstract::Material>(new TraceMaterial(opacity, castsShadows, keepsTransparent));
}

/// The scheduler all tracing tests share (one worker per logical processor).
inline Scheduler& testScheduler() {
    static Scheduler scheduler(String(u"_VELMIX_TraceTest_WorkerThread"));
    return scheduler;
}

/// A scene with a session over it, settings at their defaults.
class TraceWorld {
public:
    TraceWorld()
        : settings(makeSettings()),
          session(&scene, &settings, nullptr, &logger, HostRenderInfo(), &stats, &testScheduler()) {
        session.readSettings();
    }

    static MapSettings makeSettings() {
        if (PropertyDescriptor::descriptorsCount() == 0) {
            PropertyDescriptor::registerCoreDescriptors();
        }
        return MapSettings::withDefaults();
    }

    /// Changes a setting as a host does between frames: the session's settings record is read
    /// again, so the next thing built sees the value.
    void set(int id, const PropertyValue& value) {
        settings.set(id, value);
        session.readSettings();
    }

    GeometryGroup& group(int id = -1) { return *static_cast<GeometryGroup*>(scene.createGeometryGroup(id)); }

    /// An instance with one material set (the material in every slot).
    static SceneInstance& instance(GeometryGroup& g, const AnimatedType<AffineTm>& tm,
                                   const SharedPtr<Abstract::Material>& material, std::uint64_t value = 0) {
        auto* result = static_cast<SceneInstance*>(g.addInstance(tm, value, nullptr));
        IMaterialSet set;
        set.materials[0] = material;
        result->addMaterial(set);
        return *result;
    }
    static SceneInstance& instance(GeometryGroup& g, const AffineTm& tm, const SharedPtr<Abstract::Material>& material,
                                   std::uint64_t value = 0) {
        return instance(g, AnimatedType<AffineTm>(tm), material, value);
    }

    /// A quad in the plane z = height over [x0, x1] x [y0, y1], as two triangles with upward normals.
    static void quad(GeometryGroup& g, float x0, float y0, float x1, float y1, float height, int materialId = -1) {
        const int base = g.vertices.size();
        g.vertices.push(Pos(x0, y0, height));
        g.vertices.push(Pos(x1, y0, height));
        g.vertices.push(Pos(x1, y1, height));
        g.vertices.push(Pos(x0, y1, height));
        if (g.normals.isEmpty()) {
            g.normals.push(Dir(0.f, 0.f, 1.f));
        }
        g.addPrimitive(triangle(base, base + 1, base + 2, 0, 0, 0, materialId));
        g.addPrimitive(triangle(base, base + 2, base + 3, 0, 0, 0, materialId));
    }

    /// The frame's settings record read again (after a test changed settings), scene
    /// preparation and the light setup as a frame runs them, then the change flags lowered as the
    /// frame's end does.
    void prepare() {
        session.readSettings();
        session.tracer().prepare(session);
        session.directLighting().createLights(&session);
        lowerFlags();
    }
    void lowerFlags() {
        for (GeometryGroup* g : scene.geometryGroups) {
            g->primitivesChanged = 0;
            g->materialsChanged = 0;
            g->instancesChanged = 0;
        }
    }

    /// A fresh context for a ray.
    ShadeContext context(const Pos& origin, const Dir& direction, float time = 0.5f, int rayType = 0) {
        ShadeContext c;
        c.session = &session;
        c.rayOrigin = origin;
        c.rayDirection = direction;
        c.time = time;
        c.rayType = std::uint32_t(rayType);
        return c;
    }

    Scene scene;
    MapSettings settings;
    RecordingLogger logger;
    Stats stats;
    RenderSession session;
};

/// The closest hit of a ray over every primitive of every instance, by the primitives' own
/// intersection in object space, with the tracer's epsilon: what the acceleration structures
/// must find. Returns the hit distance (infinity without a hit) and the hit's identity.
struct ReferenceHit {
    float distance = std::numeric_limits<float>::infinity();
    const Abstract::Primitive* primitive = nullptr;
    const SceneInstance* instance = nullptr;
};

inline ReferenceHit referenceHit(const Scene& scene, const ShadeContext& c, float epsilon) {
    ReferenceHit best;
    for (GeometryGroup* g : scene.geometryGroups) {
        for (SceneInstance* inst : g->instances) {
            const AffineTm w = inst->worldToObject(c.time);
            RaySegment ray;
            ray.origin = w * c.rayOrigin;
            ray.direction = w * c.rayDirection;
            ray.nearDistance = c.rayStart;
            ray.epsilon = epsilon;
            for (int i = 0; i < g->primitiveCount(); ++i) {
                Abstract::Primitive* p = g->primitive(i);
                if (inst->getMaterial(p->materialId, int(c.rayType)) == nullptr) {
                    continue;
                }
                ray.farDistance = best.distance;
                HitSurface surface;
                if (p->intersect(c.time, ray, *g, surface) && surface.distance() < best.distance) {
                    best.distance = surface.distance();
                    best.primitive = p;
                    best.instance = inst;
                }
            }
        }
    }
    return best;
}

} // namespace Velmix::Testing
