#include "core/misc/io/geometry/MeshFile.h"

#include "core/misc/io/geometry/VxGeoMeshFile.h"

#include "base/common/Exception.h"

namespace Velmix::Io::Abstract {

AutoPtr<MeshFile> MeshFile::create(const FilePath& path, const SharedPtr<VirtualFileSystem>& vfs) {
    const String extension = path.extension().toLower();
    for (const char16_t* legacy : {u"obj", u"vxbin", u"vxzmesh", u"vxmesh"}) {
        if (extension == String(legacy)) {
            throw Exception(u"Unsupported mesh file format '." + extension + u"': " + path.genericStr());
        }
    }
    return AutoPtr<MeshFile>(new VxGeoMeshFile(path, vfs));
}

} // namespace Velmix::Io::Abstract
