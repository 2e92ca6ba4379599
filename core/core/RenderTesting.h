#pragma once
// Test helpers for whole frames: a host that drives a core only through ICore, IScene, the
// geometry and material interfaces and IFrameBuffer, as the standalone and the plug-in do, and
// a Cornell box built that way.

#include "base/common/Exception.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/AnimatedType.h"
#include "base/thread/Scheduler.h"
#include "core/api/CameraData.h"
#include "core/api/FrameShape.h"
#include "core/api/HostRenderInfo.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IGeometryGroup.h"
#include "core/api/IInstance.h"
#include "core/api/IMaterialSet.h"
#include "core/api/IScene.h"
#include "core/api/IStats.h"
#include "core/api/Map.h"
#include "core/api/NativeMtlData.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "core/api/ShadowCatcherMtlData.h"
#include "core/api/SphereData.h"
#include "core/api/TriangleData.h"
#include "core/common/TestingHosts.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace Velmix::Testing {

/// A host logger: keeps every message and moves the core's statistics through the stages it is
/// told, as the hosts' loggers do.
class StageLogger final : public Abstract::Logger {
public:
    explicit StageLogger(IStats* stats) : m_stats(stats) {}
    void setStage(int stage) override {
        recorder.setStage(stage);
        m_stats->setStage(stage);
    }
    void log(const LogMessage& message) override { recorder.log(message); }
    void setProgress(float) override {}

    /// Whether a message of the type contains the text.
    bool has(int type, const String& text) const {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        for (const LogMessage& m : recorder.messages) {
            if (m.type == type && m.text.contains(text)) {
                return true;
            }
        }
        return false;
    }

    RecordingLogger recorder;

private:
    IStats* m_stats;
};

/// One core with a scene, a frame buffer and default settings of the given size; the session is
/// opened by begin() and ended by the destructor.
class RenderHost {
public:
    RenderHost(int width, int height) {
        // What ICore::initLib provides and frames rely on: the descriptors and the base library's
        // high-priority pool.
        Scheduler::createHighPriorityInstance();
        PropertyDescriptor::registerCoreDescriptors();
        settings = MapSettings::withDefaults();
        settings.set(Setting::IMAGE_WIDTH, PropertyValue(width));
        settings.set(Setting::IMAGE_HEIGHT, PropertyValue(height));
        // The default idle priority (nice 19) lets any other work on a loaded machine starve the
        // workers for seconds, and frames with time limits or time-outs then end unlike on an
        // idle machine: the workers run at the test's own priority.
        settings.set(Setting::SYSTEM_THREAD_PRIORITY, PropertyValue(int(Scheduler::PRIORITY_NORMAL)));
        core = ICore::createInstance(u"Test");
        logger = new StageLogger(core->getStats());
        scene = core->createScene();
        frameBuffer = core->createFrameBuffer();
        scene->setEnvironment(ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr));
    }
    ~RenderHost() {
        core->endSession();
        core->destroyScene(scene);
        core->destroyFrameBuffer(frameBuffer);
        ICore::destroyInstance(core);
        delete logger;
    }
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    /// Sets the frame up with the render elements given (ICore::setupFrame) and opens the session.
    void begin(const Array<SharedPtr<IRenderElement>>& elements = Array<SharedPtr<IRenderElement>>()) {
        frame = core->setupFrame(&settings, frameBuffer, elements, logger);
        core->beginSession(scene, &settings, frameBuffer, logger, HostRenderInfo());
    }

    /// A quad p0 p1 p2 p3 (counter-clockwise seen from the side its normal points to).
    void quad(const Pos& p0, const Pos& p1, const Pos& p2, const Pos& p3, const SharedPtr<IMaterial>& material) {
        IGeometryGroup* group = scene->createGeometryGroup(nextId--);
        Stack<Pos>& v = group->getVertices();
        v.push(p0);
        v.push(p1);
        v.push(p2);
        v.push(p3);
        const Dir n = normalize(cross(p1 - p0, p2 - p0));
        group->getNormals().push(n);
        for (const IndexTriple& t : {IndexTriple(0, 1, 2), IndexTriple(0, 2, 3)}) {
            TriangleData data;
            data.vertexIndices = AnimatedType<IndexTriple>(t);
            data.normalIndices = AnimatedType<IndexTriple>(IndexTriple(0, 0, 0));
            group->addPrimitive(data);
        }
        place(group, AffineTm::IDENTITY, material);
    }

    void sphere(const Pos& c, float r, const SharedPtr<IMaterial>& material) {
        IGeometryGroup* group = scene->createGeometryGroup(nextId--);
        group->addPrimitive(SphereData());
        place(group, AffineTm(r, 0.f, 0.f, c[0], 0.f, r, 0.f, c[1], 0.f, 0.f, r, c[2]), material);
    }

    void place(IGeometryGroup* group, const AffineTm& tm, const SharedPtr<IMaterial>& material) {
        IInstance* instance = group->addInstance(AnimatedType<AffineTm>(tm), std::uint64_t(-nextId), nullptr);
        IMaterialSet set;
        set.materials[0] = material;
        instance->addMaterial(set);
    }

    /// The raw beauty of the frame (no colour mapping): pixel (x, y) from the bottom row.
    Bitmap<Float4, 1> beauty() const { return frameBuffer->getBitmap(IFrameBuffer::ELEMENT_BEAUTY, 0, PixelRect()); }

    ICore* core = nullptr;
    IScene* scene = nullptr;
    IFrameBuffer* frameBuffer = nullptr;
    /// The frame begin() set up.
    FrameShape frame;
    MapSettings settings;
    StageLogger* logger = nullptr;
    std::int32_t nextId = 100;
};

