// A plug-in library for the tests of the renderers' start notice: it publishes the class interface
// of an outside geometry-object plug-in that hears of a process's first render job
// (IRenderStartNotice) and counts the notices it gets; `renderNoticeTest.calls()` answers the
// count. Built in two variants: published with the host's instancer class (where a renderer
// looks for it), and, with NOTICE_ELSEWHERE, with a class of its own (where no renderer looks).

#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/app/PluginApi.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Object.h"
#include "host/objects/Particles.h"

namespace {

using namespace Velmix::Host;

constexpr Interface_ID NOTICE_INTERFACE(0x2bd6594f, 0x5e6509d6);

class NoticeCounter : public IRenderStartNotice {
public:
    NoticeCounter() : IRenderStartNotice(NOTICE_INTERFACE, u"renderNoticeTest") {
        AddFunction(u"calls", TYPE_INT, {}, [this](const FPParams&) { return FPValue::Int(m_calls); });
    }
    void FirstRenderOpening() override {
        ++m_calls;
        if (Interface* host = GetCOREInterface(); host && host->Log()) {
            host->Log()->LogEntry(SYSLOG_INFO, 0, u"Render notice test", u"first render opening");
        }
    }

private:
    int m_calls = 0;
};

NoticeCounter g_notice;

class NoticeThing : public GeomObject {
public:
    Class_ID ClassID() override { return Class_ID(0x7e57bbbb, 1); }
    void GetClassName(MSTR& name) override { name = u"NoticeThing"; }
};

SimpleClassDesc<NoticeThing> g_desc(u"NoticeThing", GEOMOBJECT_CLASS_ID, Class_ID(0x7e57bbbb, 1), u"Test");

/// The class the interface is published with.
ClassDesc* publishingClass() {
#if defined(NOTICE_ELSEWHERE)
    return &g_desc;
#else
    return GetClassDirectory().FindClass(GEOMOBJECT_CLASS_ID, INSTANCER_CID);
#endif
}

} // namespace

VELMIX_PLUGIN_EXPORT const MCHAR* LibDescription() { return u"Render notice test plug-in"; }
VELMIX_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
VELMIX_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &g_desc : nullptr; }
VELMIX_PLUGIN_EXPORT ULONG LibVersion() { return Get3ZUREVVersion(); }
VELMIX_PLUGIN_EXPORT int LibInitialize() {
    ClassDesc* desc = publishingClass();
    if (!desc) {
        return 0;
    }
    desc->AddInterface(&g_notice);
    return 1;
}
VELMIX_PLUGIN_EXPORT int LibShutdown() {
    if (ClassDesc* desc = publishingClass()) {
        desc->RemoveInterface(&g_notice);
    }
    return 1;
}
VELMIX_PLUGIN_EXPORT ULONG CanAutoDefer() { return 0; }
