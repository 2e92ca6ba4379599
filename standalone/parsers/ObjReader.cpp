/*
 * Turns the lines of an OBJ text into positions, normals, mapping coordinates and triangles
 * appended to a geometry group. Control runs from loadObj to read, which picks the encoding from
 * the first bytes and hands over to readLines or readUtf16. Both cut the text into lines for
 * parseLine, which sends each to the method for its kind. The selected material and the group
 * sizes taken at construction are shared by the face methods, so the order of lines matters. The
 * table that links corners to mapping coordinates is written last, by completeMapping.
 */
#include "standalone/parsers/ObjReader.h"

#include "standalone/parsers/ParserStateBase.h"

#include "core/api/IGeometryGroup.h"
#include "core/api/ObjText.h"

#include "base/common/Exception.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Velmix {

namespace {

using namespace ObjText;

/// One character narrowed: the code unit when it has a one-byte form, else "_".
char narrowUnit(char16_t c) {
    // Values 0x80 to 0xFF keep their number in one byte, so U+00E9 becomes 0xE9 while U+20AC
    // becomes an underscore.
    return c <= 0xFF ? char(c) : '_';
}

constexpr char16_t MATERIAL_FIRST[] = u"You must select a material with 'usemtl' before declaring any faces";

} // namespace

void ParserStateBase::loadObj(IGeometryGroup& group) const {
    // A file that cannot be opened fails with the file system's own error, which names it.
    const AutoPtr<Io::SeekableBinaryInputStream> stream = openResolved(path);
    ObjReader(*this, group).read(*stream);
}

// The group may already hold geometry, so its sizes are recorded before the first line is read.
// They offset the file's own numbering, which is why one reader serves one file.
ObjReader::ObjReader(const ParserStateBase& state, IGeometryGroup& group)
    : m_state(state), m_group(group), m_vertexBase(group.getVertices().size()),
      m_normalBase(group.getNormals().size()), m_coordinateBase(group.getMapCoords().size()),
      m_tableBase(group.getMapIndices().size()) {
    // Set once here because addTriangle reuses this object for each static triangle and overwrites
    // only the material and the indices.
    m_triangle.faceId = std::uint64_t(-1);
}

void ObjReader::read(Io::BinaryInputStream& stream) {
    // The progress dots and the notes of degenerate triangles end their lines with the file, so
    // that the next line of output starts a line of its own.
    struct LineEnds {
        // The flags are read through this reference at the end of read, so they show what was
        // written by then. Being a destructor, it also runs when an exception leaves read.
        const ObjReader& reader;
        ~LineEnds() {
            if (reader.m_dotsWritten) {
                std::fputc('\n', stdout);
            }
            if (reader.m_notesWritten) {
                std::fputc('\n', stderr);
            }
        }
    } lineEnds{*this};
    // The mark is read in one go; bytes that are no mark go back as the tail of that read.
    unsigned char mark[3] = {};
    const std::int64_t got = stream.read(mark, 3);
    // Two bytes are enough to recognise a UTF-16 mark. A third byte already belongs to the text
    // and goes back; with got == 2 the count put back is zero.
    if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        stream.putBack(mark + 2, got - 2);
        readUtf16(stream, false);
    } else if (got >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        stream.putBack(mark + 2, got - 2);
        readUtf16(stream, true);
    } else {
        if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
            m_encoding = Encoding::Utf8;
        } else {
            stream.putBack(mark, got);
        }
        readLines(stream);
    }
    // This has to follow the last line, since only then is the number of mapping coordinates
    // final. Faces have stored table positions before the table entries exist.
    completeMapping();
    // Corners are counted during parsing and reported once, instead of one message for each face.
    if (m_zeroNormalCorners > 0) {
        m_state.report(false, toString(m_zeroNormalCorners) +
                                  u" face corners use a zero-length normal and take their face's geometric normal");
    }
}

