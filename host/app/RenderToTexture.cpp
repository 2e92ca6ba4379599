/*
 * Sets up bake elements on a node and runs the current renderer over that node as a texture bake.
 * AddBakeElement finds a class by name, fills in the element and hands it to the node's bake
 * properties; BakeNode later reads those properties for the frame size and for the elements that
 * receive the bitmap. BakeNode borrows the host's selection, which is shared state: it saves it,
 * selects the one node, renders, and puts it back. Failures are reported as false or null with a
 * text in the error argument.
 */
#include "host/app/RenderToTexture.h"

#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/app/RenderStop.h"
#include "host/app/Renderer.h"
#include "host/materials/Bitmap.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace Velmix::Host {

namespace {

constexpr Class_ID DIFFUSE_MAP_BAKE_CID(0x4d3b5f30, 0x1f2e0001);

/// The host's own diffuse bake element: renderers that bake their own elements ignore it.
class DiffuseMapBakeElement : public MaxBakeElement10 {
public:
    Class_ID ClassID() override { return DIFFUSE_MAP_BAKE_CID; }
    void GetClassName(MSTR& name) override { name = u"DiffuseMap"; }
    ReferenceTarget* Clone(RemapDir&) override { return new DiffuseMapBakeElement(); }
};

} // namespace

// The description is built on the first call and lives until the process ends, so each call
// returns the same pointer and callers must not delete it.
ClassDesc* DiffuseMapBakeClassDesc() {
    static SimpleClassDesc<DiffuseMapBakeElement> desc(u"DiffuseMap", BAKE_ELEMENT_CLASS_ID, DIFFUSE_MAP_BAKE_CID);
    return &desc;
}

namespace {

// Resolves a class name to a new element, or null when nothing matches. "DiffuseMap" is answered
// before the directory is searched, so another class registered under that name is not reached
// from here.
MaxBakeElement* createBakeElement(const MSTR& className) {
    if (className == MSTR(u"DiffuseMap")) {
        return new DiffuseMapBakeElement();
    }
    ClassDirectory& directory = GetClassDirectory();
    for (int i = 0; i < directory.Count(); ++i) {
        ClassDesc* desc = directory.Get(i).desc;
        // The internal name may be null, so it is tested before it is compared. Either name may
        // match, and the first matching class in directory order wins.
        const MCHAR* internal = desc->InternalName();
        if (desc->SuperClassID() == BAKE_ELEMENT_CLASS_ID &&
            (className == desc->ClassName() || (internal && className == internal))) {
            auto* made = static_cast<Animatable*>(desc->Create(0));
            // An object of some other type becomes null here, which the caller reports as an
            // unknown class.
            return dynamic_cast<MaxBakeElement*>(made);
        }
    }
    return nullptr;
}

// Shows nothing and always answers to continue, so it never aborts the bake. A stop can still
// arrive through the StoppableProgress wrapped around it in BakeNode.
class QuietProgress : public RendProgressCallback {
public:
    void SetTitle(const MCHAR*) override {}
    int Progress(int, int) override { return RENDPROG_CONTINUE; }
};

// Returns null for a null node as well as for one without the interface, so callers need a single
// test.
INodeBakeProperties* bakeProperties(INode* node) {
    return node ? static_cast<INodeBakeProperties*>(node->GetInterface(INodeBakeProperties::ID)) : nullptr;
}

} // namespace

MaxBakeElement* AddBakeElement(INode* node, const MSTR& className, int width, int height, const MSTR& fileName,
                               MSTR& error) {
    INodeBakeProperties* properties = bakeProperties(node);
    if (!properties) {
        error = u"no node to bake";
        return nullptr;
    }
    // Checked before anything is created, so a refused size leaves the node as it was. Both 1 and
    // 16384 are accepted.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        error = u"the bake size is 1 to 16384 pixels each way";
        return nullptr;
    }
    MaxBakeElement* element = createBakeElement(className);
    if (!element) {
        error = u"no bake element class named " + className;
        return nullptr;
    }
    element->SetEnabled(1);
    // A name that the class gave itself is kept; only an element without one takes the class name.
    if (!element->ElementName() || !element->ElementName()[0]) {
        element->SetElementName(className.c_str());
    }
    element->SetOutputSz(width, height);
    // Without a name: the node's and the class's, beside the other bakes.
    const MSTR name = fileName.empty() ? MSTR(node->GetName()) + u"_" + className + u".png" : fileName;
    element->SetFileName(name.c_str());
    // Ownership passes to the node's properties here, so the pointer returned below is only
    // borrowed. Calling again with the same class adds a second element and does not replace the
    // first.
    properties->AddBakeElement(element);
    properties->SetBakeEnabled(1);
    return element;
}

bool WriteBakeOutputFolder(const MSTR& folder, MSTR& error) {
    BitmapManager* manager = GetBitmapManager();
    const MCHAR* directory = manager ? manager->GetDir(APP_PLUGCFG_DIR) : nullptr;
    if (!directory || !directory[0]) {
        error = u"the host has no plug-in configuration folder";
        return false;
    }
    const FilePath file = FilePath(fromHost(directory)) / "BakeTexture.ini";
    std::error_code ignored;
    // The error is dropped because a folder that could not be made shows up when the file is
    // opened and written, and is reported there.
    std::filesystem::create_directories(FilePath(fromHost(directory)).nativeUtf8(), ignored);
    // Truncation replaces the whole file, so entries from an earlier version do not survive.
    // Binary mode keeps the line ends as plain newlines on each platform.
    std::ofstream out(file.nativeUtf8(), std::ios::binary | std::ios::trunc);
    out << "[Settings]\n" << "FileOutput_FilePath=" << fromHost(folder).toUtf8() << "\n";
    // Closing flushes the buffered text, so the stream is tested only afterwards; a write that
    // fails at the flush would otherwise count as success.
    out.close();
    if (!out) {
        error = u"cannot write " + toHost(file.nativeStr());
        return false;
    }
    return true;
}

