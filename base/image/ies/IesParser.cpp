#include "base/image/ies/IesParser.h"

#include "base/common/Exception.h"
#include "base/image/ies/DirectionDistributionImpl.h"
#include "base/io/TextInputStream.h"

#include <cmath>
#include <utility>
#include <vector>

namespace Velmix {

namespace {

enum class IesVersion { LM_63_1991, LM_63_1995, OTHER };

[[noreturn]] void fail(const String& message) { throw Exception(String(u"Error in IES file: ") + message); }

/// Runs the reads of one group; a failed number read becomes the group's message.
template <typename Reads, typename Message>
void readGroup(Reads reads, Message message) {
    try {
        reads();
    } catch (const Exception&) {
        fail(message());
    }
}

} // namespace

IesLight IesParser::parseIesLight(Io::TextInputStream& stream) const {
    // A file that ends before its TILT line (an empty one too) holds no profile.
    const auto nextLine = [&stream] {
        Optional<String> line = stream.readLine();
        if (!line.hasValue()) {
            fail(String(u"missing TILT line"));
        }
        return std::move(line.get());
    };
    String line = nextLine();
    IesVersion version = IesVersion::OTHER;
    if (line == String(u"IESNA91")) {
        version = IesVersion::LM_63_1991;
    } else if (line == String(u"IESNA:LM-63-1995")) {
        version = IesVersion::LM_63_1995;
    }

    String header;
    while (!line.startsWith(u"TILT=")) {
        header += line;
        line = nextLine();
    }
    String tilt = line.substr(5);
    tilt.trim();
    if (tilt == String(u"INCLUDE")) {
        stream.readLine(); // lamp-to-luminaire geometry
        int count = 0;
        stream >> count;
        if (count < 0) {
            fail(String(u"Wrong number of TILT angles: ") + toString(count));
        }
        float ignored = 0.f;
        for (int i = 0; i < count * 2; ++i) {
            stream >> ignored;
        }
    }

    int lamps = 0;
    float lumens = 0.f;
    float multiplier = 0.f;
    int verticalCount = -1;
    int horizontalCount = -1;
    readGroup([&] { stream >> lamps >> lumens >> multiplier >> verticalCount >> horizontalCount; },
              [&] {
                  return String(u"Invalid declaration of angles count: vertical/horizontal: ") +
                         toString(verticalCount) + u"/" + toString(horizontalCount);
              });
    // A table without vertical or horizontal angles cannot be evaluated.
    if (verticalCount < 1 || horizontalCount < 1 || verticalCount > 10000 || horizontalCount > 10000) {
        fail(String(u"Invalid declaration of angles count: vertical/horizontal: ") + toString(verticalCount) +
             u"/" + toString(horizontalCount));
    }

    int photometricType = 0;
    int unitsType = 0;
    float width = 0.f;
    float length = 0.f;
    float height = 0.f;
    readGroup([&] { stream >> photometricType >> unitsType >> width >> length >> height; },
              [] { return String(u"Invalid luminaire dimensions declaration"); });

    float ballastFactor = 0.f;
    float ballastLampFactor = 0.f;
    float inputWatts = 0.f;
    readGroup([&] { stream >> ballastFactor >> ballastLampFactor >> inputWatts; },
              [] { return String(u"Invalid input watts declaration"); });
    // A field reserved for future use in that edition.
    if (version == IesVersion::LM_63_1995) {
        ballastLampFactor = 1.f;
    }

    std::vector<float> vertical(static_cast<std::size_t>(verticalCount));
    readGroup([&] {
        for (float& angle : vertical) {
            stream >> angle;
        }
    },
              [] { return String(u"Invalid vertical angle"); });
    std::vector<float> horizontal(static_cast<std::size_t>(horizontalCount));
    readGroup([&] {
        for (float& angle : horizontal) {
            stream >> angle;
        }
    },
              [] { return String(u"Invalid horizontal angle"); });

    // Values grow as they are read, so a short file never holds the whole declared table.
    const float scale = ballastLampFactor * ballastFactor * multiplier;
    std::vector<float> values;
    readGroup([&] {
        const std::size_t count = std::size_t(verticalCount) * std::size_t(horizontalCount);
        for (std::size_t i = 0; i < count; ++i) {
            float candela = 0.f;
            stream >> candela;
            values.push_back(scale * candela);
        }
    },
              [] { return String(u"Invalid tabular value"); });

    // Symmetric tables are mirrored into the angles they stand for, so that evaluation sees the
    // whole beam: a quadrant table (0 to 90 degrees) into 0 to 180 (evaluation mirrors tables
    // ending at 180 about the 0-180 plane), a table symmetric about the 90-270 plane (90 to 270)
    // into 0 to 360. Each column of the result names the file's column it takes its values from.
    struct Column {
        float angle;
        int source;
    };
    const int fileColumns = horizontalCount;
    std::vector<Column> columns;
    for (int i = 0; i < fileColumns; ++i) {
        columns.push_back({horizontal[std::size_t(i)], i});
    }
    auto near = [](float a, float b) { return std::fabs(a - b) < 0.0001f; };
    if (fileColumns >= 2 && near(horizontal.back(), 90.f)) {
        for (int i = fileColumns - 2; i >= 0; --i) {
            columns.push_back({180.f - horizontal[std::size_t(i)], i});
        }
    } else if (fileColumns >= 2 && near(horizontal.front(), 90.f) && near(horizontal.back(), 270.f)) {
        std::vector<Column> full;
        for (int i = fileColumns - 1; i > 0; --i) {
            if (horizontal[std::size_t(i)] <= 180.f) {
                full.push_back({180.f - horizontal[std::size_t(i)], i});
            }
        }
        full.insert(full.end(), columns.begin(), columns.end());
        for (int i = fileColumns - 2; i >= 0; --i) {
            if (horizontal[std::size_t(i)] >= 180.f) {
                full.push_back({540.f - horizontal[std::size_t(i)], i});
            }
        }
        columns.swap(full);
    }

    const int v = verticalCount;
    const int h = int(columns.size());
    Array<float> verticalAngles(v);
    for (int j = 0; j < v; ++j) {
        verticalAngles[j] = vertical[std::size_t(j)];
    }
    Array<float> horizontalAngles(h);
    Bitmap<float, 1> intensities(h, v);
    for (int i = 0; i < h; ++i) {
        horizontalAngles[i] = columns[std::size_t(i)].angle;
        for (int j = 0; j < v; ++j) {
            intensities(i, j) = values[std::size_t(columns[std::size_t(i)].source) * v + j];
        }
    }
    IesLight light;
    light.distribution = makeShared<DirectionDistributionImpl>(std::move(verticalAngles), std::move(horizontalAngles),
                                                               std::move(intensities));
    light.header = std::move(header);
    return light;
}

} // namespace Velmix
