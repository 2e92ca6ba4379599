#pragma once
// Test helpers: a fresh directory under the system's temporary folder, removed with everything in
// it when the object goes away; reading and writing a whole file.

#include "base/io/FilePath.h"
#include "base/io/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Velmix {

class TestDirectory {
public:
    TestDirectory() = default;
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    const std::filesystem::path& native() const noexcept { return m_directory.native(); }
    FilePath path() const { return m_directory.path(); }
    /// The directory joined with a relative name.
    FilePath operator/(const char16_t* name) const { return path() / String(name); }

private:
    TemporaryDirectory m_directory{"velmix-test-"};
};

namespace Testing {

inline void writeBytes(const FilePath& path, const std::string& bytes) {
    std::ofstream out(path.nativeUtf8(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

/// The whole file; empty when it cannot be read.
inline std::string readBytes(const FilePath& path) {
    std::ifstream in(path.nativeUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace Testing
} // namespace Velmix
