// A map that writes itself into the scene export, built as a module of its own with hidden
// symbols like the utilities plug-in, so that the renderer plug-in's downcast to
// ExportableTexmap is tested across two shared objects. Its element: class "Mix", the two
// parameters "operation" and "amountB", the child slots "a" (its first sub-map, red without one)
// and "b" (its second, blue), and its own texture output (level 2) for the exporter to wrap.

#include "base/xml/XmlWriterNode.h"
#include "host/BlockClass.h"
#include "host/TextureMaps.h"
#include "hostutils/ExportableTexmap.h"

namespace Velmix::Testing {
namespace {

class ExportableTestMap : public Host::Texmap, public Contract::ExportableTexmap {
public:
    ExportableTestMap() {
        m_output = new Host::StdTexoutGen();
        m_output->SetOutputLevel(0, 2.f);
        ReplaceReference(0, m_output);
    }
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e571002, 1); }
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

} // namespace
} // namespace Velmix::Testing

/// A new test map; failing: its export reports that it cannot express itself.
extern "C" __attribute__((visibility("default"))) Velmix::Host::Texmap* VelmixMakeExportableTestMap(bool failing) {
    auto* map = new Velmix::Testing::ExportableTestMap();
    map->fails = failing;
    return map;
}
