// The utilities plug-in's entry points: its description, its class list (28 classes, 30 in a
// development environment) and start-up and shut-down, which have nothing to do.

#include "base/common/Utils.h"
#include "host/app/Interface.h"
#include "host/app/PluginApi.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/PluginContract.h"

using namespace Velmix;

VELMIX_PLUGIN_EXPORT const Host::MCHAR* LibDescription() { return u"Velmix renderer utilities library"; }

VELMIX_PLUGIN_EXPORT int LibNumberClasses() {
    return Utils::isDevelopmentEnviro() ? Contract::UTILITY_CLASS_COUNT_DEVELOPMENT : Contract::UTILITY_CLASS_COUNT;
}

/// Rows 28 and 29 are given whenever asked; an index outside the table is reported and answered
/// with null.
VELMIX_PLUGIN_EXPORT Host::ClassDesc* LibClassDesc(int i) {
    if (ClassDescCommon* desc = utilityClassDesc(i)) {
        return static_cast<Host::ClassDesc2*>(desc);
    }
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->MessageBox(u"STOP@LibClassDesc", u"Velmix error");
    }
    return nullptr;
}

VELMIX_PLUGIN_EXPORT Host::ULONG LibVersion() { return Host::Get3ZUREVVersion(); }

VELMIX_PLUGIN_EXPORT int LibInitialize() { return 1; }

VELMIX_PLUGIN_EXPORT int LibShutdown() { return 1; }

VELMIX_PLUGIN_EXPORT Host::ULONG CanAutoDefer() { return 0; }

/// A small class whose constructor the library exports; nothing imports it.
class __attribute__((visibility("default"))) VertexNormalsControl {
public:
    VertexNormalsControl();

    int enabled;
    void* data;
};

VertexNormalsControl::VertexNormalsControl() : enabled(1), data(nullptr) {}
