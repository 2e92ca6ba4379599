// A small plug-in library for the loader's tests, built in several variants (one compile
// definition each) that break the plug-in protocol in one way.

#include "host/app/Interface.h"
#include "host/app/PluginApi.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Object.h"

#include <stdexcept>

namespace {

using namespace Velmix::Host;

class PluginThing : public GeomObject {
public:
    Class_ID ClassID() override { return Class_ID(0x7e57aaaa, 1); }
    void GetClassName(MSTR& name) override { name = u"PluginThing"; }
};

SimpleClassDesc<PluginThing> g_desc(u"PluginThing", GEOMOBJECT_CLASS_ID, Class_ID(0x7e57aaaa, 1), u"Test");

} // namespace

#if defined(VARIANT_NO_ENTRY_POINTS)

VELMIX_PLUGIN_EXPORT int SomethingElse() { return 0; }

#else

VELMIX_PLUGIN_EXPORT const MCHAR* LibDescription() { return u"Loader test plug-in"; }
VELMIX_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
VELMIX_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
#if defined(VARIANT_NULL_CLASS)
    return nullptr;
#else
    return i == 0 ? &g_desc : nullptr;
#endif
}
VELMIX_PLUGIN_EXPORT ULONG LibVersion() {
#if defined(VARIANT_OTHER_RELEASE)
    return (18000u << 16) | 0x101u;
#else
    return Get3ZUREVVersion();
#endif
}
VELMIX_PLUGIN_EXPORT int LibInitialize() {
#if defined(VARIANT_INIT_FAILS)
    return 0;
#elif defined(VARIANT_INIT_THROWS)
    throw std::runtime_error("start-up exploded");
#else
    return 1;
#endif
}
VELMIX_PLUGIN_EXPORT int LibShutdown() { return 1; }
#if !defined(VARIANT_NO_AUTO_DEFER)
VELMIX_PLUGIN_EXPORT ULONG CanAutoDefer() { return 0; }
#endif

#endif
