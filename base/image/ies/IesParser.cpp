#include "base/image/ies/IesParser.h"

#include "base/common/Exception.h"
#include "base/image/ies/DirectionDistributionImpl.h"
#include "base/io/TextInputStream.h"

#include <cmath>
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
    String line = stream.readLine().get();
    IesVersion version = IesVersion::OTHER;
    if (line == String(u"IESNA91")) {
        version = IesVersion::LM_63_1991;
    } else if (line == String(u"IESNA:LM-63-1995")) {
        version = IesVersion::LM_63_1995;
    }

    String header;
    while (!line.startsWith(u"TILT=")) {
        header += line;
        line = stream.readLine().get();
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

    // A quadrant table (0 to 90 degrees, symmetric in each quadrant) is mirrored into 0 to 180
    // degrees; evaluation mirrors tables ending at 180 about the 0-180 plane.
    std::vector<float>* table = &values;
    std::vector<float> expanded;
    std::vector<float> expandedAngles;
    const int v = verticalCount;
    if (horizontalCount >= 2 && std::fabs(horizontal.back() - 90.f) < 0.0001f) {
        const int h = horizontalCount;
        expandedAngles = horizontal;
        expanded = values;
        for (int i = h - 2; i >= 0; --i) {
            expandedAngles.push_back(180.f - horizontal[std::size_t(i)]);
            expanded.insert(expanded.end(), values.begin() + std::ptrdiff_t(i) * v,
                            values.begin() + std::ptrdiff_t(i + 1) * v);
        }
        horizontal.swap(expandedAngles);
        table = &expanded;
    }

    const int h = int(horizontal.size());
    Array<float> verticalAngles(v);
    for (int j = 0; j < v; ++j) {
        verticalAngles[j] = vertical[std::size_t(j)];
    }
    Array<float> horizontalAngles(h);
    for (int i = 0; i < h; ++i) {
        horizontalAngles[i] = horizontal[std::size_t(i)];
    }
    Bitmap<float, 1> intensities(h, v);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < v; ++j) {
            intensities(i, j) = (*table)[std::size_t(i) * v + j];
        }
    }
    IesLight light;
    light.distribution = makeShared<DirectionDistributionImpl>(std::move(verticalAngles), std::move(horizontalAngles),
                                                               std::move(intensities));
    light.header = std::move(header);
    return light;
}

} // namespace Velmix
