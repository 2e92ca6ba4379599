// Proxy files made from scene nodes, "Duplicate to mesh", the batch re-save of older mesh files and
// the proxy's published functions (ProxyFp).

#include "hostutils/Proxy/Proxy.h"

#include "base/common/Exception.h"
#include "base/io/FileSystem.h"
#include "base/io/SystemVfs.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/materials/MtlBase.h"
#include "host/objects/Node.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/Viewports.h"
#include "hostutils/MeshBuilders/MeshBuilders.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace Velmix {

namespace {

using namespace Host;

SharedPtr<Io::Abstract::VirtualFileSystem> systemVfs() {
    return SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::SystemVfs>());
}

// Counts a missing host interface as quiet, so code that asks here before it opens a message box
// stays silent without a host.
bool quietMode() {
    Interface* ip = GetCOREInterface();
    return !ip || ip->GetQuietMode();
}

/// A view that maps view space to the screen by dropping z.
class NullView : public View {
public:
    // evaluate() hands this view to GetRenderMesh, which needs a View although the write has no
    // viewport. The fixed 640 by 480 screen stands in for a window size.
    NullView() {
        worldToView = Matrix3();
        affineTM = Matrix3();
        screenW = 640.f;
        screenH = 480.f;
    }
    Point2 ViewToScreen(Point3 p) override { return Point2{p.x, p.y}; }
};

/// The meshes of one node at the sample times of a write; one sample is held at a time.
class NodeMeshSource : public Io::Abstract::Mesh {
public:
    // Turns the frame range into ticks once, so the other methods only count samples. Both ends
    // are included: frames 0 to 10 with one sample each give (10 - 0 + 1) = 11 samples. Nothing is
    // evaluated here; the first request for a sample does that.
    NodeMeshSource(INode* node, int frameFrom, int frameTo, int pointCloudSize, int samplesPerFrame)
        : m_node(node), m_pointCloudSize(std::clamp(pointCloudSize, 0, MAX_PROXY_POINT_CLOUD)) {
        const int ticksPerFrame = GetTicksPerFrame();
        m_objectName = String(node->GetName());
        Mtl* material = node->GetMtl();
        m_materialName =
            material && !material->GetName().empty() ? String(material->GetName().c_str()) : String("[none]");
        m_startTicks = std::int64_t(frameFrom) * ticksPerFrame;
        // Integer division, kept at one tick or more. With 160 ticks per frame, 3 samples per
        // frame give steps of 53 ticks; 200 would give 0, which becomes 1 and so yields 160
        // samples per frame. The lower bound also keeps the division two lines below from dividing
        // by zero.
        m_ticksPerSample = std::max(ticksPerFrame / std::max(samplesPerFrame, 1), 1);
        const std::int64_t span = (std::int64_t(frameTo) - frameFrom + 1) * ticksPerFrame;
        // A last frame before the first gives a span of zero or less and so a count of 0, which
        // writeProxyFile refuses before it saves. The 64-bit span is clamped before the cast to
        // int.
        m_sampleCount = int(std::clamp<std::int64_t>(span / m_ticksPerSample, 0, std::numeric_limits<int>::max()));
    }
    ~NodeMeshSource() override { release(); }

    // Scales host ticks to the unit of the mesh file. Proxy::createAndLoad goes back with the
    // factor 0.0048, the reciprocal of this one, so the two must change together.
    std::int64_t getAnimationStart() const override { return std::int64_t(double(m_startTicks) * 208.33333333333334); }
    std::int64_t getSampleDuration() const override {
        return std::int64_t(double(m_ticksPerSample) * 208.33333333333334);
    }
    int getSampleCount() const override { return m_sampleCount; }
    /// The user cancelled the write.
    bool cancelled() const { return m_cancelled; }

