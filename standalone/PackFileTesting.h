#pragma once
// Test helper: writes pack files byte by byte, damaged ones too (PackFileWriter writes sound ones),
// and the plain byte and line reads the standalone tests share.

#include "base/common/AutoPtr.h"
#include "base/io/DeflateOutputStream.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "standalone/PackKeystream.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Velmix::Testing {

/// One entry of a pack: its name as stored, its bytes, and whether they are stored deflated.
/// The sizes written to the directory may be overridden to make damaged packs.
struct PackEntry {
    std::string name;
    std::string bytes;
    bool deflated = false;
    std::int64_t storedSizeOverride = -1;
    std::int64_t unpackedSizeOverride = -1;
    bool overrideStored = false;
    bool overrideUnpacked = false;
};

inline std::string zlibCompress(const std::string& bytes) {
    class StringSink : public Io::BinaryOutputStream {
    public:
        explicit StringSink(std::string& out) : m_out(out) {}

    protected:
        void writeImpl(const void* data, std::int64_t n) override {
            m_out.append(static_cast<const char*>(data), std::size_t(n));
        }

    private:
        std::string& m_out;
    };
    std::string out;
    Io::DeflateOutputStream deflate{AutoPtr<Io::BinaryOutputStream>(new StringSink(out))};
    deflate.write(bytes.data(), std::int64_t(bytes.size()));
    deflate.close();
    return out;
}

inline std::string scrambled(std::string bytes, std::uint64_t state) {
    PackKeystream::apply(state, reinterpret_cast<std::uint8_t*>(bytes.data()), std::int64_t(bytes.size()));
    return bytes;
}

template <typename T>
void appendValue(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

/// A directory record as the directory stream holds it.
inline std::string directoryRecord(const std::string& name, std::int64_t stored, std::int64_t unpacked, bool deflated) {
    std::string out = name;
    out.push_back('\0');
    appendValue(out, stored);
    appendValue(out, unpacked);
    out.push_back(deflated ? 1 : 0);
    return out;
}

/// A pack of the given entry data (already compressed where wanted) and plain directory stream
/// (before deflating); rawDirectory replaces the deflated directory when not empty.
inline std::string assemblePack(std::uint32_t seedWord, const std::string& entryData, const std::string& plainDirectory,
                                const std::string& rawDirectory = std::string()) {
    const std::uint64_t start = PackKeystream::makeKeystreamSeed(seedWord);
    std::string out;
    appendValue(out, PackKeystream::GUARD);
    appendValue(out, seedWord);
    out += scrambled(entryData, start);
    const std::string directory =
        rawDirectory.empty() ? (plainDirectory.empty() ? std::string() : scrambled(zlibCompress(plainDirectory), start))
                             : rawDirectory;
    out += directory;
    appendValue(out, std::int64_t(directory.size()));
    return out;
}

inline std::string makePack(const std::vector<PackEntry>& entries, std::uint32_t seedWord = 0x5EED1234u) {
    std::string data;
    std::string directory;
    for (const PackEntry& entry : entries) {
        const std::string stored = entry.deflated ? zlibCompress(entry.bytes) : entry.bytes;
        data += stored;
        directory += directoryRecord(entry.name, entry.overrideStored ? entry.storedSizeOverride : std::int64_t(stored.size()),
                                     entry.overrideUnpacked ? entry.unpackedSizeOverride : std::int64_t(entry.bytes.size()),
                                     entry.deflated);
    }
    return assemblePack(seedWord, data, directory);
}

/// The lines of a text, without their line feeds.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

/// Every file under folder as an entry named by its path relative to folder ("\" separators when
/// backslashes is set); files of more than 64 bytes are stored deflated.
inline std::vector<PackEntry> folderEntries(const FilePath& folder, bool backslashes = false) {
    std::vector<PackEntry> entries;
    const String root = folder.genericStr() + u"/";
    for (const FilePath& file : Io::getFiles(folder, Io::LIST_FILES | Io::LIST_RECURSIVE)) {
        std::string name = file.genericStr().substr(root.length()).toUtf8();
        if (backslashes) {
            for (char& c : name) {
                c = c == '/' ? '\\' : c;
            }
        }
        PackEntry entry{name, readBytes(file)};
        entry.deflated = entry.bytes.size() > 64;
        entries.push_back(std::move(entry));
    }
    return entries;
}

/// A sample scene folder as a pack: its scene file as "export.scn" and its settings file (the
/// ".conf" beside the scene, same base name) replaced by conf; replaced names other entries' bytes.
inline std::string samplePack(const FilePath& folder, const std::string& sceneName, const std::string& conf,
                              const std::vector<std::pair<std::string, std::string>>& replaced = {}) {
    std::vector<PackEntry> entries = folderEntries(folder);
    const std::string base = sceneName.substr(0, sceneName.rfind('.'));
    for (PackEntry& entry : entries) {
        if (entry.name == sceneName) {
            entry.name = "export.scn";
        } else if (entry.name == base + ".conf") {
            entry.bytes = conf;
        }
        for (const auto& [name, bytes] : replaced) {
            if (entry.name == name) {
                entry.bytes = bytes;
            }
        }
    }
    return makePack(entries);
}

} // namespace Velmix::Testing
