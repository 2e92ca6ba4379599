/*
 * Implements the host that plug-ins reach through the core interface: one object holds the scene
 * tree, renderer, environment map, render settings, log and user-interface state. The constructor
 * registers classes and windows and installs itself as the core interface last; the destructor
 * lets scene and interface objects go before it unloads the plug-ins. Scripted calls enter through
 * the published function table, which turns names into nodes and classes, works through the host's
 * methods and reports most failures by throwing. Scene state goes to the renderer in
 * RenderOneFrame and to and from files as SceneContents. The selection is a list of node handles,
 * so each use has to check that a handle still belongs to this scene.
 */
#include "host/app/HostApplication.h"

#include "base/common/Exception.h"
#include "host/app/RenderElements.h"
#include "host/app/RenderStop.h"
#include "host/app/RenderToTexture.h"
#include "host/app/Renderer.h"
#include "host/materials/Atmospherics.h"
#include "host/materials/BitmapPager.h"
#include "host/materials/MtlBase.h"
#include "host/materials/MtlBrowserFilter.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Controller.h"
#include "host/objects/Hold.h"
#include "host/objects/HostText.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/objects/Notifications.h"
#include "host/objects/ParamBlock2.h"
#include "host/objects/Constraints.h"
#include "host/objects/Particles.h"
#include "host/objects/Primitives.h"
#include "host/objects/ReferenceList.h"
#include "host/scene/SceneFile.h"
#include "host/scene/AssetTracking.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostWindows.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/RollupWindow.h"
#include "host/ui/Viewports.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>

namespace Velmix::Host {

namespace {

// Searches the directory in order and returns the first class whose displayed or internal name
// matches, or null. A superClass of 0 accepts classes of every kind; callers that cast the created
// object to a fixed type pass the kind, because the name alone does not tell them what they get.
ClassDesc* findClassByName(const MSTR& name, SClass_ID superClass = 0) {
    ClassDirectory& directory = GetClassDirectory();
    for (int i = 0; i < directory.Count(); ++i) {
        ClassDesc* desc = directory.Get(i).desc;
        if (superClass && desc->SuperClassID() != superClass) {
            continue;
        }
        // The internal name may be null, so it is tested before the comparison.
        const MCHAR* internal = desc->InternalName();
        if (name == desc->ClassName() || (internal && name == internal)) {
            return desc;
        }
    }
    return nullptr;
}

} // namespace

/// Holds the scene's renderer (reference 0) and environment map (reference 1).
class HostApplication::SceneHolder : public ReferenceMaker {
public:
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumRefs() override { return 2; }
    // Slot 0 is the renderer and slot 1 the map. Both are cast to their common base because the
    // conditional expression needs one type for its branches; other indices give null.
    RefTargetHandle GetReference(int i) override {
        return i == 0 ? static_cast<ReferenceTarget*>(m_renderer) : i == 1 ? static_cast<ReferenceTarget*>(m_map) : nullptr;
    }
    // The incoming target is filtered through TargetOfKind with the slot's own class id before the
    // cast, so the two typed pointers below are written only from a target checked for their slot.
    // Other indices are ignored.
    void SetReference(int i, RefTargetHandle target) override {
        if (i == 0) {
            m_renderer = static_cast<Renderer*>(TargetOfKind(target, RENDERER_CLASS_ID));
        } else if (i == 1) {
            m_map = static_cast<Texmap*>(TargetOfKind(target, TEXMAP_CLASS_ID));
        }
    }
    // These pointers are read directly by the host, but changed through ReplaceReference and
    // DeleteAllRefsFromMe so that the reference bookkeeping stays in step with them.
    Renderer* m_renderer = nullptr;
    Texmap* m_map = nullptr;
};

/// Holds the scene's atmospheric effects as references.
class HostApplication::EffectHolder : public ReferenceList {};

namespace {
/// The viewport's own window, parent of the extended views.
LRESULT viewportProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    return DefHostWindowProc(window, message, wParam, lParam);
}
constexpr const MCHAR* VIEWPORT_CLASS = u"HostViewportWindow";

// Looks a node up for the published functions, which can then use the result without a null check:
// a missing name becomes an exception that carries the name.
INode* nodeNamed(HostApplication& host, const MSTR& name) {
    INode* node = host.GetINodeByName(name.c_str());
    if (!node) {
        throw Exception("no node named " + fromHost(name));
    }
    return node;
}
} // namespace

// Formats each log message once, keeps a bounded tail of lines and hands the line to the host for
// printing. The kept lines and the total count share one lock, as the position of the first kept
// line is computed from both.
class HostApplication::SystemLog : public LogSys {
public:
    explicit SystemLog(HostApplication& host) : m_host(host) {}
    void LogEntry(DWORD type, BOOL dialogue, const MCHAR* title, const MCHAR* format, ...) override {
        std::va_list arguments;
        va_start(arguments, format);
        // The text has to be built here, while the variable arguments are still open.
        const MSTR text = FormatHostText(format, arguments);
        va_end(arguments);
        // Types other than error and warning are shown as info.
        const MSTR kind = type == SYSLOG_ERROR ? u"error" : type == SYSLOG_WARN ? u"warning" : u"info";
        const MSTR line = (title ? MSTR(title) : MSTR()) + u" [" + kind + u"]: " + text;
        {
            // The lock covers only the list and the counter. It is released before printing, so a
            // slow output stream does not hold up a thread that reads the log.
            std::lock_guard<std::mutex> guard(m_lock);
            // One line is dropped for each one added at the limit, so the list never holds more
            // than LOG_LINES_KEPT lines.
            if (m_lines.size() == HostApplication::LOG_LINES_KEPT) {
                m_lines.pop_front();
            }
            m_lines.push_back(line);
            ++m_written;
        }
        m_host.print(line);
    }
    /// The kept lines from the one of that number on (counted from the first ever logged).
    std::vector<MSTR> linesSince(std::size_t number) const {
        std::lock_guard<std::mutex> guard(m_lock);
        // Number of the oldest kept line. With 8 lines written and 5 kept, the first kept one has
        // number 3.
        const std::size_t first = m_written - m_lines.size();
        const std::size_t skip = number > first ? std::min(number - first, m_lines.size()) : 0;
        return std::vector<MSTR>(m_lines.begin() + std::ptrdiff_t(skip), m_lines.end());
    }
    std::size_t written() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_written;
    }

private:
    HostApplication& m_host;
    // Mutable because the const readers lock it too.
    mutable std::mutex m_lock;
    // Every line is printed as it comes; only the last ones are kept, so that a long session (a
    // few lines every interactive run) does not grow without end.
    std::deque<MSTR> m_lines;
    // Counts the lines ever logged, including those dropped from the front, which keeps line
    // numbers stable while the list moves on.
    std::size_t m_written = 0;
};

// Keeps the registered material browser filters in registration order and asks them whether a
// class may be offered. It stores plain pointers and does not delete them, so a filter has to be
// removed before it is destroyed.
class HostApplication::FilterManager : public IMtlBrowserFilter_Manager {
public:
    FilterManager() : m_desc(ID, u"mtlBrowserFilterMgr") {}
    FPInterfaceDesc* GetDesc() override { return &m_desc; }
    // The interface is described but publishes no callable functions, so each call by id is
    // refused.
    FPStatus Invoke(FunctionID, FPValue&, FPParams*) override { return FPS_NO_SUCH_FUNCTION; }
    bool AddFilter(IMtlBrowserFilter& filter) override {
        // A filter is listed at most once. A second registration returns false and does not call
        // Registered again.
        if (std::find(m_filters.begin(), m_filters.end(), &filter) != m_filters.end()) {
            return false;
        }
        m_filters.push_back(&filter);
        filter.Registered();
        return true;
    }
    bool RemoveFilter(IMtlBrowserFilter& filter) override {
        auto found = std::find(m_filters.begin(), m_filters.end(), &filter);
        if (found == m_filters.end()) {
            return false;
        }
        // The filter leaves the list before it is told, so it no longer counts if Unregistered
        // asks the manager again.
        m_filters.erase(found);
        filter.Unregistered();
        return true;
    }
    int GetNumberFilters() override { return int(m_filters.size()); }
    IMtlBrowserFilter* GetFilter(int i) override {
        return i >= 0 && i < int(m_filters.size()) ? m_filters[std::size_t(i)] : nullptr;
    }
    // A class is offered unless an enabled filter refuses it: one refusal is enough, disabled
    // filters have no say, and without filters everything is offered.
    bool IsClassOffered(ClassDesc& classDesc, DWORD flags) override {
        for (IMtlBrowserFilter* filter : m_filters) {
            if (filter->Enabled() && !filter->Include(classDesc, flags)) {
                return false;
            }
        }
        return true;
    }

private:
    FPInterfaceDesc m_desc;
    std::vector<IMtlBrowserFilter*> m_filters;
};

