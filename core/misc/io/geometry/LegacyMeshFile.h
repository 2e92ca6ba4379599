#pragma once
// The older mesh formats, read only: each file holds one static, unnamed mesh (one sample, no
// times, no point cloud, no names, no scale). Nothing is read when the object is made; every read
// opens the file anew through the virtual file system.
//
// ".vxbin" (little-endian): blocks of {int32 type, uint32 count <= 100,000,000, items}: type 0
//   vertices, 1 normals, 2 coordinates of mapping channel 1 (three float32 each), 3 faces of 40
//   bytes (int32 vertex, mapping and normal index triples, uint32 whose low 16 bits are the
//   material). The face block ends the mesh.
// ".vxmesh": uint32 0xABCDEF00, int32 V >= 1, M >= 1, C >= 0, T >= 1, V vertices, 0x42CC42CC,
//   M normals, 0xB00B00B0, C channels {int32 K >= 0, K coordinates}, 0xCAAC00CA, T triangles
//   {vertex triple, normal triple, a mapping triple per channel with K > 0, uint16 material,
//   uint8 edge bits}, 0xFEDCBA11.
// ".vxzmesh": the ".vxmesh" bytes as one zlib stream.
// ".obj": the statements of ObjText.h: "v", "vn", "vt" (two or three numbers), "f" with three or
//   four "v/t/n" or "v//n" corners, "a" (a moving triangle) and "usemtl N" (0 to 65534; the faces
//   before any usemtl have none, 0xFFFF); comments, groups, "mtllib" and every other statement
//   are ignored. Indices name elements defined before them. Coordinates go to mapping channel 1;
//   faces reach the target as they are read, the coordinates after the last line. A corner whose
//   normal has zero length takes its triangle's geometric normal (added after the file's own).
//   The file is read once when the object is made: a file it does not accept gives an object
//   that is not valid, whose error text names the file, the line and what is wrong; the box and a
//   warning on zero-length normals are kept.
//
// Damaged binary files give false (readSample) or the empty box, never an exception; what reached
// the target before stays there. Counts are believed only as far as the data read fills them: items
// are read in blocks before the target is asked for room, so a count the file cannot back costs
// nothing.

#include "core/api/MeshFile.h"

#include <cstdint>

namespace Velmix::Io {

class LegacyMeshFile : public Abstract::MeshFile {
public:
    LegacyMeshFile(const FilePath& path, const SharedPtr<Abstract::VirtualFileSystem>& vfs)
        : m_path(path), m_vfs(vfs) {}

    std::int64_t getAnimationStart() const override { return 0; }
    std::int64_t getSampleDuration() const override { return 0; }
    int getSampleCount() const override { return 1; }
    bool readPointCloud(int, Array<Pos>&, float) const override { return false; }
    String getOriginalObjectName() const override { return String(); }
    String getOriginalMaterialName() const override { return String(); }
    float getScale() const override { return 0.f; }
    bool hasChangingTopology() const override { return false; }
    bool isValid() const override { return true; }
    /// The older formats are never written: stops.
    bool save(const Abstract::Mesh& source) override;
    String getErrorMessage() const override { return String(); }

protected:
    /// The file, opened anew; throws when it cannot be opened.
    AutoPtr<SeekableBinaryInputStream> open() const { return m_vfs->openForReading(m_path); }
    const FilePath& path() const { return m_path; }

private:
    FilePath m_path;
    SharedPtr<Abstract::VirtualFileSystem> m_vfs;
};

class VxBinMeshFile final : public LegacyMeshFile {
public:
    static constexpr std::uint32_t MAX_BLOCK_COUNT = 100000000;

    using LegacyMeshFile::LegacyMeshFile;
    bool readSample(int index, Abstract::MeshSnapshot& target) const override;
    Abstract::MeshBounds getBoundingBox(int index) const override;
};

class VxMeshFile : public LegacyMeshFile {
public:
    static constexpr std::uint32_t START = 0xABCDEF00;
    static constexpr std::uint32_t VERTICES_END = 0x42CC42CC;
    static constexpr std::uint32_t NORMALS_END = 0xB00B00B0;
    static constexpr std::uint32_t CHANNELS_END = 0xCAAC00CA;
    static constexpr std::uint32_t END = 0xFEDCBA11;

    using LegacyMeshFile::LegacyMeshFile;
    bool readSample(int index, Abstract::MeshSnapshot& target) const override;
    Abstract::MeshBounds getBoundingBox(int index) const override;

protected:
    /// The stream of the mesh bytes: the file itself here.
    virtual AutoPtr<BinaryInputStream> openMesh() const;
};

class ZipMeshFile final : public VxMeshFile {
public:
    using VxMeshFile::VxMeshFile;

protected:
    /// The file inflated.
    AutoPtr<BinaryInputStream> openMesh() const override;
};

class ObjMeshFile final : public LegacyMeshFile {
public:
    /// Reads the file once to check its statements.
    ObjMeshFile(const FilePath& path, const SharedPtr<Abstract::VirtualFileSystem>& vfs);
    bool isValid() const override { return m_error.isEmpty(); }
    String getErrorMessage() const override { return m_error; }
    String getWarningMessage() const override { return m_warning; }
    bool readSample(int index, Abstract::MeshSnapshot& target) const override;
    /// The box of the positions as the file was read when the object was made.
    Abstract::MeshBounds getBoundingBox(int) const override { return m_box; }

private:
    String m_error;
    String m_warning;
    Abstract::MeshBounds m_box = Abstract::MeshBounds::emptyBox();
};

} // namespace Velmix::Io
