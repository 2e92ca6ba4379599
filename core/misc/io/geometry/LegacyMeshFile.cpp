#include "core/misc/io/geometry/LegacyMeshFile.h"

#include "core/misc/io/geometry/MeshFileReading.h"

#include "core/api/ObjText.h"

#include "base/common/Exception.h"
#include "base/io/DeflateInputStream.h"
#include "base/io/TextInputStream.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace Velmix::Io {

namespace {

using Abstract::MeshBounds;
using Abstract::MeshSnapshot;

using Detail::copyTriples;
using Detail::readExact;
using Detail::readValue;

/// A format check that failed: the read gives false or the empty box.
[[noreturn]] void damaged() {
    throw Exception(u"The mesh data is damaged.");
}

void expectMarker(BinaryInputStream& stream, std::uint32_t marker) {
    if (readValue<std::uint32_t>(stream) != marker) {
        damaged();
    }
}

std::vector<float> readTriples(BinaryInputStream& stream, std::int64_t count) {
    std::vector<float> values;
    Detail::readFloatTriples(stream, count, values);
    return values;
}

void grow(MeshBounds& box, float x, float y, float z) {
    box.min = Pos(Float4(std::min(box.min.x(), x), std::min(box.min.y(), y), std::min(box.min.z(), z),
                         box.min.asFloat4()[3]));
    box.max = Pos(Float4(std::max(box.max.x(), x), std::max(box.max.y(), y), std::max(box.max.z(), z),
                         box.max.asFloat4()[3]));
}

MeshBounds boxOf(const std::vector<float>& triples) {
    MeshBounds box = MeshBounds::emptyBox();
    for (std::size_t i = 0; i + 2 < triples.size(); i += 3) {
        grow(box, triples[i], triples[i + 1], triples[i + 2]);
    }
    return box;
}

/// Runs a read; damaged data, stream errors and a target that refuses a record give the fallback.
template <typename Result, typename Read>
Result guarded(Read&& read, Result fallback) {
    try {
        return read();
    } catch (const Exception&) {
        return fallback;
    }
}

// --- ".vxmesh" ---------------------------------------------------------------------------------

struct VxMeshCounts {
    std::int32_t vertices, normals, channels, triangles;
};

VxMeshCounts readVxMeshHead(BinaryInputStream& in) {
    expectMarker(in, VxMeshFile::START);
    std::int32_t c[4];
    readExact(in, c, sizeof(c));
    if (c[0] < 1 || c[1] < 1 || c[2] < 0 || c[3] < 1) {
        damaged();
    }
    return VxMeshCounts{c[0], c[1], c[2], c[3]};
}

// --- ".obj" ------------------------------------------------------------------------------------

/// The lines of the text (encoding from its byte-order mark), each also narrowed: characters
/// beyond ASCII play no part in the statements read. visit(narrow, whole line) returns false to
/// stop.
template <typename Visit>
void forEachLine(AutoPtr<SeekableBinaryInputStream> file, Visit&& visit) {
    TextInputStream text(AutoPtr<BinaryInputStream>(std::move(file)), TextEncoding::DETECT);
    std::string narrow;
    while (true) {
        const Optional<String> line = text.readLine();
        if (!line.hasValue()) {
            return;
        }
        narrow.clear();
        for (const char16_t c : *line) {
            narrow += c < 0x80 ? char(c) : '?';
        }
        if (!visit(std::string_view(narrow), *line)) {
            return;
        }
    }
}

/// One pass over an OBJ file's statements: with a target, the sample goes to it (each triangle as
/// its line is read, the coordinates after the last line); without one, the statements are only
/// checked, counted and the positions boxed. The first problem throws the reader's message.
class ObjPass {
public:
    ObjPass(const FilePath& path, MeshSnapshot* target) : m_path(path), m_target(target) {
        m_record.setMappingCount(2);
    }

    void read(AutoPtr<SeekableBinaryInputStream> file) {
        forEachLine(std::move(file), [&](std::string_view line, const String& whole) {
            ++m_lineNumber;
            m_whole = &whole;
            statement(line);
            return true;
        });
        if (m_target) {
            copyTriples(m_target->allocateVertices(int(m_vertices.size() / 3)), m_vertices);
            copyTriples(m_target->allocateNormals(int(m_normals.size() / 3)), m_normals);
            copyTriples(m_target->allocateMapChannel(1, int(m_coordinates.size() / 3)), m_coordinates);
        }
    }

