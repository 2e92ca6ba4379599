// libFuzzer target of the registry store (built with VELMIX_FUZZ; see scripts/fuzz.sh): the input
// is the store's file. The target reads it as the installer and the uninstaller do, then writes,
// replaces and removes a value of the product key and removes an empty key. Rules checked: a
// value written reads back the same; changes leave every other key's values and every line they
// do not own as they were (a line that was in the file is still in it, unless the store reads it
// as the value written). A crash, a sanitizer
// report, a run past the time limit or a broken rule is a finding.

#include "base/platform/registry/RegistryStore.h"

#include "base/io/TemporaryDirectory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace Velmix;

const String PRODUCT = u"HKEY_CURRENT_USER\\Software\\VelmixRenderer";
const String HOST = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3zuRev\\19.0";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool sameValues(const Stack<RegistryStore::Value>& a, const Stack<RegistryStore::Value>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || !(a[i].data == b[i].data)) {
            return false;
        }
    }
    return true;
}

/// Every line of before is still in after, unless it is a line of the value name (as the store
/// itself reads that line below the key), which the write replaces.
bool keepsLines(const std::string& before, const std::string& after, const std::string& scratch, const String& name) {
    std::istringstream lines(before);
    std::string line;
    while (std::getline(lines, line)) {
        if (after.find(line) != std::string::npos) {
            continue;
        }
        std::ofstream(scratch, std::ios::binary | std::ios::trunc) << "[" << PRODUCT.toUtf8() << "]\n" << line << "\n";
        if (!RegistryStore(FilePath(String::fromUtf8(scratch))).read(PRODUCT, name)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A private folder in memory when there is one (the store syncs every write), else under TMPDIR.
    static const TemporaryDirectory folder = [] {
        if (!std::getenv("TMPDIR") && std::ifstream("/dev/shm/.").good()) {
            ::setenv("TMPDIR", "/dev/shm", 1);
        }
        return TemporaryDirectory("velmix-fuzz-registry-");
    }();
    static const std::string path = (folder.native() / "registry").string();
    static const std::string scratch = (folder.native() / "line").string();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
    RegistryStore store(FilePath(String::fromUtf8(path)));
    store.read(PRODUCT, u"StandaloneInstallPath");
    store.values(PRODUCT);
    store.hasKey(PRODUCT);
    const Stack<RegistryStore::Value> host = store.values(HOST);

    // A value made of the input's last bytes, so that its bytes vary with the file.
    RegistryStore::Value value;
    value.name = u"FuzzValue";
    value.type = size > 0 ? std::uint32_t(data[size - 1] % 12) : RegistryStore::TYPE_SZ;
    const std::size_t length = std::min<std::size_t>(size, 16);
    value.data = Array<std::uint8_t>(int(length));
    for (std::size_t i = 0; i < length; ++i) {
        value.data[int(i)] = data[size - length + i];
    }
    if (!store.write(PRODUCT, value)) {
        return 0; // a file past the size limit
    }
    const Optional<RegistryStore::Value> back = store.read(PRODUCT, u"fuzzvalue");
    if (!back || back->type != value.type || !(back->data == value.data)) {
        std::abort();
    }
    const std::string written = readFile(path);
    if (!keepsLines(input, written, scratch, value.name) || !sameValues(store.values(HOST), host)) {
        std::abort();
    }
    store.write(PRODUCT, value);
    store.remove(PRODUCT, u"FuzzValue");
    if (store.read(PRODUCT, u"FuzzValue") || !sameValues(store.values(HOST), host)) {
        std::abort();
    }
    store.removeEmptyKey(PRODUCT);
    if (!sameValues(store.values(HOST), host)) {
        std::abort();
    }
    return 0;
}
