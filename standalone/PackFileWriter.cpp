/*
 * Builds a pack in one forward pass: the constructor writes a plain 8-byte header, each add sends
 * its entry's bytes through Output, which scrambles and counts them, and close appends the
 * directory. Deflated entries pass through a DeflateOutputStream first, so compression comes
 * before scrambling. The directory grows in memory beside the data and reaches the file only in
 * close. Until close has run to its end, the destructor removes the file.
 */
#include "standalone/PackFileWriter.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/io/DeflateOutputStream.h"
#include "base/io/FileOutputStream.h"
#include "base/io/FileSystem.h"
#include "standalone/PackFileVfs.h"
#include "standalone/PackKeystream.h"

#include <cstring>
#include <vector>

namespace Velmix {

namespace {

constexpr std::int64_t COPY_BYTES = 1 << 20;

// The width in the file is that of T, so the type of the argument is part of the format: GUARD
// takes 4 bytes, a difference of two written() values takes 8.
template <typename T>
void appendValue(std::string& out, T value) {
    char bytes[sizeof(T)];
    // Little-endian in the file and on the machine.
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

/// Collects bytes in memory.
class StringSink : public Io::BinaryOutputStream {
public:
    explicit StringSink(std::string& out) : m_out(out) {}

protected:
    void writeImpl(const void* data, std::int64_t n) override { m_out.append(static_cast<const char*>(data), std::size_t(n)); }

private:
    std::string& m_out;
};

} // namespace

/// The pack file: every byte after the header goes through the keystream of its run.
class PackFileWriter::Output : public Io::BinaryOutputStream {
public:
    Output(const FilePath& path, std::uint64_t state) : m_file(path, 0), m_state(state) {}

