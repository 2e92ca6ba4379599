#pragma once
// Where the UHD cache dump lives and how it reaches the disk.
//
// The path setting's default ("C:/HdCache.hdc") and any Windows drive path (from settings made
// on Windows) mean "HdCache.hdc" in the user's cache folder: $XDG_CACHE_HOME/velmix/ when that
// variable holds an absolute path, else ~/.cache/velmix/. Any other path is used as given.
//
// Saving writes a temporary file beside the dump and renames it over the old one, so a failed
// save leaves the previous dump as it was.

#include "base/common/String.h"
#include "base/io/FilePath.h"

namespace Velmix {

class UhdCache;

class UhdDumpFile {
public:
    UhdDumpFile() = delete;

    /// File name of the default dump.
    static constexpr const char16_t* DEFAULT_NAME = u"HdCache.hdc";

    /// The dump file for the value of gi.hdCache.file.
    static FilePath resolve(const String& setting);
    /// HdCache.hdc in the user's cache folder.
    static FilePath defaultPath();
    /// True for "X:" followed by nothing, "/" or "\" (a drive path of a Windows settings file).
    static bool isWindowsDrivePath(const String& path);

    /// Replaces the cache's records by the dump at path. Throws Exception (cache left empty) when
    /// the file cannot be opened or is malformed.
    static void load(UhdCache& cache, const FilePath& path);
    /// Writes the cache's dump to path through a temporary file in the same folder. Creates the
    /// folder of the default path when it is missing. Throws Exception when the dump cannot be
    /// written or put in place; the previous file at path is then unchanged.
    static void save(const UhdCache& cache, const FilePath& path);
};

} // namespace Velmix
