#pragma once
// The installer's payload: one archive file of the programs, libraries and samples the build
// made, each entry with its path, permission bits, size and SHA-256.
//
// File layout (all numbers in decimal text, paths UTF-8 with "/" between the parts):
//
//   VELMIX-PAYLOAD 1\n
//   <entry count>\n
//   <sha256 hex> <mode octal> <size> <path>\n      one line per entry
//   \n
//   <bytes of entry 1><bytes of entry 2>...         in the order of the lines
//
// Paths are relative, without "." or ".." parts; the reader refuses any other path, a duplicate,
// a size past the end of the file (each size is checked against what the file has left after the
// entries before it, so no sum of sizes can wrap) and a file with bytes after the last entry. The
// contents' hashes are checked when an entry is read (PayloadReader::read).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Velmix::Installer {

/// The lower-case hex SHA-256 of the bytes (OpenSSL).
std::string sha256Hex(const void* data, std::size_t size);
/// The hex SHA-256 of a file's content; empty when the file cannot be read.
std::string sha256OfFile(const std::string& path);
/// The hex SHA-256 of what is left to read from the open descriptor; empty on a read error.
std::string sha256OfDescriptor(int fd);

/// Whether the text is a relative path made of plain parts (no "", ".", ".." and no "\").
bool isPlainRelativePath(const std::string& path);

struct PayloadEntry {
    std::string path;
    std::uint32_t mode = 0644;
    std::uint64_t size = 0;
    std::string sha256;
    /// Offset of the content from the start of the file.
    std::uint64_t offset = 0;
};

/// Writes a payload from files on disk. Throws std::runtime_error naming the file on failure.
class PayloadWriter {
public:
    /// Adds the file at source under the archive path (its permission bits are kept).
    void add(const std::string& archivePath, const std::string& source);
    /// Writes the archive (through a temporary file beside it and a rename).
    void write(const std::string& file) const;

private:
    struct Source {
        std::string archivePath;
        std::string file;
    };
    std::vector<Source> m_sources;
};

/// Reads a payload. open() checks the index; read() checks a content's hash.
class PayloadReader {
public:
    /// Reads the index; an error text naming the fault, or empty on success.
    std::string open(const std::string& file);

    const std::vector<PayloadEntry>& entries() const { return m_entries; }
    /// The entry with the path, or null.
    const PayloadEntry* find(const std::string& path) const;
    /// Whether any entry belongs to the legacy build (a path under "legacy/").
    bool holdsLegacyBuild() const;
    /// The content of an entry, checked against its hash; empty with error set on failure.
    std::optional<std::vector<std::uint8_t>> read(const PayloadEntry& entry, std::string& error) const;
    const std::string& file() const { return m_file; }

private:
    std::string m_file;
    std::vector<PayloadEntry> m_entries;
    std::map<std::string, std::size_t> m_index;
};

} // namespace Velmix::Installer