    // Bypasses both the keystream and the count: for the plain header, and for the tail that close
    // scrambles itself.
    Io::FileOutputStream& file() { return m_file; }
    std::int64_t written() const { return m_written; }

protected:
    // The caller's bytes are const and apply works in place, hence the copy. m_state carries over
    // between pieces and calls, so all entries form one run however the writes are split: 100000
    // bytes go out as 65536 and then 34464.
    void writeImpl(const void* data, std::int64_t n) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (n > 0) {
            const std::int64_t piece = std::min<std::int64_t>(n, std::int64_t(sizeof(m_buffer)));
            std::memcpy(m_buffer, bytes, std::size_t(piece));
            m_state = PackKeystream::apply(m_state, m_buffer, piece);
            m_file.write(m_buffer, piece);
            m_written += piece;
            bytes += piece;
            n -= piece;
        }
    }

private:
    Io::FileOutputStream m_file;
    std::uint64_t m_state;
    std::int64_t m_written = 0;
    std::uint8_t m_buffer[65536];
};

namespace {

/// Lends the pack's output to a deflater, which deletes only this.
class Borrowed : public Io::BinaryOutputStream {
public:
    // Holds a reference only, so the target must outlive the deflater.
    explicit Borrowed(Io::BinaryOutputStream& target) : m_target(target) {}

protected:
    void writeImpl(const void* data, std::int64_t n) override { m_target.write(data, n); }

private:
    Io::BinaryOutputStream& m_target;
};

} // namespace

PackFileWriter::PackFileWriter(const FilePath& path, std::uint32_t seedWord) : m_path(path) {
    if (seedWord == 0) {
        std::uint8_t random[4] = {};
        Utils::secureRandom(random, 4);
        std::memcpy(&seedWord, random, 4);
        // 0 is the request for a random word, so the drawn one is made odd and cannot be 0. A word
        // given by the caller is used as it is.
        seedWord |= 1u;
    }
    m_startState = PackKeystream::makeKeystreamSeed(seedWord);
    m_output = AutoPtr<Output>(new Output(path, m_startState));
    std::string header;
    appendValue(header, PackKeystream::GUARD);
    appendValue(header, seedWord);
    m_output->file().write(header.data(), std::int64_t(header.size()));
}

PackFileWriter::~PackFileWriter() {
    if (!m_closed) {
        m_output.reset();
        Io::removeFile(m_path);
    }
}

void PackFileWriter::add(const String& name, Io::BinaryInputStream& bytes, bool deflate) {
    const std::string narrow = name.toUtf8();
    // A NUL ends the name in the directory, so none may stand inside it. The limit counts UTF-8
    // bytes, not characters, and the longest name accepted has MAX_NAME_BYTES - 1 of them.
    if (narrow.empty() || narrow.find('\0') != std::string::npos || int(narrow.size()) >= PackFileVfs::MAX_NAME_BYTES) {
        throw Exception("A pack cannot hold a file named '" + name + "'");
    }
    if (m_closed || !m_output) {
        throw Exception(u"The pack is closed");
    }
    const std::int64_t before = m_output->written();
    std::int64_t unpacked = 0;
    std::vector<char> buffer(static_cast<std::size_t>(COPY_BYTES));
    if (deflate) {
        Io::DeflateOutputStream deflater{AutoPtr<Io::BinaryOutputStream>(new Borrowed(*m_output))};
        for (std::int64_t n; (n = bytes.read(buffer.data(), COPY_BYTES)) > 0;) {
            deflater.write(buffer.data(), n);
            unpacked += n;
        }
        // Brings out the compressed bytes still held back; written() read before this would give
        // too small a stored size.
        deflater.close();
    } else {
        for (std::int64_t n; (n = bytes.read(buffer.data(), COPY_BYTES)) > 0;) {
            m_output->write(buffer.data(), n);
            unpacked += n;
        }
    }
    // A record is the name, a NUL, the stored size, the unpacked size and a flag byte: "one" takes
    // 3 + 1 + 8 + 8 + 1 = 21 bytes. No offset is recorded, so the records must stay in the order
    // of the data.
    m_directory += narrow;
    m_directory.push_back('\0');
    appendValue(m_directory, m_output->written() - before);
    appendValue(m_directory, unpacked);
    m_directory.push_back(deflate ? 1 : 0);
    ++m_entries;
}

void PackFileWriter::add(const String& name, const std::string& bytes, bool deflate) {
    class Source : public Io::BinaryInputStream {
    public:
        explicit Source(const std::string& bytes) : m_bytes(bytes) {}

    protected:
        std::int64_t readImpl(void* destination, std::int64_t n) override {
            const std::int64_t left = std::int64_t(m_bytes.size()) - m_at;
            // At the end left is 0, and the 0 returned ends the copy loop in add.
            const std::int64_t taken = std::min(n, left);
            std::memcpy(destination, m_bytes.data() + m_at, std::size_t(taken));
            m_at += taken;
            return taken;
        }
        bool eofImpl() const override { return m_at >= std::int64_t(m_bytes.size()); }

    private:
        const std::string& m_bytes;
        std::int64_t m_at = 0;
    };
    Source source(bytes);
    add(name, source, deflate);
}

std::int64_t PackFileWriter::close() {
    if (m_closed || !m_output) {
        throw Exception(u"The pack is closed");
    }
    // Measured before compression, and checked before any of the tail is written.
    if (std::int64_t(m_directory.size()) > PackFileVfs::MAX_DIRECTORY_BYTES) {
        throw Exception(u"A pack cannot hold the names of so many files");
    }
    // The directory is a run of its own from the start state.
    std::string deflated;
    if (!m_directory.empty()) {
        Io::DeflateOutputStream deflater{AutoPtr<Io::BinaryOutputStream>(new StringSink(deflated))};
        deflater.write(m_directory.data(), std::int64_t(m_directory.size()));
        deflater.close();
    }
    // Starting from m_startState lets the directory be unscrambled without stepping through the
    // entry data first. The length is appended afterwards and so stays plain.
    PackKeystream::apply(m_startState, reinterpret_cast<std::uint8_t*>(deflated.data()), std::int64_t(deflated.size()));
    std::string tail = deflated;
    appendValue(tail, std::int64_t(deflated.size()));
    Io::FileOutputStream& file = m_output->file();
    file.write(tail.data(), std::int64_t(tail.size()));
    file.flush();
    // The 8 is the header, which written() does not count. An empty pack comes to 8 + 0 + 8 = 16
    // bytes.
    const std::int64_t size = 8 + m_output->written() + std::int64_t(tail.size());
    file.close();
    m_output.reset();
    // Set last, so that a throw above still leaves the destructor to remove the file.
    m_closed = true;
    return size;
}

} // namespace Velmix
