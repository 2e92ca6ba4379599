#include "standalone/parsers/ObjReader.h"

#include "standalone/parsers/ParserStateBase.h"

#include "core/api/IGeometryGroup.h"

#include "base/common/Exception.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Velmix {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipSpace(std::string_view s, std::size_t& i) {
    while (i < s.size() && isSpace(s[i])) {
        ++i;
    }
}

/// "%d": blanks skipped, an optional sign, digits; false (nothing consumed) when there is no
/// number or it does not fit.
bool parseInt(std::string_view s, std::size_t& i, std::int32_t& value) {
    std::size_t at = i;
    skipSpace(s, at);
    if (at < s.size() && s[at] == '+') {
        ++at;
        if (at < s.size() && s[at] == '-') {
            return false;
        }
    }
    const auto result = std::from_chars(s.data() + at, s.data() + s.size(), value);
    if (result.ec != std::errc()) {
        return false;
    }
    i = std::size_t(result.ptr - s.data());
    return true;
}

/// "%g": blanks skipped, an optional sign, a decimal number (or inf / nan).
bool parseFloat(std::string_view s, std::size_t& i, float& value) {
    std::size_t at = i;
    skipSpace(s, at);
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        negative = s[at] == '-';
        ++at;
        if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
            return false;
        }
    }
    const auto result = std::from_chars(s.data() + at, s.data() + s.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Magnitudes beyond float come out infinite (or zero), as the C library reads them.
        value = std::numeric_limits<float>::infinity();
    } else if (result.ec != std::errc()) {
        return false;
    }
    if (negative) {
        value = -value;
    }
    i = std::size_t(result.ptr - s.data());
    return true;
}

/// Up to n "%g" values; the number read.
int scanFloats(std::string_view s, float* values, int n) {
    std::size_t i = 0;
    for (int k = 0; k < n; ++k) {
        if (!parseFloat(s, i, values[k])) {
            return k;
        }
    }
    return n;
}

/// The scanf rules over a pattern of literals, blanks (any run of white space, also none) and
/// '%' (one "%d"): the number of values converted before the first mismatch.
int scanInts(std::string_view s, std::string_view pattern, std::int32_t* values) {
    std::size_t i = 0;
    int n = 0;
    for (char p : pattern) {
        if (p == ' ') {
            skipSpace(s, i);
        } else if (p == '%') {
            if (!parseInt(s, i, values[n])) {
                return n;
            }
            ++n;
        } else {
            if (i >= s.size() || s[i] != p) {
                return n;
            }
            ++i;
        }
    }
    return n;
}

/// A 1-based index turned 0-based, checked against a count as unsigned numbers.
bool inRange(std::int32_t oneBased, int count) {
    return std::uint32_t(oneBased - 1) < std::uint32_t(count);
}

/// One character narrowed: the code unit when it has a one-byte form, else "_".
char narrowUnit(char16_t c) {
    return c <= 0xFF ? char(c) : '_';
}

constexpr char16_t MATERIAL_FIRST[] = u"You must select a material with 'usemtl' before declaring any faces";

} // namespace

void ParserStateBase::loadObj(IGeometryGroup& group) const {
    // A file that cannot be opened fails with the file system's own error, which names it.
    const AutoPtr<Io::SeekableBinaryInputStream> stream = openResolved(path);
    ObjReader(*this, group).read(*stream);
}

ObjReader::ObjReader(const ParserStateBase& state, IGeometryGroup& group)
    : m_state(state), m_group(group), m_vertexBase(group.getVertices().size()),
      m_normalBase(group.getNormals().size()), m_coordinateBase(group.getMapCoords().size()),
      m_tableBase(group.getMapIndices().size()) {
    m_triangle.faceId = std::uint64_t(-1);
}