namespace {

/// Sets a parameter of a block by its internal name, the value written as text (numbers, "x y z"
/// for colours and points, anything for strings), as the host's scripting sets a property; owner
/// names the block's object in errors. "name[i]" sets entry i (from 0) of a table; a node or
/// string table without an index takes the value as a new entry.
void setBlockParameter(IParamBlock2* block, const MSTR& given, const String& value, const String& owner) {
    // The name is split into a base name and an optional index; index -1 means that no entry was
    // asked for.
    MSTR name = given;
    int index = -1;
    const std::size_t open = given.find(u'[');
    // There must be at least one character between the brackets. For "map[3]" the bracket is at 3
    // and the size is 6, so one character, "3", is cut out; "map[]" fails the size test and is
    // looked up as a plain name.
    if (open != MSTR::npos && given.size() > open + 2 && given.back() == u']') {
        const std::string digits = fromHost(given.substr(open + 1, given.size() - open - 2)).toUtf8();
        char* end = nullptr;
        const long number = std::strtol(digits.c_str(), &end, 10);
        // The digits must be consumed to the end, signs are refused, and the index may not exceed
        // 1 << 20 (1048576), which also keeps the conversion to int below in range.
        if (digits.empty() || *end != 0 || digits[0] == '-' || digits[0] == '+' || number > 1 << 20) {
            throw Exception(owner + "'s parameter " + fromHost(given) + ": the entry is NAME[INDEX], INDEX from 0");
        }
        name = given.substr(0, open);
        index = int(number);
    }
    // A null block, or one without a descriptor, skips the loop and ends in the "no parameter"
    // error at the bottom, so callers may pass the block without testing it.
    ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
    for (int i = 0; desc && i < desc->Count(); ++i) {
        const ParamDef& def = desc->GetParamDefByIndex(i);
        if (def.int_name != name) {
            continue;
        }
        const bool table = IsTabType(def.type);
        if (index >= 0 && !table) {
            throw Exception(owner + "'s parameter " + fromHost(name) + " is not a table: it is set without [INDEX]");
        }
        // Entries are only replaced here, not added: a table of 3 takes the indices 0 to 2.
        // Growing a node or string table is done by naming it without an index.
        if (index >= 0 && index >= block->Count(def.ID)) {
            throw Exception(owner + "'s parameter " + fromHost(name) + " has " + toString(block->Count(def.ID)) +
                            " entries: no entry " + toString(index));
        }
        // A plain parameter is written as entry 0.
        const int entry = index >= 0 ? index : 0;
        const std::string text = value.toUtf8();
        // Stays 0 when the text cannot be parsed or the block refuses the value; both end in the
        // same error after the switch.
        BOOL set = 0;
        // With an index, the table's element type picks the case, so entry 2 of a node table is
        // handled like a single node parameter. Without an index the table type itself picks the
        // case, which appends for nodes and strings.
        switch (table && index >= 0 ? BaseType(def.type) : def.type) {
        case TYPE_STRING:
        case TYPE_FILENAME:
            set = block->SetValue(def.ID, 0, toHost(value).c_str(), entry);
            break;
        case TYPE_INODE_TAB: {
            // A node table takes the named node as a new entry.
            Interface* ip = GetCOREInterface();
            INode* node = ip ? ip->GetINodeByName(toHost(value).c_str()) : nullptr;
            // An unknown node name leaves the table as it was and is reported as a refused value,
            // rather than adding an empty entry.
            set = node && block->Append(def.ID, 1, &node) > 0 ? 1 : 0;
            break;
        }
        case TYPE_STRING_TAB: {
            // A string table takes the text as a new entry.
            const MSTR added = toHost(value);
            // Append takes an array of string pointers; the local string keeps the text alive for
            // the length of the call.
            const MCHAR* texts[] = {added.c_str()};
            set = block->Append(def.ID, 1, texts) > 0 ? 1 : 0;
            break;
        }
        case TYPE_RGBA:
        case TYPE_FRGBA:
        case TYPE_POINT3: {
            float x = 0.f, y = 0.f, z = 0.f;
            // Three numbers separated by white space are required: "1 0.5 0" is taken, while
            // "1,0.5,0" stops at the comma after one number and is refused.
            if (std::sscanf(text.c_str(), "%f %f %f", &x, &y, &z) == 3) {
                set = block->SetValue(def.ID, 0, Point3(x, y, z), entry);
            }
            break;
        }
        case TYPE_FLOAT:
        case TYPE_WORLD:
        case TYPE_ANGLE:
        case TYPE_PCNT_FRAC: {
            char* end = nullptr;
            const float number = std::strtof(text.c_str(), &end);
            // Something must have been read and nothing may follow it, so "2.5" is accepted while
            // "", "abc" and "2.5cm" are refused.
            if (end && end != text.c_str() && *end == 0) {
                set = block->SetValue(def.ID, 0, number, entry);
            }
            break;
        }
        case TYPE_INODE: {
            // A node parameter takes the named node.
            Interface* ip = GetCOREInterface();
            INode* node = ip ? ip->GetINodeByName(toHost(value).c_str()) : nullptr;
            set = node ? block->SetValue(def.ID, 0, node, entry) : 0;
            break;
        }
        case TYPE_INT:
        case TYPE_BOOL:
        case TYPE_INDEX:
        case TYPE_RADIOBTN_INDEX:
        case TYPE_TIMEVALUE: {
            char* end = nullptr;
            const long number = std::strtol(text.c_str(), &end, 10);
            // Whole decimal numbers only: "1.5" stops at the point and is refused. Booleans are
            // therefore written as numbers such as 0 and 1, not as words.
            if (end && end != text.c_str() && *end == 0) {
                set = block->SetValue(def.ID, 0, int(number), entry);
            }
            break;
        }
        default:
            // A table of another type cannot be set as a whole, so the error tells the caller
            // about the indexed form. A plain parameter of an unhandled type falls through to the
            // general error below.
            if (table) {
                throw Exception(owner + "'s parameter " + fromHost(name) + " does not take \"" + value +
                                "\": it is a table, whose entries are set as " + fromHost(name) + "[INDEX]");
            }
        }
        if (!set) {
            throw Exception(owner + "'s parameter " + fromHost(given) + " does not take \"" + value + "\"");
        }
        return;
    }
    throw Exception(owner + " has no parameter named " + fromHost(name));
}

/// The render element of that name in the render settings; throws when there is none.
IRenderElement* renderElementNamed(HostApplication& host, const MSTR& name) {
    // A null manager is treated like an empty list. Callers that get an element back therefore
    // know that the manager exists.
    IRenderElementMgr* manager = host.GetRenderElementMgr(0);
    for (int i = 0; manager && i < manager->NumRenderElements(); ++i) {
        // The manager's entries are not typed as render elements here, so each is checked by
        // dynamic_cast and others are passed over.
        auto* element = dynamic_cast<IRenderElement*>(manager->GetRenderElement(i));
        if (element && name == element->ElementName()) {
            return element;
        }
    }
    throw Exception("no render element named " + fromHost(name));
}

// Writes to the renderer's first parameter block; a null renderer ends as an unknown parameter
// name.
void setRendererParameter(Renderer* renderer, const MSTR& name, const String& value) {
    setBlockParameter(renderer ? renderer->GetParamBlock(0) : nullptr, name, value, "the renderer");
}

} // namespace

/// The host's own published functions, interface "fakehost".
class HostApplication::Published : public FPFunctionInterface {
public:
    // Each group below adds entries made of a name, a result type, a parameter list and a
    // function. The functions capture the host by reference and run only when called, so this
    // table must not be used after the host is gone.
    explicit Published(HostApplication& host) : FPFunctionInterface(Interface_ID(0x46414b45, 0x484f5354), u"fakehost") {
        addQueries(host);
        addGeometry(host);
        addLights(host);
        addTransforms(host);
        addMaterials(host);
        addViewAndBaking(host);
        addObjects(host);
        addFilesAndRenderSettings(host);
        addEnvironment(host);
        addElementsAndRendering(host);
    }

private:
    /// The host's release, its classes, its configuration folder and the scene's node count.
    void addQueries(HostApplication& host) {
        AddFunction(u"version", TYPE_INT, {}, [](const FPParams&) { return FPValue::Int(int(HOST_RELEASE)); });
        AddFunction(u"classCount", TYPE_INT, {},
                    [](const FPParams&) { return FPValue::Int(GetClassDirectory().Count()); });
        AddFunction(u"configDirectory", TYPE_STRING, {}, [&host](const FPParams&) {
            return FPValue::String(toHost(host.options().configDirectory.nativeStr()));
        });
        AddFunction(u"nodeCount", TYPE_INT, {}, [&host](const FPParams&) {
            int count = 0;
            // Walks the tree with its own stack instead of recursion. Children are counted as they
            // are pushed, which leaves the root itself out of the total.
            std::vector<INode*> stack{host.GetRootNode()};
            while (!stack.empty()) {
                INode* node = stack.back();
                stack.pop_back();
                for (int i = 0; i < node->NumberOfChildren(); ++i) {
                    stack.push_back(node->GetChildNode(i));
                    ++count;
                }
            }
            return FPValue::Int(count);
        });
    }

    /// Boxes, planes and spheres.
    void addGeometry(HostApplication& host) {
        AddFunction(u"createBox", TYPE_INODE, {{u"name", TYPE_STRING}, {u"size", TYPE_FLOAT}},
                    [&host](const FPParams& p) {
                        TriObject* box = CreateNewTriObject();
                        BuildBoxMesh(box->mesh, p[1].f);
                        return FPValue::Node(host.CreateObjectNode(box, p[0].s.c_str()));
                    });
        AddFunction(u"createPlane", TYPE_INODE, {{u"name", TYPE_STRING}, {u"size", TYPE_FLOAT}},
                    [&host](const FPParams& p) {
                        // A square on the xy plane facing +z; channel 1 runs 0 to 1 along x and y.
                        TriObject* plane = CreateNewTriObject();
                        Mesh& mesh = plane->mesh;
                        const float h = p[1].f * 0.5f;
                        // Half the size goes to each side of the origin: size 10 gives corners at
                        // -5 and 5. The corners run counter-clockwise seen from +z, which makes
                        // the faces point that way.
                        mesh.verts = {Point3(-h, -h, 0), Point3(h, -h, 0), Point3(h, h, 0), Point3(-h, h, 0)};
                        Face a{{0, 1, 2}, 1u};
                        // The square is split along the diagonal from corner 0 to corner 2. Each
                        // triangle flags only its two outer sides, so the diagonal is not marked
                        // as a visible edge.
                        a.flags = EDGE_A | EDGE_B;
                        Face b{{0, 2, 3}, 1u};
                        b.flags = EDGE_B | EDGE_C;
                        mesh.faces = {a, b};
                        // Two channels, 0 and 1, must exist before channel 1 is filled.
                        mesh.setNumMaps(2);
                        mesh.maps[1].tv = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
                        mesh.maps[1].tf = {TVFace{{0, 1, 2}}, TVFace{{0, 2, 3}}};
                        return FPValue::Node(host.CreateObjectNode(plane, p[0].s.c_str()));
                    });
        AddFunction(u"createSphere", TYPE_INODE, {{u"name", TYPE_STRING}, {u"radius", TYPE_FLOAT}},
                    [&host](const FPParams& p) {
                        auto* sphere = new SphereObject();
                        sphere->SetRadius(p[1].f);
                        return FPValue::Node(host.CreateObjectNode(sphere, p[0].s.c_str()));
                    });
    }