    const MeshBounds& box() const { return m_box; }
    std::int64_t zeroNormalCorners() const { return m_zeroNormalCorners; }

private:
    [[noreturn]] void fail(const String& message) const {
        throw Exception(u"OBJ file '" + m_path.genericStr() + u"' (line " + toString(m_lineNumber) + u"): " + message +
                        u"\nWhole line: " + *m_whole);
    }

    void statement(std::string_view line) {
        switch (ObjText::kindOf(line)) {
        case ObjText::LineKind::SKIPPED: return;
        case ObjText::LineKind::COORDINATES: coordinates(line); return;
        case ObjText::LineKind::FACE: face(line); return;
        case ObjText::LineKind::ANIMATED_FACE: animatedFace(line); return;
        case ObjText::LineKind::WORDS: word(line); return;
        }
    }

    void coordinates(std::string_view line) {
        ObjText::Coordinates c;
        if (const char16_t* problem = ObjText::readCoordinates(line, c)) {
            fail(problem);
        }
        float* v = c.v;
        switch (c.kind) {
        case ObjText::CoordinateKind::POSITION:
            grow(m_box, v[0], v[1], v[2]);
            ++m_vertexCount;
            keep(m_vertices, v);
            return;
        case ObjText::CoordinateKind::NORMAL: {
            const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
            // A zero normal stays zero: the corners that name it take their face's normal.
            m_zeroNormal.push_back(!(length > 0.0));
            ++m_normalCount;
            for (int k = 0; k < 3; ++k) {
                v[k] = length > 0.0 ? float(v[k] / length) : 0.f;
            }
            keep(m_normals, v);
            return;
        }
        case ObjText::CoordinateKind::MAPPING:
            ++m_coordinateCount;
            keep(m_coordinates, v);
            return;
        }
    }

    void keep(std::vector<float>& values, const float* v) const {
        if (m_target) {
            values.insert(values.end(), v, v + 3);
        }
    }

    void checkIndices(std::int32_t position, std::int32_t normal) const {
        if (!ObjText::inRange(position, m_vertexCount)) {
            fail(ObjText::INVALID_VERTEX_INDEX);
        }
        if (!ObjText::inRange(normal, m_normalCount)) {
            fail(ObjText::INVALID_NORMAL_INDEX);
        }
    }

    void checkMapping(std::int32_t mapping) const {
        if (!ObjText::inRange(mapping, m_coordinateCount)) {
            fail(ObjText::INVALID_VERTEX_INDEX);
        }
    }

    void face(std::string_view line) {
        ObjText::Face f;
        if (!ObjText::readFace(line, f)) {
            fail(ObjText::INVALID_FACE);
        }
        for (int k = 0; k < f.corners; ++k) {
            checkIndices(f.position[k], f.normal[k]);
            checkMapping(f.mapping[k]);
        }
        m_record.vertexTriples.clear();
        m_record.normalTriples.clear();
        for (int t = 0; t < f.corners - 2; ++t) {
            const int* c = ObjText::FACE_TRIANGLES[t];
            m_record.vertexTriple = IndexTriple(f.position[c[0]] - 1, f.position[c[1]] - 1, f.position[c[2]] - 1);
            m_record.normalTriple = cornerNormals(m_record.vertexTriple,
                                                  IndexTriple(f.normal[c[0]] - 1, f.normal[c[1]] - 1, f.normal[c[2]] - 1));
            m_record.mapping(1) = IndexTriple(f.mapping[c[0]] - 1, f.mapping[c[1]] - 1, f.mapping[c[2]] - 1);
            if (m_target) {
                m_target->addTriangle(m_record);
            }
        }
    }

    void animatedFace(std::string_view line) {
        ObjText::AnimatedFace f;
        if (ObjText::readAnimatedFace(line, f) != ObjText::AnimatedFaceRead::OK) {
            fail(ObjText::INVALID_ANIMATED_FACE);
        }
        for (int k = 0; k < 3; ++k) {
            checkMapping(f.mapping[k]);
            for (int j = 0; j < f.keys; ++j) {
                checkIndices(f.positions[k][std::size_t(j)], f.normals[k][std::size_t(j)]);
            }
        }
        m_record.vertexTriples.reallocate(f.keys, false);
        m_record.normalTriples.reallocate(f.keys, false);
        for (int j = 0; j < f.keys; ++j) {
            const std::size_t key = std::size_t(j);
            const IndexTriple vertices(f.positions[0][key] - 1, f.positions[1][key] - 1, f.positions[2][key] - 1);
            m_record.vertexTriples[j] = vertices;
            m_record.normalTriples[j] = cornerNormals(
                vertices, IndexTriple(f.normals[0][key] - 1, f.normals[1][key] - 1, f.normals[2][key] - 1));
        }
        m_record.vertexTriple = m_record.vertexTriples[0];
        m_record.normalTriple = m_record.normalTriples[0];
        m_record.mapping(1) = IndexTriple(f.mapping[0] - 1, f.mapping[1] - 1, f.mapping[2] - 1);
        if (m_target) {
            m_target->addTriangle(m_record);
        }
    }

