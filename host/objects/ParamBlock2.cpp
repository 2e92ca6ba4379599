/*
 * Stores, animates, saves and loads the parameters of a block whose layout comes from a
 * ParamBlockDesc2. Slots run parallel to the description's parameter list, and each slot holds one
 * entry, or several for a table, with a constant value and optional time-sorted keys. The SetValue
 * overloads pack their argument and meet in setEntry, which converts it, asks the accessor,
 * records undo and notifies; most reads go through getEntry, which evaluates keys and narrows a
 * validity interval. Target pointers in entries are counted as references, so they change through
 * ReplaceReference and are numbered from the current slot sizes. After Load, references follow the
 * saved layout until FinishLoadingReferences is called, and the loaded version stays available
 * until FinishPostLoad.
 */
#include "host/objects/ParamBlock2.h"

#include "base/common/Exception.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Hold.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/scene/SaveLoad.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Velmix::Host {

namespace {

std::atomic<bool> g_animateMode{false};

// The form in which a caller hands over a value, as opposed to the type the parameter is declared
// with; convertForStore decides which pairs go together.
enum ValueKind { K_FLOAT, K_INT, K_POINT, K_POINT4, K_STRING, K_MATRIX, K_REF };

// The family tests compare whole type numbers, so a table type has to be reduced with BaseType
// first.
bool isFloatFamily(int base) {
    return base == TYPE_FLOAT || base == TYPE_ANGLE || base == TYPE_PCNT_FRAC || base == TYPE_WORLD;
}
bool isIntFamily(int base) {
    return base == TYPE_INT || base == TYPE_BOOL || base == TYPE_INDEX || base == TYPE_RADIOBTN_INDEX ||
           base == TYPE_TIMEVALUE;
}
bool isPointFamily(int base) { return base == TYPE_RGBA || base == TYPE_POINT3; }
bool isPoint4Family(int base) { return base == TYPE_FRGBA || base == TYPE_POINT4; }
bool isStringFamily(int base) { return base == TYPE_STRING || base == TYPE_FILENAME; }

/// Converts value given as kind into what a parameter of base type stores; false when it does not fit.
bool convertForStore(int base, ValueKind kind, PB2Value& value) {
    // For example, the int 3 given to a float parameter is stored as 3.0, while a colour or a text
    // given to it is turned down.
    if (isFloatFamily(base)) {
        if (kind == K_INT) {
            value.f = float(value.i);
            return true;
        }
        return kind == K_FLOAT;
    }
    if (isIntFamily(base)) {
        if (kind == K_FLOAT) {
            // The cast cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2. For a TYPE_BOOL
            // parameter this comes before the test against zero, so 0.5 is stored as 0.
            value.i = int(value.f);
        } else if (kind != K_INT) {
            return false;
        }
        if (base == TYPE_BOOL) {
            // Any nonzero number counts as true, so 5 is stored as 1.
            value.i = value.i != 0 ? 1 : 0;
        }
        return true;
    }
    if (isPointFamily(base)) {
        // Four components are accepted for a three-component parameter; the fourth is then not
        // used when the parameter is read or saved.
        return kind == K_POINT || kind == K_POINT4;
    }
    if (isPoint4Family(base)) {
        if (kind == K_POINT) {
            // The missing fourth component depends on the type: a colour becomes opaque with 1, a
            // plain four-component point gets 0.
            value.w = base == TYPE_FRGBA ? 1.f : 0.f;
            return true;
        }
        return kind == K_POINT4;
    }
    if (isStringFamily(base)) {
        return kind == K_STRING;
    }
    if (base == TYPE_MATRIX3) {
        return kind == K_MATRIX;
    }
    if (IsReferenceType(base)) {
        if (kind != K_REF) {
            return false;
        }
        // Null clears the parameter and fits each reference type, so the superclass is asked for
        // just when there is a target.
        if (!value.r) {
            return true;
        }
        // Materials, texture maps and nodes are told apart by superclass; other reference types
        // take a target of whatever kind.
        const SClass_ID superClass = value.r->SuperClassID();
        switch (base) {
        case TYPE_MTL:
            return superClass == MATERIAL_CLASS_ID;
        case TYPE_TEXMAP:
            return superClass == TEXMAP_CLASS_ID;
        case TYPE_INODE:
            return superClass == BASENODE_CLASS_ID;
        default:
            return true;
        }
    }
    return false;
}

// Blends a toward b by u, from 0 to 1. With a = 2, b = 6 and u = 0.25 a float gives 2 + 4 * 0.25 =
// 3. Types outside the float and point families come back as a, because the result starts as a
// copy of it.
PB2Value lerp(int base, const PB2Value& a, const PB2Value& b, float u) {
    PB2Value result = a;
    if (isFloatFamily(base)) {
        result.f = a.f + (b.f - a.f) * u;
    } else if (isPointFamily(base) || isPoint4Family(base)) {
        result.p = a.p + (b.p - a.p) * u;
        result.w = a.w + (b.w - a.w) * u;
    }
    return result;
}

// Decides whether keys may exist at all. References, texts and matrices are excluded even when
// flagged animatable; integers are allowed, but getEntry steps them from key to key instead of
// blending.
bool canAnimate(const ParamDef& def) {
    const int base = BaseType(def.type);
    return (def.flags & P_ANIMATABLE) != 0 && !IsReferenceType(base) && !isStringFamily(base) &&
           base != TYPE_MATRIX3;
}

// The byte layout written here has to stay in step with readEntryValue, since the values carry no
// type or length of their own; the type stands once in the parameter record.
IOResult writeEntryValue(ISave* isave, int base, const PB2Value& value) {
    if (isFloatFamily(base)) {
        return WriteValue(isave, value.f);
    }
    if (isIntFamily(base)) {
        return WriteValue(isave, std::int32_t(value.i));
    }
    if (isPointFamily(base) || isPoint4Family(base)) {
        const float v[4] = {value.p.x, value.p.y, value.p.z, value.w};
        ULONG written = 0;
        // Three floats take 12 bytes and four take 16; the fourth component of a three-component
        // value is not saved.
        return isave->Write(v, isPointFamily(base) ? 12 : 16, &written);
    }
    if (isStringFamily(base)) {
        return isave->WriteWString(value.s.c_str());
    }
    if (base == TYPE_MATRIX3) {
        float v[12];
        // The matrix goes out as four rows of three floats, 48 bytes, so row 1 occupies v[3] to
        // v[5].
        for (int row = 0; row < 4; ++row) {
            v[3 * row] = value.m.GetRow(row).x;
            v[3 * row + 1] = value.m.GetRow(row).y;
            v[3 * row + 2] = value.m.GetRow(row).z;
        }
        ULONG written = 0;
        return isave->Write(v, sizeof(v), &written);
    }
    // A reference writes nothing here, because a pointer means nothing in a file; Load rebuilds
    // which entry each saved reference belongs to.
    return IO_OK;
}

IOResult readEntryValue(ILoad* iload, int base, PB2Value& value) {
    if (isFloatFamily(base)) {
        return ReadValue(iload, value.f);
    }
    if (isIntFamily(base)) {
        std::int32_t i = 0;
        const IOResult result = ReadValue(iload, i);
        value.i = i;
        return result;
    }
    if (isPointFamily(base) || isPoint4Family(base)) {
        // Zeroed beforehand so that a 12-byte read leaves the fourth component at 0.
        float v[4] = {0.f, 0.f, 0.f, 0.f};
        ULONG read = 0;
        const IOResult result = iload->Read(v, isPointFamily(base) ? 12 : 16, &read);
        value.p = Point3(v[0], v[1], v[2]);
        value.w = v[3];
        return result;
    }
    if (isStringFamily(base)) {
        return iload->ReadWString(value.s);
    }
    if (base == TYPE_MATRIX3) {
        float v[12];
        ULONG read = 0;
        const IOResult result = iload->Read(v, sizeof(v), &read);
        // The buffer is not initialised, so the matrix is filled just when the read succeeded;
        // otherwise value.m stays as it was.
        if (result == IO_OK) {
            for (int row = 0; row < 4; ++row) {
                value.m.SetRow(row, Point3(v[3 * row], v[3 * row + 1], v[3 * row + 2]));
            }
        }
        return result;
    }
    return IO_OK;
}

/// Whether a value stored as type `stored` can be read into a parameter of type `declared`.
bool loadCompatible(int stored, int declared) {
    // A table and a single value are never interchangeable, even with the same base type.
    if (IsTabType(stored) != IsTabType(declared)) {
        return false;
    }
    const int a = BaseType(stored);
    const int b = BaseType(declared);
    if (a == b) {
        return true;
    }
    // Float and integer types may have been exchanged since saving, and convertLoaded then adapts
    // the number. Three- and four-component types do not mix, so a value saved with 12 bytes is
    // not taken for one with four components.
    const bool numberA = isFloatFamily(a) || isIntFamily(a);
    const bool numberB = isFloatFamily(b) || isIntFamily(b);
    return (numberA && numberB) || (isPointFamily(a) && isPointFamily(b)) ||
           (isPoint4Family(a) && isPoint4Family(b)) || (isStringFamily(a) && isStringFamily(b)) ||
           (IsReferenceType(a) && IsReferenceType(b));
}

// Expects a pair that loadCompatible accepted. Crossing between float and integer is the one case
// that needs work, with the cut toward zero: a saved 2.7 loads into an integer as 2. Within a
// family the value is already in the right field.
void convertLoaded(int stored, int declared, PB2Value& value) {
    const int a = BaseType(stored);
    const int b = BaseType(declared);
    if (isFloatFamily(a) && isIntFamily(b)) {
        value.i = int(value.f);
    } else if (isIntFamily(a) && isFloatFamily(b)) {
        value.f = float(value.i);
    }
}

// Chunk numbers are part of the saved format, so changing them makes existing data unreadable. The
// header chunk has to precede the parameter chunks, which need the description it names.
constexpr std::uint16_t CHUNK_BLOCK_HEADER = 0x0010;
constexpr std::uint16_t CHUNK_PARAM = 0x0011;

} // namespace

