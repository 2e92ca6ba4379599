/*
 * Runs a material editor around one hidden window: the object's own dialog fills a rollup window,
 * and six sample slots hold materials with the images last rendered of them. Dialogs open and end
 * in openDialog, which Open, Close, StepInto and GoToParent share, while m_parents keeps the path
 * back from sub-maps. Putting a material into a slot goes through SetSlotMaterial to the slot
 * holder, and on to RenderSample when the slot already shows an image. RenderSample lends the
 * material to one sphere in a private scene, built on first use, and drives the renderer through
 * Open, Render and Close. Plug-ins reach the same slots through a core interface that lives as
 * long as the editor.
 */
#include "host/ui/MaterialEditor.h"

#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/materials/Bitmap.h"
#include "host/materials/MtlBase.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/Controller.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/Primitives.h"

#include <map>
#include <mutex>

namespace Velmix::Host {

namespace {

constexpr const MCHAR* EDITOR_CLASS = u"MaterialEditor";

// Finds the editor that belongs to a window, since a window procedure is a plain function without
// an object. The map is allocated once and never freed, so it remains usable for an editor
// destroyed during program exit.
std::map<HWND, HostMtlEditor*>& editors() {
    static auto* map = new std::map<HWND, HostMtlEditor*>();
    return *map;
}

// wParam carries the sub-map slot and lParam the owning object as a pointer; a null owner makes
// StepInto use the edited object. A window that is no longer in the map is ignored.
LRESULT editorProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TEXMAP_BUTTON) {
        auto found = editors().find(window);
        if (found != editors().end()) {
            found->second->StepInto(reinterpret_cast<MtlBase*>(lParam), int(wParam));
        }
    }
    return 0;
}

/// Quiet progress of a sample render: it never asks to abort.
class SampleProgress : public RendProgressCallback {
public:
    void SetTitle(const MCHAR*) override {}
    int Progress(int, int) override { return RENDPROG_CONTINUE; }
};

/// A node of the sample scene at pos with its -z axis towards the origin (z up).
INode* sampleNode(INode* root, Object* object, const MCHAR* name, const Point3& pos) {
    auto* node = new INode();
    node->SetName(name);
    node->SetTMController(NewDefaultMatrix3Controller());
    node->SetObjectRef(object);
    const Point3 back = Normalize(pos);
    Point3 right = Normalize(CrossProd(Point3(0, 0, 1), back));
    // Straight above or below the origin, back is parallel to the z axis and the cross product has
    // no length, so the x axis serves as right.
    if (right.Length() == 0.f) {
        right = Point3(1, 0, 0);
    }
    node->SetNodeTM(0, Matrix3(right, CrossProd(back, right), back, pos));
    root->AttachChild(node);
    return node;
}

} // namespace

/// Holds the slots' materials as references: a material in a slot stays while the slot holds it,
/// and a material deleted elsewhere empties its slot.
class HostMtlEditor::SlotHolder : public ReferenceMaker {
public:
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    /// The slots' materials, then the checker that a slot shows behind its sample.
    int NumRefs() override { return SAMPLE_SLOTS + 1; }
    // Indices 0 to 5 are the slots and 6 is the checker; this numbering must agree with
    // SetReference and NumRefs.
    RefTargetHandle GetReference(int i) override {
        if (i == SAMPLE_SLOTS) {
            return background;
        }
        return i >= 0 && i < SAMPLE_SLOTS ? slots[std::size_t(i)] : nullptr;
    }
    void SetReference(int i, RefTargetHandle target) override {
        if (i == SAMPLE_SLOTS) {
            background = static_cast<Texmap*>(TargetOfKind(target, TEXMAP_CLASS_ID));
        } else if (i >= 0 && i < SAMPLE_SLOTS) {
            slots[std::size_t(i)] = static_cast<Mtl*>(TargetOfKind(target, MATERIAL_CLASS_ID));
        }
    }
    std::array<Mtl*, SAMPLE_SLOTS> slots{};
    Texmap* background = nullptr;
};

