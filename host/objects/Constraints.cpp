/*
 * Computes positions and transforms of nodes from constants, sums, paths, mesh faces and timed
 * links, and supplies the line shape that serves as a path. Path and attachment constraints find a
 * world point and convert it into the parent's space; the link constraint works on whole matrices.
 * Other objects are held as references and arrive through SetReference, which writes only into
 * slots that exist, so appending, cloning and loading size the lists first. Evaluation can lead
 * through nodes back into a constraint, and a depth count per thread ends it. The functions at the
 * end build these setups by node name.
 */
#include "host/objects/Constraints.h"

#include "base/common/Exception.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/Viewports.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix::Host {

namespace {

constexpr std::uint16_t CHUNK_POSITION = 0x0410;
constexpr std::uint16_t CHUNK_LIST = 0x0411;
constexpr std::uint16_t CHUNK_PATH = 0x0412;
constexpr std::uint16_t CHUNK_ATTACHMENT = 0x0413;
constexpr std::uint16_t CHUNK_LINK = 0x0414;
/// Entries of one list, targets or links at most (a larger count in a file is damage).
constexpr std::int32_t MAX_ENTRIES = 1 << 20;

/// Nodes that constrain each other in a circle: the evaluation ends at this depth.
constexpr int MAX_DEPTH = 16;
// Shared by the list, path, attachment and link evaluations of a thread, so a circle that mixes
// these kinds is still counted as one.
thread_local int t_depth = 0;

/// One level of constraint evaluation; false (and nothing to undo) past the depth.
class DepthGuard {
public:
    // Only a guard that got in raises the count, and m_entered lets the destructor lower it by the
    // same amount. With the count at 16 the next guard leaves it at 16 and tests false. The guard
    // must be a named local, since a temporary would give its level back before the evaluation
    // starts.
    DepthGuard() : m_entered(t_depth < MAX_DEPTH) { t_depth += m_entered ? 1 : 0; }
    ~DepthGuard() { t_depth -= m_entered ? 1 : 0; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    explicit operator bool() const { return m_entered; }

private:
    bool m_entered;
};

/// A world position in the space of the node's parent.
Point3 intoParent(const Matrix3& parentTM, const Point3& world) { return Inverse(parentTM).PointTransform(world); }

INode* asNode(RefTargetHandle target) { return static_cast<INode*>(TargetOfKind(target, BASENODE_CLASS_ID)); }

/// The dependents hear that what the controller gives changed.
void changed(ReferenceTarget& controller) { controller.NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE); }

/// Reads the chunks of a controller's data: each chunk's reader until the last chunk.
template <typename F>
IOResult readChunks(ILoad* iload, F&& read) {
    IOResult result;
    // The readers return true for a chunk id they do not know, and closing the chunk moves on to
    // the next, so extra chunks do not stop a load. A false from the reader ends it at once.
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (!read(iload->CurChunkID())) {
            iload->SetLoadError(u"damaged controller data");
            return IO_ERROR;
        }
        iload->CloseChunk();
    }
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

bool readCount(ILoad* iload, std::int32_t& count) {
    // The range is checked before the callers allocate, so a damaged count such as -1 or 2000000
    // fails the load instead of sizing a list. The limit itself, 1048576, is accepted.
    return ReadValue(iload, count) == IO_OK && count >= 0 && count <= MAX_ENTRIES;
}

bool readMatrix(ILoad* iload, Matrix3& tm) {
    // Rows 0 to 3 in the order writeMatrix puts them out; the two must change together. A failure
    // partway leaves tm with the rows read so far.
    for (int row = 0; row < 4; ++row) {
        Point3 p;
        if (ReadValue(iload, p) != IO_OK) {
            return false;
        }
        tm.SetRow(row, p);
    }
    return true;
}

void writeMatrix(ISave* isave, const Matrix3& tm) {
    for (int row = 0; row < 4; ++row) {
        WriteValue(isave, tm.GetRow(row));
    }
}

} // namespace

IListControl::~IListControl() = default;

// PositionValueControl -----------------------------------------------------------------------

void PositionValueControl::SetValue(TimeValue, const Matrix3& tm) {
    // The value is not animated: the time is ignored, and only the translation of tm is kept.
    m_position = tm.GetTrans();
    changed(*this);
}

ReferenceTarget* PositionValueControl::Clone(RemapDir& remap) {
    auto* copy = new PositionValueControl(m_position);
    BaseClone(this, copy, remap);
    return copy;
}

IOResult PositionValueControl::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_POSITION);
    WriteValue(isave, m_position);
    isave->EndChunk();
    return IO_OK;
}

IOResult PositionValueControl::Load(ILoad* iload) {
    return readChunks(iload, [&](std::uint16_t id) { return id != CHUNK_POSITION || ReadValue(iload, m_position) == IO_OK; });
}