bool IsValidParamType(int type) {
    const int base = BaseType(type);
    // Besides the table flag, a type may use just the low eight bits; a further bit makes it
    // invalid even if its base type is known.
    if ((type & ~(TYPE_TAB | 0xff)) != 0) {
        return false;
    }
    return isFloatFamily(base) || isIntFamily(base) || isPointFamily(base) || isPoint4Family(base) ||
           isStringFamily(base) || base == TYPE_MATRIX3 || IsReferenceType(base);
}

void SetAnimateMode(bool on) { g_animateMode = on; }
bool IsAnimateModeOn() { return g_animateMode; }

namespace {
// Modes put aside by SuspendAnimate, the innermost last. Starting with the mode on, two suspends
// store true and false; the first resume then leaves it off and the second turns it on again.
std::vector<bool> g_suspendedModes;
}

// Each call needs its own ResumeAnimate. While suspended, setEntry starts no new animation, though
// an entry that already has keys still gets one for each value set.
void SuspendAnimate() {
    g_suspendedModes.push_back(g_animateMode);
    g_animateMode = false;
}

void ResumeAnimate() {
    // A resume without a matching suspend changes nothing.
    if (!g_suspendedModes.empty()) {
        g_animateMode = g_suspendedModes.back();
        g_suspendedModes.pop_back();
    }
}

PBAccessor::~PBAccessor() = default;

// ParamBlockDesc2 ---------------------------------------------------------------------------

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const MCHAR* internalName, const MCHAR* localName,
                                 ClassDesc2* classDesc, int flags, int version, int refNo)
    : ID(id), int_name(internalName ? internalName : u""), local_name(localName ? localName : u""),
      cd(classDesc), flags(flags), version((flags & P_VERSION) ? version : 0), ref_no(refNo) {
    // The description registers itself with its class while it is being constructed, before a
    // parameter has been added. It passes its own address, so it has to stay in place for as long
    // as the class uses it.
    if (cd) {
        cd->AddParamBlockDesc(this);
    }
}

// Checks come before the append, so a rejected declaration leaves the list as it was. Declare the
// parameters before blocks are built from the description: a block sizes its slots once and
// indexes them by position in this list.
void ParamBlockDesc2::AddParam(const ParamDef& def) {
    if (FindParamDef(def.ID)) {
        throw Exception("Parameter id " + toString(int(def.ID)) + " is declared twice in block " +
                        fromHost(int_name));
    }
    if (!IsValidParamType(def.type)) {
        throw Exception("Parameter id " + toString(int(def.ID)) + " of block " + fromHost(int_name) +
                        " has the unknown type " + toString(def.type));
    }
    // An owner's reference is reached through one fixed number on the owner, so it can be neither
    // a table nor a value type and needs a number of 0 or more.
    if ((def.flags & P_OWNERS_REF) != 0 && (!IsReferenceType(def.type) || IsTabType(def.type) || def.refno < 0)) {
        throw Exception("Parameter id " + toString(int(def.ID)) + " of block " + fromHost(int_name) +
                        " names an owner's reference but is not a plain reference parameter with its number");
    }
    m_params.push_back(def);
}

// Searches in declaration order and gives null for an unknown id, for callers that treat that as
// an ordinary case; GetParamDef throws instead.
const ParamDef* ParamBlockDesc2::FindParamDef(ParamID id) const {
    for (const ParamDef& def : m_params) {
        if (def.ID == id) {
            return &def;
        }
    }
    return nullptr;
}

const ParamDef& ParamBlockDesc2::GetParamDef(ParamID id) const {
    if (const ParamDef* def = FindParamDef(id)) {
        return *def;
    }
    throw Exception("Parameter id " + toString(int(id)) + " is not declared in block " + fromHost(int_name));
}

// The position found here also selects the slot in a block, so -1 has to be checked before it is
// used as an index.
int ParamBlockDesc2::IDtoIndex(ParamID id) const {
    for (std::size_t i = 0; i < m_params.size(); ++i) {
        if (m_params[i].ID == id) {
            return int(i);
        }
    }
    return -1;
}

// Undo of one entry -------------------------------------------------------------------------

/// Keeps the reference targets an undo record may put back alive while the record exists.
class TargetKeeper : public ReferenceMaker {
public:
    explicit TargetKeeper(std::initializer_list<ReferenceTarget*> targets) {
        // Each slot is appended as null before its reference is made, because ReplaceReference
        // works through NumRefs and SetReference and the index has to exist by then. Null targets
        // get a slot too, which keeps slot 0 for the old target and slot 1 for the new one.
        for (ReferenceTarget* target : targets) {
            m_targets.push_back(nullptr);
            ReplaceReference(int(m_targets.size()) - 1, target);
        }
    }
    // The references are dropped here, while m_targets and this class's overrides still exist; in
    // the base destructor both would be gone.
    ~TargetKeeper() override { DeleteAllRefsFromMe(); }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumRefs() override { return int(m_targets.size()); }
    RefTargetHandle GetReference(int i) override { return m_targets[std::size_t(i)]; }
    void SetReference(int i, RefTargetHandle target) override { m_targets[std::size_t(i)] = target; }

private:
    std::vector<ReferenceTarget*> m_targets;
};

