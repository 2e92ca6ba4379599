/*
 * Keeps the scene's node tree: nodes hold references to a controller, an object and a material,
 * own their children, and are findable by a process-wide handle. World transforms are built on
 * demand by recursing through the parents, and a node's object is evaluated into a state the node
 * stores. Saving writes children as file ids. Loading happens in two stages: Load reads a node's
 * own data and registers a callback, which attaches the children once the ids have become
 * pointers.
 */
#include "host/objects/Node.h"

#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/materials/MtlBase.h"
#include "host/objects/Controller.h"
#include "host/objects/HostSerial.h"
#include "host/objects/HostText.h"
#include "host/scene/SaveLoad.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

namespace Velmix::Host {

namespace {

// The lock guards both the map and the counter. The map only points at nodes; a node enters itself
// in its constructor and removes itself in its destructor.
struct NodeRegistry {
    std::mutex lock;
    std::map<ULONG, INode*> nodes;
    // Handles start at 1, and Load ignores a stored 0.
    ULONG next = 1;
};

// The registry is allocated on first use and not freed, so a node destroyed during static teardown
// still finds its mutex and map.
NodeRegistry& registry() {
    static NodeRegistry* nodes = new NodeRegistry();
    return *nodes;
}

constexpr std::uint16_t CHUNK_NODE = 0x0500;
constexpr std::uint16_t CHUNK_NODE_CHILDREN = 0x0501;
constexpr std::uint16_t CHUNK_NODE_RENDER = 0x0502;

// The visibility and shadow bits are stored negated, so 0 means an unfrozen node that is visible
// to primary and secondary rays and casts shadows.
constexpr std::uint32_t RENDER_FROZEN = 1;
constexpr std::uint32_t RENDER_NO_PRIMARY = 2;
constexpr std::uint32_t RENDER_NO_SECONDARY = 4;
constexpr std::uint32_t RENDER_NO_SHADOWS = 8;

constexpr std::uint32_t FLAG_HIDDEN = 1;
constexpr std::uint32_t FLAG_NOT_RENDERABLE = 2;
constexpr std::uint32_t FLAG_GROUP_HEAD = 4;
constexpr std::uint32_t FLAG_GROUP_MEMBER = 8;
constexpr std::uint32_t FLAG_ROOT = 16;

// Far more children than any scene holds: a count above it is damage.
constexpr std::int32_t MAX_CHILDREN = 1 << 24;

} // namespace

/// Attaches the children read by Load once every node of the file exists.
class INode::ChildLinker : public PostLoadCallback {
public:
    explicit ChildLinker(INode* node) : m_node(node) {}
    void proc(ILoad*) override {
        std::vector<ReferenceTarget*> children;
        // Swapping empties the node's pending list, so these pointers are consumed once.
        children.swap(m_node->m_loadedChildren);
        for (ReferenceTarget* target : children) {
            // A damaged file may name any object here: only free nodes become children.
            if (!target || target->SuperClassID() != BASENODE_CLASS_ID) {
                continue;
            }
            INode* child = static_cast<INode*>(target);
            // The first claim on a child wins: an id listed twice, or named by two parents, is
            // attached once, because after that the child has a parent. AttachChild further
            // refuses a link that would close a loop.
            if (!child->m_parent && !child->m_isRoot) {
                m_node->AttachChild(child);
            }
        }
        // The callback owns itself, so nothing may touch its members after this.
        delete this;
    }
    int Priority() override { return 0; }

private:
    INode* m_node;
};

INode::INode() {
    NodeRegistry& nodes = registry();
    std::lock_guard<std::mutex> guard(nodes.lock);
    m_handle = nodes.next++;
    nodes.nodes[m_handle] = this;
}

INode::~INode() {
    std::vector<INode*> children;
    // The list is emptied first and each child's parent link cut, so a child's own Detach returns
    // early instead of editing a list that is being walked.
    children.swap(m_children);
    for (INode* child : children) {
        child->m_parent = nullptr;
        child->DeleteThis();
    }
    Detach();
    if (m_state.obj && m_state.obj != m_object) {
        // The evaluated object belongs to the derived object that made it.
        m_state.obj = nullptr;
    }
    // The lock is taken only after the children are gone: their destructors take the same mutex,
    // which is not recursive, so holding it earlier would deadlock.
    NodeRegistry& nodes = registry();
    std::lock_guard<std::mutex> guard(nodes.lock);
    auto found = nodes.nodes.find(m_handle);
    // The entry is erased only if it still names this node, so another node's registration under
    // the same handle survives.
    if (found != nodes.nodes.end() && found->second == this) {
        nodes.nodes.erase(found);
    }
}

// Gives null for an unknown handle. The lock covers the lookup only; keeping the node alive while
// the pointer is used is up to the caller.
INode* INode::FindByHandle(ULONG handle) {
    NodeRegistry& nodes = registry();
    std::lock_guard<std::mutex> guard(nodes.lock);
    auto found = nodes.nodes.find(handle);
    return found == nodes.nodes.end() ? nullptr : found->second;
}

void INode::SetName(const MSTR& name) {
    m_name = name;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
}

INode* INode::GetChildNode(int i) {
    return i >= 0 && i < int(m_children.size()) ? m_children[std::size_t(i)] : nullptr;
}

// Moves the child from its old parent, if it has one, to the end of this node's list. Null, the
// node itself and a root node are ignored without a message.
void INode::AttachChild(INode* child) {
    if (!child || child == this || child->m_isRoot) {
        return;
    }
    // If the child is one of this node's ancestors, linking it would make a loop, and the walks up
    // the parents, such as GetNodeTM, would not end.
    for (INode* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor == child) {
            return;
        }
    }
    child->Detach();
    child->m_parent = this;
    m_children.push_back(child);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_LINK, 0xfffffff0, 0);
}