    /// The triangle's normal triple, its zero-length normals replaced by one normal of the
    /// triangle's own (+z for a triangle without area).
    IndexTriple cornerNormals(const IndexTriple& vertices, IndexTriple normals) {
        int zero = 0;
        for (int k = 0; k < 3; ++k) {
            zero += m_zeroNormal[std::size_t(normals[k])] ? 1 : 0;
        }
        if (zero == 0) {
            return normals;
        }
        m_zeroNormalCorners += zero;
        if (!m_target) {
            return normals;
        }
        const auto corner = [&](int k) {
            const float* p = &m_vertices[3 * std::size_t(vertices[k])];
            return Pos(p[0], p[1], p[2]);
        };
        const Dir n = cross(corner(1) - corner(0), corner(2) - corner(0));
        const float length = n.length();
        const Dir unit = length > 0.f ? n / length : Dir(0.f, 0.f, 1.f);
        const float added[3] = {unit.x(), unit.y(), unit.z()};
        keep(m_normals, added);
        m_zeroNormal.push_back(false);
        const std::int32_t index = std::int32_t(m_zeroNormal.size() - 1);
        for (int k = 0; k < 3; ++k) {
            if (m_zeroNormal[std::size_t(normals[k])]) {
                normals[k] = index;
            }
        }
        return normals;
    }

    void word(std::string_view line) {
        std::size_t end = 0;
        if (ObjText::firstWord(line, end) != "usemtl") {
            // Groups, material libraries and every other statement play no part in the mesh.
            return;
        }
        std::int32_t material = 0;
        if (!ObjText::parseInt(line, end, material)) {
            fail(ObjText::USEMTL_NOT_A_NUMBER);
        }
        // 0xFFFF is "none": the faces before any usemtl.
        if (material < 0 || material >= 0xFFFF) {
            fail(u"Material index out of range (0 to 65534)");
        }
        m_record.materialId = std::uint16_t(material);
    }

    const FilePath& m_path;
    MeshSnapshot* m_target;
    MeshTriangle m_record;
    int m_lineNumber = 0;
    const String* m_whole = nullptr;
    std::int64_t m_vertexCount = 0;
    std::int64_t m_coordinateCount = 0;
    /// The file's normals; faces name only those.
    std::int64_t m_normalCount = 0;
    /// One entry per normal (the file's and those made for zero ones, in the order they come).
    std::vector<bool> m_zeroNormal;
    std::int64_t m_zeroNormalCorners = 0;
    std::vector<float> m_vertices;
    std::vector<float> m_normals;
    std::vector<float> m_coordinates;
    MeshBounds m_box = MeshBounds::emptyBox();
};

} // namespace

bool LegacyMeshFile::save(const Abstract::Mesh&) {
    VELMIX_STOP();
}

bool VxBinMeshFile::readSample(int, MeshSnapshot& target) const {
    return guarded<bool>([&] {
        const AutoPtr<SeekableBinaryInputStream> file = open();
        bool mapped = false;
        MeshTriangle record;
        while (true) {
            const std::int32_t type = readValue<std::int32_t>(*file);
            const std::uint32_t count = readValue<std::uint32_t>(*file);
            if (count > MAX_BLOCK_COUNT || type < 0 || type > 3) {
                return false;
            }
            switch (type) {
            case 0: {
                const std::vector<float> values = readTriples(*file, count);
                copyTriples(target.allocateVertices(int(count)), values);
                break;
            }
            case 1: {
                const std::vector<float> values = readTriples(*file, count);
                copyTriples(target.allocateNormals(int(count)), values);
                break;
            }
            case 2: {
                const std::vector<float> values = readTriples(*file, count);
                copyTriples(target.allocateMapChannel(1, int(count)), values);
                mapped = true;
                break;
            }
            default: {
                record.setMappingCount(mapped ? 2 : 0);
                for (std::uint32_t f = 0; f < count; ++f) {
                    std::int32_t face[10];
                    readExact(*file, face, sizeof(face));
                    record.vertexTriple = IndexTriple(face[0], face[1], face[2]);
                    record.normalTriple = IndexTriple(face[6], face[7], face[8]);
                    if (mapped) {
                        record.mapping(1) = IndexTriple(face[3], face[4], face[5]);
                    }
                    record.materialId = std::uint16_t(std::uint32_t(face[9]) & 0xFFFFu);
                    target.addTriangle(record);
                }
                return true;
            }
            }
        }
    }, false);
}

