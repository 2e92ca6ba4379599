/*
 * Computes, stores and blends node transforms in the row-vector convention, where world = local *
 * parentTM. Evaluations take a validity interval and narrow it, so the caller learns how long a
 * result holds. PRSControl keeps a static matrix and a list of keys sorted by time; between keys,
 * decompose, slerp and toRows do the blending. LookAtControl works out its orientation when it is
 * read, and WrapperControl passes reads and writes on to its sub-controller. State is saved in
 * chunks, and the loaders pass over chunk ids they do not handle.
 */
#include "host/objects/Controller.h"

#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"

#include <algorithm>
#include <cmath>

namespace Velmix::Host {

namespace {

// The loaders compare these ids with those in saved data, so under a changed id older chunks would
// be passed over without an error.
constexpr std::uint16_t CHUNK_MATRIX = 0x0400;
constexpr std::uint16_t CHUNK_WRAPPER = 0x0401;
constexpr std::uint16_t CHUNK_KEYS = 0x0402;

void saveMatrix(ISave* isave, const Matrix3& tm) {
    isave->BeginChunk(CHUNK_MATRIX);
    // Rows 0 to 2 are the axes and row 3 is the translation; loadMatrix reads them back in this
    // order.
    for (int row = 0; row < 4; ++row) {
        WriteValue(isave, tm.GetRow(row));
    }
    isave->EndChunk();
}

// Leaves tm as the caller passed it when no matrix chunk turns up, which still counts as success.
// A row that cannot be read ends the load at once, with the rows before it already stored in tm.
IOResult loadMatrix(ILoad* iload, Matrix3& tm) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == CHUNK_MATRIX) {
            for (int row = 0; row < 4; ++row) {
                Point3 p;
                if (ReadValue(iload, p) != IO_OK) {
                    iload->SetLoadError(u"damaged transform");
                    return IO_ERROR;
                }
                tm.SetRow(row, p);
            }
        }
        iload->CloseChunk();
    }
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

struct Quaternion {
    float w = 1.f, x = 0.f, y = 0.f, z = 0.f;
};

/// The rotation of an orthonormal, right-handed matrix of rows (row vectors times the matrix).
Quaternion toQuaternion(const Point3& r0, const Point3& r1, const Point3& r2) {
    // m[i][j]: row i, column j; the column-vector form is the transpose.
    const float m00 = r0.x, m01 = r0.y, m02 = r0.z, m10 = r1.x, m11 = r1.y, m12 = r1.z, m20 = r2.x, m21 = r2.y,
                m22 = r2.z;
    Quaternion q;
    const float trace = m00 + m11 + m22;
    // A positive trace makes s, four times w, larger than 2, so the divisions stay accurate.
    // Otherwise the largest diagonal element picks x, y or z for that role. A half turn about Z
    // has the diagonal -1, -1, 1: the trace is -1, the last branch runs, s = 2 * sqrt(4) = 4 and z
    // = 1.
    if (trace > 0.f) {
        const float s = 2.f * std::sqrt(trace + 1.f);
        q = {0.25f * s, (m12 - m21) / s, (m20 - m02) / s, (m01 - m10) / s};
    } else if (m00 > m11 && m00 > m22) {
        // Rounding can push the sum down to zero or below; the floor keeps the root real and s
        // usable as a divisor.
        const float s = 2.f * std::sqrt(std::max(1.f + m00 - m11 - m22, 1e-12f));
        q = {(m12 - m21) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 > m22) {
        const float s = 2.f * std::sqrt(std::max(1.f + m11 - m00 - m22, 1e-12f));
        q = {(m20 - m02) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s};
    } else {
        const float s = 2.f * std::sqrt(std::max(1.f + m22 - m00 - m11, 1e-12f));
        q = {(m01 - m10) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s};
    }
    return q;
}

// Undoes toQuaternion in the same row convention. It expects a unit quaternion, because any other
// length would distort the rows.
void toRows(const Quaternion& q, Point3& r0, Point3& r1, Point3& r2) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    r0 = Point3(1.f - 2.f * (y * y + z * z), 2.f * (x * y + w * z), 2.f * (x * z - w * y));
    r1 = Point3(2.f * (x * y - w * z), 1.f - 2.f * (x * x + z * z), 2.f * (y * z + w * x));
    r2 = Point3(2.f * (x * z + w * y), 2.f * (y * z - w * x), 1.f - 2.f * (x * x + y * y));
}