/// A reference the block itself holds (not one of the owner's).
static bool holdsReference(const ParamDef& def) { return IsReferenceType(def.type) && (def.flags & P_OWNERS_REF) == 0; }
static bool isOwnersReference(const ParamDef& def) { return (def.flags & P_OWNERS_REF) != 0; }

// Undo record for one entry of a block. It finds the entry again by id and table index each time,
// since a pointer to it would go stale when the table changes size. Old and new targets are kept
// alive by m_keeper, so for references it has to be created before the old target is released.
class ParamRestore : public RestoreObj {
public:
    ParamRestore(IParamBlock2* block, ParamID id, int tabIndex, const PB2Value& before, const PB2Value& after)
        : m_block(block), m_id(id), m_tabIndex(tabIndex), m_before(before), m_after(after),
          m_keeper{before.r, after.r} {}
    void Restore(int isUndo) override { put(m_before, 0); }
    void Redo() override { put(m_after, 1); }

private:
    void put(const PB2Value& value, int keeperSlot) {
        // The record does not own the block and may outlive it, so the pointer is tested before it
        // is used.
        if (!IsLiveTarget(m_block)) {
            return;
        }
        const ParamDef* def = nullptr;
        IParamBlock2::Entry* entry = m_block->findEntry(m_id, m_tabIndex, &def);
        // The table may have become shorter since the record was made; an entry that is gone is
        // left alone.
        if (!entry) {
            return;
        }
        if (isOwnersReference(*def)) {
            if (ReferenceMaker* owner = m_block->GetOwner()) {
                owner->ReplaceReference(def->refno, m_keeper.GetReference(keeperSlot));
            }
        } else if (holdsReference(*def)) {
            // The reference number is worked out now rather than stored, because resizing another
            // reference table earlier in the block shifts it. ReplaceReference also keeps the
            // dependency between block and target in step with the pointer.
            m_block->ReplaceReference(m_block->referenceIndex(m_id, m_tabIndex), m_keeper.GetReference(keeperSlot));
        } else {
            entry->value = value;
        }
        m_block->notifyChanged();
    }

    // Not owned; tested with IsLiveTarget before each use.
    IParamBlock2* m_block;
    ParamID m_id;
    int m_tabIndex;
    PB2Value m_before;
    PB2Value m_after;
    TargetKeeper m_keeper;
};

// IParamBlock2 ------------------------------------------------------------------------------

class IParamBlock2::PostLoadInfo : public IParamBlock2PostLoadInfo {
public:
    explicit PostLoadInfo(int version) : m_version(version) {}
    int GetVersion() override { return m_version; }

private:
    int m_version;
};

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc) : m_desc(desc) { initDefaults(); }

IParamBlock2::~IParamBlock2() {
    Detail::ParamBlockDeleted(this);
    delete m_postLoadInfo;
}

// Rebuilds the slots from the description with default values and no keys. It drops target
// pointers without ReplaceReference, so the block must not be holding targets when it is called.
// Without a description the block has no slots.
void IParamBlock2::initDefaults() {
    m_slots.clear();
    if (!m_desc) {
        return;
    }
    m_slots.resize(std::size_t(m_desc->Count()));
    for (int i = 0; i < m_desc->Count(); ++i) {
        const ParamDef& def = m_desc->GetParamDefByIndex(i);
        // A table starts with its declared number of entries, each with the same default.
        const int entries = IsTabType(def.type) ? def.tabSize : 1;
        m_slots[std::size_t(i)].entries.assign(std::size_t(entries), Entry{def.def, {}});
        for (Entry& entry : m_slots[std::size_t(i)].entries) {
            // A target in the default would be a pointer without a registered reference, so
            // entries start with none.
            entry.value.r = nullptr;
        }
    }
}

// The post-load information is there from a successful Load until FinishPostLoad; outside that
// span the answer is null. The block keeps ownership of it.
BaseInterface* IParamBlock2::GetInterface(Interface_ID id) {
    if (id == IParamBlock2PostLoadInfo::ID) {
        return m_postLoadInfo;
    }
    return nullptr;
}

// The owner is whoever comes first among the block's dependents, so it is null while nothing
// refers to the block. Accessors may therefore be handed a null owner.
ReferenceMaker* IParamBlock2::GetOwner() {
    const std::vector<ReferenceMaker*>& dependents = Dependents();
    return dependents.empty() ? nullptr : dependents.front();
}

// Common entry lookup, giving null for an unknown id or an index outside the entries; a plain
// parameter has the single index 0. The pointer goes into a vector and is not to be kept across an
// insert, a delete or a reset.
IParamBlock2::Entry* IParamBlock2::findEntry(ParamID id, int tabIndex, const ParamDef** def) {
    const int index = IDtoIndex(id);
    if (index < 0) {
        return nullptr;
    }
    Slot& slot = m_slots[std::size_t(index)];
    if (tabIndex < 0 || tabIndex >= int(slot.entries.size())) {
        return nullptr;
    }
    if (def) {
        *def = &m_desc->GetParamDefByIndex(index);
    }
    return &slot.entries[std::size_t(tabIndex)];
}

// Callers that change one parameter set m_lastNotifyParamID first, so that it already names that
// parameter when dependents hear of the change.
void IParamBlock2::notifyChanged() {
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    Detail::ParamBlockChanged(this);
}

// Every SetValue ends here. The steps are: find the entry, convert the value, let the accessor see
// it, then store it as an owner's reference, a held reference, a key or a constant. Returns 0 when
// the entry is unknown or the value does not fit, in which case nothing has been stored.
BOOL IParamBlock2::setEntry(ParamID id, TimeValue t, const PB2Value& given, int valueKind, int tabIndex) {
    const ParamDef* def = nullptr;
    Entry* entry = findEntry(id, tabIndex, &def);
    if (!entry) {
        return 0;
    }
    PB2Value value = given;
    if (!convertForStore(BaseType(def->type), ValueKind(valueKind), value)) {
        return 0;
    }
    // The accessor runs before the store and receives the value by reference, already converted to
    // the parameter's type.
    if (def->accessor) {
        def->accessor->Set(value, GetOwner(), id, tabIndex, t);
        // The accessor may have replaced the value; it must still fit.
        if (!convertForStore(BaseType(def->type), ValueKind(valueKind), value)) {
            return 0;
        }
    }
    if (isOwnersReference(*def)) {
        ReferenceMaker* owner = GetOwner();
        // The owner may have fewer references than the declared number, and without an owner there
        // is nowhere to put the target.
        if (!owner || def->refno >= owner->NumRefs()) {
            return 0;
        }
        PB2Value before;
        before.r = owner->GetReference(def->refno);
        m_lastNotifyParamID = id;
        // The record takes its hold on the old target before the owner gives it up, which might
        // otherwise be that target's last reference.
        if (theHold.Holding()) {
            theHold.Put(new ParamRestore(this, id, tabIndex, before, value));
        }
        owner->ReplaceReference(def->refno, value.r);
        notifyChanged();
        // The owner may refuse a target of the wrong kind.
        return owner->GetReference(def->refno) == value.r ? 1 : 0;
    }
    const PB2Value before = entry->value;
    m_lastNotifyParamID = id;
    if (holdsReference(*def)) {
        // The undo record holds the old target before the block lets it go.
        if (theHold.Holding()) {
            theHold.Put(new ParamRestore(this, id, tabIndex, before, value));
        }
        ReplaceReference(referenceIndex(id, tabIndex), value.r);
        notifyChanged();
        // An entry that has keys gets a key at t whatever the animate mode is. One without keys
        // becomes animated just when the mode is on and t is not 0; otherwise its constant is
        // replaced.
        return 1;
    } else if (canAnimate(*def) && (!entry->keys.empty() || (IsAnimateModeOn() && t != 0))) {
        auto& keys = entry->keys;
        // For example, an entry holding 1 that is set to 5 at time 160 ends up with the keys (0,
        // 1) and (160, 5). Without the first one it would read 5 at every time.
        if (keys.empty()) {
            // The first key keeps the value the entry had at time 0.
            keys.emplace_back(0, entry->value);
        }
        // Finds the first key not earlier than t. A key exactly at t is overwritten and others are
        // inserted before that position, which keeps the keys sorted and free of repeated times,
        // as getEntry's binary search expects.
        auto at = std::lower_bound(keys.begin(), keys.end(), t,
                                   [](const auto& key, TimeValue time) { return key.first < time; });
        if (at != keys.end() && at->first == t) {
            at->second = value;
        } else {
            keys.insert(at, {t, value});
        }
    } else {
        entry->value = value;
    }
    if (theHold.Holding()) {
        theHold.Put(new ParamRestore(this, id, tabIndex, before, entry->value));
    }
    notifyChanged();
    return 1;
}