// PositionListControl ------------------------------------------------------------------------

PositionListControl::~PositionListControl() = default;

void* PositionListControl::GetInterface(ULONG id) {
    // The cast matters because the result is a void pointer. Callers turn it straight back into an
    // IListControl*, and the address of that base can differ from the address of the object.
    return id == IListControl::ID ? static_cast<IListControl*>(this) : nullptr;
}

Control* PositionListControl::GetSubCtrl(int i) {
    return i >= 0 && i < int(m_entries.size()) ? m_entries[std::size_t(i)] : nullptr;
}

void PositionListControl::GetValue(TimeValue t, Matrix3& tm, Interval& valid) {
    tm = Matrix3::Translation(GetPosition(t, Matrix3(), valid));
}

void PositionListControl::SetValue(TimeValue t, const Matrix3& tm) {
    // Only the first entry takes the value; the others keep theirs and go on adding to the sum. An
    // empty list or an empty first slot ignores the call.
    if (Control* first = GetSubCtrl(0)) {
        first->SetValue(t, tm);
    }
}

Point3 PositionListControl::GetPosition(TimeValue t, const Matrix3& parentTM, Interval& valid) {
    Point3 sum;
    DepthGuard guard;
    if (!guard) {
        return sum;
    }
    // Entries are added without weights: (1, 0, 0) and (0, 2, 0) give (1, 2, 0). They share one
    // valid, so that each can narrow it. Empty slots add nothing.
    for (Control* entry : m_entries) {
        if (entry) {
            sum = sum + entry->GetPosition(t, parentTM, valid);
        }
    }
    return sum;
}

BOOL PositionListControl::AppendItem(Control* c) {
    // The list itself is refused, as it would go on adding itself down to the depth limit. Other
    // kinds of controller are refused before a slot is made for them.
    if (!c || c == this || c->SuperClassID() != CTRL_POSITION_CLASS_ID) {
        return 0;
    }
    // The slot comes first, because SetReference ignores an index past the end of the list.
    m_entries.push_back(nullptr);
    ReplaceReference(int(m_entries.size()) - 1, c);
    changed(*this);
    return 1;
}

void PositionListControl::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < int(m_entries.size())) {
        // A reference to the list itself becomes an empty slot here too, since callers of
        // ReplaceReference such as Clone do not pass through the checks of AppendItem.
        m_entries[std::size_t(i)] =
            target != this ? static_cast<Control*>(TargetOfKind(target, CTRL_POSITION_CLASS_ID)) : nullptr;
    }
}

ReferenceTarget* PositionListControl::Clone(RemapDir& remap) {
    auto* copy = new PositionListControl();
    copy->m_entries.assign(m_entries.size(), nullptr);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Entries are cloned along with the list, so a change to the copy's offsets leaves the
        // original alone. The path and attachment constraints differ: their copies point at the
        // same nodes.
        copy->ReplaceReference(int(i), remap.CloneRef(m_entries[i]));
    }
    BaseClone(this, copy, remap);
    return copy;
}

IOResult PositionListControl::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_LIST);
    // Only the number of entries is written. The entries are references, and Load makes empty
    // slots for them.
    WriteValue(isave, std::int32_t(m_entries.size()));
    isave->EndChunk();
    return IO_OK;
}

IOResult PositionListControl::Load(ILoad* iload) {
    return readChunks(iload, [&](std::uint16_t id) {
        std::int32_t count = 0;
        if (id != CHUNK_LIST) {
            return true;
        }
        if (!readCount(iload, count)) {
            return false;
        }
        m_entries.assign(std::size_t(count), nullptr);
        return true;
    });
}

// PathConstraint -----------------------------------------------------------------------------

PathConstraint::~PathConstraint() = default;

INode* PathConstraint::GetNode(int i) { return i >= 0 && i < int(m_targets.size()) ? m_targets[std::size_t(i)] : nullptr; }

float PathConstraint::GetTargetWeight(int i) {
    return i >= 0 && i < int(m_weights.size()) ? m_weights[std::size_t(i)] : 0.f;
}

BOOL PathConstraint::AppendTarget(INode* target, float weight) {
    // Zero is allowed: such a target stays listed but does not pull on the point. The finite test
    // is needed for NaN, which the comparison with 0 would let through.
    if (!target || !std::isfinite(weight) || weight < 0.f) {
        return 0;
    }
    // Both lists grow before the reference is set, because m_targets[i] and m_weights[i] belong
    // together and SetReference notifies the dependents, which may evaluate at once. That
    // notification is also why none follows here.
    m_targets.push_back(nullptr);
    m_weights.push_back(weight);
    ReplaceReference(int(m_targets.size()) - 1, target);
    return 1;
}