// Unlinks on both sides but neither deletes the node nor sends a message; AttachChild notifies
// after relinking.
void INode::Detach() {
    if (!m_parent) {
        return;
    }
    auto& siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_parent = nullptr;
}

// Lets go of the children without deleting them, unlike the destructor, and drops any loaded ones
// not yet attached.
void INode::ForgetChildren() {
    for (INode* child : m_children) {
        child->m_parent = nullptr;
    }
    m_children.clear();
    m_loadedChildren.clear();
}

BOOL INode::SetTMController(Control* controller) {
    if (!controller) {
        return 0;
    }
    ReplaceReference(0, controller);
    return 1;
}

// The controller receives the parent's world matrix and turns it into the node's own; without a
// controller the node sits exactly at its parent, and without a parent it starts from the
// identity. The interval is only ever narrowed, first by the ancestors and then by this node, so
// the caller must initialise it, for example to FOREVER.
Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid) {
    const Matrix3 parentTM = m_parent ? m_parent->GetNodeTM(t, valid) : Matrix3();
    Matrix3 world = parentTM;
    Interval localValid = FOREVER;
    if (m_controller) {
        m_controller->GetNodeValue(t, parentTM, world, localValid);
    }
    if (valid) {
        *valid &= localValid;
    }
    return world;
}

void INode::SetNodeTM(TimeValue t, const Matrix3& tm) {
    if (!m_controller) {
        SetTMController(NewDefaultMatrix3Controller());
    }
    // The controller gets the parent's world matrix at the same time, since tm is in world space
    // and the parent's part has to be separable from it.
    m_controller->SetNodeValue(t, tm, m_parent ? m_parent->GetNodeTM(t) : Matrix3());
}

// The offset stands on the left, so it acts on the object's points before the node's transform and
// does not reach the children, which inherit GetNodeTM.
Matrix3 INode::GetObjectTM(TimeValue t, Interval* valid) { return m_objectOffset * GetNodeTM(t, valid); }

INode* INode::GetTarget() {
    // Wrappers may nest; the look-at controller sits at the bottom.
    Control* controller = m_controller;
    // At most 16 controllers are examined, which also ends the search when wrappers refer to each
    // other in a circle.
    for (int depth = 0; controller && depth < 16; ++depth) {
        if (INode* target = controller->GetTarget()) {
            return target;
        }
        auto* wrapper = static_cast<ITransformWrapper*>(controller->GetInterface(ITransformWrapper::ID));
        controller = wrapper ? wrapper->GetSubController() : nullptr;
    }
    return nullptr;
}

BOOL INode::IsTarget() { return m_isTarget || (m_object && m_object->ClassID() == TARGET_CID) ? 1 : 0; }

// The result refers to the node's stored state: the next evaluation overwrites it, and replacing
// the object resets it. A node without an object yields an empty state.
const ObjectState& INode::EvalWorldState(TimeValue t, BOOL evalHidden) {
    SerialSection section("INode::EvalWorldState");
    m_state = m_object ? m_object->Eval(t) : ObjectState();
    return m_state;
}

