#pragma once
// Test helpers of distributed rendering: EXR dumps of a small frame buffer, hostile variants of
// them, and the raw framing bytes a misbehaving peer would send.

#include "base/io/FileSystem.h"
#include "core/structs/FrameSettings.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/Framing.h"
#include "base/platform/net/SocketTesting.h"
#include "core/api/IFrameBuffer.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"

#include <ImathBox.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace Velmix::Testing {

inline Net::Blob blobOf(const std::string& bytes) {
    Net::Blob blob;
    blob.resize(int(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), blob.begin());
    return blob;
}

/// A width x height frame buffer without host elements.
inline std::unique_ptr<FrameBuffer> smallFrameBuffer(int width, int height, bool drSlave = false) {
    auto fb = std::make_unique<FrameBuffer>(nullptr, drSlave);
    fb->setup(FrameSettings::read(frameSettings(width, height)), Array<SharedPtr<IRenderElement>>());
    return fb;
}

/// The bytes of an EXR dump of a width x height frame whose pixel (x, y) (buffer rows) holds one
/// sample of value, with the statistics given.
inline std::string dumpBytes(int width, int height, int x, int y, float value, const IFrameBuffer::ExrStats& stats) {
    TestDirectory dir;
    auto fb = smallFrameBuffer(width, height);
    fb->addSample(Pixel(x, y), Float4(value, value, value, 0.f), 1.f, 1.f, nullptr);
    const FilePath path = dir / u"dump.exr";
    if (!fb->saveExr(path, stats, PixelRect())) {
        return std::string();
    }
    return readBytes(path);
}

/// A dump of a light-tracing node: splat sum at (x, y) and the node's splat coefficient (pixels
/// of a pass over the light paths it has traced).
inline std::string splatDumpBytes(int width, int height, int x, int y, float splat, float coefficient) {
    TestDirectory dir;
    auto fb = std::make_unique<FrameBuffer>(nullptr, false);
    MapSettings settings = frameSettings(width, height);
    settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(1));
    fb->setup(FrameSettings::read(settings), Array<SharedPtr<IRenderElement>>());
    fb->addSplat(Pixel(x, y), Float4(splat, splat, splat, 0.f));
    fb->setSplatScale(coefficient);
    const FilePath path = dir / u"dump.exr";
    if (!fb->saveExr(path, IFrameBuffer::ExrStats(), PixelRect())) {
        return std::string();
    }
    return readBytes(path);
}

/// The dump rewritten channel by channel, uncompressed, after change has seen the header and
/// every channel's values (named, column after column over the data window).
inline std::string rewriteDump(const std::string& dump,
                               const std::function<void(Imf::Header&, std::map<std::string, std::vector<float>>&)>& change) {
    TestDirectory dir;
    const FilePath in = dir / u"in.exr";
    {
        std::ofstream out(in.nativeUtf8(), std::ios::binary);
        out << dump;
    }
    Imf::InputFile file(in.nativeUtf8().c_str());
    Imf::Header header = file.header();
    const Imath::Box2i data = header.dataWindow();
    const int columns = data.max.x - data.min.x + 1;
    const int rows = data.max.y - data.min.y + 1;
    std::map<std::string, std::vector<float>> values;
    Imf::FrameBuffer slices;
    for (auto c = header.channels().begin(); c != header.channels().end(); ++c) {
        std::vector<float>& v = values[c.name()];
        v.assign(std::size_t(columns) * std::size_t(rows), 0.f);
        slices.insert(c.name(), Imf::Slice::Make(Imf::FLOAT, v.data(), data, sizeof(float),
                                                 std::size_t(columns) * sizeof(float)));
    }
    file.setFrameBuffer(slices);
    file.readPixels(data.min.y, data.max.y);
    change(header, values);
    header.compression() = Imf::NO_COMPRESSION;
    Imf::ChannelList channels;
    for (auto c = header.channels().begin(); c != header.channels().end(); ++c) {
        channels.insert(c.name(), Imf::Channel(Imf::FLOAT));
    }
    header.channels() = channels;
    const Imath::Box2i outData = header.dataWindow();
    Imf::FrameBuffer outSlices;
    for (auto& [name, v] : values) {
        outSlices.insert(name, Imf::Slice::Make(Imf::FLOAT, v.data(), outData, sizeof(float),
                                                std::size_t(columns) * sizeof(float)));
    }
    const FilePath out = dir / u"out.exr";
    {
        Imf::OutputFile written(out.nativeUtf8().c_str(), header);
        written.setFrameBuffer(outSlices);
        written.writePixels(rows);
    }
    return readBytes(out);
}

/// The weights channel of a dump set to NaN at every pixel.
inline std::string dumpWithNanWeights(const std::string& dump) {
    return rewriteDump(dump, [](Imf::Header&, std::map<std::string, std::vector<float>>& values) {
        for (auto& [name, v] : values) {
            if (name.find("WEIGHTS") != std::string::npos) {
                std::fill(v.begin(), v.end(), std::numeric_limits<float>::quiet_NaN());
            }
        }
    });
}

/// A dump whose data window is moved right by dx columns (partly outside the frame).
inline std::string dumpMoved(const std::string& dump, int dx) {
    return rewriteDump(dump, [dx](Imf::Header& header, std::map<std::string, std::vector<float>>&) {
        Imath::Box2i data = header.dataWindow();
        data.min.x += dx;
        data.max.x += dx;
        header.dataWindow() = data;
    });
}

} // namespace Velmix::Testing