    // Besides reading, this is the place where a running write shows progress and can be stopped.
    // Returning false ends in failure either way; m_cancelled is what lets writeProxyFile tell a
    // cancel from an error.
    bool readSample(int index, Io::Abstract::MeshSnapshot& snapshot) const override {
        if (Interface* ip = GetCOREInterface()) {
            ip->ProgressUpdate(int(double(index) / double(std::max(m_sampleCount, 1)) * 100.0));
            if (ip->GetCancel()) {
                // In quiet mode nobody can be asked, so the cancel counts at once. Otherwise every
                // answer except No confirms it.
                if (quietMode() || Host::MessageBox(nullptr, u"Really cancel Velmix proxy creation?", u"Velmix",
                                                    MB_YESNO | MB_ICONQUESTION) != IDNO) {
                    m_cancelled = true;
                    return false;
                }
                // After a No the host's cancel flag must be cleared, or the next sample would find
                // it still set and ask again.
                ip->SetCancel(0);
            }
        }
        Host::Mesh* evaluated = evaluate(index);
        if (!evaluated) {
            return false;
        }
        // The normals are made on a copy when the mesh is the object's own.
        Host::Mesh copy;
        // A mesh that this source owns can be changed in place, as release() deletes it
        // afterwards. One that still belongs to the object must not gain the specified normals
        // made below.
        Host::Mesh* mesh = evaluated;
        if (!m_ownsMesh) {
            copy = *evaluated;
            mesh = &copy;
        }
        const auto vertices = snapshot.allocateVertices(mesh->getNumVerts());
        for (int i = 0; i < vertices.count; ++i) {
            const Point3& p = mesh->verts[std::size_t(i)];
            vertices.set(i, {p.x, p.y, p.z});
        }
        // Normals must be specified and checked before they are counted: the count sizes the
        // allocation, and the face loop below takes its normal indices from the same spec.
        mesh->SpecifyNormals();
        MeshNormalSpec& spec = *mesh->GetSpecifiedNormals();
        spec.CheckNormals();
        const auto normals = snapshot.allocateNormals(spec.GetNumNormals());
        for (int i = 0; i < normals.count; ++i) {
            const Point3& n = spec.Normal(i);
            normals.set(i, {n.x, n.y, n.z});
        }
        const int channels = mesh->getNumMaps();
        for (int c = 0; c < channels; ++c) {
            const auto coords = snapshot.allocateMapChannel(c, mesh->getNumMapVerts(c));
            const Point3* tv = mesh->mapVerts(c);
            // A channel without map vertex data keeps its allocated slot but is not filled, so
            // that later channels keep their index.
            for (int i = 0; i < coords.count && tv; ++i) {
                coords.set(i, {tv[i].x, tv[i].y, tv[i].z});
            }
        }
        MeshTriangle triangle;
        // One triangle is reused for the whole mesh. That works because each pass overwrites its
        // vertex, normal and mapping indices, its material and its three edge flags; a field added
        // to it must be set in the loop too.
        triangle.setMappingCount(channels);
        for (int f = 0; f < mesh->getNumFaces(); ++f) {
            const Face& face = mesh->faces[std::size_t(f)];
            triangle.vertexTriple =
                IndexTriple(std::int32_t(face.v[0]), std::int32_t(face.v[1]), std::int32_t(face.v[2]));
            // Normals have indices of their own, apart from the vertex indices, so a vertex can
            // have different normals in neighbouring faces.
            triangle.normalTriple =
                IndexTriple(spec.GetNormalIndex(f, 0), spec.GetNormalIndex(f, 1), spec.GetNormalIndex(f, 2));
            for (int c = 0; c < channels; ++c) {
                const MeshMap& map = mesh->maps[std::size_t(c)];
                // An unused channel, or one with fewer map faces than the mesh has faces, gives a
                // default triple instead of a read past the end of tf.
                triangle.mapping(c) = map.IsUsed() && std::size_t(f) < map.tf.size()
                                          ? IndexTriple(std::int32_t(map.tf[std::size_t(f)].t[0]),
                                                        std::int32_t(map.tf[std::size_t(f)].t[1]),
                                                        std::int32_t(map.tf[std::size_t(f)].t[2]))
                                          : IndexTriple();
            }
            triangle.materialId = face.matId;
            triangle.edgeVisible[0] = (face.flags & EDGE_A) != 0;
            triangle.edgeVisible[1] = (face.flags & EDGE_B) != 0;
            triangle.edgeVisible[2] = (face.flags & EDGE_C) != 0;
            snapshot.addTriangle(triangle);
        }
        return true;
    }

    // Goes through evaluate(), so asking for the box and the mesh of the same sample in a row
    // evaluates the node once. A failed or empty mesh gives the empty box, not a box at the
    // origin.
    Io::Abstract::MeshBounds getBoundingBox(int index) const override {
        Io::Abstract::MeshBounds box = Io::Abstract::MeshBounds::emptyBox();
        Host::Mesh* mesh = evaluate(index);
        if (!mesh || mesh->verts.empty()) {
            return box;
        }
        const Box3 b = mesh->getBoundingBox();
        box.min = Pos(b.pmin.x, b.pmin.y, b.pmin.z);
        box.max = Pos(b.pmax.x, b.pmax.y, b.pmax.z);
        return box;
    }

    // Scatters up to m_pointCloudSize points on the sample's mesh and keeps the first three
    // components of each. The last parameter is not used.
    bool readPointCloud(int index, Array<Pos>& points, float) const override {
        Host::Mesh* mesh = evaluate(index);
        if (!mesh) {
            return false;
        }
        const Array<Float4> sampled = sampleMeshPoints(*mesh, std::size_t(m_pointCloudSize));
        points.reallocate(sampled.size(), false);
        for (int i = 0; i < sampled.size(); ++i) {
            points[i] = Pos(sampled[i][0], sampled[i][1], sampled[i][2]);
        }
        return true;
    }