Quaternion slerp(Quaternion a, Quaternion b, float u) {
    float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // A quaternion and its negative are the same rotation, so flipping b selects the shorter arc:
    // d = -0.8 becomes 0.8.
    if (d < 0.f) {
        b = {-b.w, -b.x, -b.y, -b.z};
        d = -d;
    }
    float ka = 1.f - u, kb = u;
    // For nearly equal rotations sin(angle) approaches zero, so the linear weights stay in use.
    // The test also keeps a d rounded to just above 1 away from acos, which would return NaN.
    if (d < 0.9995f) {
        const float angle = std::acos(d);
        const float s = std::sin(angle);
        ka = std::sin((1.f - u) * angle) / s;
        kb = std::sin(u * angle) / s;
    }
    Quaternion q{ka * a.w + kb * b.w, ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z};
    // Linear weights shorten the result slightly, and toRows needs unit length. A zero length
    // falls back to the identity rotation.
    const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return n > 0.f ? Quaternion{q.w / n, q.x / n, q.y / n, q.z / n} : Quaternion{};
}

/// Scale (signed: a mirrored matrix has a negative x scale), rotation and translation.
struct Parts {
    Point3 scale;
    Quaternion rotation;
    Point3 translation;
};

// Splits tm so that each axis row equals its scale times the matching rotation row. The axis rows
// are taken to be perpendicular, as toQuaternion requires.
Parts decompose(const Matrix3& tm) {
    Parts p;
    Point3 r[3] = {tm.GetRow(0), tm.GetRow(1), tm.GetRow(2)};
    float s[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = r[i].Length();
        // A row of zero length has no direction, so the matching unit axis replaces it and no
        // division by zero occurs. The scale stays 0.
        r[i] = s[i] > 0.f ? r[i] * (1.f / s[i]) : Point3(i == 0 ? 1.f : 0.f, i == 1 ? 1.f : 0.f, i == 2 ? 1.f : 0.f);
    }
    // A negative triple product means mirrored axes, which no quaternion can express. Negating
    // both the X row and its scale leaves their product unchanged: (-2, 0, 0) first gives scale 2
    // and direction (-1, 0, 0), then scale -2 and direction (1, 0, 0).
    if (DotProd(CrossProd(r[0], r[1]), r[2]) < 0.f) {
        s[0] = -s[0];
        r[0] = r[0] * -1.f;
    }
    p.scale = Point3(s[0], s[1], s[2]);
    p.rotation = toQuaternion(r[0], r[1], r[2]);
    p.translation = tm.GetTrans();
    return p;
}

// Blending the matrix entries directly would shrink the axes on the way: halfway through a half
// turn about Z, the X row would average (1, 0, 0) and (-1, 0, 0) to zero.
Matrix3 interpolate(const Matrix3& a, const Matrix3& b, float u) {
    const Parts pa = decompose(a), pb = decompose(b);
    Point3 r0, r1, r2;
    toRows(slerp(pa.rotation, pb.rotation, u), r0, r1, r2);
    const Point3 s = pa.scale + (pb.scale - pa.scale) * u;
    return Matrix3(r0 * s.x, r1 * s.y, r2 * s.z, pa.translation + (pb.translation - pa.translation) * u);
}

} // namespace

ITransformWrapper::~ITransformWrapper() = default;

void Control::Copy(Control* from) {
    // Only the value at time 0 is taken, so keys of the source are not carried over. Null changes
    // nothing.
    if (from) {
        Matrix3 tm;
        Interval valid = FOREVER;
        from->GetValue(0, tm, valid);
        SetValue(0, tm);
    }
}