// Every check that can refuse the job comes before the selection is touched. From there on the
// function runs through to the restore before it returns, so later changes must not add an early
// return in between.
bool BakeNode(INode* node, const BakeOptions& options, MSTR& error) {
    Interface* host = GetCOREInterface();
    INodeBakeProperties* properties = bakeProperties(node);
    if (!host || !properties) {
        error = u"no node to bake";
        return false;
    }
    int width = options.width, height = options.height;
    int enabled = 0;
    for (int i = 0; i < properties->GetNumBakeElements(); ++i) {
        MaxBakeElement* element = properties->GetBakeElement(i);
        if (element && element->IsEnabled()) {
            ++enabled;
            int w = 0, h = 0;
            element->GetOutputSz(w, h);
            // One missing dimension is enough to bring in the element sizes, and width and height
            // grow separately. Elements of 64 x 32 and 16 x 128 give 64 x 128, a size neither of
            // them has. With both options positive the loop only counts.
            if (options.width <= 0 || options.height <= 0) {
                width = std::max(width, w);
                height = std::max(height, h);
            }
        }
    }
    if (enabled == 0) {
        error = u"the node " + MSTR(node->GetName()) + u" has no bake elements switched on";
        return false;
    }
    // Reached when the sizes come from the elements and none is positive: SetOutputSz itself takes
    // any number, unlike AddBakeElement.
    if (width < 1 || height < 1) {
        error = u"the bake size is not positive";
        return false;
    }
    Renderer* renderer = host->GetCurrentRenderer(true);
    if (!renderer || !renderer->SupportsTexureBaking()) {
        error = u"the current renderer cannot bake textures";
        return false;
    }
    // Written before the render, since the renderer reads the folder from this file. An empty
    // option leaves an existing file alone.
    if (!options.outputFolder.empty() && !WriteBakeOutputFolder(options.outputFolder, error)) {
        return false;
    }

    // The bake job renders the selection: the node alone, the user's selection back afterwards.
    INodeTab before;
    // The nodes are copied out first, because clearing the selection would lose them.
    for (int i = 0; i < host->GetSelNodeCount(); ++i) {
        INode* selected = host->GetSelNode(i);
        before.Append(1, &selected);
    }
    host->ClearNodeSelection(0);
    INodeTab only;
    only.Append(1, &node);
    host->SelectNodeTab(only, 1, 0);

    RendParams params;
    params.rendType = RENDTYPE_BAKE_SEL;
    params.width = width;
    params.height = height;
    params.firstFrame = host->GetTime();
    params.envMap = host->GetUseEnvironmentMap() ? host->GetEnvironmentMap() : nullptr;
    ViewParams view;
    QuietProgress quiet;
    StoppableProgress progress(quiet, *renderer);
    BitmapInfo info;
    info.SetWidth(width);
    info.SetHeight(height);
    info.SetFlags(MAP_HAS_ALPHA);
    // The bitmap belongs to this function and is freed when it returns; the renderer and the
    // elements only borrow it.
    std::unique_ptr<Bitmap> bitmap(GetBitmapManager()->Create(&info));
    int rendered = 0;
    // Without a bitmap Open is not called, and rendered stays 0, which becomes the failure below.
    if (bitmap && renderer->Open(host->GetRootNode(), nullptr, &view, params, nullptr, nullptr, 0, &progress)) {
        // All elements of this type get the same bitmap, switched off or not. Plain MaxBakeElement
        // objects have no such setter and are passed over.
        for (int i = 0; i < properties->GetNumBakeElements(); ++i) {
            if (auto* element = dynamic_cast<MaxBakeElement10*>(properties->GetBakeElement(i))) {
                element->SetRenderBitmap(bitmap.get());
            }
        }
        FrameRendParams frame;
        Interval valid = FOREVER;
        const Point3 background = host->GetBackGround(host->GetTime(), valid);
        frame.background = Color(background.x, background.y, background.z);
        rendered = renderer->Render(host->GetTime(), bitmap.get(), frame, nullptr, &progress, &view);
        // The elements outlive the bitmap, so their pointers are cleared before it is freed.
        for (int i = 0; i < properties->GetNumBakeElements(); ++i) {
            if (auto* element = dynamic_cast<MaxBakeElement10*>(properties->GetBakeElement(i))) {
                element->SetRenderBitmap(nullptr);
            }
        }
    }
    renderer->Close(nullptr, &progress);
    host->ClearNodeSelection(0);
    // When nothing was selected before, the cleared selection is already the right state.
    if (before.Count() > 0) {
        host->SelectNodeTab(before, 1, 0);
    }
    // Tested only after the selection is back, so a failed render restores it too.
    if (!rendered) {
        error = u"the renderer did not bake the node " + MSTR(node->GetName());
        return false;
    }
    return true;
}

} // namespace Velmix::Host
