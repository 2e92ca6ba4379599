// The frame buffer's EXR format: the whole state of a rectangle (mean colours of every element
// buffer, the beauty's sample weights, alpha, light-path splats, render statistics and the
// colour mapping) in one scan-line image, and the merge of such an image into the sums already
// held. File line y of a data window (x0, y0) - (x1 - 1, y1 - 1) holds frame row y0 + y1 - 1 - y,
// so a whole frame reads upright and a band lands on the same rows of another frame buffer.
//
// Files merged here may come from other machines: everything is checked (frame size, data
// window, weights, values, statistics text) and read completely before any sum changes.

#include "core/components/frameBuffer/FrameBuffer.h"

#include "base/io/FilePath.h"
#include "core/common/Stats.h"
#include "core/components/frameBuffer/MyInputStream.h"

#include <Iex.h>
#include <ImathBox.h>
#include <ImathMatrix.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Velmix {

namespace {

/// The file an image is written to, keeping the system's reason of its first failure. The
/// library's own file stream leaves the reason in errno, which the unwinding of its exception
/// may change before the writer reads it, and OpenEXR writes the line offsets in its file
/// object's destructor, which drops their failures: so this stream never throws, ignores the
/// writes after a failure, and close() tells whether everything reached the file.
class ReasonKeepingFile final : public Imf::OStream {
public:
    explicit ReasonKeepingFile(const char* path) : Imf::OStream(path), m_file(std::fopen(path, "wb")) {
        if (m_file == nullptr) {
            m_error = errno != 0 ? errno : EIO;
        }
    }
    ~ReasonKeepingFile() override { close(); }
    ReasonKeepingFile(const ReasonKeepingFile&) = delete;
    ReasonKeepingFile& operator=(const ReasonKeepingFile&) = delete;

    void write(const char c[], int n) override {
        if (m_error == 0 && n > 0 && std::fwrite(c, 1, std::size_t(n), m_file) != std::size_t(n)) {
            fail();
        }
        m_position += std::uint64_t(n > 0 ? n : 0);
    }
    std::uint64_t tellp() override { return m_position; }
    void seekp(std::uint64_t position) override {
        if (m_error == 0 && std::fseek(m_file, long(position), SEEK_SET) != 0) {
            fail();
        }
        m_position = position;
    }

    /// Closes the file; false when a write, a seek or the close failed (error() says why).
    bool close() {
        if (m_file != nullptr) {
            errno = 0;
            if (std::fclose(m_file) != 0 && m_error == 0) {
                fail();
            }
            m_file = nullptr;
        }
        return m_error == 0;
    }
    /// The system's error number of the first failure; 0 while there was none.
    int error() const { return m_error; }

private:
    void fail() { m_error = errno != 0 ? errno : EIO; }

    std::FILE* m_file;
    std::uint64_t m_position = 0;
    int m_error = 0;
};

const char* const WEIGHTS_CHANNEL = "VELMIX_FB_WEIGHTS";
const char* const SPLATTING_CHANNEL = "VELMIX_FB_SPLATTING";
const char* const CHANNEL_ATTRIBUTE = "velmix.ch.";
const char* const METADATA_ATTRIBUTE = "velmix.customMetadata";
const char* const SPLATTING_ATTRIBUTE = "velmix.splatting.coefficient";

const char LANE_NAMES[3] = {'R', 'G', 'B'};

std::string narrow(const String& text) {
    return text.toUtf8();
}

/// The unique channel prefixes of the buffers, in list order ("BEAUTY." reserved for the beauty,
/// whose channels are the plain R, G, B).
std::vector<std::string> channelPrefixes(const std::vector<FrameBufferElementBuffer>& buffers) {
    std::unordered_set<String> taken;
    std::vector<std::string> prefixes;
    for (const FrameBufferElementBuffer& buffer : buffers) {
        const String prefix = FrameBuffer::makeUniqueName(buffer.name + u".", taken);
        taken.insert(prefix);
        prefixes.push_back(narrow(prefix));
    }
    prefixes[0].clear();
    return prefixes;
}

bool isFiniteValue(float v) {
    return std::isfinite(v);
}

} // namespace