void PathConstraint::SetPercent(float percent) {
    // Despite the name this is a fraction from 0 to 1: 0.25 is a quarter of the way, and 25 is
    // clamped to 1. NaN and infinity become 0, as the finite test comes before the clamp.
    m_percent = std::isfinite(percent) ? std::clamp(percent, 0.f, 1.f) : 0.f;
    changed(*this);
}

void PathConstraint::GetValue(TimeValue t, Matrix3& tm, Interval& valid) {
    tm = Matrix3::Translation(GetPosition(t, Matrix3(), valid));
}

// Takes the weighted mean of the targets' points in world space, then converts it into the
// parent's space. Points at x = 0 with weight 1 and x = 8 with weight 3 give 24 / 4 = 6, so the
// weights need not add up to 1. With no usable target, or past the depth limit, the result is the
// zero point in the parent's space.
Point3 PathConstraint::GetPosition(TimeValue t, const Matrix3& parentTM, Interval& valid) {
    DepthGuard guard;
    Point3 sum;
    float weights = 0.f;
    for (std::size_t i = 0; guard && i < m_targets.size(); ++i) {
        INode* target = m_targets[i];
        const float weight = m_weights[i];
        // Written as not greater than 0, so that a NaN weight read from a file is skipped as well.
        if (!target || !(weight > 0.f)) {
            continue;
        }
        Object* base = target->GetObjectRef() ? target->GetObjectRef()->FindBaseObject() : nullptr;
        // The test is on the base object, so a line under modifiers still serves as a path, with
        // its own unmodified points. A target of another kind contributes the position of its
        // node.
        auto* line = base && base->ClassID() == LINE_SHAPE_CID ? static_cast<LineShape*>(base) : nullptr;
        const Point3 world = line ? target->GetObjectTM(t).PointTransform(line->PointAt(t, m_percent))
                                  : target->GetNodeTM(t).GetTrans();
        sum = sum + world * weight;
        weights += weight;
    }
    // The result holds for this instant only, as nothing here learns how long the targets stay
    // still.
    valid &= Interval(t, t);
    return weights > 0.f ? intoParent(parentTM, sum * (1.f / weights)) : Point3();
}

RefTargetHandle PathConstraint::GetReference(int i) { return GetNode(i); }

void PathConstraint::SetReference(int i, RefTargetHandle target) {
    if (i < 0 || i >= int(m_targets.size())) {
        return;
    }
    INode* node = asNode(target);
    // Setting the same node again is silent; a real change, including one to null, reaches the
    // dependents.
    const bool differs = node != m_targets[std::size_t(i)];
    m_targets[std::size_t(i)] = node;
    if (differs) {
        changed(*this);
    }
}

// The part is compared as a whole, so a message that combines the material with other parts still
// goes on.
RefResult PathConstraint::NotifyRefChanged(const Interval&, RefTargetHandle, PartID& part, RefMessage message, BOOL) {
    // A target that moves, or whose path changes, moves the point; its material does not.
    return message == REFMSG_CHANGE && part != PART_MTL ? REF_SUCCEED : REF_STOP;
}

ReferenceTarget* PathConstraint::Clone(RemapDir& remap) {
    auto* copy = new PathConstraint();
    // GetPosition reads a weight for each target slot, so both lists have their full size before
    // the first reference is set.
    copy->m_targets.assign(m_targets.size(), nullptr);
    copy->m_weights = m_weights;
    copy->m_percent = m_percent;
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        copy->ReplaceReference(int(i), m_targets[i]);
    }
    BaseClone(this, copy, remap);
    return copy;
}

IOResult PathConstraint::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_PATH);
    WriteValue(isave, m_percent);
    WriteValue(isave, std::int32_t(m_weights.size()));
    for (float w : m_weights) {
        WriteValue(isave, w);
    }
    isave->EndChunk();
    return IO_OK;
}

IOResult PathConstraint::Load(ILoad* iload) {
    return readChunks(iload, [&](std::uint16_t id) {
        if (id != CHUNK_PATH) {
            return true;
        }
        std::int32_t count = 0;
        if (ReadValue(iload, m_percent) != IO_OK || !readCount(iload, count)) {
            return false;
        }
        m_weights.assign(std::size_t(count), 0.f);
        for (float& w : m_weights) {
            if (ReadValue(iload, w) != IO_OK) {
                return false;
            }
        }
        // As many empty target slots as weights, to keep the two lists the same length.
        // GetPosition skips the slots that stay empty.
        m_targets.assign(std::size_t(count), nullptr);
        return true;
    });
}

// AttachmentConstraint -----------------------------------------------------------------------

AttachmentConstraint::~AttachmentConstraint() = default;

BOOL AttachmentConstraint::SetObject(INode* node) {
    ReplaceReference(0, node);
    return 1;
}