// Bytes from begin to end are read but not yet parsed, and scan marks where the search for the
// next line feed resumes. The views given to parseLine point into the buffer, so they hold only
// until the next move or resize.
void ObjReader::readLines(Io::BinaryInputStream& stream) {
    constexpr std::size_t BLOCK = 1 << 20;
    std::vector<char> buffer(2 * BLOCK);
    std::size_t begin = 0, end = 0, scan = 0;
    bool atEnd = false;
    while (true) {
        const void* found = scan < end ? std::memchr(buffer.data() + scan, '\n', end - scan) : nullptr;
        if (found != nullptr) {
            const std::size_t lineEnd = std::size_t(static_cast<const char*>(found) - buffer.data());
            std::size_t length = lineEnd - begin;
            // CR LF ends a line like LF; a CR elsewhere stays in the line.
            if (length > 0 && buffer[lineEnd - 1] == '\r') {
                --length;
            }
            parseLine(std::string_view(buffer.data() + begin, length));
            begin = scan = lineEnd + 1;
            continue;
        }
        // The last line may lack a line feed and is parsed here, keeping a final CR if it has one.
        // When the file ends in a line feed, begin equals end and no extra empty line is parsed.
        if (atEnd) {
            if (begin < end) {
                parseLine(std::string_view(buffer.data() + begin, end - begin));
            }
            return;
        }
        // The unfinished line moves to the front so that the next block continues it. Its bytes
        // were already searched, hence scan starts at the new end.
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
        scan = end;
        // The read below needs a full block of room. With a 2 MiB buffer and 1.5 MiB of unfinished
        // line only 0.5 MiB is free, so the buffer grows to 4 MiB.
        if (buffer.size() - end < BLOCK) {
            buffer.resize(std::max(buffer.size() * 2, end + BLOCK));
        }
        const std::int64_t n = stream.read(buffer.data() + end, std::int64_t(BLOCK));
        end += std::size_t(n);
        // A short read is taken as the end of the stream, so the loop depends on read filling the
        // whole request until the data runs out.
        if (n < std::int64_t(BLOCK)) {
            atEnd = true;
        }
    }
}

// Unlike readLines, this loads the rest of the stream into memory before cutting it into lines.
void ObjReader::readUtf16(Io::BinaryInputStream& stream, bool bigEndian) {
    m_encoding = bigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
    std::vector<char> bytes;
    constexpr std::size_t BLOCK = 1 << 20;
    while (true) {
        const std::size_t old = bytes.size();
        bytes.resize(old + BLOCK);
        const std::int64_t n = stream.read(bytes.data() + old, std::int64_t(BLOCK));
        bytes.resize(old + std::size_t(n));
        if (n < std::int64_t(BLOCK)) {
            break;
        }
    }
    // The division drops an odd byte at the end, which cannot form a code unit.
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) {
        const auto b0 = static_cast<unsigned char>(bytes[2 * i]), b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        // The bytes 0x41 0x00 give 'A' in little-endian order; in big-endian order the same letter
        // is 0x00 0x41.
        return char16_t(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    };
    std::size_t begin = 0;
    // The loop goes one step past the last unit to finish a line without a line feed. The test i
    // == units comes first, so unit is not called beyond the data.
    for (std::size_t i = 0; i <= units; ++i) {
        const bool lineEnds = i == units || unit(i) == u'\n';
        if (!lineEnds) {
            continue;
        }
        // Text that is empty or ends in a line feed has nothing left here, so no empty line is
        // added.
        if (i == units && begin == units) {
            break;
        }
        std::size_t last = i;
        if (i < units && last > begin && unit(last - 1) == u'\r') {
            --last;
        }
        // Both forms are built unit for unit: the narrow one is parsed, the wide one is kept for
        // wholeLine to quote in messages.
        m_wide.clear();
        m_narrow.clear();
        for (std::size_t k = begin; k < last; ++k) {
            m_wide += unit(k);
            m_narrow += narrowUnit(unit(k));
        }
        parseLine(std::string_view(m_narrow));
        begin = i + 1;
    }
}

