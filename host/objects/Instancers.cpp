#include "host/objects/Instancers.h"

#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix::Host {

Matrix3 InstanceRecord::transform() const {
    return Matrix3({rows[0][0], rows[0][1], rows[0][2]}, {rows[1][0], rows[1][1], rows[1][2]},
                   {rows[2][0], rows[2][1], rows[2][2]}, {rows[3][0], rows[3][1], rows[3][2]});
}

void InstanceRecord::setTransform(const Matrix3& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            rows[r][c] = m.GetRow(r)[c];
        }
    }
}

RecordInstancerClassInterface::RecordInstancerClassInterface()
    : IRenderStartNotice(RECORD_INSTANCER_CLASS_INTERFACE, u"recordInstancerClass") {
    AddFunction(u"begin", TYPE_VOID, {}, [this](const FPParams&) {
        Begin();
        return FPValue();
    });
    AddFunction(u"notices", TYPE_INT, {}, [this](const FPParams&) { return FPValue::Int(m_notices); });
}

void RecordInstancerClassInterface::Begin() { RecordInstancer::CallLog().push_back("begin"); }

void RecordInstancerClassInterface::FirstRenderOpening() {
    RecordInstancer::CallLog().push_back("first render opening");
    ++m_notices;
}

// RecordInstancer --------------------------------------------------------------------------------

ClassDesc2& RecordInstancer::classDesc() {
    static SimpleClassDesc<RecordInstancer> desc(u"RecordInstancer", GEOMOBJECT_CLASS_ID, RECORD_INSTANCER_CID,
                                                 u"Instancers");
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"instances", u"Instances", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(SOURCE, u"source", TYPE_INODE));
        b->AddParam(MakeParam(MATERIAL, u"material", TYPE_MTL));
        b->AddParam(MakeParam(COUNT, u"count", TYPE_INT, IntValue(0)));
        b->AddParam(MakeParam(SPACING, u"spacing", TYPE_WORLD, FloatValue(10.f)));
        b->AddParam(MakeParam(COLOUR, u"colour", TYPE_RGBA, ColorValue(1.f, 1.f, 1.f)));
        b->AddParam(MakeParam(FIRST_ID, u"firstId", TYPE_INT, IntValue(1)));
        b->AddParam(MakeParam(PER_ROW, u"perRow", TYPE_INT, IntValue(0)));
        return b;
    }();
    static RecordInstancerClassInterface classInterface;
    static const bool added = [] {
        desc.AddInterface(&classInterface);
        return true;
    }();
    (void)block;
    (void)added;
    return desc;
}

RecordInstancer::RecordInstancer() { classDesc().MakeAutoParamBlocks(this); }

std::vector<std::string>& RecordInstancer::CallLog() {
    static std::vector<std::string> log;
    return log;
}

Mesh* RecordInstancer::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
    CallLog().push_back("mesh " + std::to_string(t));
    needDelete = 1;
    return new Mesh();
}

BaseInterface* RecordInstancer::GetInterface(Interface_ID id) {
    if (id == RECORD_INSTANCER_INTERFACE) {
        return static_cast<RecordInstancerInterface*>(this);
    }
    return WithParamBlock<GeomObject>::GetInterface(id);
}

ReferenceTarget* RecordInstancer::Clone(RemapDir& remap) {
    auto* copy = new RecordInstancer();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    copy->m_given = m_given;
    copy->m_useGiven = m_useGiven;
    BaseClone(this, copy, remap);
    return copy;
}

void RecordInstancer::SetRecords(std::vector<InstanceRecord> records) {
    m_given = std::move(records);
    m_useGiven = true;
}

void RecordInstancer::Prepare(TimeValue t) {
    CallLog().push_back("prepare " + std::to_string(t));
    if (m_useGiven) {
        m_prepared = m_given;
        return;
    }
    m_prepared.clear();
    INode* source = pblock->GetINode(SOURCE, t);
    Mtl* material = pblock->GetMtl(MATERIAL, t);
    const int count = std::clamp(pblock->GetInt(COUNT, t), 0, MAX_COPIES);
    const float spacing = pblock->GetFloat(SPACING, t);
    const Color colour = pblock->GetColor(COLOUR, t);
    const int firstId = pblock->GetInt(FIRST_ID, t);
    const int perRow = pblock->GetInt(PER_ROW, t) > 0 ? pblock->GetInt(PER_ROW, t) : std::max(count, 1);
    m_prepared.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        InstanceRecord record{};
        record.setTransform(
            Matrix3::Translation(Point3(float(i % perRow) * spacing, float(i / perRow) * spacing, 0.f)));
        record.source = source;
        record.material = material;
        record.id = firstId + i;
        record.colour[0] = colour.r;
        record.colour[1] = colour.g;
        record.colour[2] = colour.b;
        m_prepared.push_back(record);
    }
}

const InstanceRecord* RecordInstancer::GetInstances(int& count) {
    CallLog().push_back("instances");
    count = int(m_prepared.size());
    return m_prepared.data();
}

void RecordInstancer::Release() {
    CallLog().push_back("release");
    m_prepared.clear();
}

void RecordInstancer::End(TimeValue t) { CallLog().push_back("end " + std::to_string(t)); }

// MatrixInstancer --------------------------------------------------------------------------------

ClassDesc2& MatrixInstancer::classDesc() {
    static SimpleClassDesc<MatrixInstancer> desc(u"MatrixInstancer", GEOMOBJECT_CLASS_ID, MATRIX_INSTANCER_CID,
                                                 u"Instancers");
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"instances", u"Instances", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(REFERENCE, u"reference", TYPE_INODE));
        b->AddParam(MakeParam(SOURCE, u"source", TYPE_INODE));
        b->AddParam(MakeParam(COUNT, u"count", TYPE_INT, IntValue(0)));
        b->AddParam(MakeParam(SPACING, u"spacing", TYPE_WORLD, FloatValue(10.f)));
        b->AddParam(MakeParam(TURN, u"turn", TYPE_ANGLE, FloatValue(0.f)));
        return b;
    }();
    (void)block;
    return desc;
}

MatrixInstancer::MatrixInstancer() { classDesc().MakeAutoParamBlocks(this); }

BaseInterface* MatrixInstancer::GetInterface(Interface_ID id) {
    if (id == MATRIX_INSTANCER_INTERFACE) {
        return static_cast<MatrixInstancerInterface*>(this);
    }
    return WithParamBlock<GeomObject>::GetInterface(id);
}

ReferenceTarget* MatrixInstancer::Clone(RemapDir& remap) {
    auto* copy = new MatrixInstancer();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

int MatrixInstancer::GetInstanceCount(TimeValue t) {
    return std::clamp(pblock->GetInt(COUNT, t), 0, RecordInstancer::MAX_COPIES);
}

Matrix3 MatrixInstancer::GetFirstMatrix(int i, TimeValue t) {
    return Matrix3::Translation(Point3(float(i) * pblock->GetFloat(SPACING, t), 0.f, 0.f));
}

Matrix3 MatrixInstancer::GetSecondMatrix(int i, TimeValue t) {
    const float angle = float(i) * pblock->GetFloat(TURN, t);
    const float c = std::cos(angle), s = std::sin(angle);
    return Matrix3({c, s, 0.f}, {-s, c, 0.f}, {0.f, 0.f, 1.f}, {0.f, 0.f, 0.f});
}

} // namespace Velmix::Host