    String getOriginalObjectName() const override { return m_objectName; }
    String getOriginalMaterialName() const override { return m_materialName; }
    /// Scene units per millimetre.
    float getScale() const override {
        Interface* ip = GetCOREInterface();
        const double mm = ip ? ip->GetMasterScale(3) : 1.0;
        // A master scale of zero or less gives 0 instead of a division by zero. Without a host the
        // scale counts as 1.
        return mm > 0.0 ? float(1.0 / mm) : 0.f;
    }
    // readSample builds vertices and faces afresh for each sample and compares none of them, so it
    // cannot promise that the topology stays the same.
    bool hasChangingTopology() const override { return true; }

private:
    // Deletes only what the host handed over. The mesh goes before the triangle object, since a
    // mesh that is not owned may be part of that object. Pointers and flags are reset, so a second
    // call, such as the one from the destructor, does nothing. It is const because the const
    // readers reach it through evaluate(), hence the mutable members.
    void release() const {
        if (m_mesh && m_ownsMesh) {
            m_mesh->DeleteThis();
        }
        if (m_triObject && m_ownsTriObject) {
            m_triObject->DeleteThis();
        }
        m_mesh = nullptr;
        m_triObject = nullptr;
        m_ownsMesh = m_ownsTriObject = false;
    }

    /// The render mesh of sample index; null when the node gives no triangle object.
    Host::Mesh* evaluate(int index) const {
        // The returned mesh is valid only until another index is asked for or the source is
        // destroyed. Callers must not delete it or keep the pointer.
        if (index == m_currentSample) {
            return m_mesh;
        }
        release();
        // Marks the cache as empty before anything can fail. If the node then gives no triangle
        // object, the next call for this index tries again instead of taking it as done.
        m_currentSample = -1;
        Interface* ip = GetCOREInterface();
        // With 160 ticks per frame, a start at frame 10 and steps of 53 ticks, sample 2 lies at
        // 1600 + 2 * 53 = 1706. The product is made in 64 bits and narrowed at the end.
        const TimeValue t = TimeValue(m_startTicks + std::int64_t(index) * m_ticksPerSample);
        if (ip) {
            // Moves the scene itself to the sample time. writeProxyFile notes the user's time
            // beforehand and puts it back.
            ip->SetTime(t);
        }
        bool mustDelete = false;
        TriObject* tri = getTriObjectFromNode(m_node, t, mustDelete);
        if (!tri) {
            if (!quietMode()) {
                Host::MessageBox(nullptr,
                                 u"Proxy can only by created from a geometric object "
                                 u"convertable to triangles.",
                                 u"Velmix Error", MB_OK);
            }
            return nullptr;
        }
        // The triangle object is held as long as its mesh, because the render mesh may live inside
        // it.
        m_triObject = tri;
        m_ownsTriObject = mustDelete;
        NullView view;
        BOOL needDelete = 0;
        m_mesh = tri->GetRenderMesh(t, m_node, view, needDelete);
        m_ownsMesh = needDelete != 0;
        // Set only after evaluation, so the index always describes the mesh held. A null from
        // GetRenderMesh is remembered as well and returned again without a new try.
        m_currentSample = index;
        return m_mesh;
    }

    INode* m_node;
    String m_objectName;
    String m_materialName;
    std::int64_t m_startTicks = 0;
    int m_ticksPerSample = 1;
    int m_sampleCount = 0;
    int m_pointCloudSize = 0;
    mutable int m_currentSample = -1;
    mutable bool m_cancelled = false;
    mutable TriObject* m_triObject = nullptr;
    mutable bool m_ownsTriObject = false;
    mutable Host::Mesh* m_mesh = nullptr;
    mutable bool m_ownsMesh = false;
};

/// A node name no node of the scene has yet: the name, else the name and a number.
MSTR uniqueNodeName(Interface* ip, const MSTR& name) {
    if (!ip->GetINodeByName(name.c_str())) {
        return name;
    }
    // Counts up without an upper limit until a name is free. If "Tree-mesh" and "Tree-mesh1"
    // exist, the result is "Tree-mesh2".
    for (int i = 1;; ++i) {
        MSTR candidate = name + MSTR(String(toString(i)).cStr());
        if (!ip->GetINodeByName(candidate.c_str())) {
            return candidate;
        }
    }
}

} // namespace

/// Copies per-node state from source to target: 2 material, 4 render settings, 8 transform, 0x10
/// wire colour.
void copyNodeProperties(INode* source, INode* target, unsigned flags) {
    Interface* ip = GetCOREInterface();
    // Visibility and transform can be animated, so they are read and set at the current time only;
    // the animation of the source is not copied.
    const TimeValue t = ip ? ip->GetTime() : 0;
    // The flags are independent bits: 0x12 copies material and wire colour, and 0x7FFFFFFF, which
    // the callers in this file pass, copies all four groups.
    if (flags & 2) {
        target->SetMtl(source->GetMtl());
    }
    if (flags & 0x10) {
        target->SetWireColor(source->GetWireColor());
    }
    if (flags & 4) {
        target->SetVisibility(t, source->GetVisibility(t));
        target->SetRenderable(source->Renderable());
        target->SetPrimaryVisibility(source->GetPrimaryVisibility());
        target->SetSecondaryVisibility(source->GetSecondaryVisibility());
        target->SetCastShadows(source->CastShadows());
        target->SetGBufID(source->GetGBufID());
    }
    if (flags & 8) {
        target->SetNodeTM(t, source->GetNodeTM(t));
        // The offset between pivot and object is separate from the node transform. Without it the
        // geometry would be displaced on a target whose source has a moved pivot.
        target->SetObjectOffset(source->GetObjectOffset());
    }
}

