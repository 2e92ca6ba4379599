#include "base/io/TemporaryDirectory.h"

#include "base/common/Exception.h"
#include "base/system/Environment.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace Velmix {

TemporaryDirectory::TemporaryDirectory(const char* prefix) {
    const Optional<FilePath> folder = WinApi::getTempDirectory();
    std::string pattern = (folder ? folder->nativeUtf8() : std::string("/tmp/")) + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw Exception("Cannot create a temporary folder " + String::fromUtf8(pattern) + ": " +
                        WinApi::getLastErrorMessage());
    }
    std::error_code error;
    m_native = std::filesystem::canonical(pattern, error);
    if (error) {
        m_native = pattern;
    }
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Entries whose owner rights were taken away (by a test, say) could not be listed.
    std::filesystem::permissions(m_native, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_native, ignored);
}

} // namespace Velmix