// Evaluates an entry at t. The interval passed in is narrowed, never widened, so a caller can
// collect the validity of several parameters in one; it has to start with FOREVER for a fresh
// answer. A constant leaves it untouched.
BOOL IParamBlock2::getEntry(ParamID id, TimeValue t, PB2Value& value, Interval& valid, int tabIndex,
                            const ParamDef** defOut) {
    const ParamDef* def = nullptr;
    Entry* entry = findEntry(id, tabIndex, &def);
    if (!entry) {
        return 0;
    }
    if (isOwnersReference(*def)) {
        ReferenceMaker* owner = GetOwner();
        value = PB2Value();
        // Read from the owner each time, as the block keeps no copy of it; a missing owner or too
        // high a number gives null and still counts as a successful read.
        value.r = owner && def->refno < owner->NumRefs() ? owner->GetReference(def->refno) : nullptr;
    } else if (entry->keys.empty()) {
        value = entry->value;
    } else {
        const auto& keys = entry->keys;
        // Before the first key and after the last one the value is held flat, so the validity is
        // open-ended on that side.
        if (t <= keys.front().first) {
            value = keys.front().second;
            valid &= Interval(TIME_NegInfinity, keys.front().first);
        } else if (t >= keys.back().first) {
            value = keys.back().second;
            valid &= Interval(keys.back().first, TIME_PosInfinity);
        } else {
            // Here t lies strictly between the first and last key, so there is a key on both
            // sides. With keys (0, 1) and (100, 5) and t = 25, u is 0.25 and a float reads 1 + 4 *
            // 0.25 = 2. Exactly on a key, u is 0 and that key's value results.
            auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                          [](TimeValue time, const auto& key) { return time < key.first; });
            auto before = after - 1;
            // The search puts the earlier key at or before t and the later one after it, so the
            // divisor is greater than 0.
            const float u = float(t - before->first) / float(after->first - before->first);
            // Integers keep the earlier key's value until the next key is reached, so a choice or
            // switch never takes a value in between.
            value = isIntFamily(BaseType(def->type)) ? before->second
                                                     : lerp(BaseType(def->type), before->second, after->second, u);
            // Between keys the value is promised for this one moment, for integers as well.
            valid &= Interval(t, t);
        }
    }
    // The accessor has the last word on the value and may narrow the interval further. It works on
    // the caller's copy, so the stored entry is not altered here.
    if (def->accessor) {
        def->accessor->Get(value, GetOwner(), id, tabIndex, t, valid);
    }
    if (defOut) {
        *defOut = def;
    }
    return 1;
}

// The overloads each fill the field that belongs to their kind and pass that kind along; whether
// it suits the parameter is decided in setEntry.
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int tabIndex) {
    PB2Value value;
    value.f = v;
    return setEntry(id, t, value, K_FLOAT, tabIndex);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int tabIndex) {
    PB2Value value;
    value.i = v;
    return setEntry(id, t, value, K_INT, tabIndex);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex) {
    PB2Value value;
    // Colours travel as points, so a colour and a three-component point can be used for the same
    // parameters.
    value.p = Point3(v.r, v.g, v.b);
    return setEntry(id, t, value, K_POINT, tabIndex);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex) {
    PB2Value value;
    value.p = Point3(v.r, v.g, v.b);
    value.w = v.a;
    return setEntry(id, t, value, K_POINT4, tabIndex);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex) {
    PB2Value value;
    value.p = v;
    return setEntry(id, t, value, K_POINT, tabIndex);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const MCHAR* v, int tabIndex) {
    PB2Value value;
    // Null is stored as an empty text, and reading an empty text gives null again.
    value.s = v ? MSTR(v) : MSTR();
    return setEntry(id, t, value, K_STRING, tabIndex);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Matrix3& v, int tabIndex) {
    PB2Value value;
    value.m = v;
    return setEntry(id, t, value, K_MATRIX, tabIndex);
}
// Guards the typed overloads: a material, texture map or node is accepted by a parameter of that
// very type or by a general TYPE_REFTARG one. Other reference types have to be set through the
// ReferenceTarget overload.
BOOL IParamBlock2::setTarget(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex, int baseType) {
    const ParamDef* def = nullptr;
    if (!findEntry(id, tabIndex, &def) || (BaseType(def->type) != baseType && BaseType(def->type) != TYPE_REFTARG)) {
        return 0;
    }
    return SetValue(id, t, v, tabIndex);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Mtl* v, int tabIndex) {
    return setTarget(id, t, v, tabIndex, TYPE_MTL);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex) {
    return setTarget(id, t, v, tabIndex, TYPE_TEXMAP);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, INode* v, int tabIndex) {
    return setTarget(id, t, v, tabIndex, TYPE_INODE);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex) {
    PB2Value value;
    value.r = v;
    return setEntry(id, t, value, K_REF, tabIndex);
}