class HostMtlEditor::EditInterface : public IMtlEditInterface {
public:
    explicit EditInterface(HostMtlEditor& editor) : m_editor(editor) {}
    int GetNumMtlSlots() override { return SAMPLE_SLOTS; }
    int GetActiveMtlSlot() override { return m_editor.ActiveSlot(); }
    void SetActiveMtlSlot(int slot) override { m_editor.SetActiveSlot(slot); }
    MtlBase* GetMtlSlot(int slot) override { return m_editor.GetSlotMaterial(slot); }
    // Null passes the test and empties the slot. A map is ignored, because the cast to Mtl holds
    // only for objects of the material superclass.
    void PutMtlToMtlEditor(MtlBase* material, int slot) override {
        if (!material || material->SuperClassID() == MATERIAL_CLASS_ID) {
            m_editor.SetSlotMaterial(slot, static_cast<Mtl*>(material));
        }
    }

private:
    HostMtlEditor& m_editor;
};

HostMtlEditor::HostMtlEditor() {
    static std::once_flag once;
    // The window class is registered once per process, however many editors are made; a second
    // registration of the same name would fail.
    std::call_once(once, [] { RegisterHostWindowClass(EDITOR_CLASS, editorProcedure, nullptr); });
    m_window = CreateHostWindowAt(EDITOR_CLASS, u"Material Editor", nullptr, 0, 0, 0, 0);
    editors()[m_window] = this;
    m_rollup = std::make_unique<HostRollupWindow>(m_window, 0);
    m_holder = std::make_unique<SlotHolder>();
    m_interface = std::make_unique<EditInterface>(*this);
    // Registered last, so that a plug-in that finds the interface meets an editor whose slots
    // already exist.
    RegisterCOREInterface(m_interface.get());
}

// The order matters: plug-ins lose the interface first, then the dialog ends while its rollup and
// window still exist. The window leaves the map before it is destroyed, so a message delivered
// during its destruction finds no editor.
HostMtlEditor::~HostMtlEditor() {
    UnRegisterCOREInterface(m_interface.get());
    Close();
    if (m_sampleRoot) {
        m_sampleRoot->DeleteMe();
    }
    m_holder.reset();
    m_rollup.reset();
    editors().erase(m_window);
    DestroyWindow(m_window);
}

// Ends the current dialog before its pages are removed, then lets the new object add its own pages
// through AddRollupPage. Null only closes. m_edited is set even when the object gives no dialog
// and the result is false. The path of parents is left to the callers.
bool HostMtlEditor::openDialog(MtlBase* object) {
    if (m_dialog) {
        m_dialog->DeleteThis();
        m_dialog = nullptr;
    }
    m_rollup->DeleteRollup(0, m_rollup->GetNumPanels());
    m_edited = object;
    if (!object) {
        return false;
    }
    m_dialog = object->CreateParamDlg(m_window, this);
    if (m_dialog) {
        m_dialog->SetTime(GetTime());
    }
    return m_dialog != nullptr;
}

// A material also goes into the active slot, which renders at once if that slot shows a sample; a
// map is edited without touching the slots.
bool HostMtlEditor::Open(MtlBase* object) {
    m_parents.clear();
    if (object && object->SuperClassID() == MATERIAL_CLASS_ID) {
        SetSlotMaterial(m_activeSlot, static_cast<Mtl*>(object));
    }
    return openDialog(object);
}

void HostMtlEditor::Close() {
    m_parents.clear();
    openDialog(nullptr);
}

bool HostMtlEditor::StepInto(MtlBase* owner, int slot) {
    MtlBase* from = owner ? owner : m_edited;
    if (!from || slot < 0 || slot >= from->NumSubTexmaps()) {
        return false;
    }
    Texmap* map = from->GetSubTexmap(slot);
    if (!map) {
        return false;
    }
    // What goes on the path is the object being edited, not owner, so GoToParent returns to the
    // dialog the user came from. The path is copied because openDialog runs the objects' own
    // dialog code, and is written back afterwards.
    MtlBase* parent = m_edited;
    std::vector<MtlBase*> path = m_parents;
    if (!openDialog(map)) {
        return false;
    }
    m_parents = path;
    m_parents.push_back(parent);
    return true;
}

