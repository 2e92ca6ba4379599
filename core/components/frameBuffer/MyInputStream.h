#pragma once
// An EXR input stream over bytes in memory ("{memory}"), read without copying: the EXR library
// reads it as memory-mapped. Reading past the end throws the EXR library's input exception
// "Unexpected end of file.".

#include <OpenEXR/ImfIO.h>

#include <cstdint>

namespace Velmix {

class MyInputStream final : public Imf::IStream {
public:
    /// bytes must outlive the stream.
    MyInputStream(const std::uint8_t* bytes, std::int64_t count);

    bool isMemoryMapped() const override { return true; }
    bool read(char c[], int n) override;
    char* readMemoryMapped(int n) override;
    std::uint64_t tellg() override { return m_position; }
    void seekg(std::uint64_t position) override { m_position = position; }

private:
    /// Throws unless n bytes remain after the position.
    void require(int n) const;

    const std::uint8_t* m_bytes;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

} // namespace Velmix