// Lets numbers be read in either form: a float parameter holding 2.7 reads as the int 2, and an
// integer 3 reads as 3.0. Other types return 0 and leave v alone.
template <typename T>
BOOL IParamBlock2::getNumber(ParamID id, TimeValue t, T& v, Interval& valid, int tabIndex) {
    PB2Value value;
    const ParamDef* def = nullptr;
    if (!getEntry(id, t, value, valid, tabIndex, &def)) {
        return 0;
    }
    const int base = BaseType(def->type);
    if (isFloatFamily(base)) {
        v = T(value.f);
    } else if (isIntFamily(base)) {
        v = T(value.i);
    } else {
        return 0;
    }
    return 1;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex) {
    return getNumber(id, t, v, valid, tabIndex);
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex) {
    return getNumber(id, t, v, valid, tabIndex);
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex) {
    // Goes through the point read, so four-component parameters can be read too, without their
    // fourth component.
    Point3 p;
    if (!GetValue(id, t, p, valid, tabIndex)) {
        return 0;
    }
    v = Color(p.x, p.y, p.z);
    return 1;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tabIndex) {
    PB2Value value;
    const ParamDef* def = nullptr;
    if (!getEntry(id, t, value, valid, tabIndex, &def)) {
        return 0;
    }
    const int base = BaseType(def->type);
    if (isPoint4Family(base)) {
        v = AColor(value.p.x, value.p.y, value.p.z, value.w);
    } else if (isPointFamily(base)) {
        // A three-component value has no alpha of its own and reads as opaque.
        v = AColor(value.p.x, value.p.y, value.p.z, 1.f);
    } else {
        return 0;
    }
    return 1;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex) {
    PB2Value value;
    const ParamDef* def = nullptr;
    if (!getEntry(id, t, value, valid, tabIndex, &def)) {
        return 0;
    }
    const int base = BaseType(def->type);
    if (!isPointFamily(base) && !isPoint4Family(base)) {
        return 0;
    }
    v = value.p;
    return 1;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const MCHAR*& v, Interval& valid, int tabIndex) {
    const ParamDef* def = nullptr;
    // Goes to the entry directly instead of through getEntry, because the returned pointer has to
    // refer to text that outlives this call; a local copy would be destroyed on return.
    Entry* entry = findEntry(id, tabIndex, &def);
    if (!entry || !isStringFamily(BaseType(def->type))) {
        return 0;
    }
    if (def->accessor) {
        PB2Value value = entry->value;
        def->accessor->Get(value, GetOwner(), id, tabIndex, t, valid);
        // The accessor's text is put into the entry so that v can point at it. A read can
        // therefore change the stored text, and it sends no notification.
        entry->value.s = value.s;
    }
    // An empty text reads as null with a return value of 1, so a caller has to check the pointer
    // as well as the result. The pointer refers to the entry's own text and is not to be kept once
    // the parameter changes or its table is resized.
    v = entry->value.s.empty() ? nullptr : entry->value.s.c_str();
    return 1;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Matrix3& v, Interval& valid, int tabIndex) {
    PB2Value value;
    const ParamDef* def = nullptr;
    if (!getEntry(id, t, value, valid, tabIndex, &def) || BaseType(def->type) != TYPE_MATRIX3) {
        return 0;
    }
    v = value.m;
    return 1;
}
namespace {
/// Reads a reference entry as a T of the superclass; false when it holds another kind.
template <typename T>
BOOL readTarget(IParamBlock2& block, ParamID id, TimeValue t, T*& v, Interval& valid, int tabIndex,
                SClass_ID superClass) {
    ReferenceTarget* target = nullptr;
    // An empty reference is a successful read of null. The superclass test is what makes the cast
    // below valid, since a general reference parameter may hold a target of another kind.
    if (!block.GetValue(id, t, target, valid, tabIndex) || (target && target->SuperClassID() != superClass)) {
        return 0;
    }
    v = static_cast<T*>(target);
    return 1;
}
} // namespace

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Mtl*& v, Interval& valid, int tabIndex) {
    return readTarget(*this, id, t, v, valid, tabIndex, MATERIAL_CLASS_ID);
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int tabIndex) {
    return readTarget(*this, id, t, v, valid, tabIndex, TEXMAP_CLASS_ID);
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, INode*& v, Interval& valid, int tabIndex) {
    return readTarget(*this, id, t, v, valid, tabIndex, BASENODE_CLASS_ID);
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tabIndex) {
    PB2Value value;
    const ParamDef* def = nullptr;
    if (!getEntry(id, t, value, valid, tabIndex, &def) || !IsReferenceType(def->type)) {
        return 0;
    }
    v = value.r;
    return 1;
}

namespace {
/// The value of the entry in the asked form, or T's empty value when it cannot be read.
template <typename T>
T readOr(IParamBlock2& block, ParamID id, TimeValue t, int tabIndex, T empty) {
    // The GetValue overloads leave their output alone on failure, so the empty value survives. A
    // caller cannot tell that from a parameter that really holds it; where this matters, GetValue
    // and its return value are needed.
    T value = empty;
    Interval valid = FOREVER;
    block.GetValue(id, t, value, valid, tabIndex);
    return value;
}
} // namespace

float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tabIndex) { return readOr(*this, id, t, tabIndex, 0.f); }
int IParamBlock2::GetInt(ParamID id, TimeValue t, int tabIndex) { return readOr(*this, id, t, tabIndex, 0); }
Color IParamBlock2::GetColor(ParamID id, TimeValue t, int tabIndex) { return readOr(*this, id, t, tabIndex, Color()); }
AColor IParamBlock2::GetAColor(ParamID id, TimeValue t, int tabIndex) {
    return readOr(*this, id, t, tabIndex, AColor());
}
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tabIndex) {
    return readOr(*this, id, t, tabIndex, Point3());
}
const MCHAR* IParamBlock2::GetStr(ParamID id, TimeValue t, int tabIndex) {
    // The type is named explicitly because a bare nullptr would not deduce to the pointer type
    // wanted; the target getters do the same.
    return readOr<const MCHAR*>(*this, id, t, tabIndex, nullptr);
}
Matrix3 IParamBlock2::GetMatrix3(ParamID id, TimeValue t, int tabIndex) {
    return readOr(*this, id, t, tabIndex, Matrix3());
}
Mtl* IParamBlock2::GetMtl(ParamID id, TimeValue t, int tabIndex) {
    return readOr<Mtl*>(*this, id, t, tabIndex, nullptr);
}
Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tabIndex) {
    return readOr<Texmap*>(*this, id, t, tabIndex, nullptr);
}
INode* IParamBlock2::GetINode(ParamID id, TimeValue t, int tabIndex) {
    return readOr<INode*>(*this, id, t, tabIndex, nullptr);
}
ReferenceTarget* IParamBlock2::GetReferenceTarget(ParamID id, TimeValue t, int tabIndex) {
    return readOr<ReferenceTarget*>(*this, id, t, tabIndex, nullptr);
}

// Tables ------------------------------------------------------------------------------------

int IParamBlock2::Count(ParamID id) {
    // A plain parameter counts 1 and an undeclared one 0.
    const int index = IDtoIndex(id);
    return index < 0 ? 0 : int(m_slots[std::size_t(index)].entries.size());
}

// Grows or cuts the table at its end. From 5 entries to 8 it inserts 3 at position 5; from 5 to 2
// it deletes 3 from position 2. An unchanged count succeeds without a notification.
BOOL IParamBlock2::SetCount(ParamID id, int n) {
    const int index = IDtoIndex(id);
    if (index < 0 || n < 0 || !IsTabType(m_desc->GetParamDefByIndex(index).type)) {
        return 0;
    }
    const int count = Count(id);
    if (n > count) {
        return Insert(id, count, n - count);
    }
    return n < count ? Delete(id, n, count - n) : 1;
}

BOOL IParamBlock2::Delete(ParamID id, int start, int num) {
    const int index = IDtoIndex(id);
    if (index < 0 || num < 0 || start < 0) {
        return 0;
    }
    const ParamDef& def = m_desc->GetParamDefByIndex(index);
    if (!IsTabType(def.type) || start + num > Count(id)) {
        return 0;
    }
    // Targets are released while their entries still exist. After the erase the later entries move
    // down, and the same reference numbers would mean other targets.
    if (holdsReference(def)) {
        for (int i = start; i < start + num; ++i) {
            ReplaceReference(referenceIndex(id, i), nullptr);
        }
    }
    auto& entries = m_slots[std::size_t(index)].entries;
    entries.erase(entries.begin() + start, entries.begin() + start + num);
    if (def.accessor) {
        // The accessor is told after the erase, so the count it receives is the new one while
        // start and num describe the old positions.
        def.accessor->TabChanged(tab_delete, int(entries.size()), GetOwner(), id, start, num);
    }
    notifyChanged();
    return 1;
}

// Adds num default entries before position at; a position equal to the current count appends.
// Later entries move up, and so do the numbers of references that follow.
BOOL IParamBlock2::Insert(ParamID id, int at, int num) {
    const int index = IDtoIndex(id);
    if (index < 0 || num < 0) {
        return 0;
    }
    const ParamDef& def = m_desc->GetParamDefByIndex(index);
    auto& entries = m_slots[std::size_t(index)].entries;
    if (!IsTabType(def.type) || at < 0 || at > int(entries.size())) {
        return 0;
    }
    Entry fresh{def.def, {}};
    fresh.value.r = nullptr;
    entries.insert(entries.begin() + at, std::size_t(num), fresh);
    if (def.accessor) {
        // The size already includes the new entries, hence the subtraction: 2 entries put at
        // position 4 of a 4-entry table give 6 - 2 = 4, an append. Inserting into an empty table
        // is reported as an append too.
        def.accessor->TabChanged(at == int(entries.size()) - num ? tab_append : tab_insert, int(entries.size()),
                                 GetOwner(), id, at, num);
    }
    notifyChanged();
    return 1;
}

