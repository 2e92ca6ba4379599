#include "hostplugin/core/RenderOutputs.h"

#include "base/common/Exception.h"
#include "base/image/BitmapIterator.h"
#include "base/image/ImageWriter.h"
#include "base/io/FilePath.h"
#include "base/system/Shell.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IRenderElement.h"
#include "core/api/IStats.h"
#include "core/api/RenderElementData.h"
#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/BakeOutputs.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostplugin/velmixApi/RenderRecord.h"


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

/// The elements taken for a frame, held as references for as long as the frame's collection.
class ElementCollection::Hold : public Host::ReferenceMaker {
public:
    Host::SClass_ID SuperClassID() override { return Host::REF_TARGET_CLASS_ID; }
    int NumRefs() override { return int(m_targets.size()); }
    Host::RefTargetHandle GetReference(int i) override {
        return i >= 0 && i < int(m_targets.size()) ? m_targets[std::size_t(i)] : nullptr;
    }
    void SetReference(int i, Host::RefTargetHandle target) override {
        if (i >= 0 && i < int(m_targets.size())) {
            m_targets[std::size_t(i)] = target;
        }
    }
    int add(Host::ReferenceTarget* target) {
        m_targets.push_back(nullptr);
        const int index = int(m_targets.size()) - 1;
        ReplaceReference(index, target);
        return index;
    }
    ~Hold() override {
        // Released without deleting first, then each target deletes itself when nothing else
        // holds it (an element the user removed during the frame).
        DeleteAllRefsFromMe();
    }

private:
    std::vector<Host::ReferenceTarget*> m_targets;
};

namespace {

/// Makes the core element of one host element; false when it asked for none or the core
/// refused it (reported).
template <typename Element>
bool makeCoreElement(Element& element, RenderParams& params, RenderRecord& record, int& coreIndex) {
    RenderElementData data;
    fillElementData(element, element.classDesc()->coreTypeName(), data);
    element.getAdditionalSettings(params, data);
    if (data.typeName.isEmpty()) {
        return false;
    }
    SharedPtr<IRenderElement> core;
    try {
        core = record.core->createRenderElement(data);
    } catch (const Exception& e) {
        logError(3, "Render element " + data.instanceName + " cannot be rendered: " + e.getMessage(), LogAttachment(),
                 0);
        return false;
    }
    element.setColorMapped(core->isColorMapped() ? 1 : 0);
    coreIndex = int(record.renderElements.size());
    record.renderElements.reallocate(record.renderElements.size() + 1, true);
    record.renderElements[coreIndex] = core;
    return true;
}

} // namespace

ElementCollection::ElementCollection(RenderRecord& record, RenderParams& params, MaxSettings& settings)
    : m_record(record), m_hold(std::make_unique<Hold>()), m_interactive(params.interactive),
      m_baking(params.bakeNode != nullptr) {
    record.renderElements.clear();
    if (m_baking) {
        m_enabled = true;
        auto* bake = static_cast<Host::INodeBakeProperties*>(params.bakeNode->GetInterface(Host::INodeBakeProperties::ID));
        for (int i = 0; bake && i < bake->GetNumBakeElements(); ++i) {
            Host::MaxBakeElement* element = bake->GetBakeElement(i);
            if (!element || !element->IsEnabled()) {
                continue;
            }
            Entry entry;
            VelmixBakeElement* own = acceptBakeElement(element, params.devWidth, params.devHeight);
            // An element whose file cannot be written is left out before the bake renders.
            const Optional<FilePath> file = own ? bakeOutputFile(*own) : std::nullopt;
            if (file) {
                entry.element = own;
                entry.file = *file;
                makeCoreElement(*own, params, record, entry.coreIndex);
            }
            m_entries.push(entry);
        }
        return;
    }
    // A material-editor sample has no element outputs.
    m_manager = params.skipElements || params.inMtlEdit ? nullptr : params.GetRenderElementMgr();
    m_enabled = m_manager && m_manager->GetElementsActive();
    if (!m_enabled) {
        return;
    }
    // The list as the frame starts; later changes are found by the checks after the frame.
    const int count = m_manager->NumRenderElements();
    for (int i = 0; i < count; ++i) {
        Entry entry;
        Host::ReferenceTarget* target = m_manager->GetRenderElement(i);
        m_hold->add(target);
        VelmixRenderElement* element = asVelmixRenderElement(target);
        if (element && element->IsEnabled()) {
            entry.element = element;
            if (!makeCoreElement(*element, params, record, entry.coreIndex)) {
                // Left out of the render (it said why): the host writes no file for it.
                Host::PBBitmap* none = nullptr;
                element->SetPBBitmap(none);
            }
        }
        m_entries.push(entry);
    }
}

ElementCollection::~ElementCollection() = default;

Host::IRenderElement* ElementCollection::heldElement(int i) const {
    Host::ReferenceTarget* held = m_hold->GetReference(i);
    return held && m_entries[i].element == held ? m_entries[i].element : nullptr;
}

bool ElementCollection::bakesNothing() const {
    if (!m_baking) {
        return false;
    }
    for (const Entry& entry : m_entries) {
        if (entry.element && entry.coreIndex >= 0) {
            return false;
        }
    }
    return true;
}

bool ElementCollection::saveOutputs(bool completed) {
    if (m_interactive || !m_enabled || !completed) {
        return true;
    }
    IFrameBuffer* frameBuffer = m_record.frameBuffer;
    if (m_baking) {
        return saveBakeOutputs(m_entries, frameBuffer, m_record.frame) > 0;
    }
    const int n = m_entries.size();
    const int m = m_manager->NumRenderElements();
    if (n != m) {
        logError(5, "There were " + toString(n) + " render elements before rendering, but now there are " + toString(m) +
                        ". Adding/removing render elements during rendering is not supported. No render elements "
                        "will be saved.",
                 LogAttachment(), 0);
        return true;
    }
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        // The manager's element now, when it is one of ours, switched on and given a core element.
        Host::IRenderElement* element = asVelmixRenderElement(m_manager->GetRenderElement(i));
        if (element && (!element->IsEnabled() || m_entries[i].coreIndex == NO_CORE_ELEMENT)) {
            element = nullptr;
        }
        // What was collected, when the collection still holds it (the host may have deleted it).
        Host::IRenderElement* expected = m_entries[i].coreIndex == NO_CORE_ELEMENT ? nullptr : heldElement(i);
        if (m_entries[i].coreIndex != NO_CORE_ELEMENT && !expected) {
            changed = true;
            logError(5, "Render element #" + toString(i + 1) +
                            " changed during rendering. Changing render elements during rendering is not supported. No "
                            "render elements will be saved.",
                     LogAttachment(), 0);
            continue;
        }
        if (element != expected) {
            logError(5, "Render element #" + toString(i + 1) +
                            " changed during rendering. Changing render elements during rendering is not supported. No "
                            "render elements will be saved.",
                     LogAttachment(), 0);
            changed = true;
        }
    }
    if (changed) {
        return true;
    }
    for (int i = 0; i < n; ++i) {
        if (m_entries[i].element && m_entries[i].coreIndex != NO_CORE_ELEMENT) {
            saveElementOutput(m_entries[i].element, frameBuffer, m_entries[i].coreIndex, m_record.frame.region);
        }
    }
    return true;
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
