// libFuzzer target of the installer's payload reader (built with VELMIX_FUZZ; see scripts/fuzz.sh):
// the input is a whole payload file. When its index opens, every entry is read and checked
// against its hash, as the installation run reads them. A crash, a sanitizer report, a run past
// the time limit, an exception or an entry outside the file is a finding.

#include "installer/Payload.h"

#include "base/io/TemporaryDirectory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Velmix;
    // A private folder under TMPDIR, removed when the run ends.
    static const TemporaryDirectory folder("velmix-fuzz-payload-");
    static const std::string file = (folder.native() / "payload.vxp").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Installer::PayloadReader reader;
    if (!reader.open(file).empty()) {
        return 0;
    }
    std::uint64_t total = 0;
    for (const Installer::PayloadEntry& entry : reader.entries()) {
        if (entry.offset > size || entry.size > size - entry.offset) {
            std::abort(); // the index check let an entry past the end of the file through
        }
        total += entry.size;
        std::string error;
        reader.read(entry, error);
    }
    if (total > size) {
        std::abort();
    }
    return 0;
}
