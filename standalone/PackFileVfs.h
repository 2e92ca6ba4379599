#pragma once
// A virtual file system over a pack file: a whole exported scene in one file, each entry stored
// as is or zlib-compressed, entries and directory scrambled with the pack keystream.
//
// Layout (little-endian): guard (int32), seed word (uint32), the entries' stored bytes back to
// back, the directory (a zlib stream of records: NUL-terminated UTF-8 name, stored size (int64),
// unpacked size (int64), deflated flag (byte)), then the directory's length (int64) as the last
// 8 bytes. Names may use "/" or "\"; they match exactly after "\" becomes "/"; the last record
// of a name wins.
//
// A pack comes from outside: every size in it is checked against the file before anything is
// read or allocated for it (Exception::fileAccess naming the pack when it does not fit).
//
// Thread rules: complete after construction and read-only afterwards; any number of threads may
// use it at once. Every stream it hands out has its own handle and outlives the file system.

#include "base/io/BinaryInputStream.h"
#include "base/io/VirtualFileSystem.h"

#include <cstdint>
#include <map>

namespace Velmix {

class PackFileVfs : public Io::Abstract::VirtualFileSystem {
public:
    struct Entry {
        std::int64_t storedSize = 0;
        std::int64_t unpackedSize = 0;
        /// Offset of the first stored byte in the pack.
        std::int64_t offset = 0;
        /// The keystream state from which the first stored byte is descrambled.
        std::uint64_t keyState = 0;
        /// Position of the record in the directory.
        std::int64_t index = 0;
        bool deflated = false;
    };

    /// The inflated directory may hold at most this many bytes.
    static constexpr std::int64_t MAX_DIRECTORY_BYTES = 16 << 20;
    /// A name may hold at most this many bytes.
    static constexpr int MAX_NAME_BYTES = 4096;
    /// zlib never inflates one byte into more than this many.
    static constexpr std::int64_t MAX_DEFLATE_RATIO = 1032;

    /// Reads the header, the trailer and the directory. Throws Exception::fileAccess when the
    /// file does not open or its sizes do not fit it, "Could not load object from the stream."
    /// for a short field, "checkGuard() failed. Guard: ..." for a file of another kind and
    /// "Error while uncompressing data" for a directory that does not inflate.
    explicit PackFileVfs(const FilePath& packFile);

    /// Stored entries stream from the pack; deflated ones are inflated whole into memory
    /// (exactly their unpacked size, else Exception::fileAccess naming the pack). A name not
    /// in the directory throws Exception::fileAccess for that name.
    AutoPtr<Io::SeekableBinaryInputStream> openForReading(const FilePath& path) const override;
    bool fileExists(const FilePath& path) const override;
    /// The entry's position in the directory; throws for a name not in it.
    std::uint64_t fileId(const FilePath& path) const override;

    /// Generic name to entry.
    const std::map<String, Entry>& entries() const noexcept { return m_entries; }

private:
    void readDirectory(std::int64_t fileSize);

    FilePath m_packFile;
    std::uint32_t m_seedWord = 0;
    std::int64_t m_directoryLength = 0;
    std::int64_t m_directoryOffset = 0;
    std::map<String, Entry> m_entries;
};

/// True when the file opens and starts with the pack guard; never throws.
bool isPackFile(const FilePath& path);

/// Reads an int32 (exactly 4 bytes, else "Could not load object from the stream.") and throws
/// "checkGuard() failed. Guard: " + expected when it differs.
void checkGuard(Io::BinaryInputStream& stream, std::int32_t expected);

} // namespace Velmix