void ObjReader::read(Io::BinaryInputStream& stream) {
    // The progress dots and the notes of degenerate triangles end their lines with the file, so
    // that the next line of output starts a line of its own.
    struct LineEnds {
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
    completeMapping();
}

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
        if (atEnd) {
            if (begin < end) {
                parseLine(std::string_view(buffer.data() + begin, end - begin));
            }
            return;
        }
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
        scan = end;
        if (buffer.size() - end < BLOCK) {
            buffer.resize(std::max(buffer.size() * 2, end + BLOCK));
        }
        const std::int64_t n = stream.read(buffer.data() + end, std::int64_t(BLOCK));
        end += std::size_t(n);
        if (n < std::int64_t(BLOCK)) {
            atEnd = true;
        }
    }
}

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
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) {
        const auto b0 = static_cast<unsigned char>(bytes[2 * i]), b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        return char16_t(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    };
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= units; ++i) {
        const bool lineEnds = i == units || unit(i) == u'\n';
        if (!lineEnds) {
            continue;
        }
        if (i == units && begin == units) {
            break;
        }
        std::size_t last = i;
        if (i < units && last > begin && unit(last - 1) == u'\r') {
            --last;
        }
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

String ObjReader::wholeLine() const {
    switch (m_encoding) {
    case Encoding::Bytes: {
        String text;
        text.reserve(int(m_raw.size()));
        for (char c : m_raw) {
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

void ObjReader::fatal(const char16_t* message) const {
    m_state.reportLine(true, message, wholeLine(), m_lineNumber);
    VELMIX_STOP();
}

void ObjReader::warning(const char16_t* message) const {
    m_state.reportLine(false, message, wholeLine(), m_lineNumber);
}

void ObjReader::parseLine(std::string_view raw) {
    if (m_lineNumber < std::numeric_limits<int>::max()) {
        ++m_lineNumber;
    }
    if (m_lineNumber % PROGRESS_LINES == 0) {
        std::fputc('.', stdout);
        m_dotsWritten = true;
    }
    std::string_view line = raw;
    if (m_encoding == Encoding::Utf8) {
        m_raw = raw;
        // Only lines with characters beyond ASCII need the one-byte form built.
        bool ascii = true;
        for (char c : raw) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (!ascii) {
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
    if (line.empty()) {
        return;
    }
    switch (line[0]) {
    case '#':
    case 'g':
    case 'o':
    case 's': return;
    case 'v': parseCoordinates(line); return;
    case 'f': parseFace(line); return;
    case 'a': parseAnimatedFace(line); return;
    default: parseWordLine(line); return;
    }
}

void ObjReader::parseCoordinates(std::string_view line) {
    float v[3] = {0.f, 0.f, 0.f};
    const int n = line.size() > 2 ? scanFloats(line.substr(2), v, 3) : 0;
    const char kind = line.size() > 1 ? line[1] : '\0';
    if (n < (kind == 't' ? 2 : 3)) {
        fatal(u"Illegal coordinates definition");
    }
    if (kind == 't' && n < 3) {
        v[2] = 0.f;
    }
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        fatal(u"Coordinates must be finite numbers");
    }
    switch (kind) {
    case ' ':
    case '\t': m_group.getVertices().push(Pos(v[0], v[1], v[2])); return;
    case 'n': {
        const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        if (!(length > 0.0)) {
            fatal(u"Invalid normal: zero length");
        }
        m_group.getNormals().push(Dir(float(v[0] / length), float(v[1] / length), float(v[2] / length)));
        return;
    }
    case 't': m_group.getMapCoords().push(Pos(v[0], v[1], v[2])); return;
    default: fatal(u"Unknown coordinate type");
    }
}

void ObjReader::parseFace(std::string_view line) {
    std::int32_t values[12];
    int corners = 0;
    std::int32_t position[4], mapping[4], normal[4];
    const int full = scanInts(line, "f %/%/% %/%/% %/%/% %/%/%", values);
    if (full == 9 || full == 12) {
        corners = full / 3;
        for (int k = 0; k < corners; ++k) {
            position[k] = values[3 * k];
            mapping[k] = values[3 * k + 1];
            normal[k] = values[3 * k + 2];
        }
    } else {
        const int plain = scanInts(line, "f %//% %//% %//% %//%", values);
        if (plain != 6 && plain != 8) {
            fatal(u"Invalid face declaration");
        }
        corners = plain / 2;
        for (int k = 0; k < corners; ++k) {
            position[k] = values[2 * k];
            mapping[k] = 1;
            normal[k] = values[2 * k + 1];
        }
    }
    const int vertexCount = m_group.getVertices().size() - m_vertexBase;
    const int normalCount = m_group.getNormals().size() - m_normalBase;
    const int coordinateCount = m_group.getMapCoords().size() - m_coordinateBase;
    for (int k = 0; k < corners; ++k) {
        if (!inRange(position[k], vertexCount)) {
            fatal(u"Invalid vertex index");
        }
        if (!inRange(normal[k], normalCount)) {
            fatal(u"Invalid normal index");
        }
        if (!inRange(mapping[k], coordinateCount)) {
            fatal(u"Invalid vertex index");
        }
        position[k] += m_vertexBase - 1;
        normal[k] += m_normalBase - 1;
        // The table entry of the file's coordinate (completeMapping writes the table).
        mapping[k] += m_tableBase - 1;
    }
    if (m_material < 0) {
        fatal(MATERIAL_FIRST);
    }
    const auto corner = [&](int a, int b, int c, char note) {
        addTriangle(IndexTriple(position[a], position[b], position[c]), IndexTriple(normal[a], normal[b], normal[c]),
                    IndexTriple(mapping[a], mapping[b], mapping[c]), note);
    };
    if (corners == 3) {
        corner(0, 1, 2, 'd');
    } else {
        corner(0, 1, 2, 'D');
        corner(0, 2, 3, 'D');
    }
}

void ObjReader::addTriangle(const IndexTriple& vertices, const IndexTriple& normals, const IndexTriple& mapping,
                            char note) {
    const Stack<Pos>& p = m_group.getVertices();
    const Dir n = cross(p[vertices[1]] - p[vertices[0]], p[vertices[2]] - p[vertices[0]]);
    if (!(n.lengthSquared() > 0.f)) {
        std::fputc(note, stderr);
        m_notesWritten = true;
        return;
    }
    m_triangle.materialId = m_material;
    m_triangle.vertexIndices.setValue(vertices);
    m_triangle.normalIndices.setValue(normals);
    for (int k = 0; k < 3; ++k) {
        m_triangle.mapIndexStart[k] = mapping[k];
    }
    m_group.addPrimitive(m_triangle);
}

void ObjReader::parseAnimatedFace(std::string_view line) {
    std::size_t i = 1;
    std::int32_t steps = 0;
    if (!parseInt(line, i, steps) || steps < 1) {
        fatal(u"Invalid animated face declaration");
    }
    if (m_material < 0) {
        fatal(MATERIAL_FIRST);
    }
    const auto separator = [&] {
        skipSpace(line, i);
        if (i >= line.size()) {
            fatal(u"Invalid animated face declaration");
        }
        ++i;
    };
    const auto number = [&](std::int32_t& value) {
        if (!parseInt(line, i, value)) {
            fatal(u"Invalid animated face declaration");
        }
    };
    // Per corner: steps + 1 positions, the mapping index, steps + 1 normals. The vectors grow
    // only as the line provides numbers.
    std::vector<std::int32_t> positions[3], normals[3];
    std::int32_t mapping[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        for (std::int64_t j = 0; j <= steps; ++j) {
            number(positions[k].emplace_back());
            separator();
        }
        number(mapping[k]);
        separator();
        for (std::int64_t j = 0; j <= steps; ++j) {
            if (j > 0) {
                separator();
            }
            number(normals[k].emplace_back());
        }
    }
    const int vertexCount = m_group.getVertices().size() - m_vertexBase;
    const int normalCount = m_group.getNormals().size() - m_normalBase;
    const int coordinateCount = m_group.getMapCoords().size() - m_coordinateBase;
    for (int k = 0; k < 3; ++k) {
        if (!inRange(mapping[k], coordinateCount)) {
            fatal(u"Invalid vertex index");
        }
        mapping[k] += m_tableBase - 1;
        for (std::size_t j = 0; j < positions[k].size(); ++j) {
            if (!inRange(positions[k][j], vertexCount)) {
                fatal(u"Invalid vertex index");
            }
            if (!inRange(normals[k][j], normalCount)) {
                fatal(u"Invalid normal index");
            }
            positions[k][j] += m_vertexBase - 1;
            normals[k][j] += m_normalBase - 1;
        }
    }
    TriangleData moving;
    moving.materialId = m_material;
    const int keys = int(positions[0].size());
    moving.vertexIndices.setSamplesCount(keys);
    moving.normalIndices.setSamplesCount(keys);
    for (int j = 0; j < keys; ++j) {
        moving.vertexIndices.setSample(j, IndexTriple(positions[0][j], positions[1][j], positions[2][j]));
        moving.normalIndices.setSample(j, IndexTriple(normals[0][j], normals[1][j], normals[2][j]));
    }
    for (int k = 0; k < 3; ++k) {
        moving.mapIndexStart[k] = mapping[k];
    }
    m_group.addPrimitive(moving);
}

void ObjReader::parseWordLine(std::string_view line) {
    std::size_t i = 0;
    skipSpace(line, i);
    std::size_t end = i;
    while (end < line.size() && !isSpace(line[end])) {
        ++end;
    }
    std::string word(line.substr(i, end - i));
    for (char& c : word) {
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (word == "usemtl") {
        std::int32_t material = 0;
        if (!parseInt(line, end, material)) {
            warning(u"Incorrect usemtl declaration - Only numerical indices are allowed in OBJ files.");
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
    if (coordinates.size() == m_coordinateBase) {
        coordinates.push(Pos(0.f, 0.f, 0.f));
    }
    // Each triangle corner names its coordinate through the table: the file's entry i holds the
    // file's coordinate i.
    Stack<std::int32_t>& table = m_group.getMapIndices();
    const int n = coordinates.size() - m_coordinateBase;
    table.reserve(table.size() + n);
    for (int i = 0; i < n; ++i) {
        table.push(m_coordinateBase + i);
    }
}

} // namespace Velmix