/// Writes node's meshes to file: 0 written, 1 failed (error says why).
int writeProxyFile(const FilePath& file, INode* node, int frameFrom, int frameTo, int pointCloudSize,
                   int samplesPerFrame, String* error) {
    if (!node) {
        if (error) {
            *error = String("no source node");
        }
        return 1;
    }
    // From here on each path must reach ProgressEnd and restore the time, so the steps below
    // collect a reason instead of returning early.
    Interface* ip = GetCOREInterface();
    if (ip) {
        ip->ProgressStart(u"Creating Velmix Proxy ...", 1);
    }
    AutoPtr<Io::Abstract::MeshFile> target = Io::Abstract::MeshFile::create(file, systemVfs());
    NodeMeshSource source(node, frameFrom, frameTo, pointCloudSize, samplesPerFrame);
    // Saved because NodeMeshSource moves the scene time with each sample it evaluates.
    const TimeValue before = ip ? ip->GetTime() : 0;
    bool written = false;
    String reason;
    // Nothing is saved for an empty range, such as a last frame of 4 after a first frame of 5.
    if (source.getSampleCount() <= 0) {
        reason = String("the frame range holds no sample");
    } else {
        written = target->save(source);
        // A cancel also reaches save() as a failed read, so the cancel flag is asked first and the
        // file's own message is used only for real errors.
        reason = source.cancelled() ? String("cancelled") : target->getErrorMessage();
    }
    if (ip) {
        ip->SetTime(before);
    }
    if (error) {
        *error = reason;
    }
    if (ip) {
        ip->ProgressEnd();
    }
    // Both conditions are needed: a write counts as done only if save() succeeded and the user did
    // not cancel.
    if (written && !source.cancelled()) {
        return 0;
    }
    // Nothing half-written stays behind.
    Io::removeFile(file);
    // The third result, 2, stands for a cancel by the user. createAndLoad handles it apart from an
    // error and shows no message for it.
    return source.cancelled() ? 2 : 1;
}

// Unloads the proxy, writes the file and, on success, points the proxy's parameters at it. Returns
// true when the file was written; a cancel and an error both return false, but only the error
// clears the filename and is reported.
bool Proxy::createAndLoad(const FilePath& file, INode* node, int frameFrom, int frameTo, int pointCloudSize,
                          int samplesPerFrame, String* errorOut) {
    // Done before writing, since the target may be the very file this proxy has loaded.
    unload();
    String error;
    const int result = writeProxyFile(file, node, frameFrom, frameTo, pointCloudSize, samplesPerFrame, &error);
    if (errorOut) {
        *errorOut = error;
    }
    if (result == 2) {
        // Cancelled by the user: no message; the filename keeps its text for a reload.
        return false;
    }
    if (result == 0) {
        // The nodes showing this proxy take over transform, material, wire colour and render
        // settings of the source, so the proxy appears where the source stands.
        for (INode* proxyNode : getNodesOfObject(this)) {
            copyNodeProperties(node, proxyNode, 0x7FFFFFFF);
        }
        pblock->SetValue(FILENAME, 0, MSTR(file.genericStr().cStr()).c_str());
        // Asked only after FILENAME is set, because the start time comes from the new file. A file
        // that does not load merely leaves the offset as it is.
        if (hasValidFile()) {
            // Back from the file's time unit to whole ticks; the next line divides by the ticks
            // per frame. The offset is stored as a float and may hold part of a frame.
            const double ticks = std::trunc(double(m_meshFile->getAnimationStart()) * 0.0048);
            pblock->SetValue(ANIMATION_OFFSET, 0, float(ticks / double(GetTicksPerFrame())));
        }
        return true;
    }
    // Unlike after a cancel, the name is emptied here, so the proxy does not point at a file that
    // was not written.
    pblock->SetValue(FILENAME, 0, u"");
    const String text = String("Cannot save to the specified file ") + file.genericStr() + ": " + error;
    logProxyMessage(SYSLOG_ERROR, text);
    // The log entry above is made in any case; only the box depends on the mode, so unattended
    // runs do not stop here.
    if (!quietMode()) {
        Host::MessageBox(nullptr, MSTR(text.cStr()).c_str(), u"Error", MB_OK);
    }
    return false;
}

