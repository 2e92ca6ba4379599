#include "standalone/OutputSaving.h"

#include "base/common/Exception.h"
#include "base/common/Optional.h"
#include "base/common/Str.h"
#include "base/image/ImageFormat.h"
#include "base/image/ImageWriter.h"
#include "base/io/FileSystem.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IRenderElement.h"
#include "core/api/Logger.h"
#include "standalone/RgbaBitmapIterator.h"
#include "standalone/StandaloneJob.h"


#include <string>

namespace Velmix::OutputSaving {

namespace {

const char16_t WRITABLE_FORMATS[] = u".exr, .png, .jpg, .jpeg, .bmp, .tga, .tif, .tiff or .gif";

String safeElementName(const String& name) {
    String safe = Str::escapeFilename(name);
    for (int i = 0; i < safe.length(); ++i) {
        if (safe[i] < 0x20 || safe[i] == 0x7f) {
            safe[i] = u'_';
        }
    }
    return safe;
}

} // namespace

int bitmapFlags(bool colorMapped, bool alpha) {
    return (colorMapped ? 55 : 49) + (alpha ? 8 : 0);
}

FilePath outputFile(const FilePath& output, const String& elementName, bool beauty) {
    const auto [folder, name, extension] = output.split(FilePath::NO_EXTENSION);
    const String suffix = beauty ? String() : safeElementName(elementName);
    return FilePath(folder) / (name + suffix + (extension.isEmpty() ? String() : u"." + extension));
}

void checkOutput(const FilePath& output) {
    const FilePath beauty = outputFile(output, String(), true);
    try {
        imageFormatFromFileName(beauty);
    } catch (const Exception& e) {
        // The reader's message, with what would be accepted.
        throw Exception(e.getMessage() + u": the extension of an output names its format, one of " + WRITABLE_FORMATS);
    }
    checkImageOutput(beauty);
}

void writeImage(const FilePath& file, const Bitmap<Float4, 1>& bitmap, bool linear, bool alpha,
                const ExrAttributes& attributes) {
    RgbaBitmapIterator pixels(bitmap, alpha ? RgbaBitmapIterator::Alpha::PREMULTIPLIED : RgbaBitmapIterator::Alpha::NONE);
    saveImageReplacing(file, pixels, linear, attributes);
}

void writeOutputs(const FilePath& output, StandaloneJob& job, bool colorMapped, bool alpha) {
    const int flags = bitmapFlags(colorMapped, alpha);
    // Every file of the output has its extension: an unknown one writes none of them.
    imageFormatFromFileName(outputFile(output, String(), true));
    const ExrAttributes attributes = job.frameBuffer->getExrAttributes();
    // A file that fails does not keep the others from being written.
    Optional<Exception> failure;
    for (int index = -1; index < int(job.renderElements.size()); ++index) {
        const FilePath file = index < 0 ? outputFile(output, String(), true)
                                        : outputFile(output, job.renderElements[index]->getInstanceName(), false);
        try {
            const Bitmap<Float4, 1> bitmap = job.frameBuffer->getBitmap(index, flags, PixelRect());
            writeImage(file, bitmap, !colorMapped, alpha, attributes);
            if (job.logger) {
                job.logger->log(LogMessage(LogMessage::INFO,
                                           u"Wrote '" + file.genericStr() + u"'" +
                                               (index < 0 ? String()
                                                          : u" (render element '" +
                                                                job.renderElements[index]->getInstanceName() + u"')")));
            }
        } catch (const Exception& e) {
            failure = failure ? Exception(failure->getMessage() + u"\n" + e.getMessage()) : e;
        }
    }
    if (failure) {
        throw failure.get();
    }
}

void writeOutputs(const Stack<OutputRequest>& outputs, StandaloneJob& job) {
    String failures;
    for (const OutputRequest& output : outputs) {
        try {
            writeOutputs(output.path, job, output.colorMapped, output.alpha);
        } catch (const Exception& e) {
            failures += (failures.isEmpty() ? String() : String(u"\n")) + e.getMessage();
        }
    }
    if (!failures.isEmpty()) {
        throw Exception(failures);
    }
}

} // namespace Velmix::OutputSaving