void AttachmentConstraint::SetFace(int face, float u, float v) {
    // A negative face becomes 0, which GetPosition relies on when it makes the index unsigned. The
    // upper end is tested there, because the mesh is known only at evaluation. Finite u and v are
    // kept even when they put the point outside the triangle, as u = 1 with v = 1 does.
    m_face = std::max(face, 0);
    m_u = std::isfinite(u) ? u : 0.f;
    m_v = std::isfinite(v) ? v : 0.f;
    changed(*this);
}

void AttachmentConstraint::GetValue(TimeValue t, Matrix3& tm, Interval& valid) {
    tm = Matrix3::Translation(GetPosition(t, Matrix3(), valid));
}

Point3 AttachmentConstraint::GetPosition(TimeValue t, const Matrix3& parentTM, Interval& valid) {
    DepthGuard guard;
    if (!m_node || !guard) {
        return Point3();
    }
    valid &= Interval(t, t);
    Object* object = m_node->EvalWorldState(t).obj;
    // The node's own position is the fallback: it serves when the object is not geometry, gives no
    // mesh (a LineShape gives none), or has too few faces for m_face.
    Point3 world = m_node->GetNodeTM(t).GetTrans();
    if (object && object->SuperClassID() == GEOMOBJECT_CLASS_ID) {
        PlainView view;
        BOOL owned = 0;
        Mesh* mesh = static_cast<GeomObject*>(object)->GetRenderMesh(t, m_node, view, owned);
        // Deletes the mesh on leaving the block, but only if GetRenderMesh set owned. Otherwise
        // keep holds null, for which the deleter is not run, and the mesh stays with its object.
        const std::unique_ptr<Mesh, void (*)(Mesh*)> keep(owned ? mesh : nullptr, [](Mesh* m) { m->DeleteThis(); });
        if (mesh && m_face < mesh->getNumFaces()) {
            const Face& face = mesh->faces[std::size_t(m_face)];
            const auto corner = [&](int k) {
                const std::size_t v = face.v[k];
                // A face that names a vertex past the end gets the zero point instead of a read
                // outside the array.
                return v < mesh->verts.size() ? mesh->verts[v] : Point3();
            };
            // The corner weights add up to 1: u = 0.25 and v = 0.25 give 0.5, 0.25 and 0.25, and u
            // = v = 0 gives corner 0 itself. The point is in object space, so the object's
            // transform must follow.
            const Point3 local = corner(0) * (1.f - m_u - m_v) + corner(1) * m_u + corner(2) * m_v;
            world = m_node->GetObjectTM(t).PointTransform(local);
        }
    }
    return intoParent(parentTM, world);
}

RefTargetHandle AttachmentConstraint::GetReference(int i) { return i == 0 ? m_node : nullptr; }

void AttachmentConstraint::SetReference(int i, RefTargetHandle target) {
    if (i != 0) {
        return;
    }
    INode* node = asNode(target);
    const bool differs = node != m_node;
    m_node = node;
    if (differs) {
        changed(*this);
    }
}

RefResult AttachmentConstraint::NotifyRefChanged(const Interval&, RefTargetHandle, PartID& part, RefMessage message,
                                                 BOOL) {
    // The object moving or changing its mesh moves the point; its material does not.
    return message == REFMSG_CHANGE && part != PART_MTL ? REF_SUCCEED : REF_STOP;
}

ReferenceTarget* AttachmentConstraint::Clone(RemapDir& remap) {
    auto* copy = new AttachmentConstraint();
    copy->m_face = m_face;
    copy->m_u = m_u;
    copy->m_v = m_v;
    copy->ReplaceReference(0, m_node);
    BaseClone(this, copy, remap);
    return copy;
}

IOResult AttachmentConstraint::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_ATTACHMENT);
    WriteValue(isave, std::int32_t(m_face));
    WriteValue(isave, m_u);
    WriteValue(isave, m_v);
    isave->EndChunk();
    return IO_OK;
}

IOResult AttachmentConstraint::Load(ILoad* iload) {
    return readChunks(iload, [&](std::uint16_t id) {
        std::int32_t face = 0;
        if (id != CHUNK_ATTACHMENT) {
            return true;
        }
        // A negative face is damage here, not clamped as in SetFace. It is read into a local, so
        // m_face changes only once the whole chunk has been read.
        if (ReadValue(iload, face) != IO_OK || face < 0 || ReadValue(iload, m_u) != IO_OK ||
            ReadValue(iload, m_v) != IO_OK) {
            return false;
        }
        m_face = face;
        return true;
    });
}

// LinkConstraint -----------------------------------------------------------------------------

LinkConstraint::~LinkConstraint() = default;

