#pragma once
// Reader of OBJ geometry files into one geometry group of the scene: positions, normals and
// mapping coordinates are appended to the group's arrays, every face becomes one or two triangle
// primitives. The subset read:
//
//   v x y z            position            vn x y z   normal (normalised)
//   vt u v [w]         mapping coordinate  usemtl 3   material number for the faces that follow
//   f v/t/n v/t/n v/t/n [v/t/n]            triangle or quadrilateral (more corners: the first four)
//   f v//n v//n v//n [v//n]                the same with mapping coordinate 1 at every corner
//   a N p0/../pN/t/n0/../nN (x 3)          a triangle moving over N + 1 motion samples
//   #, g, o, s lines are ignored; other lines are warnings.
//
// Indices are 1-based positions among the file's own elements, which follow what the group
// already held when the read began (another file's). Every problem ends the read with a fatal
// report naming the file, the line number and the whole line; what was added before stays in the
// group. Mapping: one channel, each corner naming its coordinate through the group's map-index
// table. A corner whose normal has zero length ("vn 0 0 0", written by exporters for degenerate
// faces) takes its triangle's geometric normal; one warning names the file and the count of such
// corners. A line that names a degenerate triangle adds nothing
// and writes "d" ("D" for half of a quadrilateral) to standard error; every 8192nd line writes "."
// to standard output. Either ends with a line break once the file is read.
//
// Files are read in large blocks and parsed in place; the encoding comes from a byte-order mark
// (UTF-8, UTF-16 either order), else 8-bit text.

#include "core/api/TriangleData.h"

#include "base/common/String.h"
#include "base/io/BinaryInputStream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velmix {

class IGeometryGroup;
class ParserStateBase;

class ObjReader {
public:
    ObjReader(const ParserStateBase& state, IGeometryGroup& group);

    /// Reads the whole stream (the state's file) into the group.
    void read(Io::BinaryInputStream& stream);

    /// Lines between two progress dots.
    static constexpr int PROGRESS_LINES = 8192;

private:
    enum class Encoding { Bytes, Utf8, Utf16Le, Utf16Be };

    void readLines(Io::BinaryInputStream& stream);
    void readUtf16(Io::BinaryInputStream& stream, bool bigEndian);
    /// One line: raw holds it in the file's encoding (without its end).
    void parseLine(std::string_view raw);
    void parseCoordinates(std::string_view line);
    void parseFace(std::string_view line);
    void parseAnimatedFace(std::string_view line);
    void parseWordLine(std::string_view line);
    void addTriangle(const IndexTriple& vertices, const IndexTriple& normals, const IndexTriple& mapping, char note);
    bool isZeroNormal(std::int32_t index) const;
    /// Corners whose normal is zero take faceNormal (normalised; added to the group once).
    void replaceZeroNormals(IndexTriple& normals, const Dir& faceNormal);
    void completeMapping();
    [[noreturn]] void fatal(const char16_t* message) const;
    void warning(const char16_t* message) const;
    /// The current line as read, for messages.
    String wholeLine() const;

    const ParserStateBase& m_state;
    IGeometryGroup& m_group;
    /// What the group held when the read began: the file's indices count from there.
    int m_vertexBase;
    int m_normalBase;
    int m_coordinateBase;
    int m_tableBase;
    Encoding m_encoding = Encoding::Bytes;
    int m_lineNumber = 0;
    int m_material = -1;
    std::string_view m_raw;
    /// The current line narrowed to one byte per character, when it is not the raw bytes.
    std::string m_narrow;
    String m_wide;
    TriangleData m_triangle;
    std::int64_t m_zeroNormalCorners = 0;
    bool m_dotsWritten = false;
    bool m_notesWritten = false;
};

} // namespace Velmix