/// The format's reader and writer, with access to the frame buffer's arrays.
class FrameBufferExr {
public:
    static bool write(FrameBuffer& fb, Imf::OStream* stream, const char* path,
                      const IFrameBuffer::ExrStats& stats, const PixelRect& requested);
    /// With splatScale null the file's splat coefficient replaces the frame buffer's; otherwise
    /// it is handed out there (0 without one) and the frame buffer's stays.
    static Optional<IFrameBuffer::ExrStats> accumulate(FrameBuffer& fb, Imf::IStream* stream,
                                                       const char* path, float* splatScale);
};

bool FrameBufferExr::write(FrameBuffer& fb, Imf::OStream* stream, const char* path,
                           const IFrameBuffer::ExrStats& stats, const PixelRect& requested) {
    const int width = fb.m_size.x;
    const int height = fb.m_size.y;
    PixelRect r = requested;
    if (r.x1 == 0 && r.y1 == 0) {
        r.x1 = width;
        r.y1 = height;
    }
    // Never read outside the frame; a rectangle left without pixels writes nothing.
    r = PixelRect(std::clamp(r.x0, 0, width), std::clamp(r.y0, 0, height), std::clamp(r.x1, 0, width),
                  std::clamp(r.y1, 0, height));
    if (r.x1 <= r.x0 || r.y1 <= r.y0 || fb.m_buffers.empty()) {
        return false;
    }

    Imf::Header header(Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(width - 1, height - 1)),
                       Imath::Box2i(Imath::V2i(r.x0, r.y0), Imath::V2i(r.x1 - 1, r.y1 - 1)), 1.f,
                       Imath::V2f(0.f, 0.f), 1.f, Imf::INCREASING_Y, Imf::ZIP_COMPRESSION);

    header.insert("velmix.isVelmixExr", Imf::IntAttribute(1));
    insertExrAttributes(header, fb.getExrAttributes());
    for (const FrameBufferElementBuffer& buffer : fb.m_buffers) {
        header.insert(std::string(CHANNEL_ATTRIBUTE) + narrow(buffer.name), Imf::IntAttribute(1));
    }
    if (fb.m_hasSplats) {
        header.insert(SPLATTING_ATTRIBUTE, Imf::FloatAttribute(fb.imageSplatScale()));
    }
    header.insert(METADATA_ATTRIBUTE, Imf::StringAttribute(narrow(stats.toString())));

    const int w = r.width();
    const int h = r.height();
    // The alpha channel is the only copy: rows from the top of the rectangle down.
    std::vector<float> alpha(std::size_t(w) * std::size_t(h));
    for (int row = 0; row < h; ++row) {
        const int y = r.y1 - 1 - row;
        for (int x = 0; x < w; ++x) {
            const std::int64_t i = std::int64_t(y) * width + (r.x0 + x);
            const float sum = std::atomic_ref<float>(fb.m_alphaSums[i]).load(std::memory_order_relaxed);
            alpha[std::size_t(row) * std::size_t(w) + std::size_t(x)] =
                sum / std::max(fb.m_buffers[0].load(i)[3], 1e-6f);
        }
    }

    const Imath::Box2i dataWindow = header.dataWindow();
    Imf::ChannelList& channels = header.channels();
    Imf::FrameBuffer slices;
    const auto addChannel = [&](const std::string& name, const Imf::Slice& slice) {
        channels.insert(name, Imf::Channel(Imf::FLOAT));
        slices.insert(name, slice);
    };
    addChannel("A", Imf::Slice::Make(Imf::FLOAT, alpha.data(), dataWindow, sizeof(float),
                                     std::size_t(w) * sizeof(float)));
    // Slices straight over the four-float pixels: file line y reads frame row y0 + y1 - 1 - y,
    // a negative line stride from the rectangle's top row.
    const std::size_t pixelStride = sizeof(Float4);
    const std::size_t lineStride = std::size_t(0) - std::size_t(width) * sizeof(Float4);
    const auto over = [&](const Float4* pixels, int lane) {
        // File line y is frame row (y0 + y1 - 1) - y: the base is frame pixel (0, y0 + y1 - 1),
        // and each line steps one row down.
        const char* base =
            reinterpret_cast<const char*>(pixels + std::int64_t(r.y0 + r.y1 - 1) * width) + lane * 4;
        return Imf::Slice(Imf::FLOAT, const_cast<char*>(base), pixelStride, lineStride);
    };
    addChannel(WEIGHTS_CHANNEL, over(fb.m_buffers[0].pixels.data(), 3));
    const std::vector<std::string> prefixes = channelPrefixes(fb.m_buffers);
    for (std::size_t b = 0; b < fb.m_buffers.size(); ++b) {
        for (int c = 0; c < 3; ++c) {
            addChannel(prefixes[b] + LANE_NAMES[c], over(fb.m_buffers[b].pixels.data(), c));
        }
    }
    if (fb.m_hasSplats) {
        for (int c = 0; c < 3; ++c) {
            addChannel(std::string(SPLATTING_CHANNEL) + LANE_NAMES[c], over(fb.m_splats.data(), c));
        }
    }

    // A failure leaves the system's reason in errno (0 for a failure that has none).
    const std::unique_ptr<ReasonKeepingFile> file(stream == nullptr ? new ReasonKeepingFile(path) : nullptr);
    if (file != nullptr && file->error() != 0) {
        errno = file->error();
        return false;
    }
    bool written = true;
    try {
        Imf::OutputFile image(file != nullptr ? *file : *stream, header, Imf::globalThreadCount());
        image.setFrameBuffer(slices);
        image.writePixels(h);
    } catch (const Iex::BaseExc&) {
        written = false;
    }
    if (file != nullptr && !file->close()) {
        errno = file->error();
        return false;
    }
    if (!written) {
        errno = 0;
    }
    return written;
}

