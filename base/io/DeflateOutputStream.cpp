#include "base/io/DeflateOutputStream.h"

#include "base/common/Exception.h"
#include "base/io/FileOutputStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace Velmix::Io {

DeflateOutputStream::DeflateOutputStream(AutoPtr<BinaryOutputStream> sink) : m_sink(std::move(sink)) {
    m_input = static_cast<unsigned char*>(velmixMalloc(CHUNK_SIZE));
    if (m_sink) {
        m_zlib = new z_stream{};
        deflateInit(m_zlib, Z_DEFAULT_COMPRESSION);
    }
}

DeflateOutputStream::DeflateOutputStream(const FilePath& path)
    : DeflateOutputStream(AutoPtr<BinaryOutputStream>(new FileOutputStream(path, 2))) {}

DeflateOutputStream::~DeflateOutputStream() {
    if (m_zlib) {
        try {
            compress(Z_FINISH);
        } catch (...) {
        }
        release();
    }
    velmixFree(m_input);
}

void DeflateOutputStream::checkUsable() const {
    if (!m_zlib) {
        throw Exception(u"Using unitialized ZipOutputStream");
    }
}

void DeflateOutputStream::writeImpl(const void* data, std::int64_t n) {
    checkUsable();
    const auto* in = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const std::int64_t take = std::min<std::int64_t>(n, CHUNK_SIZE - m_pending);
        std::memcpy(m_input + m_pending, in, size_t(take));
        m_pending += std::uint32_t(take);
        in += take;
        n -= take;
        if (m_pending == CHUNK_SIZE) {
            compress(Z_NO_FLUSH);
        }
    }
}

void DeflateOutputStream::compress(int flushMode) {
    m_zlib->next_in = m_input;
    m_zlib->avail_in = m_pending;
    auto* scratch = static_cast<unsigned char*>(velmixMalloc(CHUNK_SIZE));
    try {
        do {
            m_zlib->next_out = scratch;
            m_zlib->avail_out = uInt(CHUNK_SIZE);
            deflate(m_zlib, flushMode);
            const std::int64_t produced = CHUNK_SIZE - m_zlib->avail_out;
            if (produced > 0) {
                m_sink->write(scratch, produced);
                m_total += produced;
            }
        } while (m_zlib->avail_out == 0);
    } catch (...) {
        velmixFree(scratch);
        throw;
    }
    velmixFree(scratch);
    m_pending = 0;
}

void DeflateOutputStream::flush() {
    checkUsable();
    m_sink->flush();
}

std::int64_t DeflateOutputStream::close() {
    checkUsable();
    try {
        compress(Z_FINISH);
        // Surfaces the sink's buffered write errors here rather than losing them on deletion.
        m_sink->flush();
    } catch (...) {
        release();
        throw;
    }
    const std::int64_t total = m_total;
    release();
    return total;
}

void DeflateOutputStream::release() noexcept {
    deflateEnd(m_zlib);
    delete m_zlib;
    m_zlib = nullptr;
    m_pending = 0;
    m_total = 0;
    m_sink.reset();
}

} // namespace Velmix::Io
