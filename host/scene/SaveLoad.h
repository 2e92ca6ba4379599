#pragma once
// Saving and loading objects in chunks. An object's Save writes a sequence of chunks (BeginChunk
// ... EndChunk), each holding either data (Write) or further chunks; Load walks them with
// OpenChunk / CurChunkID / Read / CloseChunk. Other objects are written as reference ids
// (GetRefID) and read back by backpatching (RecordBackpatch); post-load callbacks run once every
// object of the file is loaded and linked.
//
// A chunk on disk: 16-bit id, one byte "holds chunks" (1) or "holds data" (0), one reserved zero
// byte, 64-bit payload length; little-endian. Readers check every header against the chunk that
// contains it, so a truncated or damaged file reads as IO_ERROR, never out of bounds.

#include "host/objects/Animatable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmix::Host {

class ILoad;

class PostLoadCallback {
public:
    virtual ~PostLoadCallback();
    /// Runs once after the file has loaded; a callback that is no longer needed deletes itself.
    /// When the file fails to load, the loader deletes the callbacks that have not run.
    virtual void proc(ILoad* iload) = 0;
    /// Lower runs first: the layer's own fix-ups 0, plug-ins 5 by default, the layer's clean-up 10.
    virtual int Priority() { return 5; }
};

class ISave {
public:
    virtual ~ISave();
    virtual void BeginChunk(std::uint16_t id) = 0;
    virtual void EndChunk() = 0;
    virtual IOResult Write(const void* data, ULONG byteCount, ULONG* written) = 0;
    /// A length-prefixed UTF-16 text.
    virtual IOResult WriteWString(const MCHAR* text) = 0;
    /// A length-prefixed narrow text.
    virtual IOResult WriteCString(const char* text) = 0;
    /// The id under which target is saved in this file (saving it too); -1 for null.
    virtual int GetRefID(void* target) = 0;
    /// The scene file's format version.
    virtual int SavingVersion() { return 1; }
};

class ILoad {
public:
    virtual ~ILoad();
    /// Enters the next chunk of the current level: IO_END when there is none, IO_ERROR when its
    /// header is damaged or does not fit.
    virtual IOResult OpenChunk() = 0;
    virtual std::uint16_t CurChunkID() = 0;
    /// Payload length of the current chunk.
    virtual std::uint64_t CurChunkLength() = 0;
    /// Levels of open chunks.
    virtual int CurChunkDepth() = 0;
    /// Leaves the current chunk, skipping what was not read.
    virtual IOResult CloseChunk() = 0;
    /// Reads from the current data chunk; IO_ERROR when fewer bytes remain (what remained is read).
    virtual IOResult Read(void* data, ULONG byteCount, ULONG* read) = 0;
    virtual IOResult ReadWString(MSTR& text) = 0;
    virtual IOResult ReadCString(std::string& text) = 0;
    /// Once every object is loaded, *where := the object saved under id (null when id is -1).
    virtual void RecordBackpatch(int id, void** where) = 0;
    virtual void RegisterPostLoadCallback(PostLoadCallback* callback) = 0;
    /// The file being loaded.
    virtual const MCHAR* GetFileName() { return u""; }
    /// Says why the object being loaded fails (shown with the loader's error).
    virtual void SetLoadError(const MSTR& reason) {}
};

namespace Detail {

/// What the scene file gives the chunk streams: reference ids, backpatches, post-load callbacks.
class ChunkContext {
public:
    virtual ~ChunkContext();
    virtual int refIdOf(void* target) = 0;
    virtual void recordBackpatch(int id, void** where) = 0;
    virtual void registerPostLoadCallback(PostLoadCallback* callback) = 0;
    virtual const MCHAR* fileName() { return u""; }
    virtual void setLoadError(const MSTR& reason) {}
};

/// ISave into a byte buffer.
class ChunkWriter : public ISave {
public:
    explicit ChunkWriter(ChunkContext* context = nullptr) : m_context(context) {}
    void BeginChunk(std::uint16_t id) override;
    void EndChunk() override;
    IOResult Write(const void* data, ULONG byteCount, ULONG* written) override;
    IOResult WriteWString(const MCHAR* text) override;
    IOResult WriteCString(const char* text) override;
    int GetRefID(void* target) override;

    /// Writes raw bytes outside any chunk (file headers).
    void writeRaw(const void* data, std::size_t byteCount);
    /// False when a chunk mixed data and chunks, data was written outside a chunk, or chunks
    /// are still open.
    bool isWellFormed() const { return m_ok && m_open.empty(); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t> takeBytes() { return std::move(m_bytes); }

private:
    struct Open {
        std::size_t headerAt;
        bool hasData;
        bool hasChunks;
    };
    ChunkContext* m_context;
    std::vector<std::uint8_t> m_bytes;
    std::vector<Open> m_open;
    bool m_ok = true;
};

/// ILoad over a byte range (not copied; it must outlive the reader).
class ChunkReader : public ILoad {
public:
    ChunkReader(const std::uint8_t* data, std::size_t size, ChunkContext* context = nullptr);
    IOResult OpenChunk() override;
    std::uint16_t CurChunkID() override;
    std::uint64_t CurChunkLength() override;
    int CurChunkDepth() override { return int(m_open.size()); }
    IOResult CloseChunk() override;
    IOResult Read(void* data, ULONG byteCount, ULONG* read) override;
    IOResult ReadWString(MSTR& text) override;
    IOResult ReadCString(std::string& text) override;
    void RecordBackpatch(int id, void** where) override;
    void RegisterPostLoadCallback(PostLoadCallback* callback) override;
    const MCHAR* GetFileName() override;
    void SetLoadError(const MSTR& reason) override;

    /// Whether the current chunk holds chunks.
    bool currentHoldsChunks() const;
    /// Position in the range (tests and messages).
    std::size_t position() const { return m_position; }

private:
    struct Open {
        std::uint16_t id;
        bool holdsChunks;
        std::size_t start;
        std::size_t end;
    };
    std::size_t levelEnd() const;

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    std::vector<Open> m_open;
    ChunkContext* m_context;
};

constexpr std::size_t CHUNK_HEADER_SIZE = 12;

} // namespace Detail

// Typed helpers over ISave and ILoad (little-endian values of fixed size).
template <typename T>
IOResult WriteValue(ISave* isave, const T& value) {
    ULONG written = 0;
    return isave->Write(&value, ULONG(sizeof(T)), &written);
}
template <typename T>
IOResult ReadValue(ILoad* iload, T& value) {
    ULONG read = 0;
    return iload->Read(&value, ULONG(sizeof(T)), &read);
}

} // namespace Velmix::Host
