// The bake-element class list: each class an object of the host's bake element with no
// parameters of its own yet; it describes no core element to a bake.

#include "base/common/Exception.h"
#include "hostplugin/renderElements/RenderElements.h"

#include <iterator>
#include <memory>
#include <vector>

namespace Velmix {

namespace {

struct BakeClass {
    const char16_t* name;
    Host::Class_ID id;
};

constexpr BakeClass BAKE_ELEMENTS[] = {
    {u"Velmix_Beauty", {0x00aedcad, 0x06481000}},       {u"Velmix_Diffuse", {0x00aedcad, 0x06481001}},
    {u"Velmix_DiffuseColor", {0x00aedcad, 0x06481002}}, {u"Velmix_ReflectColor", {0x00aedcad, 0x06481003}},
    {u"Velmix_RefractColor", {0x00aedcad, 0x06481004}}, {u"Velmix_TranslucencyColor", {0x00aedcad, 0x06481005}},
    {u"Velmix_Light", {0x00aedcad, 0x06481006}},        {u"Velmix_AO", {0x00aedcad, 0x06481007}},
    {u"Velmix_NormalMap", {0x00aedcad, 0x06481008}},
};

class BakeObject : public Host::MaxBakeElement10 {
public:
    explicit BakeObject(const BakeClass& element) : m_element(element) {}
    Host::Class_ID ClassID() override { return m_element.id; }
    void GetClassName(Host::MSTR& name) override { name = m_element.name; }

private:
    BakeClass m_element;
};

class BakeClassDesc : public Host::ClassDesc2 {
public:
    explicit BakeClassDesc(const BakeClass& element) : m_element(element) {}
    int IsPublic() override { return 1; }
    void* Create(Host::BOOL) override { return static_cast<Host::Animatable*>(new BakeObject(m_element)); }
    const Host::MCHAR* ClassName() override { return m_element.name; }
    Host::SClass_ID SuperClassID() override { return Host::BAKE_ELEMENT_CLASS_ID; }
    Host::Class_ID ClassID() override { return m_element.id; }
    const Host::MCHAR* Category() override { return u"Velmix"; }

private:
    BakeClass m_element;
};

} // namespace

int bakeElementClassCount() { return int(std::size(BAKE_ELEMENTS)); }

Host::ClassDesc* bakeElementClassDesc(int index) {
    if (index < 0 || index >= bakeElementClassCount()) {
        VELMIX_STOP();
    }
    static std::vector<std::unique_ptr<BakeClassDesc>> descriptors = [] {
        std::vector<std::unique_ptr<BakeClassDesc>> list;
        for (const BakeClass& element : BAKE_ELEMENTS) {
            list.push_back(std::make_unique<BakeClassDesc>(element));
        }
        return list;
    }();
    return descriptors[std::size_t(index)].get();
}

} // namespace Velmix