    /// The standard lights, their shadow types and the sun.
    void addLights(HostApplication& host) {
        AddFunction(u"createOmniLight", TYPE_INODE,
                    {{u"name", TYPE_STRING}, {u"colour", TYPE_POINT3}, {u"multiplier", TYPE_FLOAT}},
                    [&host](const FPParams& p) {
                        auto* light = new OmniLight();
                        light->SetRGBColor(0, p[1].p);
                        light->SetIntensity(0, p[2].f);
                        return FPValue::Node(host.CreateObjectNode(light, p[0].s.c_str()));
                    });
        AddFunction(u"createSpotLight", TYPE_INODE,
                    {{u"name", TYPE_STRING}, {u"colour", TYPE_POINT3}, {u"multiplier", TYPE_FLOAT},
                     {u"hotspot", TYPE_FLOAT}, {u"falloff", TYPE_FLOAT}},
                    [&host](const FPParams& p) {
                        auto* light = new SpotLight();
                        light->SetRGBColor(0, p[1].p);
                        light->SetIntensity(0, p[2].f);
                        light->SetHotspotAndFalloff(p[3].f, p[4].f);
                        return FPValue::Node(host.CreateObjectNode(light, p[0].s.c_str()));
                    });
        AddFunction(u"createDirectionalLight", TYPE_INODE,
                    {{u"name", TYPE_STRING}, {u"colour", TYPE_POINT3}, {u"multiplier", TYPE_FLOAT}},
                    [&host](const FPParams& p) {
                        auto* light = new DirectionalLight();
                        light->SetRGBColor(0, p[1].p);
                        light->SetIntensity(0, p[2].f);
                        light->SetOvershoot(1);
                        return FPValue::Node(host.CreateObjectNode(light, p[0].s.c_str()));
                    });
        AddFunction(u"setShadowType", TYPE_VOID, {{u"node", TYPE_STRING}, {u"className", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        Object* object = node->GetObjectRef();
                        // The light may sit beneath modifiers, so the base object is looked at,
                        // not the top of the stack. Nodes that hold something else give null here.
                        auto* light = object ? dynamic_cast<GenLight*>(object->FindBaseObject()) : nullptr;
                        if (!light) {
                            throw Exception("node " + fromHost(p[0].s) + " holds no light");
                        }
                        // An empty class name removes the light's shadow generator instead of
                        // searching for a class.
                        if (p[1].s.empty()) {
                            light->SetShadowGenerator(nullptr);
                            return FPValue();
                        }
                        ClassDesc* desc = findClassByName(p[1].s, SHADOW_TYPE_CLASS_ID);
                        if (!desc) {
                            throw Exception("no shadow type named " + fromHost(p[1].s));
                        }
                        light->SetShadowGenerator(static_cast<ShadowType*>(static_cast<Animatable*>(desc->Create(0))));
                        return FPValue();
                    });
        AddFunction(u"createSun", TYPE_INODE, {{u"name", TYPE_STRING}, {u"direction", TYPE_POINT3}},
                    [&host](const FPParams& p) {
                        ClassDesc* desc = findClassByName(u"VelmixSun", LIGHT_CLASS_ID);
                        // The class comes from a plug-in, not from the host, so it is missing
                        // until that plug-in has been loaded.
                        if (!desc) {
                            throw Exception("no sun class: load the utilities plug-in");
                        }
                        // The sun shines from its node's +z axis: that axis along the direction.
                        const Point3 z = Normalize(p[1].p);
                        // A zero direction has no axis to build on. The test comes before the
                        // object is created, so nothing has to be taken back when it fails.
                        if (z.Length() == 0.f) {
                            throw Exception("the sun's direction must not be zero");
                        }
                        // The x axis is made perpendicular to both the world's z and the
                        // direction. For the direction (1, 0, 0) this gives x = (0, 1, 0), and the
                        // cross product below gives y = (0, 0, 1).
                        Point3 x = Normalize(CrossProd(Point3(0, 0, 1), z));
                        // A vertical direction is parallel to the world's z, so the cross product
                        // vanishes; the x axis is then chosen outright to keep the matrix
                        // invertible.
                        if (x.Length() == 0.f) {
                            x = Point3(1, 0, 0);
                        }
                        INode* node = host.CreateObjectNode(static_cast<Object*>(static_cast<Animatable*>(desc->Create(0))),
                                                            p[0].s.c_str());
                        node->SetNodeTM(host.GetTime(), Matrix3(x, CrossProd(z, x), z, Point3(0, 0, 0)));
                        return FPValue::Node(node);
                    });
    }

    /// Moving and aiming nodes.
    void addTransforms(HostApplication& host) {
        AddFunction(u"moveNode", TYPE_VOID, {{u"node", TYPE_STRING}, {u"position", TYPE_POINT3}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        // The current matrix is read and written back with only its translation
                        // changed, so rotation and scale stay as they are.
                        Matrix3 tm = node->GetNodeTM(host.GetTime());
                        tm.SetTrans(p[1].p);
                        node->SetNodeTM(host.GetTime(), tm);
                        return FPValue();
                    });
        AddFunction(u"lookAt", TYPE_VOID, {{u"node", TYPE_STRING}, {u"target", TYPE_POINT3}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        const Point3 from = node->GetNodeTM(host.GetTime()).GetTrans();
                        // The node's -z axis towards the target, +y up as far as it can be (z up).
                        const Point3 back = Normalize(from - p[1].p);
                        // For a node at the origin and a target at (0, 10, 0), back is (0, -1, 0),
                        // right becomes (1, 0, 0) and up (0, 0, 1). A target straight above or
                        // below gives a zero vector, and the x axis is used instead.
                        Point3 right = Normalize(CrossProd(Point3(0, 0, 1), back));
                        if (right.Length() == 0.f) {
                            right = Point3(1, 0, 0);
                        }
                        const Point3 up = CrossProd(back, right);
                        // The matrix is rebuilt from unit axes and the old position, so an earlier
                        // rotation or scale of the node is replaced.
                        node->SetNodeTM(host.GetTime(), Matrix3(right, up, back, from));
                        return FPValue();
                    });
    }

    /// Materials and the parameters of materials and objects.
    void addMaterials(HostApplication& host) {
        AddFunction(u"createStandardMaterial", TYPE_BOOL,
                    {{u"node", TYPE_STRING}, {u"diffuse", TYPE_POINT3}, {u"bitmap", TYPE_FILENAME}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        auto* material = new StdMat2();
                        material->SetName(p[0].s + u" material");
                        material->SetDiffuseAt(Color(p[1].p.x, p[1].p.y, p[1].p.z), 0);
                        // An empty bitmap name leaves the diffuse slot without a map, and the
                        // plain colour applies.
                        if (!p[2].s.empty()) {
                            auto* map = new BitmapTex();
                            map->SetMapName(p[2].s.c_str());
                            material->SetSubTexmap(ID_DI, map);
                        }
                        node->SetMtl(material);
                        return FPValue::Bool(true);
                    });
        AddFunction(u"setSelfIllumination", TYPE_VOID, {{u"node", TYPE_STRING}, {u"colour", TYPE_POINT3}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        Mtl* mtl = node->GetMtl();
                        // The class id is checked first because the static_cast below does not
                        // check anything itself.
                        if (!mtl || mtl->ClassID() != STANDARD_MATERIAL_CID) {
                            throw Exception("node " + fromHost(p[0].s) + " has no Standard material");
                        }
                        auto* material = static_cast<StdMat2*>(mtl);
                        material->SetSelfIllumColorOn(1);
                        material->SetSelfIllumColorAt(Color(p[1].p.x, p[1].p.y, p[1].p.z), 0);
                        return FPValue();
                    });
        AddFunction(u"assignMaterial", TYPE_BOOL, {{u"node", TYPE_STRING}, {u"className", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        ClassDesc* desc = findClassByName(p[1].s, MATERIAL_CLASS_ID);
                        if (!desc) {
                            throw Exception("no material class named " + fromHost(p[1].s));
                        }
                        // The created object is taken as an Animatable first and as its own type
                        // second, which lets the second cast adjust the address when the base does
                        // not start the object. The same double cast is used wherever a class is
                        // created by name.
                        auto* material = static_cast<Mtl*>(static_cast<Animatable*>(desc->Create(0)));
                        material->SetName(p[0].s + u" material");
                        node->SetMtl(material);
                        return FPValue::Bool(true);
                    });
        AddFunction(u"setSubMaterial", TYPE_VOID,
                    {{u"node", TYPE_STRING}, {u"index", TYPE_INT}, {u"diffuse", TYPE_POINT3}},
                    [&host](const FPParams& p) {
                        Mtl* holder = nodeNamed(host, p[0].s)->GetMtl();
                        if (!holder) {
                            throw Exception("node " + fromHost(p[0].s) + " has no material");
                        }
                        // Only a multi-material grows to fit the index: index 4 on a material with
                        // 3 slots makes 5. A negative index does not pass this test and is refused
                        // below, as is one out of range on another kind of material.
                        if (holder->ClassID() == MULTI_MATERIAL_CID && holder->NumSubMtls() <= p[1].i) {
                            static_cast<MultiMtl*>(holder)->SetNumSubMtls(p[1].i + 1);
                        }
                        if (p[1].i < 0 || p[1].i >= holder->NumSubMtls()) {
                            throw Exception("the material of " + fromHost(p[0].s) + " has no sub-material " +
                                            toString(p[1].i));
                        }
                        // Made only after the index has been accepted, so an error leaves no
                        // material without an owner.
                        auto* material = new StdMat2();
                        material->SetName(holder->GetName() + u" " + toHost(toString(p[1].i)));
                        material->SetDiffuseAt(Color(p[2].p.x, p[2].p.y, p[2].p.z), 0);
                        holder->SetSubMtl(p[1].i, material);
                        return FPValue();
                    });
        AddFunction(u"setMaterialParameter", TYPE_VOID,
                    {{u"node", TYPE_STRING}, {u"name", TYPE_STRING}, {u"value", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        Mtl* material = node->GetMtl();
                        if (!material) {
                            throw Exception("node " + fromHost(p[0].s) + " has no material");
                        }
                        // Only the material's first parameter block is reachable by name.
                        setBlockParameter(material->GetParamBlock(0), p[1].s, fromHost(p[2].s),
                                          "the material of " + fromHost(p[0].s));
                        return FPValue();
                    });
        AddFunction(u"setObjectParameter", TYPE_VOID,
                    {{u"node", TYPE_STRING}, {u"name", TYPE_STRING}, {u"value", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        Object* object = node->GetObjectRef();
                        if (!object) {
                            throw Exception("node " + fromHost(p[0].s) + " has no object");
                        }
                        // The parameters are those of the base object beneath the modifiers, not
                        // of a modifier on top of it.
                        setBlockParameter(object->FindBaseObject()->GetParamBlock(0), p[1].s, fromHost(p[2].s),
                                          "the object of " + fromHost(p[0].s));
                        return FPValue();
                    });
    }

    /// The background, cameras and texture baking.
    void addViewAndBaking(HostApplication& host) {
        AddFunction(u"setBackground", TYPE_VOID, {{u"colour", TYPE_POINT3}}, [&host](const FPParams& p) {
            host.SetBackGround(0, p[0].p);
            return FPValue();
        });
        AddFunction(u"createCamera", TYPE_INODE, {{u"name", TYPE_STRING}, {u"fov", TYPE_FLOAT}},
                    [&host](const FPParams& p) {
                        auto* camera = new GenCamera();
                        camera->SetFOV(0, p[1].f);
                        return FPValue::Node(host.CreateObjectNode(camera, p[0].s.c_str()));
                    });
        AddFunction(u"addBakeElement", TYPE_BOOL,
                    {{u"node", TYPE_STRING}, {u"className", TYPE_STRING}, {u"width", TYPE_INT}, {u"height", TYPE_INT},
                     {u"fileName", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        MSTR error;
                        if (!AddBakeElement(nodeNamed(host, p[0].s), p[1].s, p[2].i, p[3].i, p[4].s, error)) {
                            // The baking functions report failure by a text, which is turned into
                            // an exception to match the other published functions.
                            throw Exception(fromHost(error));
                        }
                        return FPValue::Bool(true);
                    });
        AddFunction(u"bakeNode", TYPE_BOOL, {{u"node", TYPE_STRING}, {u"outputFolder", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        BakeOptions options;
                        options.outputFolder = p[1].s;
                        MSTR error;
                        if (!BakeNode(nodeNamed(host, p[0].s), options, error)) {
                            throw Exception(fromHost(error));
                        }
                        return FPValue::Bool(true);
                    });
    }

    /// Objects of any class and their modifiers.
    void addObjects(HostApplication& host) {
        AddFunction(u"createObject", TYPE_INODE, {{u"className", TYPE_STRING}, {u"name", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        // No kind is given, so the first class of that name counts, whatever it
                        // makes; the kind is checked afterwards.
                        ClassDesc* desc = findClassByName(p[0].s);
                        if (!desc) {
                            throw Exception("no class named " + fromHost(p[0].s));
                        }
                        auto* made = static_cast<Animatable*>(desc->Create(0));
                        const SClass_ID superClass = desc->SuperClassID();
                        // Only geometry, cameras and lights can stand in a node here. Something
                        // else has been created by now and has to be deleted before the error is
                        // thrown, or nothing would own it.
                        if (superClass != GEOMOBJECT_CLASS_ID && superClass != CAMERA_CLASS_ID &&
                            superClass != LIGHT_CLASS_ID) {
                            made->DeleteThis();
                            throw Exception("class " + fromHost(p[0].s) + " is not a scene object");
                        }
                        return FPValue::Node(host.CreateObjectNode(static_cast<Object*>(made), p[1].s.c_str()));
                    });
        AddFunction(u"addModifier", TYPE_BOOL, {{u"node", TYPE_STRING}, {u"className", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        // The class is looked up before the node is touched, so an unknown name
                        // does not leave an empty modifier stack behind.
                        ClassDesc* desc = findClassByName(p[1].s, OSM_CLASS_ID);
                        if (!desc) {
                            throw Exception("no modifier class named " + fromHost(p[1].s));
                        }
                        Object* object = node->GetObjectRef();
                        if (!object) {
                            throw Exception("node " + fromHost(p[0].s) + " has no object");
                        }
                        // The first modifier needs a derived object wrapped around the plain one,
                        // which then takes its place in the node. Later modifiers find that
                        // wrapper and are added to it.
                        if (object->SuperClassID() != GEN_DERIVOB_CLASS_ID) {
                            IDerivedObject* derived = CreateDerivedObject(object);
                            node->SetObjectRef(derived);
                            object = derived;
                        }
                        // On top of the stack, as the host's modify panel adds it.
                        static_cast<IDerivedObject*>(object)->AddModifier(
                            static_cast<Modifier*>(static_cast<Animatable*>(desc->Create(0))));
                        return FPValue::Bool(true);
                    });
    }

    /// Scene files, the frame, the render size and output, the renderer.
    void addFilesAndRenderSettings(HostApplication& host) {
        AddFunction(u"saveScene", TYPE_BOOL, {{u"path", TYPE_FILENAME}}, [&host](const FPParams& p) {
            if (!host.SaveToFile(p[0].s.c_str())) {
                throw Exception(fromHost(host.GetLastFileError()));
            }
            return FPValue::Bool(true);
        });
        AddFunction(u"openScene", TYPE_BOOL, {{u"path", TYPE_FILENAME}}, [&host](const FPParams& p) {
            if (!host.LoadFromFile(p[0].s.c_str())) {
                throw Exception(fromHost(host.GetLastFileError()));
            }
            return FPValue::Bool(true);
        });
        AddFunction(u"resetScene", TYPE_VOID, {}, [&host](const FPParams&) {
            host.resetScene();
            return FPValue();
        });
        AddFunction(u"setFrame", TYPE_VOID, {{u"frame", TYPE_INT}}, [&host](const FPParams& p) {
            // Frames are converted to ticks. The change goes through SetTime, so the time
            // listeners hear of it.
            host.SetTime(p[0].i * GetTicksPerFrame());
            return FPValue();
        });
        AddFunction(u"setRenderSize", TYPE_VOID, {{u"width", TYPE_INT}, {u"height", TYPE_INT}},
                    [&host](const FPParams& p) {
                        // Both sizes are checked before either is stored, so a bad pair leaves the
                        // earlier size whole.
                        if (p[0].i <= 0 || p[1].i <= 0) {
                            throw Exception("the render size must be positive");
                        }
                        host.SetRendWidth(p[0].i);
                        host.SetRendHeight(p[1].i);
                        return FPValue();
                    });
        AddFunction(u"setRenderOutput", TYPE_VOID, {{u"path", TYPE_FILENAME}}, [&host](const FPParams& p) {
            host.GetRendFileBI().SetName(p[0].s);
            return FPValue();
        });
        AddFunction(u"assignRenderer", TYPE_BOOL, {{u"className", TYPE_STRING}}, [&host](const FPParams& p) {
            if (!host.assignRendererByName(p[0].s)) {
                throw Exception("no renderer class named " + fromHost(p[0].s));
            }
            return FPValue::Bool(true);
        });
        AddFunction(u"rendererClass", TYPE_STRING, {}, [&host](const FPParams&) {
            // Asking for the class creates the default renderer when none has been assigned yet;
            // the name stays empty if that is not possible.
            Renderer* renderer = host.GetCurrentRenderer(true);
            MSTR name;
            if (renderer) {
                renderer->GetClassName(name);
            }
            return FPValue::String(name);
        });
        AddFunction(u"setRendererParameter", TYPE_VOID, {{u"name", TYPE_STRING}, {u"value", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        setRendererParameter(host.GetCurrentRenderer(true), p[0].s, fromHost(p[1].s));
                        return FPValue();
                    });
    }

    /// The environment map and sky, node ids and wire colours.
    void addEnvironment(HostApplication& host) {
        AddFunction(u"setEnvironmentMap", TYPE_VOID, {{u"file", TYPE_FILENAME}}, [&host](const FPParams& p) {
            auto* map = new BitmapTex();
            map->SetMapName(p[0].s.c_str());
            host.SetEnvironmentMap(map);
            // Setting the map is not enough: the renderer gets it only while this flag is on.
            host.SetUseEnvironmentMap(1);
            return FPValue();
        });
        AddFunction(u"setEnvironmentSky", TYPE_VOID, {}, [&host](const FPParams&) {
            ClassDesc* desc = findClassByName(u"VelmixSky", TEXMAP_CLASS_ID);
            if (!desc) {
                throw Exception("no sky map class: load the utilities plug-in");
            }
            host.SetEnvironmentMap(static_cast<Texmap*>(static_cast<Animatable*>(desc->Create(0))));
            host.SetUseEnvironmentMap(1);
            return FPValue();
        });
        AddFunction(u"setSkyParameter", TYPE_VOID, {{u"name", TYPE_STRING}, {u"value", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        // Without an environment map a null block is passed on, which is reported
                        // as an unknown parameter of the environment map.
                        Texmap* map = host.GetEnvironmentMap();
                        setBlockParameter(map ? map->GetParamBlock(0) : nullptr, p[0].s, fromHost(p[1].s),
                                          "the environment map");
                        return FPValue();
                    });
        AddFunction(u"setNodeIds", TYPE_VOID,
                    {{u"node", TYPE_STRING}, {u"objectId", TYPE_INT}, {u"materialId", TYPE_INT}},
                    [&host](const FPParams& p) {
                        INode* node = nodeNamed(host, p[0].s);
                        node->SetGBufID(p[1].i);
                        // The object id belongs to the node and the other id to its material. A
                        // node without a material takes the first and ignores the second, and
                        // nodes that share a material share that id.
                        if (Mtl* material = node->GetMtl()) {
                            material->SetGBufID(ULONG(p[2].i));
                        }
                        return FPValue();
                    });
        AddFunction(u"setWireColor", TYPE_VOID, {{u"node", TYPE_STRING}, {u"colour", TYPE_POINT3}},
                    [&host](const FPParams& p) {
                        // Components are clamped to 0 to 1 and rounded to the nearest of 256
                        // steps: 0.5 gives 127.5 + 0.5, which is 128.
                        const auto byte = [](float v) { return DWORD(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
                        // Red goes into the lowest byte, green into the next and blue into the
                        // third: the colour (1, 0.5, 0) is stored as 0x80FF.
                        nodeNamed(host, p[0].s)->SetWireColor(byte(p[1].p.x) | (byte(p[1].p.y) << 8) | (byte(p[1].p.z) << 16));
                        return FPValue();
                    });
    }

    /// Render elements, fog, rendering a frame and undo.
    void addElementsAndRendering(HostApplication& host) {
        AddFunction(u"addRenderElement", TYPE_VOID, {{u"className", TYPE_STRING}, {u"name", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        ClassDesc* desc = findClassByName(p[0].s, RENDER_ELEMENT_CLASS_ID);
                        if (!desc) {
                            throw Exception("no render element class named " + fromHost(p[0].s));
                        }
                        auto* element = static_cast<IRenderElement*>(static_cast<Animatable*>(desc->Create(0)));
                        // An empty name keeps the one the element gave itself. The name matters,
                        // as the functions below find elements by it.
                        if (!p[1].s.empty()) {
                            element->SetElementName(p[1].s.c_str());
                        }
                        host.GetRenderElementMgr(0)->AddRenderElement(element);
                        return FPValue();
                    });
        AddFunction(u"setRenderElementParameter", TYPE_VOID,
                    {{u"element", TYPE_STRING}, {u"name", TYPE_STRING}, {u"value", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        IRenderElement* element = renderElementNamed(host, p[0].s);
                        setBlockParameter(element->GetParamBlock(0), p[1].s, fromHost(p[2].s),
                                          "render element " + fromHost(p[0].s));
                        return FPValue();
                    });
        AddFunction(u"setRenderElementMap", TYPE_VOID,
                    {{u"element", TYPE_STRING}, {u"name", TYPE_STRING}, {u"mapClassName", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        IRenderElement* element = renderElementNamed(host, p[0].s);
                        ClassDesc* desc = findClassByName(p[2].s, TEXMAP_CLASS_ID);
                        if (!desc) {
                            throw Exception("no map class named " + fromHost(p[2].s));
                        }
                        IParamBlock2* block = element->GetParamBlock(0);
                        // The descriptor is searched by internal name; the pointer refers into the
                        // descriptor, so nothing is copied.
                        const ParamDef* def = nullptr;
                        for (int i = 0; block && i < block->GetDesc()->Count(); ++i) {
                            if (block->GetDesc()->GetParamDefByIndex(i).int_name == p[1].s) {
                                def = &block->GetDesc()->GetParamDefByIndex(i);
                            }
                        }
                        // The type is checked before the map is created, so a name that is not a
                        // map parameter fails without leaving a map behind.
                        if (!def || def->type != TYPE_TEXMAP) {
                            throw Exception("render element " + fromHost(p[0].s) + " has no map parameter named " +
                                            fromHost(p[1].s));
                        }
                        block->SetValue(def->ID, 0, static_cast<Texmap*>(static_cast<Animatable*>(desc->Create(0))));
                        return FPValue();
                    });
        AddFunction(u"setRenderElementMapParameter", TYPE_VOID,
                    {{u"element", TYPE_STRING}, {u"map", TYPE_STRING}, {u"name", TYPE_STRING}, {u"value", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        IRenderElement* element = renderElementNamed(host, p[0].s);
                        IParamBlock2* block = element->GetParamBlock(0);
                        // Stays null when the name is no map parameter or its slot is empty;
                        // either is then reported as a missing parameter. A map therefore has to
                        // be in the slot before its parameters can be set.
                        Texmap* map = nullptr;
                        for (int i = 0; block && i < block->GetDesc()->Count(); ++i) {
                            const ParamDef& def = block->GetDesc()->GetParamDefByIndex(i);
                            if (def.int_name == p[1].s && def.type == TYPE_TEXMAP) {
                                map = block->GetTexmap(def.ID);
                            }
                        }
                        setBlockParameter(map ? map->GetParamBlock(0) : nullptr, p[2].s, fromHost(p[3].s),
                                          "the map of render element " + fromHost(p[0].s));
                        return FPValue();
                    });
        AddFunction(u"setRenderElementFile", TYPE_VOID, {{u"element", TYPE_STRING}, {u"file", TYPE_STRING}},
                    [&host](const FPParams& p) {
                        IRenderElementMgr* manager = host.GetRenderElementMgr(0);
                        IRenderElement* element = renderElementNamed(host, p[0].s);
                        // File names are kept by position in the manager, so the element found by
                        // name has to be turned back into its index. The manager needs no null
                        // test here, because the lookup above would have thrown.
                        for (int i = 0; i < manager->NumRenderElements(); ++i) {
                            if (manager->GetRenderElement(i) == element) {
                                manager->SetRenderElementFilename(i, p[1].s.c_str());
                            }
                        }
                        return FPValue();
                    });
        AddFunction(u"addFog", TYPE_VOID, {{u"colour", TYPE_POINT3}, {u"density", TYPE_FLOAT}},
                    [&host](const FPParams& p) {
                        host.addAtmospheric(new FogAtmospheric(Color(p[0].p.x, p[0].p.y, p[0].p.z), p[1].f));
                        return FPValue();
                    });
        AddFunction(u"renderFrame", TYPE_BOOL, {{u"frame", TYPE_INT}}, [&host](const FPParams& p) {
            // A failed frame comes back as false instead of an exception.
            return FPValue::Bool(host.RenderOneFrame(p[0].i * GetTicksPerFrame()) != 0);
        });
        AddFunction(u"undo", TYPE_BOOL, {}, [](const FPParams&) { return FPValue::Bool(theHold.Undo()); });
        // The particle and constraint functions are added to this same interface from outside the
        // class.
        AddParticleFunctions(*this, host);
        AddConstraintFunctions(*this, host);
    }
};

// HostApplication ---------------------------------------------------------------------------

HostApplication::HostApplication(const Options& options)
    : m_options(options), m_holder(std::make_unique<SceneHolder>()), m_log(std::make_unique<SystemLog>(*this)),
      m_filterManager(std::make_unique<FilterManager>()), m_published(std::make_unique<Published>(*this)),
      m_effects(std::make_unique<EffectHolder>()), m_renderElements(new IRenderElementMgr()) {
    // The classes are registered before anything is created, so that plug-ins and scene files find
    // the built-in ones in the directory.
    RegisterBuiltinClasses();
    RegisterHostControlClasses();
    RegisterHostWindowClass(VIEWPORT_CLASS, viewportProcedure, nullptr);
    // The window is created from the class registered just above; it serves as the parent of
    // extended views and as the window for pick hit tests.
    m_viewportWindow = CreateHostWindowAt(VIEWPORT_CLASS, u"Viewport", nullptr, 0, 0, 640, 480);
    GetBitmapManager()->SetDir(APP_PLUGCFG_DIR, toHost(options.configDirectory.nativeStr()));
    // A root exists from here on until destruction, so the other methods use it without a null
    // test.
    m_root = new INode();
    m_root->SetRootNode(true);
    m_root->SetName(u"Scene Root");
    m_viewport.sceneRoot = m_root;
    m_viewport.camera = nullptr;
    RegisterCOREInterface(m_filterManager.get());
    RegisterCOREInterface(m_published.get());
    RegisterCOREInterface(&TheBitmapPager());
    RegisterCOREInterface(&TheAssetTracking());
    // Made current last, so that code asking for the core interface meets a host whose root,
    // windows and interfaces are in place.
    SetCOREInterface(this);
}

HostApplication::~HostApplication() {
    // Announced while the scene, the user interface and the plug-ins still exist, so that
    // listeners can use them.
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    // The user interface goes before the scene and the plug-ins whose objects it shows.
    ClearPickMode();
    endCommandPanelEdit();
    m_mtlEditor.reset();
    m_commandPanel.reset();
    // Has to come before the viewport window is destroyed, as that window is the parent of the
    // extended one.
    closeExtendedView();
    m_effects->clear();
    // The manager lets go of its elements before it is deleted itself; they may be instances of
    // plug-in classes, whose code must still be loaded.
    m_renderElements->DeleteAllRefsFromMe();
    delete m_renderElements;
    m_renderElements = nullptr;
    setExposureControl(nullptr);
    m_selection.clear();
    FreeDisplayedBitmaps();
    m_holder->DeleteAllRefsFromMe();
    if (m_root) {
        m_root->DeleteMe();
        m_root = nullptr;
    }
    // Undo entries may refer to scene objects and, for the selection, to a member of this host, so
    // they must not outlive either.
    theHold.Clear();
    // Work the plug-ins posted to themselves runs before they go.
    ProcessHostMessages();
    // Comes after the scene, the undo entries and the posted messages are gone: running or
    // deleting a plug-in's object needs the code of its module.
    m_plugins.UnloadAll();
    TheAssetTracking().SetDialogVisibility(false);
    UnRegisterCOREInterface(&TheAssetTracking());
    UnRegisterCOREInterface(&TheBitmapPager());
    UnRegisterCOREInterface(m_published.get());
    UnRegisterCOREInterface(m_filterManager.get());
    // The window goes before its class, since a class cannot be unregistered while a window still
    // uses it.
    DestroyHostWindow(m_viewportWindow);
    UnregisterHostWindowClass(VIEWPORT_CLASS, nullptr);
    // Cleared only if this host is still the current one, so that another host installed in the
    // meantime is left in place.
    if (GetCOREInterface() == this) {
        SetCOREInterface(nullptr);
    }
}

// Without an output stream the line is dropped. The flush after each line lets a reader of the
// stream follow along and keeps lines from being lost in the buffer if the process ends abruptly.
void HostApplication::print(const MSTR& line) {
    if (m_options.output) {
        std::fprintf(m_options.output, "%s\n", fromHost(line).toUtf8().c_str());
        std::fflush(m_options.output);
    }
}

// The quiet option counts in either case, while network rendering makes the host quiet only for
// callers that ask for server mode to be considered.
BOOL HostApplication::GetQuietMode(BOOL checkServerMode) {
    return m_options.quiet || (checkServerMode && m_options.netRender) ? 1 : 0;
}

// Null windows and repeats are ignored, so one call to unregister is enough however often a window
// was registered.
void HostApplication::RegisterDlgWnd(HWND window) {
    if (window && std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) {
        m_windows.push_back(window);
    }
}

// Returns 1 only when the window was in the list, which is seen from the change in size.
int HostApplication::UnRegisterDlgWnd(HWND window) {
    const auto before = m_windows.size();
    std::erase(m_windows, window);
    return before != m_windows.size() ? 1 : 0;
}

// Filters are kept as plain pointers and listed once each, as in the other registration methods;
// the caller has to unregister a filter before destroying it.
void HostApplication::RegisterDisplayFilter(DisplayFilterCallback* filter) {
    if (filter && std::find(m_displayFilters.begin(), m_displayFilters.end(), filter) == m_displayFilters.end()) {
        m_displayFilters.push_back(filter);
    }
}

void HostApplication::UnRegisterDisplayFilter(DisplayFilterCallback* filter) { std::erase(m_displayFilters, filter); }

void HostApplication::RegisterSelectFilter(SelectFilterCallback* filter) {
    if (filter && std::find(m_selectFilters.begin(), m_selectFilters.end(), filter) == m_selectFilters.end()) {
        m_selectFilters.push_back(filter);
    }
}

void HostApplication::UnRegisterSelectFilter(SelectFilterCallback* filter) { std::erase(m_selectFilters, filter); }

// Shows no window and does not wait: the text is recorded and printed as "title: text", so an
// unattended run is not held up. A null title or text counts as empty.
void HostApplication::MessageBox(const MCHAR* text, const MCHAR* title) {
    const MSTR line = (title ? MSTR(title) : MSTR()) + u": " + (text ? MSTR(text) : MSTR());
    m_messageBoxes.push_back(line);
    print(line);
}

// The choice is left to a settable function that edits the list in place. Without a list or
// without that function the answer is 0.
BOOL HostApplication::DoExclusionListDialog(ExclList* list, BOOL) {
    return list && m_exclusionDialog && m_exclusionDialog(*list) ? 1 : 0;
}

void HostApplication::ProcessEvents() {
    ProcessHostMessages();
    // The hook may itself cause events to be processed; the flag stops it from being entered again
    // from inside.
    if (m_idleHook && !m_inIdleHook) {
        m_inIdleHook = true;
        // Runs a copy, because the hook may replace or clear m_idleHook while it is executing.
        const std::function<void()> hook = m_idleHook;
        hook();
        m_inIdleHook = false;
    }
}

void HostApplication::SetTime(TimeValue t) {
    // Setting the current time again is no change, and the listeners are not called.
    if (t == m_time) {
        return;
    }
    m_time = t;
    // The new time is stored first, so a callback that asks for it gets the new value. The loop
    // runs over a copy because callbacks may register or unregister while it runs.
    const std::vector<TimeChangeCallback*> callbacks = m_timeCallbacks;
    for (TimeChangeCallback* callback : callbacks) {
        // A callback removed by an earlier one may already be destroyed, so the live list is
        // checked again just before each call. One added during the loop is first called at the
        // next change.
        if (std::find(m_timeCallbacks.begin(), m_timeCallbacks.end(), callback) != m_timeCallbacks.end()) {
            callback->TimeChanged(t);
        }
    }
}

void HostApplication::RegisterTimeChangeCallback(TimeChangeCallback* callback) {
    if (callback && std::find(m_timeCallbacks.begin(), m_timeCallbacks.end(), callback) == m_timeCallbacks.end()) {
        m_timeCallbacks.push_back(callback);
    }
}

void HostApplication::UnRegisterTimeChangeCallback(TimeChangeCallback* callback) {
    std::erase(m_timeCallbacks, callback);
}

void HostApplication::RegisterRedrawViewsCallback(RedrawViewsCallback* callback) {
    if (callback && std::find(m_redrawCallbacks.begin(), m_redrawCallbacks.end(), callback) == m_redrawCallbacks.end()) {
        m_redrawCallbacks.push_back(callback);
    }
}

void HostApplication::UnRegisterRedrawViewsCallback(RedrawViewsCallback* callback) {
    std::erase(m_redrawCallbacks, callback);
}

void HostApplication::DeleteNode(INode* node, BOOL redraw) {
    // The root and nodes that are not in this scene are left alone. The root needs its own test
    // because the handle lookup accepts it.
    if (!node || node == m_root || !GetINodeByHandle(node->GetHandle())) {
        return;
    }
    // Children go first, each announced before it goes.
    while (node->NumberOfChildren() > 0) {
        // Taken from the last child backwards and without redrawing, so that a whole branch causes
        // at most one redraw, by the outermost call.
        DeleteNode(node->GetChildNode(node->NumberOfChildren() - 1), 0);
    }
    BroadcastNotification(NOTIFY_SCENE_PRE_DELETED_NODE, node);
    // The listeners have just seen the node still in place; now what refers to it is dropped,
    // first the selection and then the active camera, before the node is deleted.
    std::erase(m_selection, node->GetHandle());
    if (m_viewport.camera == node) {
        m_viewport.camera = nullptr;
    }
    node->Detach();
    node->DeleteMe();
    if (redraw) {
        RedrawViews(m_time);
    }
}

LogSys* HostApplication::Log() { return m_log.get(); }

// Number 0 asks for everything, which yields the lines still kept, not those already dropped.
std::vector<MSTR> HostApplication::logLines() const { return m_log->linesSince(0); }

std::vector<MSTR> HostApplication::logLinesSince(std::size_t number) const { return m_log->linesSince(number); }

// Taking this count before an operation and passing it to logLinesSince afterwards gives the lines
// logged in between, as far as they are still kept.
std::size_t HostApplication::logLineCount() const { return m_log->written(); }

INode* HostApplication::GetINodeByHandle(ULONG handle) {
    // The handle table may know nodes outside this scene, such as detached ones, so the parents
    // are followed up to the root. A null node skips the loop and returns null; the root's own
    // handle returns the root.
    INode* node = INode::FindByHandle(handle);
    // Only nodes of this scene count.
    for (INode* up = node; up; up = up->GetParentNode()) {
        if (up == m_root) {
            return node;
        }
    }
    return nullptr;
}

INode* HostApplication::GetINodeByName(const MCHAR* name) {
    if (!name) {
        return nullptr;
    }
    // Searches depth first without recursion and returns the first match, so among nodes of the
    // same name the earliest in tree order wins.
    std::vector<INode*> stack{m_root};
    while (!stack.empty()) {
        INode* node = stack.back();
        stack.pop_back();
        // The root is not found by name, so a caller cannot move or change it by accident.
        if (node != m_root && MSTR(node->GetName()) == name) {
            return node;
        }
        // Pushed in reverse so that the first child is taken next. With children A and B, and C
        // below A, the order is A, C, B.
        for (int i = node->NumberOfChildren() - 1; i >= 0; --i) {
            stack.push_back(node->GetChildNode(i));
        }
    }
    return nullptr;
}

INode* HostApplication::CreateObjectNode(Object* object, const MCHAR* name) {
    auto* node = new INode();
    // A null name is replaced by "Object" and the node's handle, which keeps such names apart; an
    // empty name is kept as it is. Names given by the caller are not made unique.
    node->SetName(name ? MSTR(name) : MSTR(u"Object") + toHost(toString(int(node->GetHandle()))));
    // The controller is set before the node is handed out, since callers set its transform
    // straight away.
    node->SetTMController(NewDefaultMatrix3Controller());
    node->SetObjectRef(object);
    m_root->AttachChild(node);
    return node;
}

int HostApplication::GetSelNodeCount() {
    // Handles of nodes that were deleted or have left the scene are removed first, so the count
    // covers only nodes that can be fetched. Indices may therefore shift after a deletion.
    std::erase_if(m_selection, [this](ULONG handle) { return GetINodeByHandle(handle) == nullptr; });
    return int(m_selection.size());
}

INode* HostApplication::GetSelNode(int i) {
    // The count also cleans the list, and has to be taken before the list is indexed.
    const int count = GetSelNodeCount();
    return i >= 0 && i < count ? GetINodeByHandle(m_selection[std::size_t(i)]) : nullptr;
}

namespace {
// Undo entry for a selection change. It keeps whole copies of the handle lists from before and
// after, so undo and redo simply swap lists.
class SelectionRestore : public RestoreObj {
public:
    // The list after the change is copied from the live selection in the constructor, so the entry
    // has to be created once the change is complete.
    SelectionRestore(std::vector<ULONG>& selection, std::vector<ULONG> before)
        : m_selection(selection), m_before(std::move(before)), m_after(selection) {}
    void Restore(int) override { m_selection = m_before; }
    void Redo() override { m_selection = m_after; }

private:
    // Refers to the host's own list; the undo entries therefore have to be cleared before the host
    // goes, as its destructor does.
    std::vector<ULONG>& m_selection;
    std::vector<ULONG> m_before;
    std::vector<ULONG> m_after;
};
} // namespace

void HostApplication::SelectNodeTab(INodeTab& nodes, BOOL select, BOOL) {
    // Copied before the loop, both for the undo entry and to tell at the end whether anything
    // changed.
    const std::vector<ULONG> before = m_selection;
    for (int i = 0; i < nodes.Count(); ++i) {
        INode* node = nodes[i];
        // Empty entries, the root and nodes of no part of this scene cannot be selected.
        if (!node || node == m_root || !GetINodeByHandle(node->GetHandle())) {
            continue;
        }
        // Searched afresh for each node, so a node listed twice is added only once and nodes
        // already in the wanted state are left alone.
        const auto found = std::find(m_selection.begin(), m_selection.end(), node->GetHandle());
        if (select && found == m_selection.end()) {
            m_selection.push_back(node->GetHandle());
        } else if (!select && found != m_selection.end()) {
            m_selection.erase(found);
        }
    }
    // An entry is recorded only while an undo step is open.
    if (theHold.Holding()) {
        theHold.Put(new SelectionRestore(m_selection, before));
    }
    // Listeners hear only of real changes: selecting what is already selected sends nothing.
    if (m_selection != before) {
        BroadcastNotification(NOTIFY_SELECTIONSET_CHANGED);
    }
}

// Clears before the undo entry is built, so that the entry's second list is the empty one.
// Clearing an empty selection notifies nobody.
void HostApplication::ClearNodeSelection(BOOL) {
    const std::vector<ULONG> before = m_selection;
    m_selection.clear();
    if (theHold.Holding()) {
        theHold.Put(new SelectionRestore(m_selection, before));
    }
    if (m_selection != before) {
        BroadcastNotification(NOTIFY_SELECTIONSET_CHANGED);
    }
}

Renderer* HostApplication::GetCurrentRenderer(bool create) {
    // The default renderer is created on demand and then kept like an assigned one. The result can
    // still be null, either because create is false or because the default class is not
    // registered.
    if (!m_holder->m_renderer && create) {
        if (ClassDesc* desc = GetClassDirectory().FindClass(RENDERER_CLASS_ID, BACKGROUND_RENDERER_CID)) {
            m_holder->ReplaceReference(0, static_cast<Renderer*>(static_cast<Animatable*>(desc->Create(0))));
        }
    }
    return m_holder->m_renderer;
}

void HostApplication::AssignCurRenderer(Renderer* renderer) { m_holder->ReplaceReference(0, renderer); }

bool HostApplication::assignRendererByName(const MSTR& name) {
    ClassDesc* desc = findClassByName(name, RENDERER_CLASS_ID);
    if (!desc) {
        return false;
    }
    // The current renderer is replaced only once the new one exists, so a failure keeps the old
    // one in use.
    auto* made = static_cast<Animatable*>(desc->Create(0));
    if (!made) {
        return false;
    }
    AssignCurRenderer(static_cast<Renderer*>(made));
    return true;
}

Texmap* HostApplication::GetEnvironmentMap() { return m_holder->m_map; }

ReferenceTarget* HostApplication::GetAtmospheric(int i) { return m_effects->GetReference(i); }

// Two lists describe the effects: m_effects holds the references and m_atmospherics the plain
// pointers that are written to a scene file. They are changed together, or a saved file would name
// effects that are gone.
void HostApplication::clearAtmospherics() {
    m_effects->clear();
    m_atmospherics.clear();
}

void HostApplication::addAtmospheric(ReferenceTarget* effect) {
    // Null effects are dropped, so neither list has gaps.
    if (effect) {
        m_effects->add(effect);
        m_atmospherics.push_back(effect);
    }
}

IRenderElementMgr* HostApplication::GetRenderElementMgr(int) { return m_renderElements; }

HostRollupWindow& HostApplication::commandPanel() {
    // The panel is made at its first use, so a run without a user interface does not create one.
    if (!m_commandPanel) {
        m_commandPanel = std::make_unique<HostRollupWindow>(nullptr, 0);
    }
    return *m_commandPanel;
}

HWND HostApplication::AddRollupPage(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title,
                                    LPARAM param, DWORD flags, int category) {
    const int index = commandPanel().AppendRollup(module, templateId, procedure, title, param, flags, category);
    // Pages are identified to callers by their window, not by index, because an index can change
    // when another page is removed.
    return commandPanel().GetPanelDlg(index);
}

void HostApplication::DeleteRollupPage(HWND page) {
    const int index = commandPanel().GetPanelIndex(page);
    // A window that is not a page of this panel gives a negative index and is ignored.
    if (index >= 0) {
        commandPanel().DeleteRollup(index, 1);
    }
}

IRollupWindow* HostApplication::GetCommandPanelRollup() { return &commandPanel(); }

void HostApplication::SetPickMode(PickModeCallback* mode) {
    // Setting the mode that is already active does not leave and enter it again.
    if (mode == m_pickMode) {
        return;
    }
    // The old mode is left completely before the new one is entered. The new mode is stored before
    // EnterMode runs, so a mode that ends itself while entering is found and cleared.
    ClearPickMode();
    m_pickMode = mode;
    if (mode) {
        mode->EnterMode(this);
    }
}

void HostApplication::ClearPickMode() {
    PickModeCallback* mode = m_pickMode;
    // Cleared before ExitMode is called, so a mode that calls back into ClearPickMode from there
    // finds none active and is not left twice.
    m_pickMode = nullptr;
    if (mode) {
        mode->ExitMode(this);
    }
}

void HostApplication::RedrawViews(TimeValue t, DWORD, ReferenceTarget*) {
    m_viewport.Redraw(m_root, t);
    // As with time changes, a copy is walked and each callback is checked against the live list,
    // since one callback may remove another.
    const std::vector<RedrawViewsCallback*> callbacks = m_redrawCallbacks;
    for (RedrawViewsCallback* callback : callbacks) {
        if (std::find(m_redrawCallbacks.begin(), m_redrawCallbacks.end(), callback) != m_redrawCallbacks.end()) {
            callback->proc(this);
        }
    }
}

void HostApplication::editInCommandPanel(Animatable* object) {
    // Read before the editing ends, which clears the field; the new object is told which one was
    // shown before it. A null object only ends the current editing.
    Animatable* previous = m_panelObject;
    endCommandPanelEdit();
    if (object) {
        m_panelObject = object;
        object->BeginEditParams(this, 0, previous);
    }
}

void HostApplication::endCommandPanelEdit() {
    Animatable* object = m_panelObject;
    // Cleared before the call, so that a nested request to end the editing finds nothing left to
    // end.
    m_panelObject = nullptr;
    if (object) {
        object->EndEditParams(this, 0, nullptr);
    }
}

HostMtlEditor& HostApplication::materialEditor() {
    if (!m_mtlEditor) {
        m_mtlEditor = std::make_unique<HostMtlEditor>();
    }
    return *m_mtlEditor;
}

INode* HostApplication::createByMouse(ClassDesc* desc, const std::vector<MouseEvent>& events, MSTR& error) {
    if (!desc) {
        error = u"no such class";
        return nullptr;
    }
    auto* animatable = static_cast<Animatable*>(desc->Create(0));
    // The kind is checked through the Animatable base before the cast to Object, so a class that
    // makes something else, such as a material, is deleted and refused.
    Object* object = animatable && IsObjectSuperClass(animatable->SuperClassID()) ? static_cast<Object*>(animatable) : nullptr;
    if (!object) {
        if (animatable) {
            animatable->DeleteThis();
        }
        error = u"the class makes no scene object";
        return nullptr;
    }
    // The node is made before the mouse handling begins, because its transform follows the events.
    // Each failure below has to delete it again, and the node's object is not deleted separately.
    INode* node = CreateObjectNode(object, desc->ClassName());
    CreateMouseCallBack* callback = object->GetCreateMouseCallBack();
    if (!callback) {
        node->DeleteMe();
        error = u"the object is not created by mouse";
        return nullptr;
    }
    // The object's parameters appear while it is created, as in the command panel.
    editInCommandPanel(object);
    m_viewport.time = m_time;
    m_viewport.getGW();
    Matrix3 mat;
    int point = 0;
    // With an empty event list this value stays, and the creation counts as not finished.
    int result = CREATE_CONTINUE;
    callback->proc(&m_viewport, MOUSE_INIT, 0, 0, IPoint2(), mat);
    for (const MouseEvent& event : events) {
        if (event.kind == MouseEvent::ABORT) {
            result = callback->proc(&m_viewport, MOUSE_ABORT, point, 0, event.at, mat);
            // The answer to an abort is overridden: whatever the object returns, the creation has
            // been aborted.
            result = CREATE_ABORT;
            break;
        }
        const int message = event.kind == MouseEvent::POINT ? MOUSE_POINT : MOUSE_MOVE;
        result = callback->proc(&m_viewport, message, point, 0, event.at, mat);
        // Only clicks advance the number, and only after the call. For click, move, click the
        // object sees the numbers 0, 1 and 1, and the closing call gets 2.
        if (event.kind == MouseEvent::POINT) {
            ++point;
        }
        // The object reports its placement through the matrix, so the node follows after each
        // event, moves included.
        node->SetNodeTM(m_time, mat);
        // Events after the object has finished or given up are not delivered.
        if (result != CREATE_CONTINUE) {
            break;
        }
    }
    // Sent on success and on failure alike, so that the callback can let go of what it set up at
    // the start. Its answer is not used.
    callback->proc(&m_viewport, MOUSE_UNINIT, point, 0, IPoint2(), mat);
    // Only an explicit stop counts as success. The matrix is applied once more and the object
    // stays open in the command panel.
    if (result == CREATE_STOP) {
        node->SetNodeTM(m_time, mat);
        return node;
    }
    // The panel must stop showing the object before its node is deleted.
    endCommandPanelEdit();
    node->DeleteMe();
    error = result == CREATE_ABORT ? u"the creation was aborted" : u"the creation did not end (more points needed)";
    return nullptr;
}

bool HostApplication::pickAt(IPoint2 at) {
    // Kept in a local variable, because the calls below may end or replace the active mode.
    PickModeCallback* mode = m_pickMode;
    if (!mode) {
        return false;
    }
    m_viewport.time = m_time;
    m_viewport.sceneRoot = m_root;
    if (!mode->HitTest(this, m_viewportWindow, &m_viewport, at, 0)) {
        return false;
    }
    // A true answer from Pick ends the mode, unless Pick has already switched to another mode,
    // which must not be cleared. The result tells whether something was hit, not whether the mode
    // ended.
    if (mode->Pick(this, &m_viewport) && m_pickMode == mode) {
        ClearPickMode();
    }
    return true;
}

double HostApplication::GetMasterScale(int unitType) {
    // Millimetres in one unit of each type, indexed by unitType. With 10 millimetres per scene
    // unit, type 3 (1.0) gives 10 and type 5 (1000.0) gives 0.01.
    static constexpr double MILLIMETRES[] = {25.4, 304.8, 1609344.0, 1.0, 10.0, 1000.0, 1000000.0};
    // Types outside the table are measured in millimetres, so the division never uses zero.
    const bool known = unitType >= 0 && unitType < int(std::size(MILLIMETRES));
    return m_millimetresPerUnit / (known ? MILLIMETRES[unitType] : 1.0);
}

void HostApplication::setUnitScale(double millimetresPerUnit) {
    // Values that are not finite, zero or negative are ignored, as GetMasterScale would return
    // meaningless factors from them. An unchanged value sends no notification.
    if (!std::isfinite(millimetresPerUnit) || millimetresPerUnit <= 0.0 || millimetresPerUnit == m_millimetresPerUnit) {
        return;
    }
    m_millimetresPerUnit = millimetresPerUnit;
    BroadcastNotification(NOTIFY_UNITS_CHANGE);
}

bool HostApplication::ProgressStart(const MCHAR* title, BOOL) {
    // Starts from an empty record, so percentages of an earlier run do not mix with this one. A
    // pending m_cancelAt is kept and applies to the run that starts here.
    m_progress = Progress();
    m_progress.title = title ? MSTR(title) : MSTR();
    m_progress.showing = true;
    m_cancel = false;
    return true;
}

void HostApplication::ProgressUpdate(int percent, BOOL, const MCHAR* title) {
    // Updates outside a start and end pair are ignored.
    if (!m_progress.showing) {
        return;
    }
    if (title) {
        m_progress.title = title;
    }
    m_progress.percents.push_back(percent);
    // Acts as a cancel at a chosen percentage and works once: with 50 set, updates of 20 and 40
    // pass, 60 raises the cancel flag, and the trigger goes back to -1 (off).
    if (m_cancelAt >= 0 && percent >= m_cancelAt) {
        m_cancel = true;
        m_cancelAt = -1;
    }
}

void HostApplication::ProgressEnd() {
    // Only the showing flag and the cancel are reset; the title and the recorded percentages
    // remain readable until the next start.
    m_progress.showing = false;
    m_cancel = false;
}

INodeTab HostApplication::selectAt(IPoint2 at) {
    m_viewport.time = m_time;
    m_viewport.sceneRoot = m_root;
    INodeTab nodes;
    m_viewport.PickSelection(at, nodes);
    // The picked nodes replace the selection, so a pick on empty space clears it. Clearing and
    // selecting are separate steps, and listeners can be notified twice.
    ClearNodeSelection(0);
    SelectNodeTab(nodes, 1, 0);
    return nodes;
}

void HostApplication::RegisterViewWindow(ViewWindow* view) {
    if (view && std::find(m_viewWindows.begin(), m_viewWindows.end(), view) == m_viewWindows.end()) {
        m_viewWindows.push_back(view);
    }
}

void HostApplication::UnRegisterViewWindow(ViewWindow* view) {
    // An open view is closed before it is removed, because its window has to be destroyed through
    // the view object.
    if (view && view == m_extendedView) {
        closeExtendedView();
    }
    std::erase(m_viewWindows, view);
}

HWND HostApplication::openExtendedView(const MSTR& name, int width, int height) {
    for (ViewWindow* view : m_viewWindows) {
        if (name != view->GetName()) {
            continue;
        }
        // Opening the view that is already open only resizes its window and returns it again.
        if (m_extendedView == view && m_extendedWindow) {
            SetHostWindowSize(m_extendedWindow, width, height);
            return m_extendedWindow;
        }
        // At most one extended view is open, so the present one closes first; it stays closed even
        // if the new view refuses to open.
        closeExtendedView();
        if (!view->CanCreate()) {
            return nullptr;
        }
        m_extendedWindow = view->CreateViewWindow(m_viewportWindow, 0, 0, width, height);
        // Without a window the view is not recorded either, so the two fields are both set or both
        // null.
        m_extendedView = m_extendedWindow ? view : nullptr;
        return m_extendedWindow;
    }
    return nullptr;
}

std::vector<MSTR> HostApplication::extendedViewNames() const {
    std::vector<MSTR> names;
    for (ViewWindow* view : m_viewWindows) {
        names.emplace_back(view->GetName());
    }
    return names;
}

void HostApplication::closeExtendedView() {
    if (m_extendedView && m_extendedWindow) {
        ViewWindow* view = m_extendedView;
        HWND window = m_extendedWindow;
        // Both fields are cleared before the window is destroyed, so a view that calls back or
        // unregisters itself during that call does not start a second closing.
        m_extendedView = nullptr;
        m_extendedWindow = nullptr;
        view->DestroyViewWindow(window);
    }
}

void HostApplication::SetEnvironmentMap(Texmap* map) { m_holder->ReplaceReference(1, map); }

namespace {
// Default progress for a frame rendered without a callback of the caller's: it shows nothing and
// only passes on the host's abort flag, which it reads anew at each step.
class CommandLineProgress : public RendProgressCallback {
public:
    explicit CommandLineProgress(bool& abort) : m_abort(abort) {}
    void SetTitle(const MCHAR*) override {}
    int Progress(int, int) override { return m_abort ? RENDPROG_ABORT : RENDPROG_CONTINUE; }

private:
    bool& m_abort;
};

/// Passes the progress on and remembers whether the user's answer was ever to abort: an aborted
/// frame is not written, whatever the renderer answers.
class AbortWatch : public RendProgressCallback {
public:
    explicit AbortWatch(RendProgressCallback& inner) : m_inner(inner) {}
    void SetTitle(const MCHAR* title) override { m_inner.SetTitle(title); }
    int Progress(int done, int total) override {
        const int answer = m_inner.Progress(done, total);
        // Once set, this stays set, even if a later answer is to continue again.
        m_aborted = m_aborted || answer != RENDPROG_CONTINUE;
        return answer;
    }
    bool aborted() const { return m_aborted; }

private:
    RendProgressCallback& m_inner;
    bool m_aborted = false;
};
} // namespace

std::vector<MSTR> HostApplication::UnwritableRenderOutputs() {
    std::vector<MSTR> unwritable;
    // An output without a file name is not meant to be written, so it is not tested. The reason is
    // filled in by the failed check.
    if (MSTR reason; m_output.Filename()[0] != 0 && !Bitmap::CanWrite(m_output.Filename(), reason)) {
        unwritable.push_back(u"render output " + MSTR(m_output.Filename()) + u": " + reason);
    }
    // The main file name is passed along because the element outputs are worked out in relation to
    // it. An empty list at the end means that neither check found a problem.
    for (const MSTR& failure : ElementOutputs::Unwritable(m_renderElements, m_output.Filename())) {
        unwritable.push_back(u"render element output " + failure);
    }
    return unwritable;
}

int HostApplication::RenderOneFrame(TimeValue t, INode* viewNode, RendProgressCallback* progress) {
    Renderer* renderer = GetCurrentRenderer(true);
    if (!renderer) {
        return 0;
    }
    // An abort asked for during an earlier frame must not stop this one; likewise an earlier
    // exported scene must not be taken for this frame's.
    m_abortRequested = false;
    m_lastFrameExport.clear();
    CommandLineProgress ownProgress(m_abortRequested);
    // A stop asked for from another thread (RequestRenderStop) reaches the renderer here.
    StoppableProgress stoppable(progress ? *progress : ownProgress, *renderer);
    // The renderer sees only the outermost callback. Its reports pass through the watch to the
    // stop check and on to the caller's callback or the default one, and the answers come back the
    // same way.
    AbortWatch watch(stoppable);
    RendProgressCallback* callback = &watch;
    RendParams params;
    params.width = m_renderWidth;
    params.height = m_renderHeight;
    params.isNetRender = m_options.netRender ? 1 : 0;
    // The map is passed only while its use is switched on; it stays assigned otherwise.
    params.envMap = m_useEnvironmentMap ? GetEnvironmentMap() : nullptr;
    params.firstFrame = t;
    params.SetRenderElementMgr(m_renderElements);
    params.pToneOp = m_exposureControl;
    // Without a view node: the active viewport's camera, else the viewport's own view.
    if (!viewNode) {
        viewNode = m_viewport.camera;
    }
    ViewParams view;
    if (viewNode) {
        // The view needs the transform from world to camera, which is the inverse of the node's
        // own matrix at the rendered time.
        view.affineTM = Inverse(viewNode->GetNodeTM(t));
    } else {
        view.affineTM = m_viewport.affineTM;
        view.projType = m_viewport.perspective ? PROJ_PERSPECTIVE : PROJ_PARALLEL;
        view.fov = m_viewport.fov;
        view.zoom = m_viewport.zoom;
    }
    if (!renderer->Open(m_root, viewNode, &view, params, nullptr, nullptr, 0, callback)) {
        // Close is called after a failed Open too, so that the renderer can release what it had
        // already set up.
        renderer->Close(nullptr, callback);
        return 0;
    }
    // Works on a copy, so the size and flags set for this frame do not alter the stored output
    // settings.
    BitmapInfo info = m_output;
    info.SetWidth(m_renderWidth);
    info.SetHeight(m_renderHeight);
    info.SetFlags(MAP_HAS_ALPHA);
    std::unique_ptr<Bitmap> bitmap(GetBitmapManager()->Create(&info));
    // The element bitmaps must exist before rendering, as the renderer fills them along with the
    // main one; they are written to files only at the end.
    ElementOutputs elementOutputs(m_renderElements, m_renderWidth, m_renderHeight, info.Filename());
    FrameRendParams frame;
    frame.background = Color(m_background.x, m_background.y, m_background.z);
    const int rendered = renderer->Render(t, bitmap.get(), frame, nullptr, callback, &view);
    renderer->Close(nullptr, callback);
    // Close has already run at this point. An aborted frame counts as failed and leaves no file,
    // even when the renderer reports success.
    if (!rendered || watch.aborted()) {
        return 0;
    }
    // The renderer exported the scene instead of making a picture, so there is no image to write.
    // The export is remembered and the frame counts as done.
    if (!frame.exportedScene.empty()) {
        m_lastFrameExport = frame.exportedScene;
        return 1;
    }
    // Without a file name the frame is rendered but not written. If the main image cannot be
    // written, the elements are not written either.
    if (info.Filename()[0] != 0 && !bitmap->Write(&info)) {
        m_log->LogEntry(SYSLOG_ERROR, 0, u"Render output", u"Cannot write %s",
                        (MSTR(info.Filename()) + u": " + bitmap->LastError()).c_str());
        print(u"Cannot write render output " + MSTR(info.Filename()) + u": " + bitmap->LastError());
        return 0;
    }
    const std::vector<MSTR> failedElements = elementOutputs.Write();
    for (const MSTR& failure : failedElements) {
        m_log->LogEntry(SYSLOG_ERROR, 0, u"Render output", u"Cannot write %s", failure.c_str());
        print(u"Cannot write render element output " + failure);
    }
    // One failed element is enough to fail the frame, but each failure is reported and the outputs
    // that could be written remain.
    return failedElements.empty() ? 1 : 0;
}

// Scene files -------------------------------------------------------------------------------

void HostApplication::resetScene() {
    // Sent first, so that listeners can still see the old scene and release what they hold of it.
    BroadcastNotification(NOTIFY_SYSTEM_PRE_RESET);
    m_selection.clear();
    // Undo steps refer to the scene that is about to go; replaying one afterwards would reach
    // deleted nodes.
    theHold.Clear();
    m_holder->DeleteAllRefsFromMe();
    ClearPickMode();
    endCommandPanelEdit();
    if (m_mtlEditor) {
        m_mtlEditor->Close();
    }
    clearAtmospherics();
    m_renderElements->RemoveAllRenderElements();
    // The tree is deleted only after the renderer, map, pick mode, panels, effects and render
    // elements have let go of it. A new root follows at once, because other methods rely on there
    // being one.
    m_root->DeleteMe();
    m_root = new INode();
    m_root->SetRootNode(true);
    m_root->SetName(u"Scene Root");
    m_viewport.sceneRoot = m_root;
    m_viewport.camera = nullptr;
    m_fileName.clear();
    m_filePath.clear();
    m_time = 0;
    // The default range runs from frame 0 to frame 100, in ticks.
    m_animRange = Interval(0, 100 * GetTicksPerFrame());
}

// Replaces the current scene by a loaded one and takes over the objects that the contents point
// to. It must be called only with a complete scene, because the old one is deleted on the way and
// cannot be brought back.
void HostApplication::takeScene(SceneContents& scene) {
    m_selection.clear();
    theHold.Clear();
    m_holder->DeleteAllRefsFromMe();
    ClearPickMode();
    endCommandPanelEdit();
    if (m_mtlEditor) {
        m_mtlEditor->Close();
    }
    m_root->DeleteMe();
    m_root = scene.root;
    m_viewport.sceneRoot = m_root;
    m_viewport.camera = nullptr;
    // The host gives the root its usual name, whatever the file called it.
    m_root->SetName(u"Scene Root");
    // The loaded renderer may be null; the default one is then created when a renderer is next
    // asked for.
    m_holder->ReplaceReference(0, scene.renderer);
    m_holder->ReplaceReference(1, scene.environmentMap);
    clearAtmospherics();
    for (ReferenceTarget* effect : scene.atmospherics) {
        addAtmospheric(effect);
    }
    m_useEnvironmentMap = scene.useEnvironmentMap;
    m_background = scene.background;
    // Stored directly and not through SetTime, so time listeners are not called while the scene is
    // still being put together.
    m_time = scene.time;
    m_renderWidth = scene.renderWidth;
    m_renderHeight = scene.renderHeight;
    m_output.SetName(scene.renderOutput);
    // Emptying the list first makes the new elements start at position 0, so that the index below
    // fits both lists. The two lists must have the same length: entry i of one is the file of
    // entry i of the other.
    m_renderElements->RemoveAllRenderElements();
    for (std::size_t i = 0; i < scene.renderElements.size(); ++i) {
        m_renderElements->AddRenderElement(scene.renderElements[i]);
        m_renderElements->SetRenderElementFilename(int(i), scene.renderElementFiles[i].c_str());
    }
    m_renderElements->SetElementsActive(scene.renderElementsActive);
}

int HostApplication::SaveToFile(const MCHAR* path, BOOL, BOOL) {
    if (!path || !*path) {
        m_lastFileError = u"no file name given";
        return 0;
    }
    // Only a description of the current scene: it borrows the pointers for the length of the call,
    // and the host keeps the objects.
    SceneContents scene;
    scene.root = m_root;
    // Read directly, so saving does not create a default renderer; a scene without one is saved
    // without one.
    scene.renderer = m_holder->m_renderer;
    scene.environmentMap = m_holder->m_map;
    scene.useEnvironmentMap = m_useEnvironmentMap;
    scene.atmospherics = m_atmospherics;
    scene.background = m_background;
    scene.time = m_time;
    scene.renderWidth = m_renderWidth;
    scene.renderHeight = m_renderHeight;
    scene.renderOutput = m_output.Filename();
    for (int i = 0; i < m_renderElements->NumRenderElements(); ++i) {
        scene.renderElements.push_back(m_renderElements->GetRenderElement(i));
        scene.renderElementFiles.push_back(m_renderElements->GetRenderElementFilename(i));
    }
    scene.renderElementsActive = m_renderElements->GetElementsActive() != 0;
    // Failures inside the writer arrive as exceptions and end here as a 0 result with a message,
    // since the interface reports errors by return value.
    try {
        SaveSceneFile(FilePath(fromHost(path)), scene);
    } catch (const Exception& e) {
        m_lastFileError = toHost(e.getMessage());
        return 0;
    }
    // The scene takes the new path only after a successful save, so a failed one leaves the
    // earlier name in place.
    m_filePath = path;
    m_fileName = toHost(FilePath(fromHost(path)).fileName());
    m_lastFileError.clear();
    return 1;
}

int HostApplication::LoadFromFile(const MCHAR* path) {
    if (!path || !*path) {
        m_lastFileError = u"no file name given";
        return 0;
    }
    // Announced before the file is read. If reading fails, the announcement after opening does not
    // follow, so listeners must not count on the pair being complete.
    BroadcastNotification(NOTIFY_FILE_PRE_OPEN);
    SceneContents scene;
    try {
        // The file is read into a separate description first, so one that cannot be read leaves
        // the current scene, name and path untouched.
        scene = LoadSceneFile(FilePath(fromHost(path)));
    } catch (const Exception& e) {
        m_lastFileError = toHost(e.getMessage());
        return 0;
    }
    takeScene(scene);
    m_filePath = path;
    m_fileName = toHost(FilePath(fromHost(path)).fileName());
    m_lastFileError.clear();
    // Sent last, when the scene, the file name and the path are all the new ones.
    BroadcastNotification(NOTIFY_FILE_POST_OPEN);
    return 1;
}

// The host owns the exposure control and deletes the one it replaces; null just removes it.
// Setting the same control again must not delete it, hence the comparison.
void HostApplication::setExposureControl(ToneOperator* control) {
    if (m_exposureControl && m_exposureControl != control) {
        m_exposureControl->DeleteThis();
    }
    m_exposureControl = control;
}

// The reason for a failure goes to the caller through error and is printed as well.
bool HostApplication::loadPlugin(const FilePath& path, MSTR& error) {
    if (m_plugins.Load(path, error)) {
        return true;
    }
    print(error);
    return false;
}

std::vector<MSTR> HostApplication::classLines() const {
    std::vector<MSTR> lines;
    ClassDirectory& directory = GetClassDirectory();
    for (int i = 0; i < directory.Count(); ++i) {
        const ClassDirectory::Entry& entry = directory.Get(i);
        // Each line holds the kind of class, its id, its name and its origin: the module's name in
        // brackets, or "(host)" for classes registered without a module.
        lines.push_back(toHost(Detail::hexText(entry.desc->SuperClassID()) + " " +
                               Detail::classIdText(entry.desc->ClassID()) + " " + fromHost(entry.desc->ClassName()) +
                               (entry.module.empty() ? String(" (host)") : " (" + fromHost(entry.module) + ")")));
    }
    return lines;
}

} // namespace Velmix::Host
