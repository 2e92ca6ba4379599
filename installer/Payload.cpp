/*
 * Packs files into one payload behind a text index and reads them back, with a SHA-256 tying each
 * index line to its bytes. The writer only collects sources in add; write then hashes them, emits
 * the index and appends the contents in the same order. No offset is stored, so the reader derives
 * each one by summing the sizes before it. A successful open has to come before find and read,
 * since a failed one can leave part of an index behind. The writer reports failures by throwing,
 * the reader by an error text.
 */
#include "installer/Payload.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmix::Installer {

namespace {

constexpr char MAGIC[] = "VELMIX-PAYLOAD 1";

// Call update as often as needed, then hex once: hex finalises the context, and OpenSSL accepts no
// more data in it afterwards.
class Sha256 {
public:
    Sha256() : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1) {
            throw std::runtime_error("SHA-256 is not available");
        }
    }
    void update(const void* data, std::size_t size) { EVP_DigestUpdate(m_context.get(), data, size); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context.get(), digest, &length);
        static const char DIGITS[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            // High half first, so the byte 0xba becomes "ba" and the 32 bytes of a digest become
            // the 64 characters the index check asks for.
            text += DIGITS[digest[i] >> 4];
            text += DIGITS[digest[i] & 15];
        }
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_context;
};

} // namespace

std::string sha256Hex(const void* data, std::size_t size) {
    Sha256 hash;
    hash.update(data, size);
    return hash.hex();
}

// Reads from the descriptor's current position and leaves it at the end of the input. It stays
// open, so closing it is up to the caller.
std::string sha256OfDescriptor(int fd) {
    Sha256 hash;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        // A signal arrived before any byte was read; nothing is lost by reading again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return {};
        }
        if (count == 0) {
            return hash.hex();
        }
        hash.update(buffer, std::size_t(count));
    }
}

std::string sha256OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    Sha256 hash;
    char buffer[1 << 16];
    // The last read usually comes up short and sets the fail bit, but gcount still gives the bytes
    // that arrived, so they are hashed before the loop ends. An empty file yields the ordinary
    // hash of no data, which keeps it apart from the empty text for an error.
    while (in) {
        in.read(buffer, sizeof(buffer));
        hash.update(buffer, std::size_t(in.gcount()));
    }
    // Reaching the end sets only the end and fail bits; the bad bit means the read itself broke.
    if (in.bad()) {
        return {};
    }
    return hash.hex();
}

bool isPlainRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    // The <= lets the loop see the empty part after a trailing slash. For "a/" (size 2) the first
    // part ends at 1, start becomes 2, and the empty part found there refuses the path. For "a"
    // start also becomes 2, past the size of 1, and the loop ends.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Refuses while packing what open would refuse later: an unusable path or a duplicate. The source
// itself is not looked at until write.
void PayloadWriter::add(const std::string& archivePath, const std::string& source) {
    if (!isPlainRelativePath(archivePath)) {
        throw std::runtime_error("not a plain relative archive path: \"" + archivePath + "\"");
    }
    for (const Source& existing : m_sources) {
        if (existing.archivePath == archivePath) {
            throw std::runtime_error("archive path given twice: \"" + archivePath + "\"");
        }
    }
    m_sources.push_back({archivePath, source});
}

void PayloadWriter::write(const std::string& file) const {
    std::vector<PayloadEntry> entries;
    for (const Source& source : m_sources) {
        struct stat info {};
        // stat follows symbolic links, so a link is packed as the regular file it points to.
        if (::stat(source.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            throw std::runtime_error("cannot read \"" + source.file + "\"");
        }
        PayloadEntry entry;
        entry.path = source.archivePath;
        // Drops the file type and the set-id bits, leaving at most three octal digits for the
        // index, such as 755.
        entry.mode = info.st_mode & 0777;
        entry.size = std::uint64_t(info.st_size);
        entry.sha256 = sha256OfFile(source.file);
        if (entry.sha256.empty()) {
            throw std::runtime_error("cannot read \"" + source.file + "\"");
        }
        entries.push_back(entry);
    }
    const std::string temporary = file + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << MAGIC << '\n' << entries.size() << '\n';
        for (const PayloadEntry& entry : entries) {
            char mode[8];
            std::snprintf(mode, sizeof(mode), "%o", unsigned(entry.mode));
            out << entry.sha256 << ' ' << mode << ' ' << entry.size << ' ' << entry.path << '\n';
        }
        out << '\n';
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::ifstream in(m_sources[i].file, std::ios::binary);
            // Inserting a stream buffer that yields no characters sets the fail bit of out, so
            // without this test one empty file would make the check after flush report a write
            // error.
            if (entries[i].size > 0) {
                out << in.rdbuf();
            }
            // A file that changed while the payload was packed would not match its line.
            if (sha256OfFile(m_sources[i].file) != entries[i].sha256) {
                throw std::runtime_error("\"" + m_sources[i].file + "\" changed while it was packed");
            }
        }
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary);
            throw std::runtime_error("cannot write \"" + temporary + "\"");
        }
    }
    // The inner block has closed the stream, so the file is complete before it takes its final
    // name and replaces an older payload.
    std::filesystem::rename(temporary, file);
}