INode* LinkConstraint::GetNode(int i) { return i >= 0 && i < int(m_links.size()) ? m_links[std::size_t(i)].node : nullptr; }

RefTargetHandle LinkConstraint::GetReference(int i) { return GetNode(i); }

TimeValue LinkConstraint::GetLinkTime(int i) { return i >= 0 && i < int(m_links.size()) ? m_links[std::size_t(i)].start : 0; }

int LinkConstraint::active(TimeValue t) const {
    // Searched from the back: the links are sorted by start, so the first match is the one begun
    // last. With starts 0, 480 and 960, time 500 gives index 1. A link without a node is passed
    // over, which puts an earlier link back in effect; -1 means that none applies.
    for (int i = int(m_links.size()) - 1; i >= 0; --i) {
        if (m_links[std::size_t(i)].start <= t && m_links[std::size_t(i)].node) {
            return i;
        }
    }
    return -1;
}

void LinkConstraint::GetNodeValue(TimeValue t, const Matrix3& parentTM, Matrix3& world, Interval& valid) {
    DepthGuard guard;
    // Past the depth limit the node falls back to its own transform, as if no link had begun,
    // which ends a circle of links.
    const int link = guard ? active(t) : -1;
    if (!m_links.empty()) {
        valid &= Interval(t, t);
    }
    // The left matrix applies first: the offset places the node relative to the link node, whose
    // transform then carries it into the world.
    world = link < 0 ? m_own * parentTM : m_links[std::size_t(link)].offset * m_links[std::size_t(link)].node->GetNodeTM(t);
}

void LinkConstraint::SetNodeValue(TimeValue t, const Matrix3& world, const Matrix3& parentTM) {
    // Undoes what GetNodeValue computes: the offset is chosen so that offset times the link node's
    // transform gives world again at t. A link has one offset for its whole time, so the node's
    // place changes at the link's other times too. Without an active link the node's own transform
    // is written instead, relative to the parent.
    const int link = active(t);
    if (link < 0) {
        m_own = world * Inverse(parentTM);
    } else {
        Link& l = m_links[std::size_t(link)];
        l.offset = world * Inverse(l.node->GetNodeTM(t));
    }
    changed(*this);
}

// An identity matrix stands in for the parent, so the own transform is taken as a world transform.
// SetValue does the same, and the two agree.
void LinkConstraint::GetValue(TimeValue t, Matrix3& tm, Interval& valid) { GetNodeValue(t, Matrix3(), tm, valid); }

void LinkConstraint::SetValue(TimeValue t, const Matrix3& tm) { SetNodeValue(t, tm, Matrix3()); }

BOOL LinkConstraint::AddNewLink(INode* node, TimeValue time) {
    if (!node) {
        return 0;
    }
    Interval ignored = FOREVER;
    Matrix3 world;
    // Evaluated before the insertion, so the offset comes from where the earlier links put the
    // node at that time. No parent is known here; a caller whose node has one sets the world
    // transform again afterwards, as linkTo does.
    GetNodeValue(time, Matrix3(), world, ignored);
    // Links stay in the order of their start; one of the same start goes after the others.
    const auto at = std::upper_bound(m_links.begin(), m_links.end(), time,
                                     [](TimeValue t, const Link& l) { return t < l.start; });
    // With starts 0, 10, 10 and 20, a link at 10 gets index 3, and active then prefers it to the
    // two older ones of the same start.
    const int index = int(at - m_links.begin());
    Link link;
    link.start = time;
    link.offset = world * Inverse(node->GetNodeTM(time));
    // An empty slot goes in first; the node then takes it as its reference.
    m_links.insert(m_links.begin() + index, link);
    // Until this line the new link has no node, and active passes over it. The links behind it
    // have moved up by one, and their reference numbers with them.
    ReplaceReference(index, node);
    changed(*this);
    return 1;
}

void LinkConstraint::SetReference(int i, RefTargetHandle target) {
    if (i < 0 || i >= int(m_links.size())) {
        return;
    }
    INode* node = asNode(target);
    const bool differs = node != m_links[std::size_t(i)].node;
    m_links[std::size_t(i)].node = node;
    if (differs) {
        changed(*this);
    }
}

RefResult LinkConstraint::NotifyRefChanged(const Interval&, RefTargetHandle, PartID& part, RefMessage message, BOOL) {
    // Only a link node's moves move the node.
    return message == REFMSG_CHANGE && part == PART_TM ? REF_SUCCEED : REF_STOP;
}

ReferenceTarget* LinkConstraint::Clone(RemapDir& remap) {
    auto* copy = new LinkConstraint();
    copy->m_own = m_own;
    copy->m_links.resize(m_links.size());
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        // Start and offset go in before the node, because setting the node notifies, and from then
        // on active can choose the link.
        copy->m_links[i].start = m_links[i].start;
        copy->m_links[i].offset = m_links[i].offset;
        copy->ReplaceReference(int(i), m_links[i].node);
    }
    BaseClone(this, copy, remap);
    return copy;
}

