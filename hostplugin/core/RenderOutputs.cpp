#include "hostplugin/core/RenderOutputs.h"

#include "base/common/Exception.h"
#include "base/image/BitmapIterator.h"
#include "base/image/ImageWriter.h"
#include "base/io/FilePath.h"
#include "base/system/Shell.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/RenderElementData.h"
#include "host/HostText.h"
#include "host/Interface.h"
#include "host/Node.h"
#include "host/RenderElements.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/RenderParams.h"
#include "hostplugin/core/RenderRecord.h"
#include "hostplugin/renderElements/RenderElementCatalogue.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxLogger.h"


namespace Velmix {

namespace {

/// The beauty with alpha, colour-mapped, as the image writer reads it: the frame buffer's colour
/// is premultiplied (the mean of every sample, background included).
class RgbaBitmapIterator : public Abstract::BitmapIterator {
public:
    explicit RgbaBitmapIterator(const Bitmap<Float4, 1>& pixels) : m_pixels(pixels) {}
    Pixel getSize() const override { return Pixel(m_pixels.getWidth(), m_pixels.getHeight()); }
    Rgb getPixel(const Pixel& p, float& alpha) override {
        const Float4& c = m_pixels(p.x, p.y);
        alpha = c[3];
        return Rgb(c[0], c[1], c[2]);
    }
    Alpha alphaKind() const override { return Alpha::PREMULTIPLIED; }

private:
    const Bitmap<Float4, 1>& m_pixels;
};

} // namespace

// The help pages are numbered by message code + 1050; the problem-report page is page 2001.
String problemReportPage() { return helpLink(2001 - 1050); }

LogAttachment websiteButton() {
    LogAttachment attachment;
    attachment.label = "Go to website";
    attachment.action = makeFunction<void()>([] { Utils::openInBrowser(problemReportPage()); });
    return attachment;
}

ElementCollection::ElementCollection(RenderRecord& record, RenderParams& params, MaxSettings& settings)
    : m_record(record), m_interactive(params.interactive),
      m_baking(params.bakeNode != nullptr) {
    if (m_baking) {
        m_enabled = true;
        auto* bake = static_cast<Host::INodeBakeProperties*>(params.bakeNode->GetInterface(Host::INodeBakeProperties::ID));
        for (int i = 0; bake && i < bake->GetNumBakeElements(); ++i) {
            Host::MaxBakeElement* element = bake->GetBakeElement(i);
            if (!element || !element->IsEnabled()) {
                continue;
            }
            Entry entry;
            entry.element = element;
            m_entries.push(entry);
        }
        return;
    }
    m_manager = params.skipElements ? nullptr : params.GetRenderElementMgr();
    m_enabled = m_manager && m_manager->GetElementsActive();
    if (!m_enabled) {
        return;
    }
    for (int i = 0; i < m_manager->NumRenderElements(); ++i) {
        Entry entry;
        Host::ReferenceTarget* target = m_manager->GetRenderElement(i);
        auto* element = dynamic_cast<Host::IRenderElement*>(target);
        if (element && element->IsEnabled() && isCatalogueElement(element->ClassID())) {
            entry.element = element;
        }
        m_entries.push(entry);
    }
}

void ElementCollection::saveOutputs(bool completed) {
    if (m_interactive || !m_enabled || !completed) {
        return;
    }
    IFrameBuffer* frameBuffer = m_record.frameBuffer;
    if (m_baking) {
        // The product's bake elements describe no core element in this build: nothing to write.
        return;
    }
    const int n = m_entries.size();
    const int m = m_manager->NumRenderElements();
    if (n != m) {
        logError(5, "There were " + toString(n) + " render elements before rendering, but now there are " + toString(m) +
                        ". Adding/removing render elements during rendering is not supported. No render elements "
                        "will be saved.",
                 LogAttachment(), 0);
        return;
    }
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        auto* element = dynamic_cast<Host::IRenderElement*>(m_manager->GetRenderElement(i));
        if (element && (!element->IsEnabled() || m_entries[i].coreIndex == NO_CORE_ELEMENT)) {
            element = nullptr;
        }
        const Host::IRenderElement* expected = m_entries[i].coreIndex == NO_CORE_ELEMENT ? nullptr : m_entries[i].element;
        if (element != expected) {
            logError(5, "Render element #" + toString(i + 1) +
                            " changed during rendering. Changing render elements during rendering is not supported. No "
                            "render elements will be saved.",
                     LogAttachment(), 0);
            changed = true;
        }
    }
    if (changed) {
        return;
    }
    for (const Entry& entry : m_entries) {
        if (entry.element && entry.coreIndex != NO_CORE_ELEMENT) {
            saveElementOutput(entry.element, frameBuffer, entry.coreIndex, m_record.frame.region);
        }
    }
}

void saveElementOutput(Host::IRenderElement* element, IFrameBuffer* frameBuffer, int coreIndex, const PixelRect& region) {
    Host::PBBitmap* output = nullptr;
    element->GetPBBitmap(output);
    if (output && output->bm) {
        vfbToMax(frameBuffer, coreIndex, output->bm, region, 14);
        return;
    }
    logError(3, "Internal error: Unable to save render elements. Please report us this problem at " +
                    problemReportPage() + ".",
             websiteButton(), 0);
}

void fillElementData(Host::IRenderElement& element, const String& coreTypeName, RenderElementData& data) {
    const String type = coreTypeName.toLower();
    data.typeName = type;
    data.instanceName = element.ElementName() ? Host::fromHost(element.ElementName()) : String();
    data.antialiased = element.IsFilterEnabled() != 0;
    if (!data.antialiased && (type == String("components") || type == String("shadows") || type == String("rawcomponent"))) {
        logError(13, "Shading render element " + data.instanceName + " cannot have antialiasing disabled.",
                 LogAttachment(), 0);
        data.antialiased = true;
    }
}

String makeHostReport() {
    XmlWriterNode report("3zurev");
    const bool gamma = Host::gammaMgr.IsEnabled();
    const float display = gamma ? Host::gammaMgr.GetDisplayGamma() : 1.f;
    report.addChild("max_version", toString(getMaxVersion()));
    report.addChild("display_gamma", toString(display));
    // The layer has one gamma for display, input and output files.
    report.addChild("input_gamma", toString(display));
    report.addChild("output_gamma", toString(display));
    return report.toString(false);
}

bool saveToneMappedExr(IStats& stats, const FilePath& path, IFrameBuffer* frameBuffer) {
    const Bitmap<Float4, 1> pixels = frameBuffer->getBitmap(IFrameBuffer::ELEMENT_BEAUTY, 59, PixelRect());
    const String native = path.nativeStr();
    const String stem = native.length() >= 4 ? native.substr(0, native.length() - 4) : native;
    const String name = stats.formatRenderStamp(stem + "_toneMapped.exr", true);
    try {
        RgbaBitmapIterator iterator(pixels);
        saveImage(FilePath(name), iterator, false, ImageFormat::FROM_FILE_NAME);
    } catch (const Exception&) {
        return false;
    }
    return frameBuffer->saveExr(path, stats.getExrStats(), PixelRect());
}

} // namespace Velmix
