#pragma once
// Writes one "-o" output of a render: the beauty image and one image per render element of the
// job, all named after the output path, in the format its extension names.

#include "base/common/String.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Float4.h"
#include "base/image/ExrAttributes.h"
#include "base/io/FilePath.h"
#include "standalone/CommandLine.h"

namespace Velmix {

struct StandaloneJob;

namespace OutputSaving {

/// The flag word of IFrameBuffer::getBitmap for an output: 55 colour-mapped, 49 linear, plus 8
/// with alpha.
int bitmapFlags(bool colorMapped, bool alpha);

/// The file of element index (-1 the beauty) for the output path "D/N.E": "D/N.E" for the
/// beauty, "D/N<element name>.E" for an element (without ".E" when the path has no extension). The element name is made safe for a file name
/// first (separators, "..", control characters and the characters Str::escapeFilename replaces
/// become "_"), so every file stays in D.
FilePath outputFile(const FilePath& output, const String& elementName, bool beauty);

/// Checks before a render that the output can be written: its extension names a format with a
/// writer (an unknown or missing one throws the unrecognised-format Exception, which names the
/// formats that can be written; Radiance HDR has no writer)
/// and its folder takes a new file (else Exception::fileAccess for the output with the system's
/// reason: no such folder, permission denied, ...).
void checkOutput(const FilePath& output);

/// Writes the frame buffer's bitmap to file in the format its extension names (linear: no display
/// transform), with alpha (the colour premultiplied) or opaque, under a temporary name in its
/// folder that is renamed when complete; an EXR file's header carries the attributes. Throws on
/// failure.
void writeImage(const FilePath& file, const Bitmap<Float4, 1>& bitmap, bool linear, bool alpha = true,
                const ExrAttributes& attributes = {});

/// Writes the beauty, then every render element in the job's order; without alpha the files are
/// opaque and have no alpha channel. Each file is written under a
/// temporary name in its folder and renamed when complete, so no half-written file carries an
/// output's name and a failed write leaves the previous file as it was. A file that fails does
/// not stop the others; afterwards the failures are thrown, one message per line. Each file
/// written is said to the job's logger. An EXR file's header carries the render stamp, the colour
/// mapping and the statistics of the frame buffer (IFrameBuffer::getExrAttributes). Each file
/// written is said to the job's logger: "Wrote '<file>'", for an element with " (render element
/// '<name>')".
void writeOutputs(const FilePath& output, StandaloneJob& job, bool colorMapped, bool alpha);

/// Every output the command line asked for, each as writeOutputs writes it; one that fails does not
/// keep the others from being written, and afterwards all failures are thrown, one per line.
void writeOutputs(const Stack<OutputRequest>& outputs, StandaloneJob& job);

} // namespace OutputSaving
} // namespace Velmix