IOResult LinkConstraint::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_LINK);
    writeMatrix(isave, m_own);
    WriteValue(isave, std::int32_t(m_links.size()));
    for (const Link& l : m_links) {
        WriteValue(isave, std::int32_t(l.start));
        writeMatrix(isave, l.offset);
    }
    isave->EndChunk();
    return IO_OK;
}

// Starts that are out of order fail the load, since active and the search in AddNewLink both
// depend on the order; equal starts pass. The links are read without nodes, and active ignores
// them until their references are set.
IOResult LinkConstraint::Load(ILoad* iload) {
    return readChunks(iload, [&](std::uint16_t id) {
        if (id != CHUNK_LINK) {
            return true;
        }
        std::int32_t count = 0;
        if (!readMatrix(iload, m_own) || !readCount(iload, count)) {
            return false;
        }
        m_links.assign(std::size_t(count), Link());
        for (Link& l : m_links) {
            std::int32_t start = 0;
            if (ReadValue(iload, start) != IO_OK || !readMatrix(iload, l.offset)) {
                return false;
            }
            l.start = start;
        }
        // Links are kept in the order of their start.
        return std::is_sorted(m_links.begin(), m_links.end(), [](const Link& a, const Link& b) { return a.start < b.start; });
    });
}

// LineShape ----------------------------------------------------------------------------------

ClassDesc2& LineShape::classDesc() {
    // Both statics are built on the first call. Building the block descriptor with desc registers
    // it there, which is how MakeAutoParamBlocks finds it. The pointer only keeps it alive; built
    // after desc, it is destroyed before it.
    static SimpleClassDesc<LineShape> desc(u"Line", GEOMOBJECT_CLASS_ID, LINE_SHAPE_CID, u"Shapes");
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"line", u"Line", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(POINTS, u"points", TYPE_POINT3_TAB));
        return b;
    }();
    (void)block;
    return desc;
}

// A line has its block from construction on; the methods below use pblock without a test and rely
// on this.
LineShape::LineShape() { classDesc().MakeAutoParamBlocks(this); }

ReferenceTarget* LineShape::Clone(RemapDir& remap) {
    auto* copy = new LineShape();
    // The copy already has a block from its constructor, and the clone of this line's block takes
    // its place.
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// A line has no faces to render. The null sends AttachmentConstraint to the node's position.
Mesh* LineShape::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    needDelete = 0;
    return nullptr;
}

std::vector<Point3> LineShape::Points(TimeValue t) {
    // A negative count is raised to 0, since converted to size_t it would ask for a huge vector.
    std::vector<Point3> points(std::size_t(std::max(pblock->Count(POINTS), 0)));
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = pblock->GetPoint3(POINTS, t, int(i));
    }
    return points;
}

void LineShape::AddPoint(const Point3& p) {
    const int n = pblock->Count(POINTS);
    // The table grows first, because the new point goes to index n, the old count.
    pblock->SetCount(POINTS, n + 1);
    pblock->SetValue(POINTS, 0, p, n);
}

// Walks the line by length in object space, not by point number. With points at x = 0, 10 and 30
// and fraction 0.5, total is 30 and left is 15; the first piece uses up 10, and the remaining 5 of
// 20 give x = 15.
Point3 LineShape::PointAt(TimeValue t, float fraction) {
    const std::vector<Point3> points = Points(t);
    if (points.empty()) {
        return Point3();
    }
    float total = 0.f;
    for (std::size_t i = 1; i < points.size(); ++i) {
        total += (points[i] - points[i - 1]).Length();
    }
    float left = std::clamp(fraction, 0.f, 1.f) * total;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const float piece = (points[i] - points[i - 1]).Length();
        // Repeated points make pieces of length 0, which are passed over because they would divide
        // by zero.
        if (piece > 0.f && left <= piece) {
            return points[i - 1] + (points[i] - points[i - 1]) * (left / piece);
        }
        left -= piece;
    }
    // Reached when rounding leaves a little length after the last piece, or when the line has no
    // length, as with a single point.
    return total > 0.f ? points.back() : points.front();
}

Box3 LineShape::GetBoundingBox(TimeValue t) {
    Box3 box;
    for (const Point3& p : Points(t)) {
        box += p;
    }
    return box;
}

int LineShape::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    const std::vector<Point3> points = Points(t);
    if (!gw || !node || points.size() < 2) {
        return 0;
    }
    // The points go to the window in object space, so the node's object transform has to be set
    // before the polyline is drawn.
    gw->setTransform(node->GetObjectTM(t));
    gw->setColor(LINE_COLOR, node->Selected() ? GetUIColor(COLOR_SELECTION) : WireColorToPoint3(node->GetWireColor()));
    gw->polyline(int(points.size()), points.data(), nullptr, 0, nullptr);
    return 0;
}

