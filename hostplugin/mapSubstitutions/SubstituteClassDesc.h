#pragma once
// The class descriptor of the renderer plug-in's substitute maps: 3D maps that the host never
// offers (not public, not listed to the host); they come only from the substitution pass and from
// cloning a substitute.

#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"

namespace Velmix {

template <typename T>
class SubstituteClassDesc : public Host::ClassDesc2 {
public:
    SubstituteClassDesc(const char16_t* name, Host::Class_ID id) : m_name(name), m_id(id) {}
    int IsPublic() override { return 0; }
    void* Create(Host::BOOL) override { return static_cast<Host::Animatable*>(new T()); }
    const Host::MCHAR* ClassName() override { return m_name; }
    Host::SClass_ID SuperClassID() override { return Host::TEXMAP_CLASS_ID; }
    Host::Class_ID ClassID() override { return m_id; }
    const Host::MCHAR* Category() override { return Host::TEXMAP_CAT_3D; }
    Host::DWORD InitialRollupPageState() override { return 0x7fffffff; }

private:
    const char16_t* m_name;
    Host::Class_ID m_id;
};

} // namespace Velmix
