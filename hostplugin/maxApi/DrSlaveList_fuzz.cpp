// libFuzzer target of the node list (built with VELMIX_FUZZ; see scripts/fuzz.sh): the input is
// decoded as VelmixFp.loadDrIpFile decodes the file (byte-order mark, else UTF-8 while valid,
// else 8-bit text) and parsed into the renderer's two node tables, which stay of one length; the
// text the address box shows for the tables parses back into the same tables, so that leaving the
// box changes no entry.

#include "base/common/Exception.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TemporaryDirectory.h"
#include "base/io/TextInputStream.h"
#include "host/app/HostApplication.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/settings/DrSlaveList.h"
#include "hostplugin/testing/RendererPlugin.h"
#include "hostplugin/ui/Widgets.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace Velmix;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "DrSlaveList_fuzz: %s\n", what);
        std::abort();
    }
}

/// The renderer plug-in started in a host of its own, and a renderer made by the host. At the
/// exit they go as the host ends them: the plug-in stopped before the host.
Host::HostApplication* host = nullptr;
TemporaryDirectory* folder = nullptr;

void endHost() {
    host->resetScene();
    Testing::stopRendererPlugin();
    delete host;
    delete folder;
}

VelmixMax& renderer() {
    static VelmixMax* made = [] {
        folder = new TemporaryDirectory("velmix-fuzz-");
        Host::HostApplication::Options options;
        options.configDirectory = folder->path() / "plugcfg";
        options.output = nullptr;
        host = new Host::HostApplication(options);
        check(Testing::startRendererPlugin(), "the renderer plug-in starts");
        check(host->assignRendererByName(u"VelmixRenderer"), "the host makes the renderer");
        std::atexit(endHost);
        return static_cast<VelmixMax*>(host->GetCurrentRenderer(false));
    }();
    return *made;
}

struct Tables {
    std::vector<String> addresses, names;
    bool operator==(const Tables&) const = default;
};

Tables tables(MaxSettings& settings) {
    Tables t;
    readSlaveLists(settings, t.addresses, t.names);
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MaxSettings& settings = renderer().settings();
    String text;
    try {
        Io::TextInputStream stream(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(data, std::int64_t(size))),
                                   Io::TextEncoding::DETECT);
        text = stream.readAll();
    } catch (const Exception&) {
        // Text that cannot be decoded (half a UTF-16 unit) is refused as the file would be.
        return 0;
    }
    parseDrSlaveList(text, settings);
    const Tables read = tables(settings);
    check(read.addresses.size() == read.names.size(), "both tables have one entry per node");
    parseDrSlaveList(IpBox::format(read.addresses, read.names), settings);
    check(tables(settings) == read, "the address box's text parses back into the same tables");
    return 0;
}