// Rebuilds the current line for a message from the form stored for its encoding, so that form must
// be set before anything can call fatal or warning.
String ObjReader::wholeLine() const {
    switch (m_encoding) {
    case Encoding::Bytes: {
        String text;
        text.reserve(int(m_raw.size()));
        for (char c : m_raw) {
            // Going through unsigned char avoids sign extension: where char is signed, byte 0xE9
            // would otherwise become 0xFFE9.
            text += char16_t(static_cast<unsigned char>(c));
        }
        return text;
    }
    case Encoding::Utf8: return String::fromUtf8(m_raw.data(), m_raw.size());
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: return m_wide;
    }
    return String();
}

// Callers count on this not returning, as they use the values they have just rejected straight
// after the call.
void ObjReader::fatal(const char16_t* message) const {
    m_state.reportLine(true, message, wholeLine(), m_lineNumber);
    VELMIX_STOP();
}

void ObjReader::warning(const char16_t* message) const {
    m_state.reportLine(false, message, wholeLine(), m_lineNumber);
}

void ObjReader::parseLine(std::string_view raw) {
    // The count stops at the largest int, because going past it would be signed overflow.
    if (m_lineNumber < std::numeric_limits<int>::max()) {
        ++m_lineNumber;
    }
    if (m_lineNumber % PROGRESS_LINES == 0) {
        std::fputc('.', stdout);
        m_dotsWritten = true;
    }
    std::string_view line = raw;
    if (m_encoding == Encoding::Utf8) {
        // Stored before parsing so that a message about this line can quote its original text.
        m_raw = raw;
        // Only lines with characters beyond ASCII need the one-byte form built.
        bool ascii = true;
        for (char c : raw) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (!ascii) {
            // Decoding first makes one character of each sequence: the bytes 0xC3 0xA9 become the
            // single byte 0xE9. The result lives in a member, so the view taken of it outlasts
            // this block.
            const String wide = String::fromUtf8(raw.data(), raw.size());
            m_narrow.clear();
            for (char16_t c : wide) {
                m_narrow += narrowUnit(c);
            }
            line = m_narrow;
        }
    } else if (m_encoding == Encoding::Bytes) {
        m_raw = raw;
    }
    switch (kindOf(line)) {
    case LineKind::SKIPPED: return;
    case LineKind::COORDINATES: parseCoordinates(line); return;
    case LineKind::FACE: parseFace(line); return;
    case LineKind::ANIMATED_FACE: parseAnimatedFace(line); return;
    case LineKind::WORDS: parseWordLine(line); return;
    }
}

void ObjReader::parseCoordinates(std::string_view line) {
    Coordinates c;
    // A null result means success; otherwise the pointer is the message to report.
    if (const char16_t* problem = readCoordinates(line, c)) {
        fatal(problem);
    }
    const float* v = c.v;
    switch (c.kind) {
    case CoordinateKind::POSITION: m_group.getVertices().push(Pos(v[0], v[1], v[2])); return;
    case CoordinateKind::NORMAL: {
        // Squares are summed in double because a component such as 1e30 would overflow float when
        // squared.
        const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        // A zero normal (exporters write one for degenerate faces) stays zero here: the corners
        // that name it take their face's normal.
        const double scale = length > 0.0 ? 1.0 / length : 0.0;
        // Normals are stored at unit length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
        m_group.getNormals().push(Dir(float(v[0] * scale), float(v[1] * scale), float(v[2] * scale)));
        return;
    }
    case CoordinateKind::MAPPING: m_group.getMapCoords().push(Pos(v[0], v[1], v[2])); return;
    }
}

