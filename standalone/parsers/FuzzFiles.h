#pragma once
// Fuzz-target helper: a file system that holds one file in memory, the fuzzer's input, under one
// name, and refuses every other file, so a run touches no disk.

#include "base/common/Exception.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/VirtualFileSystem.h"

#include <cstdint>
#include <vector>

namespace Velmix::Testing {

class OneFileVfs final : public Io::Abstract::VirtualFileSystem {
public:
    OneFileVfs(const FilePath& name, const std::uint8_t* data, std::size_t size) : m_name(name), m_data(data, data + size) {}

    AutoPtr<Io::SeekableBinaryInputStream> openForReading(const FilePath& path) const override {
        if (!(path == m_name)) {
            throw Exception::fileAccess(path);
        }
        return AutoPtr<Io::SeekableBinaryInputStream>(new Io::MemoryInputStream(m_data.data(), std::int64_t(m_data.size())));
    }
    bool fileExists(const FilePath& path) const override { return path == m_name; }
    std::uint64_t fileId(const FilePath& path) const override {
        if (!(path == m_name)) {
            throw Exception::fileAccess(path);
        }
        return 1;
    }

private:
    FilePath m_name;
    std::vector<std::uint8_t> m_data;
};

} // namespace Velmix::Testing