/// A map that throws "the map failed" on its failAt-th colour evaluation.
class FailingMap final : public Abstract::Map {
public:
    explicit FailingMap(int failAt) : m_failAt(failAt) {}
    Rgb evalColor(const IShadeContext&, void*, float& alpha) const override {
        alpha = 1.f;
        if (m_calls.fetch_add(1) + 1 == m_failAt) {
            throw Exception(u"the map failed");
        }
        return Rgb(0.5f, 0.5f, 0.5f);
    }
    float evalMono(const IShadeContext&, void*, float& alpha) const override {
        alpha = 1.f;
        return 0.5f;
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(); }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    String getName() const override { return u"FailingMap"; }

private:
    int m_failAt;
    mutable std::atomic<int> m_calls{0};
};

inline SharedPtr<IMaterial> diffuseMaterial(const Rgb& albedo) {
    NativeMtlData data;
    data.diffuse = ColorOrMap(albedo, nullptr);
    return data.createMaterial();
}

/// Mean over the pixels of a rectangle (x0, y0 inclusive, x1, y1 exclusive) of the channel mean.
inline double regionMean(const Bitmap<Float4, 1>& image, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    for (int x = x0; x < x1; ++x) {
        for (int y = y0; y < y1; ++y) {
            const Float4 v = image(x, y);
            sum += (double(v[0]) + double(v[1]) + double(v[2])) / 3.0;
        }
    }
    return sum / double((x1 - x0) * (y1 - y0));
}

/// Image rectangles (fractions of the frame, rows from the bottom) that show one wall each of
/// the box of buildCornellBox, away from the spheres, the light and the shadow catcher.
struct WallRegion {
    const char* name;
    float x0, y0, x1, y1;
};

inline const std::vector<WallRegion>& cornellWalls() {
    static const std::vector<WallRegion> walls = {
        {"left wall", 0.02f, 0.35f, 0.16f, 0.85f},
        {"right wall", 0.84f, 0.35f, 0.98f, 0.85f},
        {"back wall", 0.30f, 0.55f, 0.70f, 0.78f},
        {"ceiling", 0.18f, 0.88f, 0.33f, 0.99f},
        {"floor", 0.55f, 0.03f, 0.80f, 0.12f},
    };
    return walls;
}

