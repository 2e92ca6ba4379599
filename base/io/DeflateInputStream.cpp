#include "base/io/DeflateInputStream.h"

#include "base/common/Exception.h"
#include "base/io/FileInputStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace Velmix::Io {

DeflateInputStream::DeflateInputStream(AutoPtr<BinaryInputStream> source) : m_source(std::move(source)) {
    m_input = static_cast<unsigned char*>(velmixMalloc(CHUNK_SIZE));
    m_output = static_cast<unsigned char*>(velmixMalloc(CHUNK_SIZE));
    if (m_source) {
        m_zlib = new z_stream{};
        inflateInit(m_zlib);
    }
}

DeflateInputStream::DeflateInputStream(const FilePath& path)
    : DeflateInputStream(AutoPtr<BinaryInputStream>(new FileInputStream(path, 1))) {}

DeflateInputStream::~DeflateInputStream() {
    if (m_zlib) {
        if (m_zlib->avail_in > 0) {
            // The unconsumed bytes are the tail of the source's last read, so the put-back limit
            // holds; a failing source must not escape a destructor.
            try {
                m_source->putBack(m_zlib->next_in, m_zlib->avail_in);
            } catch (...) {
            }
        }
        inflateEnd(m_zlib);
        delete m_zlib;
    }
    velmixFree(m_input);
    velmixFree(m_output);
}

void DeflateInputStream::checkUsable() const {
    if (!m_zlib) {
        throw Exception(u"Using unitialized ZipInputStream");
    }
}

std::int64_t DeflateInputStream::readImpl(void* destination, std::int64_t n) {
    checkUsable();
    if (n <= 0) {
        return 0;
    }
    auto* out = static_cast<unsigned char*>(destination);
    std::int64_t done = 0;
    while (true) {
        const std::int64_t ready = std::min<std::int64_t>(m_outputCount - m_outputPos, n - done);
        std::memcpy(out + done, m_output + m_outputPos, size_t(ready));
        m_outputPos += std::uint32_t(ready);
        done += ready;
        if (done == n) {
            return n;
        }
        if (m_streamEnd || refill() == 0) {
            m_end = true;
            return done;
        }
    }
}

std::uint32_t DeflateInputStream::refill() {
    m_outputCount = 0;
    m_outputPos = 0;
    do {
        if (m_zlib->avail_in == 0) {
            m_zlib->next_in = m_input;
            m_zlib->avail_in = uInt(m_source->read(m_input, CHUNK_SIZE));
        }
        m_zlib->next_out = m_output + m_outputCount;
        m_zlib->avail_out = uInt(CHUNK_SIZE - m_outputCount);
        // A source exhausted before the compressed stream ends gives Z_BUF_ERROR, so cut data
        // always throws instead of looping.
        const int result = inflate(m_zlib, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            throw Exception(u"Error while uncompressing data");
        }
        m_streamEnd = result == Z_STREAM_END;
        m_outputCount = std::uint32_t(CHUNK_SIZE - m_zlib->avail_out);
    } while (!m_streamEnd && m_outputCount < CHUNK_SIZE);
    return m_outputCount;
}

bool DeflateInputStream::eofImpl() const {
    checkUsable();
    return m_end;
}

} // namespace Velmix::Io
