// libFuzzer target of the pack file system (built with VELMIX_FUZZ; see scripts/fuzz.sh). The
// first input byte chooses the form of the rest:
//   even: the rest is a whole pack file, taken as it is;
//   odd: the rest is a plain pack (seed word, then the directory records and the entry bytes,
//        separated by the first "|||"), which the target compresses and scrambles into a pack,
//        so that mutations reach the directory records and the size checks.
// Every entry is then read whole. A crash, a sanitizer report, an internal STOP, a run past the
// time limit or any exception other than the reader's Exception is a finding.

#include "standalone/PackFileVfs.h"

#include "base/common/Exception.h"
#include "base/io/TemporaryDirectory.h"
#include "standalone/PackFileTesting.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string buildPack(const std::string& plain) {
    std::uint32_t seed = 0;
    std::memcpy(&seed, plain.data(), std::min<std::size_t>(4, plain.size()));
    const std::string body = plain.size() > 4 ? plain.substr(4) : std::string();
    const std::size_t split = body.find("|||");
    const std::string directory = split == std::string::npos ? body : body.substr(0, split);
    const std::string data = split == std::string::npos ? std::string() : body.substr(split + 3);
    return Velmix::Testing::assemblePack(seed, data, directory);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace Velmix;
    if (size == 0) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    const std::string pack = (bytes[0] & 1) ? buildPack(rest) : rest;
    // A private folder under TMPDIR, removed when the run ends.
    static const TemporaryDirectory folder("velmix-pack-fuzz-");
    static const FilePath path = folder.path() / "input.pack";
    Testing::writeBytes(path, pack);
    try {
        const PackFileVfs vfs(path);
        char buffer[65536];
        for (const auto& [name, entry] : vfs.entries()) {
            AutoPtr<Io::SeekableBinaryInputStream> stream = vfs.openForReading(FilePath(name));
            while (stream->read(buffer, sizeof(buffer)) == std::int64_t(sizeof(buffer))) {
            }
            vfs.fileId(FilePath(name));
        }
    } catch (const Exception& e) {
        if (e.getMessage().startsWith(u"STOP@")) {
            std::fprintf(stderr, "internal stop: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