bool HostMtlEditor::GoToParent() {
    if (m_parents.empty()) {
        return false;
    }
    MtlBase* parent = m_parents.back();
    m_parents.pop_back();
    std::vector<MtlBase*> path = m_parents;
    const bool opened = openDialog(parent);
    m_parents = path;
    return opened;
}

// Pages are handed out as windows, and the other page methods look up the index from the window on
// each call.
HWND HostMtlEditor::AddRollupPage(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title, LPARAM param,
                                  DWORD flags, int category) {
    const int index = m_rollup->AppendRollup(module, templateId, procedure, title, param, flags, category);
    return m_rollup->GetPanelDlg(index);
}

void HostMtlEditor::DeleteRollupPage(HWND page) {
    const int index = m_rollup->GetPanelIndex(page);
    if (index >= 0) {
        m_rollup->DeleteRollup(index, 1);
    }
}

TimeValue HostMtlEditor::GetTime() {
    Interface* core = GetCOREInterface();
    return core ? core->GetTime() : 0;
}

bool HostMtlEditor::SetActiveSlot(int slot) {
    if (slot < 0 || slot >= SAMPLE_SLOTS) {
        return false;
    }
    m_activeSlot = slot;
    return true;
}

Mtl* HostMtlEditor::GetSlotMaterial(int slot) const {
    return slot >= 0 && slot < SAMPLE_SLOTS ? m_holder->slots[std::size_t(slot)] : nullptr;
}

bool HostMtlEditor::SetSlotMaterial(int slot, Mtl* material) {
    if (slot < 0 || slot >= SAMPLE_SLOTS) {
        return false;
    }
    // Read before the image is dropped below, as the image itself is the mark of a shown sample.
    // If the render of a new material fails, the slot has no image left and later puts do not
    // render until RenderSample succeeds.
    const bool shown = m_images[std::size_t(slot)] != nullptr;
    if (m_holder->slots[std::size_t(slot)] != material) {
        m_holder->ReplaceReference(slot, material);
        m_images[std::size_t(slot)].reset();
    }
    // A shown sample is rendered again with what the slot now holds (a failed render keeps
    // what the slot showed of the same material).
    if (shown && material) {
        MSTR error;
        RenderSample(slot, error);
    }
    return true;
}

bool HostMtlEditor::SetSampleSize(int size) {
    if (size < 1 || size > 1024) {
        return false;
    }
    m_sampleSize = size;
    return true;
}

Bitmap* HostMtlEditor::SampleImage(int slot) const {
    return slot >= 0 && slot < SAMPLE_SLOTS ? m_images[std::size_t(slot)].get() : nullptr;
}

void HostMtlEditor::makeSampleScene() {
    m_sampleRoot = new INode();
    m_sampleRoot->SetRootNode(true);
    m_sampleRoot->SetName(u"Sample Root");
    auto* sphere = new SphereObject();
    sphere->SetRadius(SAMPLE_RADIUS);
    sphere->SetSegments(32);
    // The sphere sits at the origin, which gives no direction to face, so its matrix is replaced
    // by the identity just after.
    m_sampleObject = sampleNode(m_sampleRoot, sphere, u"Sample", Point3(0, 0, 0));
    m_sampleObject->SetNodeTM(0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0)));
    auto* camera = new GenCamera();
    // The angle is 37 degrees in radians and is repeated in RenderSample's view, so change both
    // together. From 100 units away the view reaches about 33 units to each side of the centre,
    // which leaves a margin around the sphere of radius 25.
    camera->SetFOV(0, 0.6457718f);
    m_sampleCamera = sampleNode(m_sampleRoot, camera, u"Sample Camera", Point3(0, -4.f * SAMPLE_RADIUS, 0));
    // A key light above left in front, a weaker fill light right behind.
    auto* key = new OmniLight();
    key->SetRGBColor(0, Point3(1, 1, 1));
    key->SetIntensity(0, 1.f);
    sampleNode(m_sampleRoot, key, u"Sample Key Light", Point3(-3.f * SAMPLE_RADIUS, -4.f * SAMPLE_RADIUS, 3.f * SAMPLE_RADIUS));
    auto* fill = new OmniLight();
    fill->SetRGBColor(0, Point3(1, 1, 1));
    fill->SetIntensity(0, 0.4f);
    sampleNode(m_sampleRoot, fill, u"Sample Fill Light", Point3(4.f * SAMPLE_RADIUS, 2.f * SAMPLE_RADIUS, 0.5f * SAMPLE_RADIUS));
}