// The class list and the host's functions ------------------------------------------------------

std::vector<ClassDesc*> ConstraintClasses() {
    // The descriptors are static, so the pointers stay good after the return and later calls give
    // the same ones.
    static SimpleClassDesc<PositionValueControl> value(u"Position Value", CTRL_POSITION_CLASS_ID, POSITION_VALUE_CID);
    static SimpleClassDesc<PositionListControl> list(u"Position List", CTRL_POSITION_CLASS_ID, POSITION_LIST_CID);
    static SimpleClassDesc<PathConstraint> path(u"Path Constraint", CTRL_POSITION_CLASS_ID, PATH_CONSTRAINT_CID);
    static SimpleClassDesc<AttachmentConstraint> attachment(u"Attachment", CTRL_POSITION_CLASS_ID,
                                                            ATTACHMENT_CONSTRAINT_CID);
    static SimpleClassDesc<LinkConstraint> link(u"Link Constraint", CTRL_MATRIX3_CLASS_ID, LINK_CONSTRAINT_CID);
    return {&value, &list, &path, &attachment, &link, &LineShape::classDesc()};
}

namespace {

/// The node's transform controller with a position slot: a default controller that keeps the
/// node's transform takes the place of one without.
Control* transformWithPositionSlot(Interface& host, INode* node) {
    Control* controller = node->GetTMController();
    if (!controller || controller->ClassID() != PRS_CONTROL_CID) {
        const TimeValue t = host.GetTime();
        // The world transform is read before the swap and set after it, so the node stays put.
        // This holds for the current time only; motion in the old controller is not carried over.
        const Matrix3 world = node->GetNodeTM(t);
        node->SetTMController(NewDefaultMatrix3Controller());
        node->SetNodeTM(t, world);
        // Asked for again, as the earlier pointer is the controller just replaced.
        controller = node->GetTMController();
    }
    return controller;
}

/// The node's path constraint: its position controller, or an entry of its position list.
PathConstraint* pathConstraintOf(INode* node) {
    Control* position = node->GetTMController() ? node->GetTMController()->GetPositionController() : nullptr;
    if (position && position->ClassID() == PATH_CONSTRAINT_CID) {
        return static_cast<PathConstraint*>(position);
    }
    auto* list = position ? static_cast<IListControl*>(position->GetInterface(IListControl::ID)) : nullptr;
    // Only direct entries are looked at, not lists inside the list, and the first path constraint
    // found is the answer.
    for (int i = 0; list && i < list->GetListCount(); ++i) {
        Control* entry = list->GetSubCtrl(i);
        if (entry && entry->ClassID() == PATH_CONSTRAINT_CID) {
            return static_cast<PathConstraint*>(entry);
        }
    }
    return nullptr;
}

} // namespace