void INode::SetMtl(Mtl* material) {
    if (material == m_material) {
        return;
    }
    ReplaceReference(2, material);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_MATERIAL_CHANGED);
}

int INode::Selected() {
    Interface* host = GetCOREInterface();
    if (!host) {
        return 0;
    }
    for (int i = 0; i < host->GetSelNodeCount(); ++i) {
        if (host->GetSelNode(i) == this) {
            return 1;
        }
    }
    return 0;
}

RefTargetHandle INode::GetReference(int i) {
    switch (i) {
    case 0:
        return m_controller;
    case 1:
        return m_object;
    case 2:
        return m_material;
    default:
        return nullptr;
    }
}

// A target of the wrong kind is stored as null, so the casts hold even when a file names an
// unsuitable object.
void INode::SetReference(int i, RefTargetHandle target) {
    switch (i) {
    case 0:
        m_controller = static_cast<Control*>(TargetOfKind(target, CTRL_MATRIX3_CLASS_ID));
        break;
    case 1:
        m_object = target && IsObjectSuperClass(target->SuperClassID()) ? static_cast<Object*>(target) : nullptr;
        // The old state may point at what the previous object produced, so it is cleared until the
        // next EvalWorldState.
        m_state = ObjectState();
        break;
    case 2:
        m_material = static_cast<Mtl*>(TargetOfKind(target, MATERIAL_CLASS_ID));
        break;
    default:
        break;
    }
}

BaseInterface* INode::GetInterface(Interface_ID id) {
    if (id == INodeBakeProperties::ID) {
        // Created on the first request and owned by the node, so the pointer is valid as long as
        // the node is and must not be deleted by the caller.
        if (!m_bakeProperties) {
            m_bakeProperties = std::make_unique<NodeBakeProperties>();
        }
        return m_bakeProperties.get();
    }
    return ReferenceTarget::GetInterface(id);
}

RefResult INode::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID& partId, RefMessage message, BOOL) {
    // A change of the controller moves the node; one of the material is the material's own.
    if (message == REFMSG_CHANGE && target) {
        if (target == m_controller) {
            partId = PART_TM;
        } else if (target == m_material) {
            partId = PART_MTL;
        }
    }
    return REF_SUCCEED;
}

MSTR INode::GetXRefFileName(int i) {
    return i >= 0 && i < GetXRefFileCount() ? m_xrefFiles[std::size_t(i)] : MSTR();
}

// Appends to the list without clearing it. The error code keeps exists from throwing; a path that
// can't be checked counts as missing.
BOOL INode::GetMissingXRefFiles(Tab<MSTR>& files) {
    BOOL any = 0;
    for (const MSTR& file : m_xrefFiles) {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::path(fromHost(file).toUtf8()), error)) {
            files.AppendOne(file);
            any = 1;
        }
    }
    return any;
}

IOResult INode::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_NODE);
    isave->WriteWString(m_name.c_str());
    WriteValue(isave, std::uint32_t(m_handle));
    WriteValue(isave, std::uint32_t(m_wireColor));
    WriteValue(isave, std::int32_t(m_gbufId));
    // A hidden, renderable group head gives 1 + 4 = 5; the renderable bit is negated, so it is set
    // only for nodes that do not render.
    std::uint32_t flags = (m_hidden ? FLAG_HIDDEN : 0u) | (m_renderable ? 0u : FLAG_NOT_RENDERABLE) |
                          (m_groupHead ? FLAG_GROUP_HEAD : 0u) | (m_groupMember ? FLAG_GROUP_MEMBER : 0u) |
                          (m_isRoot ? FLAG_ROOT : 0u);
    // Load reads these fields in exactly this order, so a change here needs the same change there.
    WriteValue(isave, flags);
    for (int row = 0; row < 4; ++row) {
        WriteValue(isave, m_objectOffset.GetRow(row));
    }
    isave->EndChunk();
    isave->BeginChunk(CHUNK_NODE_RENDER);
    const std::uint32_t render = (m_frozen ? RENDER_FROZEN : 0u) | (m_primaryVisible ? 0u : RENDER_NO_PRIMARY) |
                                 (m_secondaryVisible ? 0u : RENDER_NO_SECONDARY) |
                                 (m_castShadows ? 0u : RENDER_NO_SHADOWS);
    WriteValue(isave, render);
    WriteValue(isave, m_visibility);
    isave->EndChunk();
    isave->BeginChunk(CHUNK_NODE_CHILDREN);
    WriteValue(isave, std::int32_t(m_children.size()));
    for (INode* child : m_children) {
        WriteValue(isave, std::int32_t(isave->GetRefID(child)));
    }
    isave->EndChunk();
    return IO_OK;
}