// One checker, made when a slot first asks for it, serves all slots and stays when they switch it
// off. An image already rendered keeps its old background until the next render.
bool HostMtlEditor::SetSampleBackground(int slot, bool shown) {
    if (slot < 0 || slot >= SAMPLE_SLOTS) {
        return false;
    }
    if (shown && !m_holder->background) {
        m_holder->ReplaceReference(SAMPLE_SLOTS, new CheckerTex());
    }
    m_backgrounds[std::size_t(slot)] = shown;
    return true;
}

bool HostMtlEditor::SampleBackground(int slot) const {
    return slot >= 0 && slot < SAMPLE_SLOTS && m_backgrounds[std::size_t(slot)];
}

Bitmap* HostMtlEditor::RenderSample(int slot, MSTR& error) {
    Mtl* material = GetSlotMaterial(slot);
    if (!material) {
        error = slot >= 0 && slot < SAMPLE_SLOTS ? u"the sample slot is empty" : u"no such sample slot";
        return nullptr;
    }
    // The renderer pumps the host's messages while it renders: a nested request is refused.
    if (m_rendering) {
        error = u"a sample render is running";
        return nullptr;
    }
    Interface* host = GetCOREInterface();
    Renderer* renderer = host ? host->GetRenderer(RS_MEDIT, true) : nullptr;
    if (!renderer) {
        error = u"there is no material-editor renderer";
        return nullptr;
    }
    if (!m_sampleRoot) {
        makeSampleScene();
    }
    m_rendering = true;
    // Counts from here on, so requests refused above are not counted but a failing renderer is.
    ++m_sampleRenders;
    // The slots share one sphere node, so its material is set anew for each render.
    m_sampleObject->SetMtl(material);
    RendParams params;
    params.inMtlEdit = 1;
    params.width = m_sampleSize;
    params.height = m_sampleSize;
    params.firstFrame = GetTime();
    // A slot that shows its background hands the renderer the checker as the environment.
    params.envMap = m_backgrounds[std::size_t(slot)] ? m_holder->background : nullptr;
    params.atmospherics = 0;
    ViewParams view;
    // The view needs world to camera, the inverse of the node's matrix: the origin lands at (0, 0,
    // -100), in front of the camera.
    view.affineTM = Inverse(m_sampleCamera->GetNodeTM(0));
    view.fov = 0.6457718f;
    SampleProgress progress;
    std::unique_ptr<Bitmap> image;
    int rendered = 0;
    if (renderer->Open(m_sampleRoot, m_sampleCamera, &view, params, m_window, nullptr, 0, &progress)) {
        BitmapInfo info;
        info.SetWidth(m_sampleSize);
        info.SetHeight(m_sampleSize);
        info.SetFlags(MAP_HAS_ALPHA);
        image.reset(GetBitmapManager()->Create(&info));
        FrameRendParams frame;
        frame.background = Color(0.2f, 0.2f, 0.2f);
        rendered = image ? renderer->Render(GetTime(), image.get(), frame, m_window, &progress, &view) : 0;
    }
    // Close runs even when Open refused, and the rendering mark is cleared only after it, so a
    // request arriving during Close is still turned away.
    renderer->Close(m_window, &progress);
    m_rendering = false;
    if (!rendered) {
        error = u"the renderer did not render the sample";
        return nullptr;
    }
    // The old image is replaced only on success, which ends the life of any pointer to it returned
    // earlier. A failed render leaves it in place.
    m_images[std::size_t(slot)] = std::move(image);
    return m_images[std::size_t(slot)].get();
}

BOOL HostMtlEditor::IsRollupPanelOpen(HWND page) { return m_rollup->IsPanelOpen(m_rollup->GetPanelIndex(page)); }

} // namespace Velmix::Host
