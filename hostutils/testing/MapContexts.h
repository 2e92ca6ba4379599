#pragma once
// Test helpers of the utilities plug-in's maps: a host shading point with settable answers, the
// same point presented as the renderer's surface context over a core point (answering the
// renderer's Execute commands as its contexts do), a map with fixed answers, and the scene
// export's side of a map's exportMap (a child-map exporter and a resource manager).

#include "base/xml/XmlWriterNode.h"
#include "core/api/IPrimitive.h"
#include "core/api/IResourceManager.h"
#include "host/materials/MtlBase.h"
#include "hostutils/PluginTemplate/UvwContext.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/RenderShadePoint.h"
#include "hostutils/contract/testing/CorePoint.h"

#include <string>

namespace Velmix::Testing {

/// A host shading point outside a render: material editor or not, a face, material number and
/// node id of its own.
class HostPoint : public UvwContext {
public:
    explicit HostPoint(float u = 0.25f, bool materialEditor = false) : UvwContext(0) {
        SetUVW(Host::Point3(u, 0.5f, 0.f));
        inMtlEditor = materialEditor;
    }
    Host::BOOL InMtlEditor() override { return inMtlEditor ? 1 : 0; }
    int FaceNumber() override { return faceNumber; }
    int NodeID() override { return nodeId; }

    bool inMtlEditor = false;
    int faceNumber = 0;
    int nodeId = -1;
};

/// A core primitive that only reports its material id.
class IdPrimitive final : public IPrimitive {
public:
    explicit IdPrimitive(std::int32_t id) : materialId(id) {}
    std::int32_t getMaterialId() const override { return materialId; }
    std::int32_t materialId;
};

/// The renderer's surface context over a core point: mtlNum and the face number from the core's
/// face id, as the renderer sets them; instance keys when hasKeys.
class RenderPoint : public HostPoint {
public:
    explicit RenderPoint(const IShadeContext& point) : m_point(&point) {
        const std::uint64_t face = point.getFaceId();
        faceNumber = int(std::uint32_t(face & 0xffffffffu));
        mtlNum = int(std::uint32_t(face >> 32));
    }
    Host::Class_ID ClassID() override { return HostClassIds::SURFACE_SHADE_CONTEXT; }
    std::intptr_t Execute(int command, std::uintptr_t arg1, std::uintptr_t, std::uintptr_t) override {
        if (command == CORE_POINT_COMMAND) {
            return reinterpret_cast<std::intptr_t>(m_point);
        }
        if (command == HIT_KEYS_COMMAND && hasKeys) {
            *reinterpret_cast<RenderHitKeys*>(arg1) = keys;
            return 1;
        }
        return 0;
    }

    bool hasKeys = false;
    RenderHitKeys keys;

private:
    const IShadeContext* m_point;
};

/// A host map with fixed answers, counting its updates.
class FixedMap : public Host::Texmap {
public:
    explicit FixedMap(Host::AColor c = Host::AColor(0.2f, 0.4f, 0.6f, 1.f), float m = 0.3f) : colour(c), mono(m) {}
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e571b01, 2); }
    void Update(Host::TimeValue, Host::Interval& valid) override {
        ++updates;
        valid &= validity;
    }
    Host::AColor EvalColor(Host::ShadeContext&) override { return colour; }
    float EvalMono(Host::ShadeContext&) override { return mono; }
    Host::Point3 EvalNormalPerturb(Host::ShadeContext&) override { return perturb; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new FixedMap(colour, mono); }

    Host::AColor colour;
    float mono;
    Host::Point3 perturb{0.f, 0.f, 1.f};
    Host::Interval validity = Host::FOREVER;
    int updates = 0;
};

/// Copies no files; a map handed to it writes nothing.
class NoResources final : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

/// The export road around exportMap as the renderer plug-in runs it: an empty slot is a "Solid"
/// of its fallback colour, an exportable map writes itself (children the same way), any other map
/// is the red "Solid" of a map that cannot be exported.
inline void exportTexmap(Host::Texmap* map, const Rgb& fallback, XmlWriterNode& element) {
    const auto solid = [&](const Rgb& c) {
        element.addAttribute("class", "Solid");
        element.setValue(toString(c.r()) + " " + toString(c.g()) + " " + toString(c.b()));
    };
    if (!map) {
        solid(fallback);
        return;
    }
    NoResources resources;
    auto* exportable = dynamic_cast<Contract::ExportableTexmap*>(map);
    const Contract::ChildMapExporter child = [](Host::Texmap* m, const Rgb& f, XmlWriterNode& e) {
        exportTexmap(m, f, e);
    };
    if (!exportable || !exportable->exportMap(resources, child, element)) {
        solid(Rgb(1.f, 0.f, 0.f));
    }
}

/// The "map" element of an exported map as unindented text.
inline std::string exportedXml(Host::Texmap* map) {
    XmlWriterNode element("map");
    exportTexmap(map, Rgb(0.f, 0.f, 0.f), element);
    return element.toString(false).toUtf8();
}

} // namespace Velmix::Testing
