#pragma once
// What a render leaves besides the host's output bitmap: the render and bake elements of the
// frame (collected before it renders, their outputs filled from the core's frame buffer after
// it, with the checks that the element list did not change meanwhile), the common part of every
// element's description for the core, the tone-mapped companion of every autosaved EXR, and the
// host report of the scene report.
//
// Thread rules: the user-interface thread.

#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "core/api/LogMessage.h"
#include "core/api/PixelRect.h"

#include <memory>

namespace Velmix {

namespace Host {
class IRenderElement;
class IRenderElementMgr;
} // namespace Host

class IFrameBuffer;
class IStats;
class MaxSettings;
class RenderParams;
struct RenderElementData;
struct RenderRecord;

/// The elements of one frame: one entry per element of the host's list (render elements) or of
/// the baked node (bake elements), with the core element made for it (-2000: none). The list is
/// taken once, when the frame starts, and the collection holds a reference to every element
/// taken, so that an element removed while the frame renders stays alive until the checks after
/// it; an element the host deletes outright is seen as changed.
class ElementCollection {
public:
    static constexpr int NO_CORE_ELEMENT = -2000;
    struct Entry {
        /// Null for an element that takes no part (switched off, or not the product's).
        Host::IRenderElement* element = nullptr;
        int coreIndex = NO_CORE_ELEMENT;
        /// A baked element's output file (bakeOutputFile), checked before the bake.
        FilePath file;
    };

    /// Collects the enabled elements of the renderer and makes their core elements in the
    /// record's element list (in the host's order). An element whose description the core
    /// refuses is reported (error 3) and left out.
    ElementCollection(RenderRecord& record, RenderParams& params, MaxSettings& settings);
    ~ElementCollection();
    ElementCollection(const ElementCollection&) = delete;
    ElementCollection& operator=(const ElementCollection&) = delete;

    /// Fills the outputs of a completed production render over the render region of the
    /// record's frame (nothing for interactive renders, disabled collections or cancelled
    /// renders). False when a completed bake wrote none of its elements.
    bool saveOutputs(bool completed);
    /// A bake none of whose elements can be baked and saved (none of the renderer's, or none
    /// with a file that can be written): rendering it would be in vain.
    bool bakesNothing() const;

    const Stack<Entry>& entries() const { return m_entries; }

private:
    class Hold;
    /// The entry's element when it still is what was collected (null otherwise).
    Host::IRenderElement* heldElement(int i) const;

    RenderRecord& m_record;
    Stack<Entry> m_entries;
    std::unique_ptr<Hold> m_hold;
    bool m_interactive = false;
    bool m_enabled = false;
    bool m_baking = false;
    Host::IRenderElementMgr* m_manager = nullptr;
};

/// The output bitmap of a host element filled from a core element; an element without one is
/// reported (error 3).
void saveElementOutput(Host::IRenderElement* element, IFrameBuffer* frameBuffer, int coreIndex, const PixelRect& region);
/// The type name (lower case), the element's name and its antialiasing (forced on, with error
/// 13, for the shading types that need it).
void fillElementData(Host::IRenderElement& element, const String& coreTypeName, RenderElementData& data);
/// The host's part of the scene report, printed without indentation.
String makeHostReport();
/// Writes the colour-mapped image with alpha beside the path ("_toneMapped.exr" for ".exr"),
/// then the frame buffer's own EXR at the path; false when either fails.
bool saveToneMappedExr(IStats& stats, const FilePath& path, IFrameBuffer* frameBuffer);
/// The address of the product's problem-report page.
String problemReportPage();
/// The "Go to website" button of messages that ask for a problem report.
LogAttachment websiteButton();

} // namespace Velmix
