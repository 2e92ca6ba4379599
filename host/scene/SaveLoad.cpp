/*
 * Writes nested chunks into a growing byte buffer and reads them back from a byte range. Both
 * sides keep a stack of open chunks: the writer uses it to fill in each header when the chunk
 * closes, the reader to confine every access to the innermost chunk. Writer misuse is remembered
 * in a flag that is never reset, so a caller can write everything and check isWellFormed once at
 * the end. Reference ids and post-load work are passed on to the context.
 */
#include "host/scene/SaveLoad.h"

#include <cstring>

namespace Velmix::Host {

PostLoadCallback::~PostLoadCallback() = default;
ISave::~ISave() = default;
ILoad::~ILoad() = default;

namespace Detail {

ChunkContext::~ChunkContext() = default;

namespace {

// Lowest byte first, whatever the machine's own order: 0x0102 in two bytes is stored as 02 01.
void putLittleEndian(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = std::uint8_t(value >> (8 * i));
    }
}

std::uint64_t getLittleEndian(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= std::uint64_t(at[i]) << (8 * i);
    }
    return value;
}

// Texts longer than this are taken for damage, not data.
constexpr std::uint32_t MAX_TEXT_UNITS = 1u << 26;

} // namespace

// ChunkWriter -------------------------------------------------------------------------------

void ChunkWriter::BeginChunk(std::uint16_t id) {
    // Opening a chunk makes the parent a holder of chunks. If it already has data the output is
    // marked malformed, though writing goes on.
    if (!m_open.empty()) {
        Open& parent = m_open.back();
        if (parent.hasData) {
            m_ok = false;
        }
        parent.hasChunks = true;
    }
    // The header is reserved with a zero length, as the payload size is not known yet. Its offset
    // is kept rather than a pointer, because the buffer may move as it grows.
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + CHUNK_HEADER_SIZE, 0);
    putLittleEndian(&m_bytes[at], id, 2);
    m_open.push_back({at, false, false});
}

void ChunkWriter::EndChunk() {
    if (m_open.empty()) {
        m_ok = false;
        return;
    }
    const Open open = m_open.back();
    m_open.pop_back();
    m_bytes[open.headerAt + 2] = open.hasChunks ? 1 : 0;
    // Headers of nested chunks count towards the length: a chunk holding one child with 4 data
    // bytes has 4 in the child's header and 12 + 4 = 16 in its own.
    const std::uint64_t length = m_bytes.size() - open.headerAt - CHUNK_HEADER_SIZE;
    putLittleEndian(&m_bytes[open.headerAt + 4], length, 8);
}

IOResult ChunkWriter::Write(const void* data, ULONG byteCount, ULONG* written) {
    if (written) {
        *written = 0;
    }
    if (m_open.empty() || m_open.back().hasChunks) {
        m_ok = false;
        return IO_ERROR;
    }
    // Set even for zero bytes, so an empty write also rules out nested chunks afterwards.
    m_open.back().hasData = true;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + byteCount);
    if (written) {
        *written = byteCount;
    }
    return IO_OK;
}

// Null is written as an empty text, which is the count alone. The prefix counts UTF-16 units, not
// bytes: "ab" takes 4 + 4 = 8 bytes.
IOResult ChunkWriter::WriteWString(const MCHAR* text) {
    const MSTR value = text ? MSTR(text) : MSTR();
    const std::uint32_t units = std::uint32_t(value.size());
    ULONG written = 0;
    if (Write(&units, 4, &written) != IO_OK) {
        return IO_ERROR;
    }
    std::vector<std::uint8_t> bytes(value.size() * 2);
    for (std::size_t i = 0; i < value.size(); ++i) {
        putLittleEndian(&bytes[2 * i], value[i], 2);
    }
    return bytes.empty() ? IO_OK : Write(bytes.data(), ULONG(bytes.size()), &written);
}

IOResult ChunkWriter::WriteCString(const char* text) {
    const std::string value = text ? std::string(text) : std::string();
    const std::uint32_t length = std::uint32_t(value.size());
    ULONG written = 0;
    if (Write(&length, 4, &written) != IO_OK) {
        return IO_ERROR;
    }
    return value.empty() ? IO_OK : Write(value.data(), length, &written);
}

int ChunkWriter::GetRefID(void* target) {
    if (!target) {
        return -1;
    }
    return m_context ? m_context->refIdOf(target) : -1;
}

void ChunkWriter::writeRaw(const void* data, std::size_t byteCount) {
    if (!m_open.empty()) {
        m_ok = false;
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + byteCount);
}

// ChunkReader -------------------------------------------------------------------------------

ChunkReader::ChunkReader(const std::uint8_t* data, std::size_t size, ChunkContext* context)
    : m_data(data), m_size(size), m_context(context) {}

std::size_t ChunkReader::levelEnd() const { return m_open.empty() ? m_size : m_open.back().end; }

