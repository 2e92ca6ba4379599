#pragma once
// What every reader of the standalone's input files carries: the kind of file (for messages),
// the file's path, the logger for warnings and the virtual file system through which the file
// and every file it names are opened (a folder or a pack file).
//
// Fatal errors end the read of the file (and of the scene it belongs to) with an Exception whose
// text names the kind and the file; warnings go to the logger and the read goes on.
//
// Files a file names are resolved against the folder of the naming file, not the working
// directory: the reference is joined to that folder and opened through the file system of the
// state, so "../textures/a.png" reaches a sibling folder of a library's folder.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/io/SeekableBinaryInputStream.h"
#include "base/io/VirtualFileSystem.h"

namespace Velmix {

class IGeometryGroup;

namespace Abstract {
class Logger;
}

class ParserStateBase : public Polymorphic, public Noncopyable {
public:
    /// The kind names of the standalone's readers.
    static const char16_t KIND_SCENE[];    ///< "XML-Scene"
    static const char16_t KIND_MTL[];      ///< "mtl-XML"
    static const char16_t KIND_OBJ[];      ///< "OBJ"
    static const char16_t KIND_MESH[];     ///< "VxGeo"

    /// logger is borrowed and may be null while no warning can be issued.
    ParserStateBase(const String& kindName, const FilePath& path, Abstract::Logger* logger,
                    SharedPtr<Io::Abstract::VirtualFileSystem> fileSystem);

    /// ("Fatal error in " or "Warning in ") + kind + " file: '" + path with "/" + "': " + message.
    /// Fatal: throws Exception with that text. Warning: one log message of type 30 without a
    /// code, then returns.
    void report(bool fatal, const String& message) const;
    /// As report with " (line N)" after the path and a second line "Whole line: " + line.
    void reportLine(bool fatal, const String& message, const String& line, int lineNumber) const;
    /// report(true, message).
    [[noreturn]] void fatal(const String& message) const;
    /// The fatal report of a text that is not well formed XML: "Input XML is not well formed (line
    /// L, column C: what the parser expected)".
    [[noreturn]] void fatalNotWellFormed(const String& text) const;

    /// The file a reference in this file names: the reference joined to the folder of path.
    FilePath resolve(const String& reference) const;
    /// Opens a resolved file through the file system (the disk when the state has none). Throws
    /// Exception naming the file when it cannot be opened.
    AutoPtr<Io::SeekableBinaryInputStream> openResolved(const FilePath& file) const;
    /// The file system resolved files are opened through: the state's, or the disk's.
    SharedPtr<Io::Abstract::VirtualFileSystem> files() const;
    /// Where a resolved file lies on the disk (what a scene export copies); empty when it lies
    /// in a pack file.
    FilePath diskPath(const FilePath& file) const;

    /// Reads the OBJ file at path into the group (ObjReader). A file that cannot be opened throws
    /// the file system's Exception::fileAccess; problems of its text are fatal reports with the
    /// line; the group keeps what was added before.
    void loadObj(IGeometryGroup& group) const;
    /// Reads sample 0 of the mesh file at path into the group through the core's mesh files
    /// (MeshSnapshot). Problems are fatal reports; more than one sample is a warning.
    void loadMeshFile(IGeometryGroup& group) const;

    String kindName;
    /// The file being read.
    FilePath path;
    Abstract::Logger* logger;
    SharedPtr<Io::Abstract::VirtualFileSystem> fileSystem;
    /// Characters a reader put before the file's own text on its first line and after its end (the
    /// material preview's "<mtlLib>" and "</mtlLib>"): positions in messages leave them out.
    int leadingColumns = 0;
    int trailingCharacters = 0;

private:
    void emit(bool fatal, const String& text) const;
};

} // namespace Velmix