void Control::GetNodeValue(TimeValue t, const Matrix3& parentTM, Matrix3& world, Interval& valid) {
    Matrix3 local;
    GetValue(t, local, valid);
    world = local * parentTM;
}

void Control::SetNodeValue(TimeValue t, const Matrix3& world, const Matrix3& parentTM) {
    // Solves world = local * parentTM for the local transform. Inverse answers the identity for a
    // parent with a determinant near zero, and world itself is then set as the local transform.
    SetValue(t, world * Inverse(parentTM));
}

Point3 Control::GetPosition(TimeValue t, const Matrix3&, Interval& valid) {
    Matrix3 tm;
    GetValue(t, tm, valid);
    return tm.GetTrans();
}

// PRSControl --------------------------------------------------------------------------------

void PRSControl::GetValue(TimeValue t, Matrix3& tm, Interval& valid) {
    // ownValue fills the whole matrix, so it must run before the translation is replaced. No
    // parent is known here, hence the identity; GetNodeValue passes the real one.
    ownValue(t, tm, valid);
    if (m_position) {
        tm.SetTrans(m_position->GetPosition(t, Matrix3(), valid));
    }
}

void PRSControl::GetNodeValue(TimeValue t, const Matrix3& parentTM, Matrix3& world, Interval& valid) {
    Matrix3 local;
    ownValue(t, local, valid);
    if (m_position) {
        local.SetTrans(m_position->GetPosition(t, parentTM, valid));
    }
    world = local * parentTM;
}

BOOL PRSControl::SetPositionController(Control* c) {
    // Null passes this test and empties the slot. A controller of another class is refused before
    // anything changes.
    if (c && c->SuperClassID() != CTRL_POSITION_CLASS_ID) {
        return 0;
    }
    ReplaceReference(0, c);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return 1;
}

void PRSControl::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        m_position = static_cast<Control*>(TargetOfKind(target, CTRL_POSITION_CLASS_ID));
    }
}

void PRSControl::ownValue(TimeValue t, Matrix3& tm, Interval& valid) {
    // Without keys the value is constant, so valid stays as it came in.
    if (m_keys.empty()) {
        tm = m_tm;
        return;
    }
    // Outside the keys the nearest end value is held, and the interval is open towards that side.
    // With a single key one of these two branches takes every t.
    if (t <= m_keys.front().first) {
        tm = m_keys.front().second;
        valid &= Interval(TIME_NegInfinity, m_keys.front().first);
    } else if (t >= m_keys.back().first) {
        tm = m_keys.back().second;
        valid &= Interval(m_keys.back().first, TIME_PosInfinity);
    } else {
        // Here t lies strictly between the first and last key, so after is neither begin nor end
        // and after - 1 exists. Keys at 0 and 100 with t = 25 give u = 0.25; a t exactly on a key
        // gives u = 0.
        const auto after = std::upper_bound(m_keys.begin(), m_keys.end(), t,
                                            [](TimeValue time, const auto& key) { return time < key.first; });
        const auto before = after - 1;
        tm = interpolate(before->second, after->second,
                         float(t - before->first) / float(after->first - before->first));
        // The blend changes with time, so the result holds for t alone.
        valid &= Interval(t, t);
    }
}

void PRSControl::SetValue(TimeValue t, const Matrix3& tm) {
    if (m_keys.empty() && !IsAnimateModeOn()) {
        m_tm = tm;
    } else {
        // A first animated write at 480 produces two keys: the old m_tm at 0 and tm at 480. A
        // write at 0 needs no such extra key.
        if (m_keys.empty() && t != 0) {
            // The first key keeps the value the controller had at time 0.
            m_keys.emplace_back(0, m_tm);
        }
        // Finds the first key not earlier than t. It is either overwritten or marks the insertion
        // point that keeps the times sorted and distinct, as the search in ownValue needs.
        const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), t,
                                         [](const auto& key, TimeValue time) { return key.first < time; });
        if (at != m_keys.end() && at->first == t) {
            at->second = tm;
        } else {
            m_keys.insert(at, {t, tm});
        }
        m_tm = m_keys.front().second;
    }
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