namespace {

/// The "Create Proxy" dialog: which frames of an animated node go into the file. Its choice and
/// custom range stay for the next time, until the process ends.
struct CreateProxyDialog {
    // The three radio buttons must keep consecutive numbers in this order: WM_INITDIALOG adds mode
    // to IDC_CURRENT and passes the first and last of them as the group.
    enum Control : int {
        TEMPLATE = 16018,
        IDC_CURRENT = 16008,
        IDC_SEGMENT = 16009,
        IDC_CUSTOM = 16010,
        IDC_FIRST_EDIT = 16011,
        IDC_FIRST_SPIN = 16012,
        IDC_LAST_EDIT = 16013,
        IDC_LAST_SPIN = 16014,
        IDC_CANCEL = 16015,
        IDC_CREATE = 16016,
    };
    // 0 is the current frame, 1 the active time segment, 2 the custom range. The numbers follow
    // the order of the radio buttons.
    int mode = 0;
    int customFirst = 0;
    int customLast = 0;

    static void registerTemplate() {
        // The static local runs the lambda once, on the first call, so createFromNode can call
        // this before each dialog without registering the template twice.
        static const bool registered = [] {
            DialogTemplate t;
            t.id = TEMPLATE;
            t.width = 170;
            t.title = u"Create Proxy";
            using namespace DialogRows;
            LayOut(t,
                   {line({radio(IDC_CURRENT, u"Current Frame", 80, WS_GROUP)}),
                    line({radio(IDC_SEGMENT, u"Active Time Segment", 90)}),
                    line({radio(IDC_CUSTOM, u"Custom Frame Range", 80), spinner(IDC_FIRST_EDIT, IDC_FIRST_SPIN, 37),
                          spinner(IDC_LAST_EDIT, IDC_LAST_SPIN, 37)},
                         7),
                    line({space(0), pushButton(IDC_CREATE, u"Create", 50, 14),
                          pushButton(IDC_CANCEL, u"Cancel", 50, 14)})},
                   Spacing{.top = 7, .side = 7, .cellGap = 1, .bottom = 6});
            RegisterDialogTemplate(utilitiesModule(), t);
            return true;
        }();
        (void)registered;
    }

