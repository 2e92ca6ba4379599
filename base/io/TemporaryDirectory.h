#pragma once
// A directory of the process's own under the system's temporary folder ($TMPDIR when it is an
// absolute path, else /tmp): made with exclusive creation (mkdtemp: a new name, readable and
// writable by the owner only), so no other user can have made it or link it elsewhere, and
// removed with everything in it when the object goes away.

#include "base/io/FilePath.h"

#include <filesystem>

namespace Velmix {

class TemporaryDirectory {
public:
    /// prefix: the start of the directory's name ("velmix-fakehost-"), followed by six random
    /// characters. Throws Exception when the directory cannot be made.
    explicit TemporaryDirectory(const char* prefix);
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    /// Removes the directory and everything in it (entries it cannot remove stay behind).
    ~TemporaryDirectory();

    /// Without links: the canonical form of the path made.
    const std::filesystem::path& native() const noexcept { return m_native; }
    FilePath path() const { return FilePath(String::fromUtf8(m_native.string())); }

private:
    std::filesystem::path m_native;
};

} // namespace Velmix