// Returns the table's count afterwards, not the position of the new entries, and the unchanged
// count when nothing could be added. Owner's references and value parameters are turned down.
int IParamBlock2::Append(ParamID id, int num, ReferenceTarget** targets) {
    const int index = IDtoIndex(id);
    if (index < 0 || num <= 0 || !holdsReference(m_desc->GetParamDefByIndex(index))) {
        return Count(id);
    }
    const int start = Count(id);
    if (!Insert(id, start, num)) {
        return Count(id);
    }
    // Without an array the new entries stay empty. A target that does not fit leaves its entry
    // empty as well, so the count grows by num either way.
    for (int i = 0; i < num && targets; ++i) {
        SetValue(id, 0, targets[i], start + i);
    }
    return Count(id);
}

int IParamBlock2::Append(ParamID id, int num, INode** nodes) {
    return Append(id, num, reinterpret_cast<ReferenceTarget**>(nodes));
}

// The entries are first created with the default and then set one by one, so each value passes
// through conversion and the accessor. Time 0 is used so that no animation is started, even in
// animate mode.
int IParamBlock2::Append(ParamID id, int num, const float* values) {
    const int start = Count(id);
    if (num <= 0 || !Insert(id, start, num)) {
        return Count(id);
    }
    for (int i = 0; i < num && values; ++i) {
        SetValue(id, 0, values[i], start + i);
    }
    return Count(id);
}

int IParamBlock2::Append(ParamID id, int num, const int* values) {
    const int start = Count(id);
    if (num <= 0 || !Insert(id, start, num)) {
        return Count(id);
    }
    for (int i = 0; i < num && values; ++i) {
        SetValue(id, 0, values[i], start + i);
    }
    return Count(id);
}

int IParamBlock2::Append(ParamID id, int num, const MCHAR** texts) {
    const int start = Count(id);
    if (num <= 0 || !Insert(id, start, num)) {
        return Count(id);
    }
    for (int i = 0; i < num && texts; ++i) {
        SetValue(id, 0, texts[i], start + i);
    }
    return Count(id);
}

void IParamBlock2::ResetAll(BOOL updateUI, BOOL callSetHandlers) {
    if (!m_desc) {
        return;
    }
    for (int i = 0; i < m_desc->Count(); ++i) {
        Reset(m_desc->IndextoID(i), -1, updateUI, callSetHandlers);
    }
}

// A negative tabIndex means the whole parameter. Values return to their default and held
// references to null, and keys are removed.
void IParamBlock2::Reset(ParamID id, int tabIndex, BOOL updateUI, BOOL callSetHandlers) {
    const int index = IDtoIndex(id);
    if (index < 0) {
        return;
    }
    const ParamDef& def = m_desc->GetParamDefByIndex(index);
    if (isOwnersReference(def)) {
        // The owner resets its own reference.
        return;
    }
    // Emptying the table first releases its targets through Delete; Insert then brings back the
    // declared number of default entries. Both send their own notifications.
    if (tabIndex < 0 && IsTabType(def.type)) {
        SetCount(id, 0);
        Insert(id, 0, def.tabSize);
        return;
    }
    const int first = tabIndex < 0 ? 0 : tabIndex;
    const int last = tabIndex < 0 ? Count(id) - 1 : tabIndex;
    for (int i = first; i <= last; ++i) {
        Entry* entry = findEntry(id, i, nullptr);
        if (!entry) {
            continue;
        }
        // Keys take precedence over the constant when reading, so the default would stay hidden if
        // they remained.
        entry->keys.clear();
        if (holdsReference(def)) {
            ReplaceReference(referenceIndex(id, i), nullptr);
            continue;
        }
        PB2Value value = def.def;
        if (callSetHandlers && def.accessor) {
            def.accessor->Set(value, GetOwner(), id, i, 0);
        }
        // Looked up again because the accessor ran in between, and a change to the table would
        // have left the earlier pointer stale.
        entry = findEntry(id, i, nullptr);
        entry->value = value;
        entry->value.r = nullptr;
    }
    if (updateUI) {
        m_desc->InvalidateUI(id);
    }
    notifyChanged();
}

// Intersects the validity of the entries that have keys; the others are skipped, so their
// accessors are not asked. With one entry keyed at 0 and 100, the result at time 150 runs from 100
// onward.
Interval IParamBlock2::GetValidity(TimeValue t) {
    Interval valid = FOREVER;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const ParamID id = m_desc->IndextoID(int(i));
        for (int tab = 0; tab < int(m_slots[i].entries.size()); ++tab) {
            if (!m_slots[i].entries[std::size_t(tab)].keys.empty()) {
                PB2Value value;
                getEntry(id, t, value, valid, tab, nullptr);
            }
        }
    }
    return valid;
}

// Copies one entry, keys included, from another block or from this one, using the same table index
// on both sides. It writes the entry directly and does not call the accessor.
BOOL IParamBlock2::Assign(ParamID id, IParamBlock2* source, ParamID sourceId, int tabIndex) {
    const ParamDef* def = nullptr;
    const ParamDef* sourceDef = nullptr;
    Entry* entry = findEntry(id, tabIndex, &def);
    Entry* from = source ? source->findEntry(sourceId, tabIndex, &sourceDef) : nullptr;
    if (!entry || !from || isOwnersReference(*def) || isOwnersReference(*sourceDef)) {
        return 0;
    }
    const int base = BaseType(def->type);
    const int sourceBase = BaseType(sourceDef->type);
    // Stricter than SetValue: both sides must be of one family, so an integer does not go into a
    // float parameter. References and matrices need exactly the same base type.
    const bool sameKind = IsReferenceType(base) ? base == sourceBase
                          : isFloatFamily(base)   ? isFloatFamily(sourceBase)
                          : isIntFamily(base)     ? isIntFamily(sourceBase)
                          : isPointFamily(base)   ? isPointFamily(sourceBase)
                          : isPoint4Family(base)  ? isPoint4Family(sourceBase)
                          : isStringFamily(base)  ? isStringFamily(sourceBase)
                                                  : base == sourceBase;
    if (!sameKind) {
        return 0;
    }
    m_lastNotifyParamID = id;
    if (IsReferenceType(base)) {
        // Taking the target through ReplaceReference registers this block as a dependent of it;
        // copying the pointer would not.
        ReplaceReference(referenceIndex(id, tabIndex), from->value.r);
        notifyChanged();
        return 1;
    }
    // Copied first because source and destination may be the same entry.
    const Entry copy = *from;
    entry->value = copy.value;
    entry->value.r = nullptr;
    // If this parameter cannot be animated, the source's keys are dropped and its constant value
    // alone is taken over.
    entry->keys = canAnimate(*def) ? copy.keys : std::vector<std::pair<TimeValue, PB2Value>>();
    for (auto& key : entry->keys) {
        key.second.r = nullptr;
    }
    notifyChanged();
    return 1;
}

BOOL IParamBlock2::IsAnimated(ParamID id, int tabIndex) {
    Entry* entry = findEntry(id, tabIndex, nullptr);
    return entry && !entry->keys.empty() ? 1 : 0;
}

// Times come in ascending order, as the keys are kept; the list is empty for an entry without keys
// or an unknown one.
std::vector<TimeValue> IParamBlock2::KeyTimes(ParamID id, int tabIndex) {
    std::vector<TimeValue> times;
    if (Entry* entry = findEntry(id, tabIndex, nullptr)) {
        for (const auto& key : entry->keys) {
            times.push_back(key.first);
        }
    }
    return times;
}

