#pragma once
// Writes a pack file (the layout PackFileVfs.h describes): the entries' stored bytes one after the
// other as they are added, then the directory and its length. Each entry is stored as it is or
// zlib-compressed; the entry data and the directory are scrambled with the pack keystream.
//
// The pack goes to the path given; one that is not closed (an error, or the writer destroyed
// before close) is removed, so that no half-written pack is ever left to be read.
//
// Thread rules: one thread at a time.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/io/BinaryInputStream.h"
#include "base/io/FilePath.h"

#include <cstdint>
#include <string>

namespace Velmix {

class PackFileWriter : public Noncopyable {
public:
    /// Creates (or truncates) the file; the seed word chooses the keystream (0: a random one).
    /// Throws Exception::fileAccess when the file cannot be made.
    explicit PackFileWriter(const FilePath& path, std::uint32_t seedWord = 0);
    /// Removes a pack that was not closed.
    ~PackFileWriter();

    /// Adds an entry with every byte the stream gives, deflated when asked. The name is the entry's
    /// relative path as readers ask for it ("/" separators). Throws Exception for a name that is
    /// empty, holds a NUL or is longer than a pack takes, and for a failed read or write.
    void add(const String& name, Io::BinaryInputStream& bytes, bool deflate);
    /// The same for bytes in memory.
    void add(const String& name, const std::string& bytes, bool deflate);
    /// Writes the directory and its length and closes the file; the pack's size in bytes.
    std::int64_t close();

    /// Entries added so far.
    int entryCount() const { return m_entries; }

private:
    class Output;
    AutoPtr<Output> m_output;
    FilePath m_path;
    std::uint64_t m_startState = 0;
    std::string m_directory;
    int m_entries = 0;
    bool m_closed = false;
};

} // namespace Velmix
