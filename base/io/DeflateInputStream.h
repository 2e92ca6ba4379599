#pragma once
// Inflates zlib-format data (header, deflate data, check value) from an owned source stream.
//
// Compressed bytes are read from the source in 128 KiB chunks, so bytes that follow the compressed
// data are usually taken from the source already when the stream ends; on destruction they are
// given back to the source with putBack(). A reader of a format that embeds a compressed block
// hands the inflater an owned ForwardingBinaryInputStream over its own stream and, once the
// inflater is gone, goes on reading right after the block.
// Damaged or cut data throws Exception "Error while uncompressing data"; nothing is read past the
// source's end. A stream belongs to one thread at a time.

#include "base/common/AutoPtr.h"
#include "base/io/BinaryInputStream.h"
#include "base/io/FilePath.h"

#include <cstdint>

struct z_stream_s;

namespace Velmix::Io {

class DeflateInputStream : public BinaryInputStream {
public:
    /// No source: reads and eof throw.
    DeflateInputStream() = default;
    /// Takes the source (null leaves the stream unusable).
    explicit DeflateInputStream(AutoPtr<BinaryInputStream> source);
    /// Reads the file, opened so that others may read it meanwhile.
    explicit DeflateInputStream(const FilePath& path);
    /// Gives unconsumed compressed input back to the source, then deletes the source.
    ~DeflateInputStream() override;

    static constexpr std::int64_t CHUNK_SIZE = 131072;

protected:
    std::int64_t readImpl(void* destination, std::int64_t n) override;
    /// True once a read asked for bytes after everything was handed out.
    bool eofImpl() const override;

private:
    void checkUsable() const;
    /// Inflates the next bytes into the output buffer; returns how many came.
    std::uint32_t refill();

    AutoPtr<BinaryInputStream> m_source;
    z_stream_s* m_zlib = nullptr;
    unsigned char* m_input = nullptr;
    unsigned char* m_output = nullptr;
    std::uint32_t m_outputCount = 0;
    std::uint32_t m_outputPos = 0;
    bool m_streamEnd = false;
    bool m_end = false;
};

} // namespace Velmix::Io
