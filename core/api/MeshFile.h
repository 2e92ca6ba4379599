#pragma once
// A mesh file: a Mesh read from a file through a virtual file system, which may also be written
// in the proxy format. MeshFile::create chooses the format from the file name's extension.

#include "core/api/Mesh.h"

#include "base/common/AutoPtr.h"
#include "base/common/SharedPtr.h"
#include "base/io/FilePath.h"
#include "base/io/VirtualFileSystem.h"

namespace Velmix::Io::Abstract {

class MeshFile : public Mesh {
public:
    /// The mesh file of path, read through vfs (kept by the object). The extension, lower-cased,
    /// chooses the format: "obj", "vxbin", "vxzmesh" and "vxmesh" -> the older read-only formats
    /// (LegacyMeshFile.h); "vxgeo", "vxproxy", none or any other -> the proxy format
    /// (VxGeoMeshFile). Never fails on content: an unreadable proxy or OBJ file gives an object
    /// whose isValid is false, an unreadable older binary file one whose readSample returns false.
    static AutoPtr<MeshFile> create(const FilePath& path, const SharedPtr<VirtualFileSystem>& vfs);

    /// The file was recognised and can be read.
    virtual bool isValid() const = 0;
    /// Writes source to this object's path on the real file system in the proxy format; false on
    /// failure with the reason in getErrorMessage().
    virtual bool save(const Mesh& source) = 0;
    /// The last error text; empty when none.
    virtual String getErrorMessage() const = 0;
    /// What was read in a way the file did not say outright (such as normals of zero length
    /// replaced), for the user; empty when nothing was.
    virtual String getWarningMessage() const { return String(); }
};

} // namespace Velmix::Io::Abstract
