// libFuzzer target of the host layer's scene-file reader (built with VELMIX_FUZZ; see
// scripts/fuzz.sh): any bytes either load into a scene, which is deleted again, or are refused
// with an Exception.

#include "base/common/Exception.h"
#include "host/app/HostApplication.h"
#include "host/scene/SceneFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (Velmix::Host::RegisterBuiltinClasses(), true);
    (void)registered;
    try {
        Velmix::Host::SceneContents scene = Velmix::Host::LoadSceneBytes(data, size, u"fuzz.vxs");
        Velmix::Host::DeleteSceneContents(scene);
    } catch (const Velmix::Exception&) {
    }
    return 0;
}