    static INT_PTR proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    /// The first and last frame of the dialog's choice.
    void frames(int& first, int& last) const {
        Interface* ip = GetCOREInterface();
        // Integer division drops a part of a frame: at 160 ticks per frame, tick 250 is frame 1.
        const int current = (ip ? ip->GetTime() : 0) / GetTicksPerFrame();
        switch (mode) {
        case 0:
            first = last = current;
            break;
        case 1: {
            // The host's active time segment.
            const Interval range = ip ? ip->GetAnimRange() : Interval(0, 100 * GetTicksPerFrame());
            // With 160 ticks per frame, a segment from tick 0 to 16000 gives frames 0 to 100, the
            // same range that the fallback without a host gives.
            first = range.Start() / GetTicksPerFrame();
            last = range.End() / GetTicksPerFrame();
            break;
        }
        default:
            first = customFirst;
            last = customLast;
            break;
        }
    }
};

// The one instance that keeps the choice between dialogs. The static proc works on it directly, so
// only one such dialog can be open at a time.
CreateProxyDialog g_createDialog;

// The dialog ends with 0 for Create and 1 for Cancel; createFromNode goes on only with 0. Choices
// are stored on Create alone, so a cancelled dialog leaves the earlier ones untouched.
INT_PTR CreateProxyDialog::proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    CreateProxyDialog& d = g_createDialog;
    auto spinnerValue = [dialog](int id) {
        ISpinnerControl* spinner = GetISpinner(GetDlgItem(dialog, id));
        const int value = spinner ? spinner->GetIVal() : 0;
        ReleaseISpinner(spinner);
        return value;
    };
    switch (message) {
    case WM_INITDIALOG:
        for (const auto& [edit, spin, value] : {std::tuple{int(IDC_FIRST_EDIT), int(IDC_FIRST_SPIN), d.customFirst},
                                                std::tuple{int(IDC_LAST_EDIT), int(IDC_LAST_SPIN), d.customLast}}) {
            if (ISpinnerControl* spinner = GetISpinner(GetDlgItem(dialog, spin))) {
                spinner->LinkToEdit(GetDlgItem(dialog, edit), EDITTYPE_INT);
                // The limits come before the value, or a stored frame outside the spinner's
                // default range would be clamped when it is set.
                spinner->SetLimits(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
                spinner->SetValue(value, 0);
                ReleaseISpinner(spinner);
            }
        }
        // The clamp keeps the button inside the group; mode 2, for example, checks 16008 + 2 =
        // 16010, the custom range.
        CheckRadioButton(dialog, IDC_CURRENT, IDC_CUSTOM, IDC_CURRENT + std::clamp(d.mode, 0, 2));
        return 1;
    case CC_SPINNER_CHANGE:
        // The last frame never lies before the first.
        if (spinnerValue(IDC_LAST_SPIN) < spinnerValue(IDC_FIRST_SPIN)) {
            if (ISpinnerControl* last = GetISpinner(GetDlgItem(dialog, IDC_LAST_SPIN))) {
                // Moving the first frame to 20 while the last is 10 pulls the last up to 20, and
                // the last cannot be dragged below the first. The 0 asks for no notification, so
                // this change does not come back as another spinner message.
                last->SetValue(spinnerValue(IDC_FIRST_SPIN), 0);
                ReleaseISpinner(last);
            }
        }
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_CREATE) {
            // If neither of the first two buttons is checked, the choice is the custom range.
            d.mode = IsDlgButtonChecked(dialog, IDC_CURRENT) ? 0 : IsDlgButtonChecked(dialog, IDC_SEGMENT) ? 1 : 2;
            d.customFirst = spinnerValue(IDC_FIRST_SPIN);
            d.customLast = spinnerValue(IDC_LAST_SPIN);
            EndDialog(dialog, 0);
            return 1;
        }
        if (LOWORD(wParam) == IDC_CANCEL) {
            EndDialog(dialog, 1);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace

// Picks the frames and leaves writing and loading to createAndLoad. Returns false for a null node,
// a cancelled dialog or a failed write.
bool Proxy::createFromNode(const FilePath& file, INode* node) {
    if (!node) {
        return false;
    }
    Interface* ip = GetCOREInterface();
    const TimeValue now = ip ? ip->GetTime() : 0;
    // The validity interval tells whether the node changes: one without bounds on both sides means
    // a still object, which is written as the current frame without a dialog.
    const Interval valid = node->EvalWorldState(now).validity;
    int first = now / GetTicksPerFrame();
    int last = first;
    // A node that changes over time asks which frames to write.
    if (!(valid.Start() == TIME_NegInfinity && valid.End() == TIME_PosInfinity)) {
        CreateProxyDialog::registerTemplate();
        // Any result but 0 stops here, which covers the Cancel button as well as a dialog that
        // could not be opened.
        if (DialogBoxParam(utilitiesModule(), CreateProxyDialog::TEMPLATE, ip ? ip->GetMAXHWnd() : nullptr,
                           &CreateProxyDialog::proc, 0) != 0) {
            return false;
        }
        g_createDialog.frames(first, last);
    }
    // Files made by picking get up to 10000 preview points and one sample per frame; other values
    // are possible only through createAndLoad itself.
    return createAndLoad(file, node, first, last, 10000, 1);
}

void Proxy::duplicateToMesh() {
    Interface* ip = GetCOREInterface();
    // Created before the tests because readSampleMesh fills its mesh directly. From here each path
    // must either give it to a node or delete it.
    TriObject* tri = CreateNewTriObject();
    const TimeValue now = ip ? ip->GetTime() : 0;
    const ProxySample s = sampleAt(now);
    // The conditions run from left to right, so no sample is read without a valid file and a valid
    // sample. Only s.first is read, which makes the result a still mesh of the current time.
    if (ip && hasValidFile() && s.valid() && readSampleMesh(s.first, tri->mesh)) {
        bool used = false;
        for (INode* proxyNode : getNodesOfObject(this)) {
            const MSTR name = uniqueNodeName(ip, MSTR(proxyNode->GetName()) + u"-mesh");
            // Each proxy node gets a node of its own, but they share the one triangle object and
            // are thus instances of each other.
            INode* made = ip->CreateObjectNode(tri, name.c_str());
            copyNodeProperties(proxyNode, made, 0x7FFFFFFF);
            used = true;
        }
        // Without a proxy node nothing has taken over the object, so it is deleted here.
        if (!used) {
            tri->DeleteThis();
        }
        return;
    }
    tri->DeleteThis();
    if (!quietMode()) {
        Host::MessageBox(nullptr, u"The proxy does not have any mesh loaded", u"Error", MB_OK);
    }
}

// Goes through the folder and its subfolders and saves each older file anew as .vxgeo beside it;
// the old file stays. One failure does not stop the run, it is counted and listed in the returned
// report.
String Proxy::convertFolder(const FilePath& folder) {
    pblock->SetValue(CACHE_IN_RAM, 0, 1);
    int successes = 0;
    int failures = 0;
    String failed;
    for (const FilePath& p : Io::getFiles(folder, Io::LIST_FILES | Io::LIST_RECURSIVE)) {
        // Lower case, so that "TREE.OBJ" is taken too. Files that already end in .vxgeo are not in
        // the list and are passed over.
        const String extension = p.extension().toLower();
        if (!(extension == String("vxbin") || extension == String("vxmesh") || extension == String("obj") ||
              extension == String("vxzmesh"))) {
            continue;
        }
        AutoPtr<Io::Abstract::MeshFile> source = Io::Abstract::MeshFile::create(p, systemVfs());
        const FilePath targetPath(p.parentDirectory() + "/" + p.fileName(0) + ".vxgeo");
        AutoPtr<Io::Abstract::MeshFile> target = Io::Abstract::MeshFile::create(targetPath, systemVfs());
        // A file that opens but holds no sample counts as failed to load, and no target is written
        // for it.
        if (source->isValid() && source->getSampleCount() > 0) {
            // The opened file serves as the mesh source here, in the role that NodeMeshSource has
            // when a scene node is written.
            if (target->save(*source)) {
                ++successes;
            } else {
                ++failures;
                // The report lists only the paths; the reason of each failure goes to the log.
                failed += String("Cannot save: ") + p.genericStr() + "\n";
                logProxyMessage(SYSLOG_ERROR,
                                String("Cannot save ") + targetPath.genericStr() + ": " + target->getErrorMessage());
            }
        } else {
            ++failures;
            failed += String("Cannot load: ") + p.genericStr() + "\n";
            logProxyMessage(SYSLOG_ERROR, String("Cannot load ") + p.genericStr() + ": " + source->getErrorMessage());
        }
    }
    String report = String("Successfully resaved ") + toString(successes) + " proxies.";
    if (failures > 0) {
        report += String("\n") + toString(failures) + " proxies failed:\n" + failed;
    }
    return report;
}

namespace {

/// Picking the source node of a new proxy file.
class ProxyPick : public PickModeCallback, public PickNodeCallback {
public:
    BOOL HitTest(IObjParam* ip, HWND, ViewExp* vpt, IPoint2 m, int) override {
        // Passes this object as the callback, so Filter() decides which nodes under the cursor can
        // be hit.
        return vpt && vpt->PickNode(m, this) ? 1 : 0;
    }
    BOOL Pick(IObjParam* ip, ViewExp* vpt) override {
        INode* node = vpt ? vpt->GetClosestHit() : nullptr;
        // The proxy can be null after forgetProxyPick, and a click can miss; in both cases no file
        // is asked for.
        if (proxy && node) {
            const MSTR file = AskForFile(u"Select file", u"Velmix Proxy (*.vxgeo)|*.vxgeo", true);
            if (!file.empty()) {
                proxy->createFromNode(FilePath(String(file.c_str())), node);
            }
        }
        // Ends the pick mode after one pick, also when the file selection was cancelled.
        return 1;
    }
    void EnterMode(IObjParam*) override { active = true; }
    void ExitMode(IObjParam*) override { active = false; }
    PickNodeCallback* GetFilter() override { return this; }
    // Accepts only what can become a proxy: the object must convert to triangles, as the write
    // needs a triangle object. Other proxies are refused, so a proxy cannot be made from a proxy.
    BOOL Filter(INode* node) override {
        if (!node) {
            return 0;
        }
        Interface* ip = GetCOREInterface();
        Host::Object* object = node->EvalWorldState(ip ? ip->GetTime() : 0).obj;
        if (!object || object->ClassID() == getProxyCd()->ClassID()) {
            return 0;
        }
        return object->CanConvertToType(TRIOBJ_CID);
    }

    // Not owned. It must be reset through forgetProxyPick before the proxy goes away, or Pick
    // would use a dead pointer.
    Proxy* proxy = nullptr;
    bool active = false;
};

ProxyPick g_pick;

/// The published functions of the proxy class.
class ProxyFpImp : public FPInterface {
public:
    static constexpr Interface_ID ID{0x000ADEA4, 0x00668468};
    enum : FunctionID { FROM_SCENE = 0, FROM_SCENE_ANIMATED = 1, ORIGINAL_OBJECT_NAME = 2, ORIGINAL_MATERIAL_NAME = 3 };

    ProxyFpImp() : m_desc(ID, u"ProxyFp") {
        const std::vector<FPParamDef> target{
            {u"proxy", TYPE_INODE}, {u"node", TYPE_INODE}, {u"filename", TYPE_FILENAME}};
        m_desc.AppendFunction(FPFunctionDef{FROM_SCENE, u"fromScene", TYPE_INT, target});
        std::vector<FPParamDef> animated = target;
        // The extra parameters follow the three shared ones, so proxy, node and filename have the
        // same positions in both functions. Invoke reads parameters by position, so this order
        // must not change alone.
        animated.insert(animated.end(), {{u"frameFrom", TYPE_INT},
                                         {u"frameTo", TYPE_INT},
                                         {u"precomputedPointcloudSize", TYPE_INT},
                                         {u"samplesPerFrame", TYPE_INT}});
        m_desc.AppendFunction(FPFunctionDef{FROM_SCENE_ANIMATED, u"fromSceneAnimated", TYPE_INT, animated});
        m_desc.AppendFunction(
            FPFunctionDef{ORIGINAL_MATERIAL_NAME, u"originalMaterialName", TYPE_STRING, {{u"proxy", TYPE_INODE}}});
        m_desc.AppendFunction(
            FPFunctionDef{ORIGINAL_OBJECT_NAME, u"originalObjectName", TYPE_STRING, {{u"proxy", TYPE_INODE}}});
    }
    FPInterfaceDesc* GetDesc() override { return &m_desc; }

    FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* params) override {
        static const FPParams none;
        const FPParams& p = params ? *params : none;
        // Gives null for a missing argument, a null reference or a reference that is not a node,
        // so the cases below test one pointer only.
        auto node = [&p](std::size_t i) -> INode* {
            return i < p.size() && p[i].r && p[i].r->SuperClassID() == BASENODE_CLASS_ID ? static_cast<INode*>(p[i].r)
                                                                                         : nullptr;
        };
        // Looks at the object the node refers to directly; anything but a Proxy gives null.
        auto proxyOf = [](INode* n) -> Proxy* { return n ? dynamic_cast<Proxy*>(n->GetObjectRef()) : nullptr; };
        switch (fid) {
        case FROM_SCENE:
        case FROM_SCENE_ANIMATED: {
            Proxy* proxy = proxyOf(node(0));
            INode* source = node(1);
            if (!proxy || !source || p.size() < 3) {
                // A bad argument is told through the returned 1, while the call itself counts as
                // done. Scripts therefore have to check the value.
                result = FPValue::Int(1);
                return FPS_OK;
            }
            const FilePath file(String(p[2].s.c_str()));
            bool ok = false;
            if (fid == FROM_SCENE) {
                Interface* ip = GetCOREInterface();
                const int frame = (ip ? ip->GetTime() : 0) / GetTicksPerFrame();
                ok = proxy->createAndLoad(file, source, frame, frame, 10000, 1);
            } else {
                const int samples = std::clamp(p[6].i, 1, 200);
                ok = proxy->createAndLoad(file, source, p[3].i, p[4].i, std::max(p[5].i, 0), samples);
            }
            // Scripts get 0 for success and 1 for everything else; a cancel by the user also
            // appears as 1.
            result = FPValue::Int(ok ? 0 : 1);
            return FPS_OK;
        }
        case ORIGINAL_OBJECT_NAME:
        case ORIGINAL_MATERIAL_NAME: {
            INode* n = node(0);
            Proxy* proxy = proxyOf(n);
            // The order matters: a missing node and a node of another kind get texts of their own,
            // and meshFile() is used only once hasValidFile() has held. A proxy without a file
            // gives an empty string, not an error text.
            if (!n) {
                result = FPValue::String(u"[ERROR] 1 parameter - pointer to proxy node - is required");
            } else if (!proxy) {
                result = FPValue::String(u"[ERROR] Provided node is not a Velmix Proxy");
            } else if (!proxy->hasValidFile()) {
                result = FPValue::String(u"");
            } else {
                const String name = fid == ORIGINAL_OBJECT_NAME ? proxy->meshFile()->getOriginalObjectName()
                                                                : proxy->meshFile()->getOriginalMaterialName();
                result = FPValue::String(MSTR(name.cStr()));
            }
            return FPS_OK;
        }
        default:
            return FPS_NO_SUCH_FUNCTION;
        }
    }

private:
    FPInterfaceDesc m_desc;
};

ProxyFpImp& proxyFp() {
    // Built on first use and kept until the process ends, so the pointer that addProxyFunctions
    // hands to the class description stays valid.
    static ProxyFpImp fp;
    return fp;
}

} // namespace

void addProxyFunctions(ClassDesc2& desc) { desc.AddInterface(&proxyFp()); }

void proxyBatchConvertFromRollout(Proxy& proxy) {
    const MSTR folder = AskForFile(u"Select a root directory with proxies", u"", false);
    // An empty result means no folder was chosen.
    if (folder.empty()) {
        return;
    }
    const String report = proxy.convertFolder(FilePath(String(folder.c_str())));
    Host::MessageBox(nullptr, MSTR(report.cStr()).c_str(), u"Conversion result", MB_OK);
}

void proxyPickFromRollout(Proxy& proxy) {
    IObjParam* ip = GetCOREInterfaceAsObjParam();
    if (!ip || proxy.creating()) {
        return;
    }
    // Pressing the button again while the pick mode runs ends it, so the button works as a switch.
    if (ip->GetCurPickMode() == &g_pick) {
        ip->ClearPickMode();
        return;
    }
    // Set before the mode starts, because Pick reads it. The one g_pick serves every proxy, so the
    // last to start it receives the node.
    g_pick.proxy = &proxy;
    ip->SetPickMode(&g_pick);
}

void forgetProxyPick(Proxy* proxy) {
    // Another proxy may be using the shared pick mode, which must then go on undisturbed.
    if (g_pick.proxy != proxy) {
        return;
    }
    // The mode is ended first and the pointer cleared after it, so no click can reach a proxy that
    // is going away.
    if (IObjParam* ip = GetCOREInterfaceAsObjParam(); ip && ip->GetCurPickMode() == &g_pick) {
        ip->ClearPickMode();
    }
    g_pick.proxy = nullptr;
}

} // namespace Velmix