void ObjReader::parseFace(std::string_view line) {
    Face face;
    if (!readFace(line, face)) {
        fatal(INVALID_FACE);
    }
    std::int32_t* position = face.position;
    std::int32_t* mapping = face.mapping;
    std::int32_t* normal = face.normal;
    // Subtracting the base leaves out what the group held before this file. The count covers lines
    // read so far, not positions declared further down.
    const int vertexCount = m_group.getVertices().size() - m_vertexBase;
    const int normalCount = m_group.getNormals().size() - m_normalBase;
    const int coordinateCount = m_group.getMapCoords().size() - m_coordinateBase;
    for (int k = 0; k < face.corners; ++k) {
        if (!inRange(position[k], vertexCount)) {
            fatal(INVALID_VERTEX_INDEX);
        }
        if (!inRange(normal[k], normalCount)) {
            fatal(INVALID_NORMAL_INDEX);
        }
        if (!inRange(mapping[k], coordinateCount)) {
            fatal(INVALID_VERTEX_INDEX);
        }
        // Converts from numbering that starts at 1 to a place in the group: with a base of 100,
        // position 1 becomes index 100.
        position[k] += m_vertexBase - 1;
        normal[k] += m_normalBase - 1;
        // The table entry of the file's coordinate (completeMapping writes the table).
        mapping[k] += m_tableBase - 1;
    }
    if (m_material < 0) {
        fatal(MATERIAL_FIRST);
    }
    // The case of the letter tells which sort of face a dropped triangle came from: lower case for
    // three corners, upper case for more.
    const char note = face.corners == 3 ? 'd' : 'D';
    // A face of n corners yields n - 2 triangles, so three corners give one and four give two.
    // FACE_TRIANGLES names the corners of each.
    for (int t = 0; t < face.corners - 2; ++t) {
        const int* c = FACE_TRIANGLES[t];
        addTriangle(IndexTriple(position[c[0]], position[c[1]], position[c[2]]),
                    IndexTriple(normal[c[0]], normal[c[1]], normal[c[2]]),
                    IndexTriple(mapping[c[0]], mapping[c[1]], mapping[c[2]]), note);
    }
}

// An exact comparison works because parseCoordinates stores true zeros for a zero-length normal;
// negative zero compares equal as well.
bool ObjReader::isZeroNormal(std::int32_t index) const {
    const Dir& n = m_group.getNormals()[index];
    return n.x() == 0.f && n.y() == 0.f && n.z() == 0.f;
}

// Adds at most one normal to the group and lets all zero corners of the triangle share it. Corners
// with a usable normal keep theirs, and faceNormal may have any length.
void ObjReader::replaceZeroNormals(IndexTriple& normals, const Dir& faceNormal) {
    int zero = 0;
    for (int k = 0; k < 3; ++k) {
        zero += isZeroNormal(normals[k]) ? 1 : 0;
    }
    if (zero == 0) {
        return;
    }
    const float length = faceNormal.length();
    // The fixed direction avoids a division by zero. It can be reached from parseAnimatedFace,
    // which does not drop triangles without area as addTriangle does.
    m_group.getNormals().push(length > 0.f ? faceNormal / length : Dir(0.f, 0.f, 1.f));
    const std::int32_t added = m_group.getNormals().size() - 1;
    for (int k = 0; k < 3; ++k) {
        if (isZeroNormal(normals[k])) {
            normals[k] = added;
        }
    }
    m_zeroNormalCorners += zero;
}

void ObjReader::addTriangle(const IndexTriple& vertices, const IndexTriple& normals, const IndexTriple& mapping,
                            char note) {
    const Stack<Pos>& p = m_group.getVertices();
    // The cross product of two edges is perpendicular to the triangle and has twice its area as
    // length, so it is zero when the corners lie on one line.
    const Dir n = cross(p[vertices[1]] - p[vertices[0]], p[vertices[2]] - p[vertices[0]]);
    // Written as a negated comparison so that a NaN, for which every ordering test is false, is
    // dropped too.
    if (!(n.lengthSquared() > 0.f)) {
        std::fputc(note, stderr);
        m_notesWritten = true;
        return;
    }
    IndexTriple cornerNormals = normals;
    replaceZeroNormals(cornerNormals, n);
    m_triangle.materialId = m_material;
    m_triangle.vertexIndices.setValue(vertices);
    m_triangle.normalIndices.setValue(cornerNormals);
    for (int k = 0; k < 3; ++k) {
        // These are positions in the index table, not coordinate indices; completeMapping fills in
        // the entries they refer to.
        m_triangle.mapIndexStart[k] = mapping[k];
    }
    m_group.addPrimitive(m_triangle);
}