// Chunks may come in any order, and one with an unknown id is closed unread. Without a render
// chunk the node keeps the values it had.
IOResult INode::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == CHUNK_NODE) {
            std::uint32_t handle = 0, wire = 0, flags = 0;
            std::int32_t gbuf = 0;
            if (iload->ReadWString(m_name) != IO_OK || ReadValue(iload, handle) != IO_OK ||
                ReadValue(iload, wire) != IO_OK || ReadValue(iload, gbuf) != IO_OK ||
                ReadValue(iload, flags) != IO_OK) {
                iload->SetLoadError(u"damaged node data");
                return IO_ERROR;
            }
            for (int row = 0; row < 4; ++row) {
                Point3 p;
                if (ReadValue(iload, p) != IO_OK) {
                    iload->SetLoadError(u"damaged node data");
                    return IO_ERROR;
                }
                m_objectOffset.SetRow(row, p);
            }
            m_wireColor = wire;
            m_gbufId = gbuf;
            m_hidden = flags & FLAG_HIDDEN;
            m_renderable = !(flags & FLAG_NOT_RENDERABLE);
            m_groupHead = flags & FLAG_GROUP_HEAD;
            m_groupMember = flags & FLAG_GROUP_MEMBER;
            m_isRoot = flags & FLAG_ROOT;
            // The saved handle stays the node's unless another node of the process has it.
            NodeRegistry& nodes = registry();
            std::lock_guard<std::mutex> guard(nodes.lock);
            // A free saved handle replaces the one given by the constructor; otherwise the node
            // keeps the latter.
            if (handle != 0 && handle != m_handle && nodes.nodes.count(handle) == 0) {
                nodes.nodes.erase(m_handle);
                m_handle = handle;
                nodes.nodes[m_handle] = this;
                // Keeps the counter beyond loaded handles: with next at 7, loading handle 40 moves
                // it to 41, so a later node is not given 40 again.
                nodes.next = std::max(nodes.next, handle + 1);
            }
        } else if (iload->CurChunkID() == CHUNK_NODE_RENDER) {
            std::uint32_t render = 0;
            float visibility = 1.f;
            if (ReadValue(iload, render) != IO_OK || ReadValue(iload, visibility) != IO_OK ||
                !std::isfinite(visibility)) {
                iload->SetLoadError(u"damaged node render data");
                return IO_ERROR;
            }
            m_frozen = render & RENDER_FROZEN;
            m_primaryVisible = !(render & RENDER_NO_PRIMARY);
            m_secondaryVisible = !(render & RENDER_NO_SECONDARY);
            m_castShadows = !(render & RENDER_NO_SHADOWS);
            m_visibility = visibility;
        } else if (iload->CurChunkID() == CHUNK_NODE_CHILDREN) {
            std::int32_t count = 0;
            // The count is checked against the chunk before memory is allocated for it: 3 children
            // need 3 * 4 + 4 = 16 bytes, the last 4 being the count itself.
            if (ReadValue(iload, count) != IO_OK || count < 0 || count > MAX_CHILDREN ||
                std::uint64_t(count) * 4 + 4 > iload->CurChunkLength()) {
                iload->SetLoadError(u"damaged list of child nodes");
                return IO_ERROR;
            }
            // Sized once before the loop, because the loader keeps the address of each element;
            // growing the vector afterwards would leave those addresses dangling.
            m_loadedChildren.assign(std::size_t(count), nullptr);
            for (std::int32_t i = 0; i < count; ++i) {
                std::int32_t id = -1;
                if (ReadValue(iload, id) != IO_OK) {
                    return IO_ERROR;
                }
                // Objects may come later in the file than the nodes that name them, so the id is
                // only recorded here and the pointer filled in later, before ChildLinker uses it.
                iload->RecordBackpatch(id, reinterpret_cast<void**>(&m_loadedChildren[std::size_t(i)]));
            }
            iload->RegisterPostLoadCallback(new ChildLinker(this));
        }
        iload->CloseChunk();
    }
    // Running out of chunks also ends the loop, so only IO_ERROR counts as failure.
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

} // namespace Velmix::Host
