/*
 * Holds the library's module handle and answers the host's queries that depend on a descriptor's
 * superclass. A load-time function stores the handle, which descriptors then give out through
 * HInstance; GetInterface hands the material browser its own view of a material or map descriptor.
 */
#include "hostutils/ClassDescs/ClassDescCommon.h"

#include "base/common/Exception.h"
#include "host/app/PluginApi.h"

namespace Velmix {

namespace {

Host::HINSTANCE g_module = nullptr;

// What the host's loader does with the library's entry function: remember the module.
__attribute__((constructor)) void rememberModule() { g_module = Host::ModuleOfAddress(&g_module); }

} // namespace

Host::HINSTANCE utilitiesModule() { return g_module; }

ClassDescCommon::ClassDescCommon(const char16_t* category, const char16_t* internalName, Host::SClass_ID superClass,
                                 Host::Class_ID classId)
    : m_category(category), m_internalName(internalName), m_superClass(superClass), m_classId(classId) {}

Host::BaseInterface* ClassDescCommon::GetInterface(Host::Interface_ID id) {
    const Host::SClass_ID superClass = SuperClassID();
    if ((superClass == Host::MATERIAL_CLASS_ID || superClass == Host::TEXMAP_CLASS_ID) &&
        id == Host::IMaterialBrowserEntryInfo::ID) {
        // The cast selects the second base class, whose address differs from the descriptor's, so
        // the receiver must cast the result back to IMaterialBrowserEntryInfo, as the class table
        // test does.
        return static_cast<Host::IMaterialBrowserEntryInfo*>(this);
    }
    return Host::ClassDesc::GetInterface(id);
}

const Host::MCHAR* ClassDescCommon::GetEntryCategory() const {
    // Decided at each query from the superclass, whatever Category() says.
    return const_cast<ClassDescCommon*>(this)->SuperClassID() == Host::MATERIAL_CLASS_ID ? u"Materials\\Velmix"
                                                                                        : u"Maps\\Velmix";
}

void* ClassDescCommon::GetCustomThumbnail() { VELMIX_STOP(); }

} // namespace Velmix
