// libFuzzer target of the call syntax of published functions, as fakehost's --call and scripts
// write it (built with VELMIX_FUZZ; see scripts/fuzz.sh): the input, up to its first NUL as a
// command-line value ends, is called on an interface of its own whose functions take and answer
// every parameter type. A call either reaches its function with values of the declared types
// (numbers finite) or fails with a reason; it never throws.

#include "base/common/Exception.h"
#include "base/common/String.h"
#include "host/app/FunctionPublishing.h"
#include "host/objects/HostText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace Velmix::Host;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "PublishedCall_fuzz: %s\n", what);
        std::abort();
    }
}

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

FPFunctionInterface& fuzzInterface() {
    static FPFunctionInterface* made = [] {
        auto* fp = new FPFunctionInterface(Interface_ID(0x46555a5a, 1), u"fuzz");
        auto echo = [fp](const MCHAR* name, int type) {
            fp->AddFunction(name, type, {{u"value", type}}, [type](const FPParams& p) {
                check(p.size() == 1 && p[0].type == type, "an argument has the declared type");
                check(std::isfinite(p[0].f) && finite(p[0].p), "a number is finite");
                return p[0];
            });
        };
        echo(u"number", TYPE_FLOAT);
        echo(u"whole", TYPE_INT);
        echo(u"flag", TYPE_BOOL);
        echo(u"text", TYPE_STRING);
        echo(u"file", TYPE_FILENAME);
        echo(u"point", TYPE_POINT3);
        echo(u"colour", TYPE_RGBA);
        echo(u"node", TYPE_INODE);
        echo(u"target", TYPE_REFTARG);
        fp->AddFunction(u"all", TYPE_VOID,
                        {{u"i", TYPE_INT}, {u"f", TYPE_FLOAT}, {u"b", TYPE_BOOL}, {u"s", TYPE_STRING}, {u"p", TYPE_POINT3}},
                        [](const FPParams& p) {
                            check(p.size() == 5 && std::isfinite(p[1].f) && finite(p[4].p), "a number is finite");
                            return FPValue();
                        });
        fp->AddFunction(u"precise", TYPE_DOUBLE, {{u"value", TYPE_INT}},
                        [](const FPParams& p) { return FPValue::Double(p[0].i / 3.0); });
        fp->AddFunction(u"nothing", TYPE_VOID, {}, [](const FPParams&) { return FPValue(); });
        fp->AddFunction(u"fail", TYPE_VOID, {}, [](const FPParams&) -> FPValue { throw Velmix::Exception("failed"); });
        RegisterCOREInterface(fp);
        return fp;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzInterface();
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, 0, size);
    const std::string value(text, nul ? static_cast<const char*>(nul) : text + size);
    const CallOutcome outcome = CallPublishedFunction(toHost(Velmix::String::fromUtf8(value)));
    check(outcome.ok || !outcome.text.empty(), "a failed call says why");
    return 0;
}