MeshBounds VxBinMeshFile::getBoundingBox(int) const {
    return guarded<MeshBounds>([&] {
        const AutoPtr<SeekableBinaryInputStream> file = open();
        while (true) {
            const std::int32_t type = readValue<std::int32_t>(*file);
            const std::uint32_t count = readValue<std::uint32_t>(*file);
            if (count > MAX_BLOCK_COUNT || type < 0 || type > 3) {
                return MeshBounds::emptyBox();
            }
            if (type == 0) {
                return boxOf(readTriples(*file, count));
            }
            file->seekg(file->tellg() + std::int64_t(count) * (type == 3 ? 40 : 12), SeekOrigin::BEGINNING);
        }
    }, MeshBounds::emptyBox());
}

AutoPtr<BinaryInputStream> VxMeshFile::openMesh() const {
    return AutoPtr<BinaryInputStream>(open());
}

AutoPtr<BinaryInputStream> ZipMeshFile::openMesh() const {
    return AutoPtr<BinaryInputStream>(new DeflateInputStream(AutoPtr<BinaryInputStream>(open())));
}

bool VxMeshFile::readSample(int, MeshSnapshot& target) const {
    return guarded<bool>([&] {
        const AutoPtr<BinaryInputStream> in = openMesh();
        const VxMeshCounts counts = readVxMeshHead(*in);
        // The data first, then the room for it: a count the file cannot back allocates nothing.
        const std::vector<float> vertices = readTriples(*in, counts.vertices);
        copyTriples(target.allocateVertices(counts.vertices), vertices);
        expectMarker(*in, VERTICES_END);
        const std::vector<float> normals = readTriples(*in, counts.normals);
        copyTriples(target.allocateNormals(counts.normals), normals);
        expectMarker(*in, NORMALS_END);
        // Each channel takes at least its count from the data, so the list grows with the data.
        std::vector<bool> filled;
        for (std::int32_t c = 0; c < counts.channels; ++c) {
            const std::int32_t k = readValue<std::int32_t>(*in);
            if (k < 0) {
                return false;
            }
            const std::vector<float> coordinates = readTriples(*in, k);
            copyTriples(target.allocateMapChannel(c, k), coordinates);
            filled.push_back(k > 0);
        }
        expectMarker(*in, CHANNELS_END);

        MeshTriangle record;
        record.setMappingCount(counts.channels);
        for (std::int32_t t = 0; t < counts.triangles; ++t) {
            readExact(*in, record.vertexTriple.index, 12);
            readExact(*in, record.normalTriple.index, 12);
            for (std::int32_t c = 0; c < counts.channels; ++c) {
                if (filled[std::size_t(c)]) {
                    readExact(*in, record.mapping(c).index, 12);
                } else {
                    record.mapping(c) = IndexTriple();
                }
            }
            record.materialId = readValue<std::uint16_t>(*in);
            const std::uint8_t edges = readValue<std::uint8_t>(*in);
            for (int e = 0; e < 3; ++e) {
                record.edgeVisible[e] = ((edges >> e) & 1) != 0;
            }
            target.addTriangle(record);
        }
        expectMarker(*in, END);
        return true;
    }, false);
}

MeshBounds VxMeshFile::getBoundingBox(int) const {
    return guarded<MeshBounds>([&] {
        const AutoPtr<BinaryInputStream> in = openMesh();
        return boxOf(readTriples(*in, readVxMeshHead(*in).vertices));
    }, MeshBounds::emptyBox());
}

ObjMeshFile::ObjMeshFile(const FilePath& path, const SharedPtr<Abstract::VirtualFileSystem>& vfs)
    : LegacyMeshFile(path, vfs) {
    try {
        ObjPass pass(path, nullptr);
        pass.read(open());
        m_box = pass.box();
        if (pass.zeroNormalCorners() > 0) {
            m_warning = u"OBJ file '" + path.genericStr() + u"': " + toString(pass.zeroNormalCorners()) +
                        u" face corners use a zero-length normal and take their face's geometric normal";
        }
    } catch (const Exception& e) {
        m_error = e.getMessage();
    }
}

bool ObjMeshFile::readSample(int, MeshSnapshot& target) const {
    if (!isValid()) {
        return false;
    }
    return guarded<bool>([&] {
        ObjPass(path(), &target).read(open());
        return true;
    }, false);
}

} // namespace Velmix::Io