TimeValue PRSControl::GetKeyTime(int i) {
    return i >= 0 && i < NumKeys() ? m_keys[std::size_t(i)].first : 0;
}

ReferenceTarget* PRSControl::Clone(RemapDir& remap) {
    auto* copy = new PRSControl();
    copy->m_tm = m_tm;
    copy->m_keys = m_keys;
    copy->ReplaceReference(0, remap.CloneRef(m_position));
    BaseClone(this, copy, remap);
    return copy;
}

IOResult PRSControl::Save(ISave* isave) {
    saveMatrix(isave, m_tm);
    if (!m_keys.empty()) {
        isave->BeginChunk(CHUNK_KEYS);
        WriteValue(isave, std::int32_t(m_keys.size()));
        for (const auto& [time, tm] : m_keys) {
            WriteValue(isave, std::int32_t(time));
            for (int row = 0; row < 4; ++row) {
                WriteValue(isave, tm.GetRow(row));
            }
        }
        isave->EndChunk();
    }
    return IO_OK;
}

IOResult PRSControl::Load(ILoad* iload) {
    // Save omits the key chunk when there are no keys, so the old list has to be emptied here.
    m_keys.clear();
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        const std::uint16_t id = iload->CurChunkID();
        if (id == CHUNK_MATRIX) {
            for (int row = 0; row < 4; ++row) {
                Point3 p;
                if (ReadValue(iload, p) != IO_OK) {
                    iload->SetLoadError(u"damaged transform");
                    return IO_ERROR;
                }
                m_tm.SetRow(row, p);
            }
        } else if (id == CHUNK_KEYS) {
            // The 52 bytes are 4 for the time and 4 rows of 12. The product is formed in 64 bits
            // because 100 million keys already need 5.2 billion bytes, more than 32 bits can hold.
            std::int32_t count = 0;
            // A key takes 52 bytes: a count beyond the chunk is damage, not a size to allocate.
            if (ReadValue(iload, count) != IO_OK || count < 0 || std::uint64_t(count) * 52u > iload->CurChunkLength()) {
                iload->SetLoadError(u"damaged transform keys");
                return IO_ERROR;
            }
            for (std::int32_t k = 0; k < count; ++k) {
                std::int32_t time = 0;
                Matrix3 tm;
                bool ok = ReadValue(iload, time) == IO_OK;
                for (int row = 0; ok && row < 4; ++row) {
                    Point3 p;
                    ok = ReadValue(iload, p) == IO_OK;
                    tm.SetRow(row, p);
                }
                if (!ok) {
                    iload->SetLoadError(u"damaged transform keys");
                    return IO_ERROR;
                }
                m_keys.emplace_back(TimeValue(time), tm);
            }
            // The binary searches need ascending times, whatever order the file has. Sorting also
            // brings equal times together, so that unique can reduce them to one key.
            std::sort(m_keys.begin(), m_keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            m_keys.erase(std::unique(m_keys.begin(), m_keys.end(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; }),
                         m_keys.end());
        }
        iload->CloseChunk();
    }
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

// LookAtControl -----------------------------------------------------------------------------

LookAtControl::~LookAtControl() = default;

void LookAtControl::GetValue(TimeValue t, Matrix3& tm, Interval& valid) {
    // Two nodes that look at each other: the inner evaluation looks straight ahead.
    static thread_local int depth = 0;
    Point3 toTarget(0.f, 0.f, -1.f);
    // The counter is shared by all look-at controllers on a thread, so an evaluation that comes
    // back here through GetNodeTM keeps the default direction and the recursion ends.
    if (m_target && depth == 0) {
        ++depth;
        toTarget = m_target->GetNodeTM(t).GetTrans() - m_position;
        --depth;
        valid &= Interval(t, t);
    }
    // The -Z axis points at the target, X stays horizontal.
    const Point3 back = Normalize(toTarget * -1.f);
    Point3 side = CrossProd(Point3(0.f, 0.f, 1.f), back);
    // Looking straight up or down makes back parallel to Z, and the cross product vanishes. The
    // default direction gives back (0, 0, 1), side (1, 0, 0) and up (0, 1, 0), which is no
    // rotation.
    if (side.Length() < 1e-6f) {
        side = Point3(1.f, 0.f, 0.f);
    }
    side = Normalize(side);
    const Point3 up = CrossProd(back, side);
    tm = Matrix3(side, up, back, m_position);
}

BOOL LookAtControl::SetTarget(INode* target) {
    ReplaceReference(0, target);
    return 1;
}

RefTargetHandle LookAtControl::GetReference(int i) { return i == 0 ? m_target : nullptr; }

void LookAtControl::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        m_target = static_cast<INode*>(TargetOfKind(target, BASENODE_CLASS_ID));
    }
}