std::string PayloadReader::open(const std::string& file) {
    m_file = file;
    m_entries.clear();
    m_index.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return "Cannot open the payload \"" + file + "\".";
    }
    const std::string where = "The payload \"" + file + "\" is damaged: ";
    in.seekg(0, std::ios::end);
    const std::uint64_t length = std::uint64_t(in.tellg());
    in.seekg(0);
    if (!in) {
        return "Cannot read the payload \"" + file + "\".";
    }
    std::string line;
    if (!std::getline(in, line) || line != MAGIC) {
        return where + "it does not start with \"" + MAGIC + "\".";
    }
    std::uint64_t count = 0;
    // At most 9 digits keep the count below 10^9, so stoull cannot throw on it.
    if (!std::getline(in, line) || line.empty() || line.size() > 9 ||
        line.find_first_not_of("0123456789") != std::string::npos) {
        return where + "no entry count.";
    }
    count = std::stoull(line);
    // Sum of the sizes accepted so far. It never exceeds length, so the subtraction in the loop
    // cannot go below zero: with length 100 and offset 60, a size of 41 is refused.
    std::uint64_t offset = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!std::getline(in, line)) {
            return where + "the index ends after " + std::to_string(i) + " entries.";
        }
        std::istringstream fields(line);
        PayloadEntry entry;
        std::string mode, size;
        fields >> entry.sha256 >> mode >> size;
        // Takes just the one space after the size; getline then reads the rest of the line, so a
        // path may contain spaces.
        fields.get();
        std::getline(fields, entry.path);
        const bool hexHash = entry.sha256.size() == 64 &&
                             entry.sha256.find_first_not_of("0123456789abcdef") == std::string::npos;
        const bool goodMode = !mode.empty() && mode.size() <= 4 && mode.find_first_not_of("01234567") == std::string::npos;
        // 15 digits stay far below the 64-bit limit, so stoull cannot overflow.
        const bool goodSize = !size.empty() && size.size() <= 15 && size.find_first_not_of("0123456789") == std::string::npos;
        if (!hexHash || !goodMode || !goodSize || !isPlainRelativePath(entry.path)) {
            return where + "index line " + std::to_string(i + 1) + " does not parse.";
        }
        entry.mode = std::uint32_t(std::stoul(mode, nullptr, 8)) & 0777;
        entry.size = std::stoull(size);
        // Checked against the file before it is added, so that the sum cannot wrap.
        if (entry.size > length - offset) {
            return where + "\"" + entry.path + "\" claims " + size + " bytes, more than the file holds.";
        }
        // Counted from the first content byte for now, as the start of the contents is known only
        // after the last index line; the final loop adds it.
        entry.offset = offset;
        offset += entry.size;
        // The map holds positions, not pointers, because m_entries may move its elements while it
        // grows.
        if (!m_index.emplace(entry.path, m_entries.size()).second) {
            return where + "\"" + entry.path + "\" is listed twice.";
        }
        m_entries.push_back(std::move(entry));
    }
    if (!std::getline(in, line) || !line.empty()) {
        return where + "no empty line after the index.";
    }
    const std::uint64_t start = std::uint64_t(in.tellg());
    in.seekg(0, std::ios::end);
    const std::uint64_t end = std::uint64_t(in.tellg());
    // Equality refuses both directions: sizes adding up to 5 fail with 2 bytes present, and sizes
    // adding up to 1 fail with 3.
    if (end - start != offset) {
        return where + "its contents are " + std::to_string(end - start) + " bytes long instead of " +
               std::to_string(offset) + ".";
    }
    for (PayloadEntry& entry : m_entries) {
        entry.offset += start;
    }
    return {};
}

const PayloadEntry* PayloadReader::find(const std::string& path) const {
    const auto it = m_index.find(path);
    // The pointer leads into m_entries, so it is valid only until the next open or the end of the
    // reader.
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

bool PayloadReader::holdsLegacyBuild() const {
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const PayloadEntry& e) { return e.path.rfind("legacy/", 0) == 0; });
}

// Opens the file anew on each call, and the hash check also catches content that changed since
// open. The entry must come from a successful open, as its size decides how much memory is taken.
std::optional<std::vector<std::uint8_t>> PayloadReader::read(const PayloadEntry& entry, std::string& error) const {
    std::ifstream in(m_file, std::ios::binary);
    std::vector<std::uint8_t> bytes(entry.size);
    in.seekg(std::streamoff(entry.offset));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in || std::uint64_t(in.gcount()) != entry.size) {
        error = "Cannot read \"" + entry.path + "\" from the payload \"" + m_file + "\".";
        return std::nullopt;
    }
    if (sha256Hex(bytes.data(), bytes.size()) != entry.sha256) {
        error = "\"" + entry.path + "\" in the payload \"" + m_file + "\" does not match its SHA-256.";
        return std::nullopt;
    }
    return bytes;
}

} // namespace Velmix::Installer