void AddConstraintFunctions(FPFunctionInterface& functions, Interface& host) {
    // The functions copy this pointer, so host must outlive them. The two helpers are copied as
    // well, because these locals end with the call.
    Interface* h = &host;
    const auto named = [h](const MSTR& name) {
        INode* node = h->GetINodeByName(name.c_str());
        if (!node) {
            throw Exception("no node named " + fromHost(name));
        }
        return node;
    };
    const auto lineOf = [named](const MSTR& name) {
        INode* node = named(name);
        Object* base = node->GetObjectRef() ? node->GetObjectRef()->FindBaseObject() : nullptr;
        if (!base || base->ClassID() != LINE_SHAPE_CID) {
            throw Exception("node " + fromHost(name) + " is not a line");
        }
        return static_cast<LineShape*>(base);
    };
    functions.AddFunction(u"createLine", TYPE_INODE,
                          {{u"name", TYPE_STRING}, {u"start", TYPE_POINT3}, {u"end", TYPE_POINT3}},
                          [h](const FPParams& p) {
                              auto* line = new LineShape();
                              line->AddPoint(p[1].p);
                              line->AddPoint(p[2].p);
                              return FPValue::Node(h->CreateObjectNode(line, p[0].s.c_str()));
                          });
    functions.AddFunction(u"addLinePoint", TYPE_INT, {{u"line", TYPE_STRING}, {u"point", TYPE_POINT3}},
                          [lineOf](const FPParams& p) {
                              LineShape* line = lineOf(p[0].s);
                              line->AddPoint(p[1].p);
                              return FPValue::Int(line->pblock->Count(LineShape::POINTS));
                          });
    functions.AddFunction(
        u"constrainToPath", TYPE_VOID, {{u"node", TYPE_STRING}, {u"path", TYPE_STRING}, {u"percent", TYPE_FLOAT}},
        [h, named](const FPParams& p) {
            INode* node = named(p[0].s);
            auto* path = new PathConstraint();
            // Callers count in percent and the constraint in fractions: 25 becomes 0.25.
            path->SetPercent(p[2].f / 100.f);
            path->AppendTarget(named(p[1].s));
            transformWithPositionSlot(*h, node)->SetPositionController(path);
            return FPValue();
        });
    functions.AddFunction(u"addPathTarget", TYPE_INT,
                          {{u"node", TYPE_STRING}, {u"path", TYPE_STRING}, {u"weight", TYPE_FLOAT}},
                          [named](const FPParams& p) {
                              PathConstraint* path = pathConstraintOf(named(p[0].s));
                              if (!path) {
                                  throw Exception("node " + fromHost(p[0].s) + " has no path constraint");
                              }
                              // An unknown path name has already thrown in named, so only the
                              // weight can be refused here.
                              if (!path->AppendTarget(named(p[1].s), p[2].f)) {
                                  throw Exception("a path's weight is a number of 0 or more");
                              }
                              return FPValue::Int(path->GetNumTargets());
                          });
    functions.AddFunction(
        u"attachToFace", TYPE_VOID,
        {{u"node", TYPE_STRING}, {u"object", TYPE_STRING}, {u"face", TYPE_INT}, {u"coordinates", TYPE_POINT3}},
        [h, named](const FPParams& p) {
            INode* node = named(p[0].s);
            auto* attachment = new AttachmentConstraint();
            attachment->SetObject(named(p[1].s));
            // The x and y of the coordinates are u and v; z is not used.
            attachment->SetFace(p[2].i, p[3].p.x, p[3].p.y);
            transformWithPositionSlot(*h, node)->SetPositionController(attachment);
            return FPValue();
        });
    functions.AddFunction(u"addPositionOffset", TYPE_INT, {{u"node", TYPE_STRING}, {u"offset", TYPE_POINT3}},
                          [h, named](const FPParams& p) {
                              INode* node = named(p[0].s);
                              Control* transform = transformWithPositionSlot(*h, node);
                              Control* position = transform->GetPositionController();
                              auto* list = position ? static_cast<IListControl*>(position->GetInterface(IListControl::ID))
                                                    : nullptr;
                              if (!list) {
                                  // The slot becomes a list that starts with what it gave.
                                  auto* made = new PositionListControl();
                                  Matrix3 local;
                                  Interval valid = FOREVER;
                                  transform->GetValue(h->GetTime(), local, valid);
                                  // An existing position controller becomes entry 0 and keeps
                                  // working; without one, the current local position is kept as a
                                  // constant. It joins the list before the list takes the slot, so
                                  // it is still referenced when the slot lets it go.
                                  made->AppendItem(position ? position : new PositionValueControl(local.GetTrans()));
                                  transform->SetPositionController(made);
                                  list = made;
                              }
                              list->AppendItem(new PositionValueControl(p[1].p));
                              // A slot that was not a list gives 2 the first time. The next call
                              // finds that list, adds to it and gives 3.
                              return FPValue::Int(list->GetListCount());
                          });
    functions.AddFunction(u"linkTo", TYPE_INT, {{u"node", TYPE_STRING}, {u"parent", TYPE_STRING}, {u"frame", TYPE_INT}},
                          [h, named](const FPParams& p) {
                              INode* node = named(p[0].s);
                              INode* parent = named(p[1].s);
                              // Only the direct case is refused; a longer circle of links ends at
                              // the depth limit.
                              if (parent == node) {
                                  throw Exception("a node cannot be linked to itself");
                              }
                              Control* controller = node->GetTMController();
                              if (!controller || controller->ClassID() != LINK_CONSTRAINT_CID) {
                                  // The node keeps its place in the world.
                                  const TimeValue t = h->GetTime();
                                  const Matrix3 world = node->GetNodeTM(t);
                                  node->SetTMController(new LinkConstraint());
                                  // A constraint without links stores what it is given as its own
                                  // transform, which applies until the first link starts.
                                  node->SetNodeTM(t, world);
                                  controller = node->GetTMController();
                              }
                              auto* link = static_cast<LinkConstraint*>(controller);
                              // The node stays where it is when the link starts.
                              const TimeValue start = p[2].i * GetTicksPerFrame();
                              // Read before the link exists and set again after it. At start the
                              // new link is the active one, so setting the transform corrects the
                              // offset that AddNewLink found without the node's parent.
                              const Matrix3 atStart = node->GetNodeTM(start);
                              link->AddNewLink(parent, start);
                              node->SetNodeTM(start, atStart);
                              return FPValue::Int(link->GetNumTargets());
                          });
}

} // namespace Velmix::Host