// References --------------------------------------------------------------------------------

int IParamBlock2::referenceIndex(ParamID id, int tabIndex) {
    // References are numbered in declaration order, with table entries one after another. Given a
    // plain reference, a table of 3 and another plain reference, the numbers are 0, then 1 to 3,
    // then 4. Resizing a table shifts those behind it, so a number is good until the next resize.
    // The table index itself is not checked.
    int index = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const ParamDef& def = m_desc->GetParamDefByIndex(int(i));
        if (!holdsReference(def)) {
            continue;
        }
        if (def.ID == id) {
            return index + tabIndex;
        }
        index += int(m_slots[i].entries.size());
    }
    return -1;
}

// The inverse of referenceIndex in normal use. While references are being loaded, i is instead a
// position in the saved layout, which may include parameters that are no longer declared or have
// changed type; for those it returns false.
bool IParamBlock2::referenceAt(int i, ParamID& id, int& tabIndex) {
    if (m_loadingReferences) {
        if (i < 0 || i >= int(m_loadLayout.size())) {
            return false;
        }
        id = m_loadLayout[std::size_t(i)].first;
        tabIndex = m_loadLayout[std::size_t(i)].second;
        return IDtoIndex(id) >= 0;
    }
    int index = 0;
    for (std::size_t s = 0; s < m_slots.size(); ++s) {
        const ParamDef& def = m_desc->GetParamDefByIndex(int(s));
        if (!holdsReference(def)) {
            continue;
        }
        const int count = int(m_slots[s].entries.size());
        if (i < index + count) {
            id = def.ID;
            tabIndex = i - index;
            return true;
        }
        index += count;
    }
    return false;
}

int IParamBlock2::NumRefs() {
    // The saved count is reported while loading so that each saved reference has a number here,
    // even if its parameter no longer takes it.
    if (m_loadingReferences) {
        return int(m_loadLayout.size());
    }
    int count = 0;
    for (std::size_t s = 0; s < m_slots.size(); ++s) {
        if (holdsReference(m_desc->GetParamDefByIndex(int(s)))) {
            count += int(m_slots[s].entries.size());
        }
    }
    return count;
}

RefTargetHandle IParamBlock2::GetReference(int i) {
    ParamID id = 0;
    int tabIndex = 0;
    if (!referenceAt(i, id, tabIndex)) {
        return nullptr;
    }
    Entry* entry = findEntry(id, tabIndex, nullptr);
    return entry ? entry->value.r : nullptr;
}

void IParamBlock2::SetReference(int i, RefTargetHandle target) {
    ParamID id = 0;
    int tabIndex = 0;
    if (!referenceAt(i, id, tabIndex)) {
        // A loaded target without a place is remembered by its saved position, so that
        // FinishLoadingReferences can release it.
        if (m_loadingReferences && i >= 0 && i < int(m_droppedTargets.size())) {
            m_droppedTargets[std::size_t(i)] = target;
        }
        return;
    }
    if (Entry* entry = findEntry(id, tabIndex, nullptr)) {
        // Stores the pointer alone, without conversion, accessor, undo or notification; setEntry
        // takes care of those around its call to ReplaceReference.
        entry->value.r = target;
    }
}

RefResult IParamBlock2::NotifyRefChanged(const Interval& changeInterval, RefTargetHandle target, PartID& partId,
                                         RefMessage message, BOOL propagate) {
    if (message == REFMSG_CHANGE && m_desc) {
        // The change goes on to the block's dependents as the change of the parameter that holds
        // the target.
        for (std::size_t s = 0; s < m_slots.size(); ++s) {
            const ParamDef& def = m_desc->GetParamDefByIndex(int(s));
            if (!holdsReference(def)) {
                continue;
            }
            for (const Entry& entry : m_slots[s].entries) {
                if (entry.value.r == target) {
                    // If several parameters hold the same target, the one declared last is named.
                    m_lastNotifyParamID = def.ID;
                }
            }
        }
    }
    if (message == REFMSG_TARGET_DELETED) {
        // Tell the accessors of tables that an entry lost its target.
        for (std::size_t s = 0; s < m_slots.size(); ++s) {
            const ParamDef& def = m_desc->GetParamDefByIndex(int(s));
            if (!holdsReference(def) || !IsTabType(def.type) || !def.accessor) {
                continue;
            }
            for (int tab = 0; tab < int(m_slots[s].entries.size()); ++tab) {
                if (m_slots[s].entries[std::size_t(tab)].value.r == target) {
                    // The entry is still in the table at this point, so the count passed is the
                    // unchanged one and tab is the position of the lost target.
                    def.accessor->TabChanged(tab_ref_deleted, int(m_slots[s].entries.size()), GetOwner(), def.ID,
                                             tab, 1);
                }
            }
        }
    }
    return REF_SUCCEED;
}

void IParamBlock2::FinishLoadingReferences() {
    if (!m_loadingReferences) {
        return;
    }
    // Targets saved for parameters that are no longer declared are let go.
    std::vector<ReferenceTarget*> dropped;
    for (std::size_t i = 0; i < m_loadLayout.size(); ++i) {
        if (IDtoIndex(m_loadLayout[i].first) < 0) {
            dropped.push_back(m_droppedTargets.size() > i ? m_droppedTargets[i] : nullptr);
        }
    }
    // The block returns to its normal reference numbering and clears its loading lists before the
    // targets are released, so a call that comes back during the release meets the current slots.
    // The targets wait in the local list.
    m_loadingReferences = false;
    m_loadLayout.clear();
    m_droppedTargets.clear();
    for (ReferenceTarget* target : dropped) {
        ReleaseTarget(target);
    }
}

// Ends the period in which the loaded version can be asked for; a pointer obtained from
// GetInterface is invalid afterwards. It may be called again, since deleting null does nothing.
void IParamBlock2::FinishPostLoad() {
    delete m_postLoadInfo;
    m_postLoadInfo = nullptr;
    m_loadedVersion = -1;
}

// Clone, save, load -------------------------------------------------------------------------

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
    auto* copy = new IParamBlock2(m_desc);
    // Registered before the targets are cloned, so that a target leading back to this block finds
    // the copy instead of starting another one.
    remap.AddEntry(this, copy);
    for (std::size_t s = 0; s < m_slots.size(); ++s) {
        const ParamDef& def = m_desc->GetParamDefByIndex(int(s));
        // Brings over table sizes, constants and keys. The sizes have to be right before
        // referenceIndex is used on the copy below.
        copy->m_slots[s].entries = m_slots[s].entries;
        for (Entry& entry : copy->m_slots[s].entries) {
            // The copied pointers are not references of the copy yet; they are cleared here and
            // set again through ReplaceReference.
            entry.value.r = nullptr;
        }
        if (!holdsReference(def)) {
            continue;
        }
        for (int tab = 0; tab < int(m_slots[s].entries.size()); ++tab) {
            ReferenceTarget* target = m_slots[s].entries[std::size_t(tab)].value.r;
            if (!target) {
                continue;
            }
            // Nodes are shared, not copied; other targets are cloned when they really depend.
            ReferenceTarget* copied = target;
            if (BaseType(def.type) != TYPE_INODE && IsRealDependency(target)) {
                copied = remap.CloneRef(target);
            }
            copy->ReplaceReference(copy->referenceIndex(def.ID, tab), copied);
        }
    }
    BaseClone(this, copy, remap);
    return copy;
}