/// The diffuse walls of the box from (-1, 0, -1) to (1, 2, 1), facing inwards: floor, ceiling
/// and back wall of grey white, the front wall as well when closed, a left and a right wall; and
/// a quad light of the given grey emission under the ceiling.
inline void addLitBox(RenderHost& host, float white, const Rgb& left, const Rgb& right, bool closed, float emission) {
    const SharedPtr<IMaterial> walls = diffuseMaterial(Rgb(white, white, white));
    host.quad(Pos(-1.f, 0.f, 1.f), Pos(1.f, 0.f, 1.f), Pos(1.f, 0.f, -1.f), Pos(-1.f, 0.f, -1.f), walls);
    host.quad(Pos(-1.f, 2.f, -1.f), Pos(1.f, 2.f, -1.f), Pos(1.f, 2.f, 1.f), Pos(-1.f, 2.f, 1.f), walls);
    host.quad(Pos(-1.f, 0.f, -1.f), Pos(1.f, 0.f, -1.f), Pos(1.f, 2.f, -1.f), Pos(-1.f, 2.f, -1.f), walls);
    if (closed) {
        host.quad(Pos(1.f, 0.f, 1.f), Pos(-1.f, 0.f, 1.f), Pos(-1.f, 2.f, 1.f), Pos(1.f, 2.f, 1.f), walls);
    }
    host.quad(Pos(-1.f, 0.f, 1.f), Pos(-1.f, 0.f, -1.f), Pos(-1.f, 2.f, -1.f), Pos(-1.f, 2.f, 1.f),
              diffuseMaterial(left));
    host.quad(Pos(1.f, 0.f, -1.f), Pos(1.f, 0.f, 1.f), Pos(1.f, 2.f, 1.f), Pos(1.f, 2.f, -1.f),
              diffuseMaterial(right));

    NativeMtlData light;
    light.diffuse = ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr);
    light.emission.color = ColorOrMap(Rgb(emission, emission, emission), nullptr);
    host.quad(Pos(-0.3f, 1.99f, 0.3f), Pos(-0.3f, 1.99f, -0.3f), Pos(0.3f, 1.99f, -0.3f), Pos(0.3f, 1.99f, 0.3f),
              light.createMaterial());
}

/// A Cornell box open towards the camera: white floor, ceiling and back wall, a red left and a
/// green right wall, one quad light under the ceiling, spheres of native diffuse, glossy metal
/// and glass, and a shadow catcher on the floor; camera and black environment.
inline void buildCornellBox(RenderHost& host) {
    addLitBox(host, 0.75f, Rgb(0.7f, 0.1f, 0.1f), Rgb(0.1f, 0.7f, 0.1f), false, 12.f);

    host.sphere(Pos(-0.5f, 0.3f, -0.45f), 0.3f, diffuseMaterial(Rgb(0.2f, 0.3f, 0.7f)));
    NativeMtlData metal;
    metal.reflect.color = ColorOrMap(Rgb(0.9f, 0.8f, 0.5f), nullptr);
    metal.reflect.glossiness = NativeMtlData::scalar(0.7f);
    metal.reflect.ior = NativeMtlData::scalar(20.f);
    host.sphere(Pos(0.5f, 0.3f, -0.3f), 0.3f, metal.createMaterial());
    NativeMtlData glass;
    glass.reflect.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
    glass.reflect.ior = NativeMtlData::scalar(1.5f);
    glass.refract.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
    glass.refract.ior = NativeMtlData::scalar(1.5f);
    host.sphere(Pos(0.05f, 0.25f, 0.35f), 0.25f, glass.createMaterial());

    ShadowCatcherMtlData catcher;
    catcher.projectionMode = ShadowCatcherMtlData::NONE;
    catcher.emission = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    host.quad(Pos(-0.95f, 0.001f, 0.95f), Pos(-0.45f, 0.001f, 0.95f), Pos(-0.45f, 0.001f, 0.45f),
              Pos(-0.95f, 0.001f, 0.45f), catcher.createMaterial());

    host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 1.05f, 3.6f)), AnimatedType<Pos>(Pos(0.f, 0.9f, 0.f)),
                                               AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.66f));
}

/// The same box without spheres and catcher, closed by a front wall behind a camera inside it:
/// diffuse surfaces only.
/// The Cornell box of buildCornellBox without its shadow catcher and glossy spheres: every
/// emitter is a light, so the light-path engines see all of the light the camera paths see.
inline void buildPlainBox(RenderHost& host) {
    addLitBox(host, 0.75f, Rgb(0.7f, 0.1f, 0.1f), Rgb(0.1f, 0.7f, 0.1f), false, 12.f);
    host.sphere(Pos(-0.5f, 0.3f, -0.45f), 0.3f, diffuseMaterial(Rgb(0.2f, 0.3f, 0.7f)));
    host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 1.05f, 3.6f)), AnimatedType<Pos>(Pos(0.f, 0.9f, 0.f)),
                                              AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(0.66f));
}

inline void buildClosedBox(RenderHost& host) {
    addLitBox(host, 0.7f, Rgb(0.7f, 0.2f, 0.2f), Rgb(0.2f, 0.7f, 0.2f), true, 8.f);
    host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0.f, 1.f, 0.9f)), AnimatedType<Pos>(Pos(0.f, 0.95f, 0.f)),
                                              AnimatedType<Dir>(Dir(0.f, 1.f, 0.f)), AnimatedType<float>(1.4f));
}

} // namespace Velmix::Testing
