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
// do not parse are skipped, a missing or unreadable file is an empty store. Every change rewrites
// the file through a temporary file and a rename, under an exclusive lock on a lock file beside it,
// so concurrent writers (threads or processes) neither lose each other's values nor leave a torn
// file.

#include "base/common/Array.h"
#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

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

    /// A store kept in the given file (created with its folder on the first change).
    explicit RegistryStore(FilePath file) : m_file(std::move(file)) {}

    /// "registry" in $XDG_CONFIG_HOME/velmix/ when that variable holds an absolute path, else in
    /// ~/.config/velmix/.
    static FilePath defaultFile();

    const FilePath& file() const noexcept { return m_file; }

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

    /// Bytes of a string value (UTF-16 little endian plus a zero unit).
    static Array<std::uint8_t> stringData(const String& text);
    /// Little-endian bytes of a number of the given width (4 or 8).
    static Array<std::uint8_t> numberData(std::uint64_t number, int width);

private:
    FilePath m_file;
};

} // namespace Velmix