ReferenceTarget* LookAtControl::Clone(RemapDir& remap) {
    auto* copy = new LookAtControl();
    copy->m_position = m_position;
    // The copy looks at the same node; the target is not cloned through remap.
    copy->ReplaceReference(0, m_target);
    BaseClone(this, copy, remap);
    return copy;
}

IOResult LookAtControl::Save(ISave* isave) {
    saveMatrix(isave, Matrix3::Translation(m_position));
    return IO_OK;
}

IOResult LookAtControl::Load(ILoad* iload) {
    Matrix3 tm;
    const IOResult result = loadMatrix(iload, tm);
    m_position = tm.GetTrans();
    return result;
}

// WrapperControl ----------------------------------------------------------------------------

void* WrapperControl::GetInterface(ULONG id) {
    // The cast selects the ITransformWrapper base, whose address can differ from that of the
    // object, so callers must convert the pointer back to exactly that type.
    return id == ITransformWrapper::ID ? static_cast<ITransformWrapper*>(this) : nullptr;
}

namespace {
// Wrappers that wrap each other in a circle (a damaged file) end here.
constexpr int MAX_WRAPPER_DEPTH = 64;
// Counts nested calls over all wrappers on the thread, reads and writes together.
thread_local int t_wrapperDepth = 0;
} // namespace

void WrapperControl::GetValue(TimeValue t, Matrix3& tm, Interval& valid) {
    // The identity is the answer when nothing is wrapped or the depth limit is reached.
    tm = Matrix3();
    if (m_sub && t_wrapperDepth < MAX_WRAPPER_DEPTH) {
        ++t_wrapperDepth;
        m_sub->GetValue(t, tm, valid);
        --t_wrapperDepth;
    }
}

void WrapperControl::SetValue(TimeValue t, const Matrix3& tm) {
    if (m_sub && t_wrapperDepth < MAX_WRAPPER_DEPTH) {
        ++t_wrapperDepth;
        m_sub->SetValue(t, tm);
        --t_wrapperDepth;
    }
}

RefTargetHandle WrapperControl::GetReference(int i) { return i == 0 ? m_sub : nullptr; }

void WrapperControl::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        // A wrapper never holds itself; longer circles are stopped by the depth limit.
        m_sub = target != this ? static_cast<Control*>(TargetOfKind(target, CTRL_MATRIX3_CLASS_ID)) : nullptr;
    }
}

ReferenceTarget* WrapperControl::Clone(RemapDir& remap) {
    auto* copy = new WrapperControl(m_replaceable);
    copy->ReplaceReference(0, remap.CloneRef(m_sub));
    BaseClone(this, copy, remap);
    return copy;
}

IOResult WrapperControl::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_WRAPPER);
    WriteValue(isave, std::int32_t(m_replaceable ? 1 : 0));
    isave->EndChunk();
    return IO_OK;
}

IOResult WrapperControl::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == CHUNK_WRAPPER) {
            std::int32_t replaceable = 1;
            if (ReadValue(iload, replaceable) != IO_OK) {
                return IO_ERROR;
            }
            m_replaceable = replaceable != 0;
        }
        iload->CloseChunk();
    }
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

Control* NewDefaultMatrix3Controller() { return new PRSControl(); }

Control* CreateLookatControl() { return new LookAtControl(); }

} // namespace Velmix::Host
