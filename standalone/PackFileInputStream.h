#pragma once
// Reads one byte range of a pack file through its own file handle and descrambles it with the
// keystream from the range's start state. Seeking replays the keystream from the start state to
// the target, so readers should read forward.
//
// Thread rules: one thread at a time; independent of the PackFileVfs that made it.

#include "base/io/FileInputStream.h"
#include "base/io/SeekableBinaryInputStream.h"

#include <cstdint>

namespace Velmix {

class PackFileInputStream : public Io::SeekableBinaryInputStream {
public:
    /// Opens the pack (others may read it meanwhile) at baseOffset. Throws Exception::fileAccess
    /// when it does not open or is shorter than baseOffset.
    PackFileInputStream(const FilePath& packFile, std::int64_t baseOffset, std::int64_t length,
                        std::uint64_t startState);

    /// Position within the range.
    std::int64_t tellg() const override;
    /// Targets outside 0..length throw Exception::fileAccess naming the pack and change nothing.
    void seekg(std::int64_t offset, Io::SeekOrigin origin) override;

protected:
    /// Up to the end of the range. A pack file that ends before the range does throws
    /// Exception::fileAccess: bytes that are not there are never handed out.
    std::int64_t readImpl(void* destination, std::int64_t n) override;
    bool eofImpl() const override;

private:
    FilePath m_packFile;
    Io::FileInputStream m_file;
    std::int64_t m_baseOffset;
    std::int64_t m_length;
    std::int64_t m_position = 0;
    bool m_end = false;
    std::uint64_t m_startState;
    std::uint64_t m_state;
};

} // namespace Velmix