// Writes one header chunk that identifies the description, then a chunk for each parameter in
// declaration order: id, type, entry count, and for each entry its value, key count and keys. The
// type is saved so that Load can convert or pass over a parameter whose declaration has changed.
IOResult IParamBlock2::Save(ISave* isave) {
    if (!m_desc) {
        return IO_ERROR;
    }
    ClassDesc2* owner = m_desc->cd;
    isave->BeginChunk(CHUNK_BLOCK_HEADER);
    WriteValue(isave, std::uint32_t(owner ? owner->SuperClassID() : 0));
    WriteValue(isave, std::uint32_t(owner ? owner->ClassID().PartA() : 0));
    WriteValue(isave, std::uint32_t(owner ? owner->ClassID().PartB() : 0));
    WriteValue(isave, std::uint16_t(m_desc->ID));
    WriteValue(isave, std::int32_t(m_desc->version));
    isave->EndChunk();
    for (std::size_t s = 0; s < m_slots.size(); ++s) {
        const ParamDef& def = m_desc->GetParamDefByIndex(int(s));
        // The target belongs to the owner's references and is not among those this block numbers,
        // so no record is written for it.
        if (isOwnersReference(def)) {
            continue;
        }
        const int base = BaseType(def.type);
        isave->BeginChunk(CHUNK_PARAM);
        WriteValue(isave, std::uint16_t(def.ID));
        WriteValue(isave, std::int32_t(def.type));
        // Written for plain parameters too, where it is 1, so that one record layout serves both.
        WriteValue(isave, std::int32_t(m_slots[s].entries.size()));
        for (const Entry& entry : m_slots[s].entries) {
            if (writeEntryValue(isave, base, entry.value) != IO_OK) {
                return IO_ERROR;
            }
            WriteValue(isave, std::int32_t(entry.keys.size()));
            for (const auto& [time, value] : entry.keys) {
                WriteValue(isave, std::int32_t(time));
                writeEntryValue(isave, base, value);
            }
        }
        isave->EndChunk();
    }
    return IO_OK;
}

// Reads what Save wrote. Parameters missing from the data keep their defaults, and undeclared or
// incompatible ones are read and discarded. Targets are not connected here: the saved order is
// noted in m_loadLayout, and they arrive later through SetReference.
IOResult IParamBlock2::Load(ILoad* iload) {
    bool haveHeader = false;
    m_loadLayout.clear();
    IOResult result = IO_OK;
    while ((result = iload->OpenChunk()) == IO_OK) {
        const std::uint16_t chunk = iload->CurChunkID();
        if (chunk == CHUNK_BLOCK_HEADER) {
            std::uint32_t superClass = 0, partA = 0, partB = 0;
            std::uint16_t blockId = 0;
            std::int32_t version = 0;
            if (ReadValue(iload, superClass) != IO_OK || ReadValue(iload, partA) != IO_OK ||
                ReadValue(iload, partB) != IO_OK || ReadValue(iload, blockId) != IO_OK ||
                ReadValue(iload, version) != IO_OK) {
                iload->SetLoadError(u"damaged parameter-block header");
                return IO_ERROR;
            }
            ClassDesc* owner = GetClassDirectory().FindClass(superClass, Class_ID(partA, partB));
            ClassDesc2* owner2 = owner ? owner->AsClassDesc2() : nullptr;
            ParamBlockDesc2* desc = owner2 ? owner2->GetParamBlockDescByID(blockId) : nullptr;
            if (!desc) {
                iload->SetLoadError(u"parameter block " + toHost(toString(int(blockId))) + u" of class (" +
                                    toHost(Detail::hexText(partA)) + u", " + toHost(Detail::hexText(partB)) +
                                    u") is not declared");
                return IO_ERROR;
            }
            // The description named by the data replaces the one the block was built with, and the
            // slots are rebuilt for it before values arrive.
            m_desc = desc;
            initDefaults();
            m_loadedVersion = version;
            haveHeader = true;
        } else if (chunk == CHUNK_PARAM) {
            if (!haveHeader) {
                iload->SetLoadError(u"parameter before the parameter-block header");
                return IO_ERROR;
            }
            std::uint16_t id = 0;
            std::int32_t type = 0, count = 0;
            // The count is checked before memory is reserved for it. Each entry takes at least the
            // bytes of its key count, so a record cannot hold more entries than its length in
            // bytes.
            if (ReadValue(iload, id) != IO_OK || ReadValue(iload, type) != IO_OK ||
                ReadValue(iload, count) != IO_OK || !IsValidParamType(type) || count < 0 ||
                (!IsTabType(type) && count != 1) || std::uint64_t(count) > iload->CurChunkLength()) {
                iload->SetLoadError(u"damaged parameter record");
                return IO_ERROR;
            }
            const int index = IDtoIndex(id);
            const ParamDef* def = index >= 0 ? &m_desc->GetParamDefByIndex(index) : nullptr;
            // Values that do not fit are still read below, since their entries have to be passed
            // over and their references still take up numbers.
            const bool fits = def && !isOwnersReference(*def) && loadCompatible(type, def->type);
            std::vector<Entry> entries(static_cast<std::size_t>(count));
            for (Entry& entry : entries) {
                if (readEntryValue(iload, BaseType(type), entry.value) != IO_OK) {
                    iload->SetLoadError(u"damaged value of parameter " + toHost(toString(int(id))));
                    return IO_ERROR;
                }
                std::int32_t keys = 0;
                // Each key takes at least the bytes of its time, so the chunk length is an upper
                // limit here as well.
                if (ReadValue(iload, keys) != IO_OK || keys < 0 || std::uint64_t(keys) > iload->CurChunkLength()) {
                    iload->SetLoadError(u"damaged keys of parameter " + toHost(toString(int(id))));
                    return IO_ERROR;
                }
                for (int k = 0; k < keys; ++k) {
                    std::int32_t time = 0;
                    PB2Value value;
                    if (ReadValue(iload, time) != IO_OK || readEntryValue(iload, BaseType(type), value) != IO_OK) {
                        iload->SetLoadError(u"damaged keys of parameter " + toHost(toString(int(id))));
                        return IO_ERROR;
                    }
                    if (fits) {
                        convertLoaded(type, def->type, value);
                        entry.keys.emplace_back(time, value);
                    }
                }
                if (fits) {
                    convertLoaded(type, def->type, entry.value);
                }
                entry.value.r = nullptr;
                // getEntry and setEntry search the keys by bisection and depend on this order,
                // which the data is not relied on to have.
                std::sort(entry.keys.begin(), entry.keys.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
            }
            // Each saved reference entry gets a place, in the order in which the block numbered it
            // when saving. If a dropped parameter is followed by a table of 2, the layout has
            // places 0, 1 and 2, and the table's targets are still found at 1 and 2.
            if (IsReferenceType(type)) {
                for (int tab = 0; tab < count; ++tab) {
                    m_loadLayout.emplace_back(fits ? id : ParamID(0xffff), tab);
                }
            }
            if (fits) {
                // The whole list is replaced, so a table takes its saved length rather than the
                // declared one.
                m_slots[std::size_t(index)].entries = std::move(entries);
            }
        }
        iload->CloseChunk();
    }
    // The loop ends on a result other than IO_OK; the plain end of the chunks is fine, but data
    // without a header never received a description to work with.
    if (result == IO_ERROR || !haveHeader) {
        iload->SetLoadError(haveHeader ? u"damaged parameter block" : u"parameter block without its header");
        return IO_ERROR;
    }
    // From here on reference numbers mean positions in the saved layout, until
    // FinishLoadingReferences is called.
    m_loadingReferences = true;
    m_droppedTargets.assign(m_loadLayout.size(), nullptr);
    delete m_postLoadInfo;
    m_postLoadInfo = new PostLoadInfo(m_loadedVersion);
    return IO_OK;
}

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
    // The new block has no owner yet; GetOwner finds one once something takes a reference to it.
    return new IParamBlock2(desc);
}

} // namespace Velmix::Host