Optional<IFrameBuffer::ExrStats> FrameBufferExr::accumulate(FrameBuffer& fb, Imf::IStream* stream,
                                                            const char* path, float* splatScale) {
    using Result = Optional<IFrameBuffer::ExrStats>;
    if (splatScale != nullptr) {
        *splatScale = 0.f;
    }
    const int width = fb.m_size.x;
    const int height = fb.m_size.y;
    if (fb.m_buffers.empty()) {
        return Result();
    }
    try {
        Imf::InputFile file = stream != nullptr ? Imf::InputFile(*stream, Imf::globalThreadCount())
                                                : Imf::InputFile(path, Imf::globalThreadCount());
        const Imf::Header& header = file.header();
        const Imath::Box2i display = header.displayWindow();
        const Imath::Box2i data = header.dataWindow();
        if (display.min != Imath::V2i(0, 0) || display.max != Imath::V2i(width - 1, height - 1)) {
            return Result();
        }
        // The data window must lie inside the frame: the merge writes nowhere else.
        if (data.min.x < 0 || data.min.y < 0 || data.max.x >= width || data.max.y >= height ||
            data.min.x > data.max.x || data.min.y > data.max.y) {
            return Result();
        }

        IFrameBuffer::ExrStats stats;
        if (const auto* metadata = header.findTypedAttribute<Imf::StringAttribute>(METADATA_ATTRIBUTE)) {
            // Statistics from another machine are added to this one's: malformed text refuses
            // the file instead of adding garbage.
            const Optional<IFrameBuffer::ExrStats> parsed =
                IFrameBuffer::ExrStats::parse(String::fromUtf8(metadata->value()));
            if (!parsed.hasValue()) {
                return Result();
            }
            stats = *parsed;
        }
        const auto* coefficient = header.findTypedAttribute<Imf::FloatAttribute>(SPLATTING_ATTRIBUTE);
        const bool readSplats = coefficient != nullptr && fb.m_hasSplats;
        if (readSplats && !isFiniteValue(coefficient->value())) {
            return Result();
        }

        const int columns = data.max.x - data.min.x + 1;
        const int rows = data.max.y - data.min.y + 1;
        const std::size_t count = std::size_t(columns) * std::size_t(rows);
        // Column after column: value (x, y) of the window at (x - xmin) x rows + (y - ymin).
        const std::size_t columnStride = std::size_t(rows) * sizeof(float);
        const auto slice = [&](std::vector<float>& values) {
            values.assign(count, 0.f);
            return Imf::Slice::Make(Imf::FLOAT, values.data(), data, columnStride, sizeof(float));
        };
        Imf::FrameBuffer slices;
        std::vector<float> alpha;
        std::vector<float> weights;
        slices.insert("A", slice(alpha));
        slices.insert(WEIGHTS_CHANNEL, slice(weights));
        bool missing = false;
        const std::vector<std::string> prefixes = channelPrefixes(fb.m_buffers);
        std::vector<std::vector<float>> colours(fb.m_buffers.size() * 3);
        for (std::size_t b = 0; b < fb.m_buffers.size(); ++b) {
            const std::string attribute = std::string(CHANNEL_ATTRIBUTE) + narrow(fb.m_buffers[b].name);
            if (header.findTypedAttribute<Imf::IntAttribute>(attribute) == nullptr) {
                missing = true;
            }
            for (int c = 0; c < 3; ++c) {
                slices.insert(prefixes[b] + LANE_NAMES[c], slice(colours[b * 3 + std::size_t(c)]));
            }
        }
        std::vector<float> splats[3];
        if (readSplats) {
            for (int c = 0; c < 3; ++c) {
                slices.insert(std::string(SPLATTING_CHANNEL) + LANE_NAMES[c], slice(splats[c]));
            }
        }
        file.setFrameBuffer(slices);
        file.readPixels(data.min.y, data.max.y);

        // Nothing merges unless every value is usable: weights finite and not negative, every
        // other value finite.
        for (std::size_t k = 0; k < count; ++k) {
            if (!(weights[k] >= 0.f) || !isFiniteValue(weights[k]) || !isFiniteValue(alpha[k]) ||
                !isFiniteValue(weights[k] * alpha[k])) {
                return Result();
            }
        }
        for (const std::vector<float>& channel : colours) {
            if (!std::all_of(channel.begin(), channel.end(), isFiniteValue)) {
                return Result();
            }
        }
        for (const std::vector<float>& channel : splats) {
            if (!std::all_of(channel.begin(), channel.end(), isFiniteValue)) {
                return Result();
            }
        }

        for (int col = 0; col < columns; ++col) {
            const int x = data.min.x + col;
            for (int line = 0; line < rows; ++line) {
                const std::size_t k = std::size_t(col) * std::size_t(rows) + std::size_t(line);
                const int y = data.min.y + data.max.y - (data.min.y + line);
                const std::int64_t i = std::int64_t(y) * width + x;
                const float weight = weights[k];
                if (weight > 0.f) {
                    std::atomic_ref<float>(fb.m_alphaSums[i])
                        .fetch_add(weight * alpha[k], std::memory_order_relaxed);
                    for (std::size_t b = 0; b < fb.m_buffers.size(); ++b) {
                        const Float4 colour(colours[b * 3][k], colours[b * 3 + 1][k], colours[b * 3 + 2][k],
                                            0.f);
                        fb.m_buffers[b].accumulate(i, colour, weight);
                    }
                }
                if (readSplats) {
                    float* lanes = reinterpret_cast<float*>(&fb.m_splats[i]);
                    for (int c = 0; c < 3; ++c) {
                        std::atomic_ref<float>(lanes[c]).fetch_add(splats[c][k], std::memory_order_relaxed);
                    }
                }
            }
        }
        if (readSplats) {
            if (splatScale != nullptr) {
                *splatScale = coefficient->value();
            } else {
                fb.setSplatScale(coefficient->value());
            }
        }
        stats.missingElements = missing;
        return Result(stats);
    } catch (const std::exception&) {
        // The EXR library's failures (missing or damaged file, cut short) and bad_alloc of a
        // window too large for memory: the frame buffer is unchanged.
        return Result();
    }
}

