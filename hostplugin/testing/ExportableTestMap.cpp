// A map that writes itself into the scene export, built as a host plug-in of its own with hidden
// symbols like the utilities plug-in, so that the renderer plug-in's downcast to
// ExportableTexmap is tested across shared objects (in a test program, and between the real
// renderer plug-in and this one in fakehost). Its element: class "Mix", the two parameters
// "operation" and "amountB", the child slots "a" (its first sub-map, red without one) and "b" (its
// second, blue), and its own texture output (level 2) for the exporter to wrap.

#include "base/xml/XmlWriterNode.h"
#include "host/app/Interface.h"
#include "host/app/PluginApi.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/BlockClass.h"
#include "host/objects/ClassDesc.h"
#include "hostutils/contract/ExportableTexmap.h"

namespace Velmix::Testing {
namespace {

class ExportableTestMap : public Host::Texmap, public Contract::ExportableTexmap {
public:
    static constexpr Host::Class_ID ID{0x7e571002, 1};
    ExportableTestMap() {
        m_output = new Host::StdTexoutGen();
        m_output->SetOutputLevel(0, 2.f);
        ReplaceReference(0, m_output);
    }
    Host::Class_ID ClassID() override { return ID; }
    void GetClassName(Host::MSTR& name) override { name = u"ExportableTestMap"; }
    int NumRefs() override { return 1; }
    Host::RefTargetHandle GetReference(int i) override { return i == 0 ? m_output : nullptr; }
    void SetReference(int i, Host::RefTargetHandle target) override {
        if (i == 0) {
            m_output = dynamic_cast<Host::StdTexoutGen*>(target);
        }
    }
    int NumSubTexmaps() override { return 2; }
    Host::Texmap* GetSubTexmap(int i) override { return i == 0 || i == 1 ? m_maps[i] : nullptr; }
    void SetSubTexmap(int i, Host::Texmap* map) override {
        if (i == 0 || i == 1) {
            m_maps[i] = map;
        }
    }
    Host::AColor EvalColor(Host::ShadeContext&) override { return Host::AColor(1.f, 0.f, 0.f, 1.f); }
    Host::ReferenceTarget* Clone(Host::RemapDir& remap) override {
        auto* copy = new ExportableTestMap();
        copy->ReplaceReference(0, remap.CloneRef(m_output));
        copy->m_maps[0] = m_maps[0];
        copy->m_maps[1] = m_maps[1];
        copy->fails = fails;
        BaseClone(this, copy, remap);
        return copy;
    }

    bool exportMap(IResourceManager&, const Contract::ChildMapExporter& exportChild, XmlWriterNode& element) override {
        if (fails) {
            return false;
        }
        element.addAttribute("class", "Mix");
        element.addAttribute("originalMapClass", "ExportableTestMap");
        element.addChild("operation", "mix");
        element.addChild("amountB", "0.25");
        exportChild(m_maps[0], Rgb(1.f, 0.f, 0.f), element.addChild("a").addChild("map"));
        exportChild(m_maps[1], Rgb(0.f, 0.f, 1.f), element.addChild("b").addChild("map"));
        return true;
    }
    Host::TextureOutput* getTextureOutput() override { return m_output; }

    bool fails = false;

private:
    Host::StdTexoutGen* m_output = nullptr;
    Host::Texmap* m_maps[2] = {nullptr, nullptr};
};

Host::SimpleClassDesc<ExportableTestMap> g_desc(u"ExportableTestMap", Host::TEXMAP_CLASS_ID, ExportableTestMap::ID,
                                                 u"Test");

} // namespace
} // namespace Velmix::Testing

VELMIX_PLUGIN_EXPORT const Velmix::Host::MCHAR* LibDescription() { return u"Exportable test map"; }
VELMIX_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
VELMIX_PLUGIN_EXPORT Velmix::Host::ClassDesc* LibClassDesc(int i) {
    return i == 0 ? &Velmix::Testing::g_desc : nullptr;
}
VELMIX_PLUGIN_EXPORT Velmix::Host::ULONG LibVersion() { return Velmix::Host::Get3ZUREVVersion(); }
VELMIX_PLUGIN_EXPORT int LibInitialize() { return 1; }
VELMIX_PLUGIN_EXPORT int LibShutdown() { return 1; }
VELMIX_PLUGIN_EXPORT Velmix::Host::ULONG CanAutoDefer() { return 0; }

/// A new test map; failing: its export reports that it cannot express itself.
extern "C" __attribute__((visibility("default"))) Velmix::Host::Texmap* VelmixMakeExportableTestMap(bool failing) {
    auto* map = new Velmix::Testing::ExportableTestMap();
    map->fails = failing;
    return map;
}
