/*
 * Takes texture baking from the host's bake elements to image files. Elements are first accepted
 * or refused, then each gets an output path that has been tested for writing, and after rendering
 * the frame buffer's elements are copied one by one into a shared host bitmap and written out.
 * Problems with a single element are logged and cost only that element, so the others are still
 * baked. The output path depends on the host's saved baking settings, with the render output's
 * folder as the fallback.
 */
#include "hostplugin/core/BakeOutputs.h"

#include "base/common/Exception.h"
#include "base/io/FileSystem.h"
#include "base/io/TextInputStream.h"
#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostplugin/velmixApi/MaxLogger.h"

#include <memory>

namespace Velmix {

namespace {

/// The element's name; its class name when it has none.
String elementName(Host::IRenderElement& element) {
    const Host::MCHAR* name = element.ElementName();
    if (name && name[0]) {
        return Host::fromHost(name);
    }
    Host::MSTR className;
    element.GetClassName(className);
    return Host::fromHost(className);
}

/// The folder of the host's render output; empty when it has none.
FilePath renderOutputFolder() {
    Host::Interface* host = Host::GetCOREInterface();
    if (!host) {
        return FilePath();
    }
    const FilePath output(Host::fromHost(host->GetRendFileBI().Filename()));
    return FilePath(output.parentDirectory());
}

} // namespace

// Returns null for an element of another kind. A differing size is only a warning, and the element
// is still returned. The element must not be null, because the refusal message reads its name.
VelmixBakeElement* acceptBakeElement(Host::MaxBakeElement* element, int width, int height) {
    VelmixBakeElement* own = asVelmixBakeElement(element);
    if (!own) {
        logError(43, "Element '" + elementName(*element) + "' is not supported by Velmix texture baking and will be ignored.",
                 LogAttachment(), 0);
        return nullptr;
    }
    int w = 0, h = 0;
    own->GetOutputSz(w, h);
    if (w != width || h != height) {
        logWarning(44, "Element '" + elementName(*own) + "' has resolution " + toString(w) + "x" + toString(h) +
                           ", but the bake render resolution is " + toString(width) + "x" + toString(height) +
                           ".\nVelmix does not support texture baking to different resolutions, the higher "
                           "resolution will be used.",
                   LogAttachment(), 0);
    }
    return own;
}

// The first line containing the key decides, even if it has no equals sign, in which case there is
// no folder. An empty result is an ordinary answer that lets bakeOutputFile fall back to the
// render output's folder.
FilePath readBakeOutputFolder() {
    Host::BitmapManager* manager = Host::GetBitmapManager();
    const Host::MCHAR* directory = manager ? manager->GetDir(Host::APP_PLUGCFG_DIR) : nullptr;
    if (!directory || !directory[0]) {
        return FilePath();
    }
    const FilePath file = FilePath(Host::fromHost(directory)) / "BakeTexture.ini";
    // A host whose baking dialog was never opened has no such file: no folder.
    if (!Io::fileExists(file)) {
        return FilePath();
    }
    try {
        Io::TextInputStream in(file, 1);
        while (const Optional<String> line = in.readLine()) {
            if (line->find("FileOutput_FilePath") == String::nPos) {
                continue;
            }
            const int equals = line->find("=");
            // Only the first equals sign separates: "FileOutput_FilePath=C:\a=b" yields "C:\a=b".
            return equals == String::nPos ? FilePath() : FilePath(line->substr(equals + 1));
        }
    } catch (const Exception&) {
        // Unreadable: no folder.
    }
    return FilePath();
}

// An empty result means the element cannot be baked and that the reason has already been logged,
// so a caller need not report it again.
Optional<FilePath> bakeOutputFile(VelmixBakeElement& element) {
    const String name = Host::fromHost(element.GetFileName());
    if (name.isEmpty()) {
        logError(48, "Bake element '" + elementName(element) + "' has no output file name; it is not baked.",
                 LogAttachment(), 0);
        return std::nullopt;
    }
    FilePath file(name);
    // Either kind of slash counts as naming a folder, so "tex/wood.png" is used as it stands,
    // while "wood.png" is placed in the bake output folder or, failing that, in the render
    // output's.
    if (name.find("/") == String::nPos && name.find("\\") == String::nPos) {
        FilePath folder = readBakeOutputFolder();
        if (folder.isEmpty()) {
            folder = renderOutputFolder();
        }
        if (folder.isEmpty()) {
            logError(48, "Bake element '" + elementName(element) + "': the output file '" + name +
                             "' names no folder, and neither the bake output folder (\"FileOutput_FilePath\" in "
                             "BakeTexture.ini) nor the render output names one; it is not baked.",
                     LogAttachment(), 0);
            return std::nullopt;
        }
        file = folder / name;
    }
    Host::MSTR reason;
    // The host explains a refusal through reason, which goes into the log along with the path.
    if (!Host::Bitmap::CanWrite(Host::toHost(file.nativeStr()), reason)) {
        logError(48, "Bake element '" + elementName(element) + "' cannot be written to " + file.nativeStr() + ": " +
                         Host::fromHost(reason) + "; it is not baked.",
                 LogAttachment(), 0);
        return std::nullopt;
    }
    return file;
}

// Returns how many files were written, which can be less than the number of entries; 0 also covers
// the case where no bitmap could be made.
int saveBakeOutputs(const Stack<ElementCollection::Entry>& entries, IFrameBuffer* frameBuffer, const FrameShape& frame) {
    Host::BitmapInfo info;
    info.SetWidth(frame.resolution.x);
    info.SetHeight(frame.resolution.y);
    info.SetFlags(Host::MAP_HAS_ALPHA);
    // One bitmap of the full frame size serves all elements. Each copy overwrites the same region
    // and sets the data mark anew, so an element must be written before the next one is copied.
    std::unique_ptr<Host::Bitmap> bitmap(Host::GetBitmapManager()->Create(&info));
    if (!bitmap) {
        logError(48, "Texture baking: no bitmap of " + toString(frame.resolution.x) + "x" + toString(frame.resolution.y) +
                         " pixels could be made; no baked texture is saved.",
                 LogAttachment(), 0);
        return 0;
    }
    int written = 0;
    for (const ElementCollection::Entry& entry : entries) {
        VelmixBakeElement* element = entry.element ? asVelmixBakeElement(entry.element) : nullptr;
        // Entries that are not enabled bake elements, or that have no index in the frame buffer,
        // are passed over without a message.
        if (!element || !element->IsEnabled() || entry.coreIndex < 0) {
            continue;
        }
        // 14 is 2 + 4 + 8: colour-mapped values, the render stamp and the frame buffer's alpha.
        vfbToMax(frameBuffer, entry.coreIndex, bitmap.get(), frame.region, 14);
        Host::BitmapInfo output;
        output.SetName(Host::toHost(entry.file.nativeStr()));
        if (!bitmap->Write(&output)) {
            logError(48, "Bake element '" + elementName(*element) + "' cannot be written to " + entry.file.nativeStr() +
                             ": " + Host::fromHost(bitmap->LastError()),
                     LogAttachment(), 0);
            // One failed file does not stop the remaining elements; it is just not counted.
            continue;
        }
        ++written;
    }
    return written;
}

} // namespace Velmix