ExrAttributes FrameBuffer::getExrAttributes() const {
    ExrAttributes attributes;
    const ColorMapping& mapping = m_postProcess->mapping;
    const SharedPtr<const FrameBufferStampCanvas::Snapshot> stamp = m_stamp.snapshot();
    attributes.push_back(ExrAttribute::ofString("velmix.renderstamp", stamp ? narrow(stamp->text) : std::string()));
    float matrix[4][4];
    mapping.matrix.toTransposed4x4(matrix);
    attributes.push_back(ExrAttribute::ofMatrix("velmix.colorMapping.tm", matrix));
    if (mapping.contrastEnabled) {
        attributes.push_back(ExrAttribute::ofFloat("velmix.colorMapping.contrast", mapping.contrastNegated));
    }
    attributes.push_back(ExrAttribute::ofFloat("velmix.colorMapping.whitepoint", 1.f / std::sqrt(mapping.highlightFactor)));
    attributes.push_back(ExrAttribute::ofFloat("velmix.colorMapping.gamma", 1.f / mapping.invGamma));
    const Stats* s = m_stats;
    const std::uint64_t rays = s != nullptr ? s->getCounter(IStats::RAYS) : 0;
    const std::uint64_t samples = s != nullptr ? s->getCounter(IStats::SAMPLES) : 0;
    const std::uint64_t passes = s != nullptr ? s->getCounter(IStats::PASSES) : 0;
    attributes.push_back(ExrAttribute::ofInt("velmix.stats.passes", int(std::uint32_t(passes))));
    attributes.push_back(ExrAttribute::ofInt("velmix.stats.time", s != nullptr ? s->getTotalTime() : 0));
    int lightTime = 0;
    if (s != nullptr) {
        for (int stage = IStats::STAGE_LIGHTS; stage <= IStats::STAGE_RENDERING; ++stage) {
            lightTime += s->getStageTime(stage);
        }
    }
    attributes.push_back(
        ExrAttribute::ofInt("velmix.stats.raysPerSecond", int(float(rays) / float(std::max(1, lightTime)) * 1000.f)));
    attributes.push_back(
        ExrAttribute::ofFloat("velmix.stats.raysPerSample", float(rays) / float(std::max<std::uint64_t>(samples, 1))));
    return attributes;
}

bool FrameBuffer::saveExr(const FilePath& path, const ExrStats& stats, const PixelRect& region) {
    const String expanded =
        m_stats != nullptr ? m_stats->formatRenderStamp(path.nativeStr(), true) : path.nativeStr();
    const std::string narrowPath = narrow(FilePath(expanded).nativeStr());
    return FrameBufferExr::write(*this, nullptr, narrowPath.c_str(), stats, region);
}

Optional<IFrameBuffer::ExrStats> FrameBuffer::loadExr(const FilePath& path) {
    const std::string narrowPath = narrow(path.nativeStr());
    return FrameBufferExr::accumulate(*this, nullptr, narrowPath.c_str(), nullptr);
}

Optional<IFrameBuffer::ExrStats>
FrameBuffer::accumulateFromExr(const Stack<std::uint8_t, HeapAllocator, int>& bytes, float* splatScale) {
    MyInputStream stream(bytes.data(), bytes.size());
    float coefficient = 0.f;
    const Optional<ExrStats> result = FrameBufferExr::accumulate(*this, &stream, "{memory}", &coefficient);
    if (splatScale != nullptr) {
        *splatScale = result ? coefficient : 0.f;
    }
    return result;
}

} // namespace Velmix