IOResult ChunkReader::OpenChunk() {
    // A data chunk has no chunks inside, so a loop that opens chunks until IO_END simply stops
    // here.
    if (!m_open.empty() && !m_open.back().holdsChunks) {
        return IO_END;
    }
    const std::size_t end = levelEnd();
    if (m_position >= end) {
        return IO_END;
    }
    if (end - m_position < CHUNK_HEADER_SIZE) {
        return IO_ERROR;
    }
    const std::uint8_t* header = m_data + m_position;
    const std::uint8_t holds = header[2];
    if (holds > 1 || header[3] != 0) {
        return IO_ERROR;
    }
    const std::uint64_t length = getLittleEndian(header + 4, 8);
    const std::size_t payloadStart = m_position + CHUNK_HEADER_SIZE;
    // Compared by subtraction, because adding a damaged 64-bit length to the start could wrap
    // round and pass. The header check above guarantees that end is not below payloadStart.
    if (length > end - payloadStart) {
        return IO_ERROR;
    }
    m_open.push_back({std::uint16_t(getLittleEndian(header, 2)), holds == 1, payloadStart,
                      payloadStart + std::size_t(length)});
    m_position = payloadStart;
    return IO_OK;
}

std::uint16_t ChunkReader::CurChunkID() { return m_open.empty() ? 0 : m_open.back().id; }

std::uint64_t ChunkReader::CurChunkLength() { return m_open.empty() ? 0 : m_open.back().end - m_open.back().start; }

bool ChunkReader::currentHoldsChunks() const { return !m_open.empty() && m_open.back().holdsChunks; }

IOResult ChunkReader::CloseChunk() {
    if (m_open.empty()) {
        return IO_ERROR;
    }
    // Jumps to the end recorded on opening, so a loader may skip unknown chunks or leave one half
    // read and the next OpenChunk still starts at a header.
    m_position = m_open.back().end;
    m_open.pop_back();
    return IO_OK;
}

IOResult ChunkReader::Read(void* data, ULONG byteCount, ULONG* read) {
    if (read) {
        *read = 0;
    }
    if (m_open.empty() || m_open.back().holdsChunks) {
        return IO_ERROR;
    }
    // Bounded by the current chunk, not the whole range. A request for 8 bytes with 5 left copies
    // 5, moves to the chunk's end and answers IO_ERROR.
    const std::size_t available = m_open.back().end - m_position;
    const std::size_t count = byteCount <= available ? byteCount : available;
    if (count > 0) {
        std::memcpy(data, m_data + m_position, count);
    }
    m_position += count;
    if (read) {
        *read = ULONG(count);
    }
    return count == byteCount ? IO_OK : IO_ERROR;
}

IOResult ChunkReader::ReadWString(MSTR& text) {
    text.clear();
    std::uint8_t lengthBytes[4];
    ULONG read = 0;
    if (Read(lengthBytes, 4, &read) != IO_OK) {
        return IO_ERROR;
    }
    const std::uint32_t units = std::uint32_t(getLittleEndian(lengthBytes, 4));
    // Checked before the resize, so a damaged count cannot cause a huge allocation. The Read above
    // succeeded, so a chunk is certainly open here.
    if (units > MAX_TEXT_UNITS || std::size_t(units) * 2 > m_open.back().end - m_position) {
        return IO_ERROR;
    }
    text.resize(units);
    for (std::uint32_t i = 0; i < units; ++i) {
        text[i] = char16_t(getLittleEndian(m_data + m_position + 2 * i, 2));
    }
    m_position += std::size_t(units) * 2;
    return IO_OK;
}

IOResult ChunkReader::ReadCString(std::string& text) {
    text.clear();
    std::uint8_t lengthBytes[4];
    ULONG read = 0;
    if (Read(lengthBytes, 4, &read) != IO_OK) {
        return IO_ERROR;
    }
    const std::uint32_t length = std::uint32_t(getLittleEndian(lengthBytes, 4));
    // The length is in bytes here, so it is compared with the remaining payload without doubling.
    if (length > MAX_TEXT_UNITS || length > m_open.back().end - m_position) {
        return IO_ERROR;
    }
    text.assign(reinterpret_cast<const char*>(m_data + m_position), length);
    m_position += length;
    return IO_OK;
}

void ChunkReader::RecordBackpatch(int id, void** where) {
    // Without a context no object can be linked later, so the pointer is set to null at once
    // instead of being left unset.
    if (m_context) {
        m_context->recordBackpatch(id, where);
    } else if (where) {
        *where = nullptr;
    }
}

void ChunkReader::RegisterPostLoadCallback(PostLoadCallback* callback) {
    if (m_context) {
        m_context->registerPostLoadCallback(callback);
    }
}

const MCHAR* ChunkReader::GetFileName() { return m_context ? m_context->fileName() : u""; }

void ChunkReader::SetLoadError(const MSTR& reason) {
    if (m_context) {
        m_context->setLoadError(reason);
    }
}

} // namespace Detail
} // namespace Velmix::Host
