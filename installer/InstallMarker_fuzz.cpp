// libFuzzer target of the install record reader (built with VELMIX_FUZZ; see scripts/fuzz.sh): the
// input is the text of a ".velmix-install" record. A record that parses must name only plain
// relative paths (never one outside its folder) and read back the same from its own text. A
// crash, a sanitizer report, a run past the time limit or a broken rule is a finding.

#include "installer/InstallMarker.h"
#include "installer/Payload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Velmix::Installer;
    const std::optional<InstallMarker> marker = InstallMarker::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!marker) {
        return 0;
    }
    for (const std::string& dir : marker->dirs) {
        if (!isPlainRelativePath(dir)) {
            std::abort();
        }
    }
    for (const InstallMarker::File& file : marker->files) {
        if (!isPlainRelativePath(file.path) || file.sha256.size() != 64) {
            std::abort();
        }
    }
    const std::optional<InstallMarker> again = InstallMarker::parse(marker->text());
    if (!again || again->text() != marker->text() || again->createdRoot != marker->createdRoot) {
        std::abort();
    }
    return 0;
}
