#pragma once
// A small file-backed key store that stands in for the system registry: keys are paths such as
// "HKEY_CURRENT_USER\Software\VelmixRenderer" (compared without regard to ASCII case, "/" and "\"
// alike), each holding named values (names compared without regard to ASCII case) of a type code
// and raw bytes, as the registry keeps them.
//
// The store is one UTF-8 text file, by default "registry" in $XDG_CONFIG_HOME/velmix/ (else
// ~/.config/velmix/):
//
//   # comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product]
//   "Install Dir" = sz "/opt/product"
//   "Count" = dword 7
//   "Big" = qword 12345678901
//   "Blob" = hex(3) 01 ff 20
//
// Texts are quoted with backslash escapes (\\ \" \n \r \t \uXXXX). Reading never fails: lines that
// do not parse are skipped (and kept as they are by every rewrite, as are comments and blank
// lines), a missing file is an empty store. A file that is not a regular file (a link, a FIFO, a
// device) or larger than MAX_FILE_BYTES is never read nor replaced: it reads as an empty store,
// every change fails, and problem() names it. Every change rewrites the file through a temporary
// file (created exclusively beside it) and a rename, under an exclusive lock on a lock file beside
// it, so concurrent writers (threads or processes) neither lose each other's values nor leave a
// torn file.

#include "base/common/Array.h"
#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <cstddef>
#include <cstdint>

namespace Velmix {

class RegistryStore {
public:
    /// Value type codes, as the registry reports them.
    static constexpr std::uint32_t TYPE_SZ = 1;
    static constexpr std::uint32_t TYPE_EXPAND_SZ = 2;
    static constexpr std::uint32_t TYPE_BINARY = 3;
    static constexpr std::uint32_t TYPE_DWORD = 4;
    static constexpr std::uint32_t TYPE_QWORD = 11;

    struct Value {
        String name;
        std::uint32_t type = 0;
        /// Strings as UTF-16 little endian with a terminating zero unit, numbers little endian.
        Array<std::uint8_t> data;
    };

    /// The largest store file that is read (and written).
    static constexpr std::size_t MAX_FILE_BYTES = std::size_t(4) << 20;

    /// A store kept in the given file (created with its folder on the first change).
    explicit RegistryStore(FilePath file) : m_file(std::move(file)) {}

    /// "registry" in $XDG_CONFIG_HOME/velmix/ when that variable holds an absolute path, else in
    /// ~/.config/velmix/.
    static FilePath defaultFile();

    const FilePath& file() const noexcept { return m_file; }

    /// Why the file cannot be used, naming it; empty when it is missing or a regular file within
    /// MAX_FILE_BYTES.
    String problem() const;

    /// The value, or empty when the key or the value is missing.
    Optional<Value> read(const String& keyPath, const String& name) const;
    /// Whether the key exists (it may hold no values).
    bool hasKey(const String& keyPath) const;
    /// Every value of the key in the order they were first written; empty when the key is missing.
    Stack<Value> values(const String& keyPath) const;

    /// Creates or replaces a value (creating the key); false when the file cannot be written.
    bool write(const String& keyPath, const Value& value);
    /// Removes one value; true when it existed and the file was written.
    bool remove(const String& keyPath, const String& name);
    /// Removes a key with its values and every key below it; true when one existed and the file
    /// was written.
    bool removeKey(const String& keyPath);
    /// Removes a key only when nothing at all is left under it (no value, no key below it, no line
    /// in it that did not parse); true when it was removed and the file written.
    bool removeEmptyKey(const String& keyPath);

    /// Bytes of a string value (UTF-16 little endian plus a zero unit).
    static Array<std::uint8_t> stringData(const String& text);
    /// Little-endian bytes of a number of the given width (4 or 8).
    static Array<std::uint8_t> numberData(std::uint64_t number, int width);

private:
    FilePath m_file;
};

} // namespace Velmix
