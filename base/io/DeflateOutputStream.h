#pragma once
// Deflates into an owned sink in the zlib format (default level, window and memory level).
//
// Bytes collect in a 128 KiB buffer and are compressed only when it is full, by close() or by the
// destructor, which both finish the stream with its check value; flush() only passes the flush on
// to the sink. A stream belongs to one thread at a time.

#include "base/common/AutoPtr.h"
#include "base/io/BinaryOutputStream.h"
#include "base/io/FilePath.h"

#include <cstdint>

struct z_stream_s;

namespace Velmix::Io {

class DeflateOutputStream : public BinaryOutputStream {
public:
    /// No sink: writes, flush and close throw.
    DeflateOutputStream() = default;
    /// Takes the sink (null leaves the stream unusable).
    explicit DeflateOutputStream(AutoPtr<BinaryOutputStream> sink);
    /// Creates or truncates the file, letting others read it meanwhile.
    explicit DeflateOutputStream(const FilePath& path);
    /// Finishes the stream when close() was not called; errors are not reported here.
    ~DeflateOutputStream() override;

    /// Passes the flush on to the sink; pending bytes stay pending.
    void flush() override;

    /// Finishes the compressed stream, flushes and deletes the sink (a file sink closes its file)
    /// and returns the number of compressed bytes the sink received. The stream is unusable
    /// afterwards. Sink failures throw.
    std::int64_t close();

    static constexpr std::int64_t CHUNK_SIZE = 131072;

protected:
    void writeImpl(const void* data, std::int64_t n) override;

private:
    void checkUsable() const;
    /// Compresses the pending bytes with the zlib flush mode and writes the result to the sink.
    void compress(int flushMode);
    /// Ends zlib and deletes the sink.
    void release() noexcept;

    AutoPtr<BinaryOutputStream> m_sink;
    z_stream_s* m_zlib = nullptr;
    unsigned char* m_input = nullptr;
    std::uint32_t m_pending = 0;
    std::int64_t m_total = 0;
};

} // namespace Velmix::Io
