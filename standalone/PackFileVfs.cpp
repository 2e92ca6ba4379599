/*
 * Opens a pack in two steps and then serves its entries from a map. The constructor checks the
 * guard, takes the seed word and the trailing directory length, and readDirectory inflates the
 * records. These hold sizes but no offsets, so an entry's offset and keystream state follow from
 * the stored sizes of the records before it, and record order matters. Lookups use the finished
 * map alone; opening an entry starts a new stream on the pack.
 */
#include "standalone/PackFileVfs.h"

#include "base/common/Exception.h"
#include "base/io/DeflateInputStream.h"
#include "base/io/FileInputStream.h"
#include "base/io/FileSystem.h"
#include "standalone/ArrayInputStream.h"
#include "standalone/PackFileInputStream.h"
#include "standalone/PackKeystream.h"

#include "base/common/Optional.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Velmix {

namespace {

constexpr std::int64_t HEADER_BYTES = 8;
constexpr std::int64_t TRAILER_BYTES = 8;

[[noreturn]] void throwShort() {
    throw Exception(u"Could not load object from the stream.");
}

// Reads the unscrambled fields (guard, seed word, directory length) straight from the file.
// Directory fields go through LimitedCounter::readField instead, so that they count towards its
// limit.
template <typename T>
T readValue(Io::BinaryInputStream& stream) {
    unsigned char bytes[sizeof(T)];
    if (stream.read(bytes, sizeof(T)) != std::int64_t(sizeof(T))) {
        throwShort();
    }
    // Little-endian in the file and on the machine.
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

/// Counts what a stream hands out and refuses to hand out more than a limit.
class LimitedCounter {
public:
    LimitedCounter(Io::BinaryInputStream& stream, std::int64_t limit, const FilePath& packFile)
        : m_stream(stream), m_limit(limit), m_packFile(packFile) {}

    // Counts after reading, so a call may pass the limit by up to n bytes before it throws; n is
    // at most 8 here.
    std::int64_t read(void* destination, std::int64_t n) {
        const std::int64_t got = m_stream.read(destination, n);
        m_total += got;
        if (m_total > m_limit) {
            throw Exception::fileAccess(m_packFile);
        }
        return got;
    }

    /// A NUL-terminated name; empty when the stream ends before its first byte.
    Optional<std::string> readName() {
        std::string name;
        char c = 0;
        while (true) {
            if (read(&c, 1) != 1) {
                if (name.empty()) {
                    return {};
                }
                // A name cut by the end of the directory: its fields cannot follow.
                throwShort();
            }
            if (c == 0) {
                return name;
            }
            // Tested before the append: 4096 bytes followed by the NUL pass, a 4097th byte that is
            // not NUL throws.
            if (int(name.size()) >= PackFileVfs::MAX_NAME_BYTES) {
                throw Exception::fileAccess(m_packFile);
            }
            name.push_back(c);
        }
    }

    template <typename T>
    T readField() {
        unsigned char bytes[sizeof(T)];
        if (read(bytes, sizeof(T)) != std::int64_t(sizeof(T))) {
            throwShort();
        }
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

private:
    Io::BinaryInputStream& m_stream;
    std::int64_t m_limit;
    std::int64_t m_total = 0;
    const FilePath& m_packFile;
};

} // namespace

void checkGuard(Io::BinaryInputStream& stream, std::int32_t expected) {
    if (readValue<std::int32_t>(stream) != expected) {
        throw Exception("checkGuard() failed. Guard: " + toString(expected));
    }
}

bool isPackFile(const FilePath& path) {
    try {
        Io::FileInputStream file(path, Io::FileInputStream::SHARE_READ);
        checkGuard(file, PackKeystream::GUARD);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

PackFileVfs::PackFileVfs(const FilePath& packFile) : m_packFile(packFile) {
    std::int64_t fileSize = 0;
    {
        Io::FileInputStream file(packFile, Io::FileInputStream::SHARE_READ);
        checkGuard(file, PackKeystream::GUARD);
        m_seedWord = readValue<std::uint32_t>(file);
        fileSize = Io::fileSize(packFile);
        // Without this check a 12-byte file would get past the guard and seed word, and the seek
        // would land on offset 4 and read the seed word as part of the length.
        if (fileSize < HEADER_BYTES + TRAILER_BYTES) {
            throwShort();
        }
        file.seekg(-TRAILER_BYTES, Io::SeekOrigin::END);
        m_directoryLength = readValue<std::int64_t>(file);
    }
    // The directory lies between the header and the trailer.
    if (m_directoryLength > fileSize - HEADER_BYTES - TRAILER_BYTES) {
        // The length itself is never added to, so one near INT64_MAX cannot overflow the check. In
        // a 100-byte file 84 is the largest length accepted.
        throw Exception::fileAccess(packFile);
    }
    m_directoryOffset = fileSize - TRAILER_BYTES - m_directoryLength;
    // A zero or negative length skips the directory: the pack opens without entries and the offset
    // computed above goes unused.
    if (m_directoryLength > 0) {
        readDirectory(fileSize);
    }
}

void PackFileVfs::readDirectory(std::int64_t fileSize) {
    // The directory is scrambled from this seed state again, not from where the entry data ends,
    // so it can be read before any stored size is known.
    const std::uint64_t start = PackKeystream::makeKeystreamSeed(m_seedWord);
    Io::DeflateInputStream directory(
        AutoPtr<Io::BinaryInputStream>(new PackFileInputStream(m_packFile, m_directoryOffset, m_directoryLength, start)));
    LimitedCounter reader(directory, MAX_DIRECTORY_BYTES, m_packFile);

    std::int64_t offset = HEADER_BYTES;
    std::uint64_t state = start;
    std::int64_t index = 0;
    while (Optional<std::string> name = reader.readName()) {
        Entry entry;
        entry.offset = offset;
        entry.keyState = state;
        entry.index = index++;
        entry.storedSize = reader.readField<std::int64_t>();
        entry.unpackedSize = reader.readField<std::int64_t>();
        entry.deflated = reader.readField<std::uint8_t>() != 0;

        // Every stored range lies inside the entry data, and an inflated size is one that zlib
        // can reach from the stored bytes; checked before the keystream walks over the range.
        if (entry.storedSize < 0 || entry.storedSize > m_directoryOffset - offset) {
            // The difference cannot be negative, since an accepted size never moves offset beyond
            // m_directoryOffset. With 100 data bytes m_directoryOffset is 108; after a first size
            // of 60, offset is 68 and a second 60 exceeds the 40 left.
            throw Exception::fileAccess(m_packFile);
        }
        // Opening uses unpackedSize for deflated entries only, so only theirs is checked. 100
        // stored bytes allow at most 103200.
        if (entry.deflated &&
            (entry.unpackedSize < 0 || entry.unpackedSize > entry.storedSize * MAX_DEFLATE_RATIO)) {
            throw Exception::fileAccess(m_packFile);
        }

        // A repeated name overwrites the earlier entry, yet offset and state still move past the
        // earlier bytes, which remain in the pack.
        m_entries[FilePath(String::fromUtf8(*name)).genericStr()] = entry;
        offset += entry.storedSize;
        state = PackKeystream::advance(state, entry.storedSize);
    }
}

AutoPtr<Io::SeekableBinaryInputStream> PackFileVfs::openForReading(const FilePath& path) const {
    const auto found = m_entries.find(path.genericStr());
    if (found == m_entries.end()) {
        throw Exception::fileAccess(path);
    }
    const Entry& entry = found->second;
    AutoPtr<Io::SeekableBinaryInputStream> stored(
        new PackFileInputStream(m_packFile, entry.offset, entry.storedSize, entry.keyState));
    if (!entry.deflated) {
        return stored;
    }

    Io::ArrayInputStream::ByteArray bytes;
    {
        // The inflater takes over the stored stream and ends with this block, so the pack is
        // closed before the memory stream is returned.
        Io::DeflateInputStream inflater{AutoPtr<Io::BinaryInputStream>(std::move(stored))};
        // Grown as the data arrives, so a size the data does not back is never allocated.
        std::int64_t filled = 0;
        while (filled < entry.unpackedSize) {
            if (filled == bytes.size()) {
                // Doubles when full, starting at CHUNK_SIZE and capped at the unpacked size, so
                // the final buffer has exactly that size.
                const std::int64_t grown =
                    std::min(entry.unpackedSize, std::max<std::int64_t>(Io::DeflateInputStream::CHUNK_SIZE, 2 * filled));
                bytes.reallocate(grown, true);
            }
            const std::int64_t got = inflater.read(bytes.data() + filled, bytes.size() - filled);
            if (got <= 0) {
                throw Exception::fileAccess(m_packFile);
            }
            filled += got;
        }
    }
    return AutoPtr<Io::SeekableBinaryInputStream>(new Io::ArrayInputStream(std::move(bytes)));
}

bool PackFileVfs::fileExists(const FilePath& path) const {
    return m_entries.count(path.genericStr()) > 0;
}

std::uint64_t PackFileVfs::fileId(const FilePath& path) const {
    const auto found = m_entries.find(path.genericStr());
    if (found == m_entries.end()) {
        throw Exception(u"PackFileVfs::fileId() - fileName not recognized.");
    }
    return std::uint64_t(found->second.index);
}

} // namespace Velmix