// Builds one triangle whose position and normal indices have a sample per key. Bad steps are
// reported ahead of a missing material, and other malformed input after it.
void ObjReader::parseAnimatedFace(std::string_view line) {
    AnimatedFace face;
    const AnimatedFaceRead read = readAnimatedFace(line, face);
    if (read == AnimatedFaceRead::BAD_STEPS) {
        fatal(INVALID_ANIMATED_FACE);
    }
    if (m_material < 0) {
        fatal(MATERIAL_FIRST);
    }
    if (read != AnimatedFaceRead::OK) {
        fatal(INVALID_ANIMATED_FACE);
    }
    const int vertexCount = m_group.getVertices().size() - m_vertexBase;
    const int normalCount = m_group.getNormals().size() - m_normalBase;
    const int coordinateCount = m_group.getMapCoords().size() - m_coordinateBase;
    for (int k = 0; k < 3; ++k) {
        if (!inRange(face.mapping[k], coordinateCount)) {
            fatal(INVALID_VERTEX_INDEX);
        }
        // A corner has one mapping index for all keys, so it is shifted outside the loop over the
        // keys; shifting it inside would add the base repeatedly.
        face.mapping[k] += m_tableBase - 1;
        for (std::size_t j = 0; j < face.positions[k].size(); ++j) {
            if (!inRange(face.positions[k][j], vertexCount)) {
                fatal(INVALID_VERTEX_INDEX);
            }
            if (!inRange(face.normals[k][j], normalCount)) {
                fatal(INVALID_NORMAL_INDEX);
            }
            face.positions[k][j] += m_vertexBase - 1;
            face.normals[k][j] += m_normalBase - 1;
        }
    }
    TriangleData moving;
    moving.materialId = m_material;
    moving.vertexIndices.setSamplesCount(face.keys);
    moving.normalIndices.setSamplesCount(face.keys);
    const Stack<Pos>& p = m_group.getVertices();
    for (int j = 0; j < face.keys; ++j) {
        // The first subscript is the corner and the second the key, so this gathers the three
        // corners of key j.
        const IndexTriple vertices(face.positions[0][j], face.positions[1][j], face.positions[2][j]);
        IndexTriple normals(face.normals[0][j], face.normals[1][j], face.normals[2][j]);
        // The replacement normal is worked out per key from that key's positions, so it follows
        // the triangle as it moves.
        replaceZeroNormals(normals, cross(p[vertices[1]] - p[vertices[0]], p[vertices[2]] - p[vertices[0]]));
        moving.vertexIndices.setSample(j, vertices);
        moving.normalIndices.setSample(j, normals);
    }
    for (int k = 0; k < 3; ++k) {
        moving.mapIndexStart[k] = face.mapping[k];
    }
    m_group.addPrimitive(moving);
}

void ObjReader::parseWordLine(std::string_view line) {
    std::size_t end = 0;
    const std::string word = firstWord(line, end);
    if (word == "usemtl") {
        std::int32_t material = 0;
        if (!parseInt(line, end, material)) {
            warning(USEMTL_NOT_A_NUMBER);
            // Material 0 lets the faces that follow still load, since only a negative number
            // counts as no material selected.
            material = 0;
        }
        m_material = material;
        return;
    }
    if (line.substr(0, 6) == "mtllib") {
        warning(u"mtllib line ignored, you must set path to MTL in the SCN file");
    } else {
        warning(u"Unrecognized line");
    }
}

void ObjReader::completeMapping() {
    Stack<Pos>& coordinates = m_group.getMapCoords();
    // A file without mapping coordinates gets one at the origin, so its part of the table has at
    // least one entry.
    if (coordinates.size() == m_coordinateBase) {
        coordinates.push(Pos(0.f, 0.f, 0.f));
    }
    // Each triangle corner names its coordinate through the table: the file's entry i holds the
    // file's coordinate i.
    Stack<std::int32_t>& table = m_group.getMapIndices();
    // Counted after the possible push above, so the added coordinate is included.
    const int n = coordinates.size() - m_coordinateBase;
    table.reserve(table.size() + n);
    for (int i = 0; i < n; ++i) {
        // With a coordinate base of 50 and three coordinates, the entries added are 50, 51 and 52.
        // They must start at m_tableBase, so nothing else may append to the table while the file
        // is read.
        table.push(m_coordinateBase + i);
    }
}

} // namespace Velmix
