#pragma once
// A seekable input stream over a caller-owned block of bytes; the block is never copied or freed
// and must outlive the stream's use of it.

#include "base/io/SeekableBinaryInputStream.h"

namespace Velmix::Io {

class MemoryInputStream : public SeekableBinaryInputStream {
public:
    /// No block: every operation throws until set() is called.
    MemoryInputStream() = default;
    MemoryInputStream(const void* data, std::int64_t size) { set(data, size); }

    /// Attaches a block (null detaches): position 0, end flag cleared.
    void set(const void* data, std::int64_t size);

    std::int64_t tellg() const override;
    /// Targets below 0 or past the end of the block throw; a target equal to the size is allowed.
    /// Clears the end flag.
    void seekg(std::int64_t offset, SeekOrigin origin) override;

protected:
    /// Asked for more than is left: returns what is left and sets the end flag.
    std::int64_t readImpl(void* destination, std::int64_t n) override;
    bool eofImpl() const override;

private:
    void checkSet() const;

    const unsigned char* m_data = nullptr;
    std::int64_t m_size = 0;
    std::int64_t m_pos = 0;
    bool m_end = false;
};

} // namespace Velmix::Io
