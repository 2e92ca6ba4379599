#pragma once
// Stand-ins for two instancer objects of other plug-ins, which the renderer knows only by class
// id and by the interfaces they answer:
// - RecordInstancer: a class interface (begin) and an object interface (prepare, a table of
//   96-byte instance records with source node, optional material, id and colour, release, end).
//   Its parameters make `count` copies of `source` in rows along x, `spacing` apart (`perRow`
//   copies a row, the rows `spacing` apart along y; 0: one row), with `material`, `colour` and
//   ids from `firstId`; SetRecords replaces them with a given table.
// - MatrixInstancer: parameters `reference` (0, the node whose transform places the copies) and
//   `source` (1, the node copied), and an object interface answering the instance count and two
//   matrices per instance: a step of `spacing` along x, and a turn of `turn` about z. Both make
//   at most RecordInstancer::MAX_COPIES copies from their `count`.
// Neither renders itself; the viewport draws nothing for them.

#include "host/app/FunctionPublishing.h"
#include "host/objects/BlockClass.h"
#include "host/objects/Object.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmix::Host {

class Mtl;

inline constexpr Class_ID RECORD_INSTANCER_CID(0x79fe41c2, 0x1d7b4fb1);
inline constexpr Interface_ID RECORD_INSTANCER_CLASS_INTERFACE(0x5c920a09, 0x6ce40001);
inline constexpr Interface_ID RECORD_INSTANCER_INTERFACE(0x6afe7c5e, 0x15813e00);
inline constexpr Class_ID MATRIX_INSTANCER_CID(0x26b2253c, 0x76cc7706);
inline constexpr Interface_ID MATRIX_INSTANCER_INTERFACE(0x721e2b6b, 0x125523d8);

/// One copy of a RecordInstancer: 96 bytes.
struct InstanceRecord {
    /// The copy's transform: four rows of three floats and a flags word.
    float rows[4][3];
    std::uint32_t flags;
    std::uint32_t unused0;
    /// The node copied; null: no copy.
    INode* source;
    /// The copy's material; null: the source node's.
    Mtl* material;
    std::int32_t id;
    float colour[3];
    std::uint8_t unused1[8];

    Matrix3 transform() const;
    void setTransform(const Matrix3& m);
};
static_assert(sizeof(InstanceRecord) == 96);
static_assert(offsetof(InstanceRecord, source) == 0x38);
static_assert(offsetof(InstanceRecord, material) == 0x40);
static_assert(offsetof(InstanceRecord, id) == 0x48);
static_assert(offsetof(InstanceRecord, colour) == 0x4c);

/// RecordInstancer's class interface (GetInterface with its superclass, class id and id). Its
/// plug-in hears of a process's first render job through it (the render start notice).
class RecordInstancerClassInterface : public IRenderStartNotice {
public:
    RecordInstancerClassInterface();
    /// Called before any instancer of the class is asked for its copies.
    virtual void Begin();
    /// Counts the notice (`notices()` answers the count to scripts) and adds it to the call log.
    void FirstRenderOpening() override;

private:
    int m_notices = 0;
};

/// RecordInstancer's object interface (Animatable::GetInterface).
class RecordInstancerInterface : public BaseInterface {
public:
    Interface_ID GetID() override { return RECORD_INSTANCER_INTERFACE; }
    virtual void Prepare(TimeValue t) = 0;
    /// The copies made by the last Prepare, valid until Release.
    virtual const InstanceRecord* GetInstances(int& count) = 0;
    virtual void Release() = 0;
    virtual void End(TimeValue t) = 0;
};

/// MatrixInstancer's object interface.
class MatrixInstancerInterface : public BaseInterface {
public:
    Interface_ID GetID() override { return MATRIX_INSTANCER_INTERFACE; }
    virtual int GetInstanceCount(TimeValue t) = 0;
    virtual Matrix3 GetFirstMatrix(int i, TimeValue t) = 0;
    virtual Matrix3 GetSecondMatrix(int i, TimeValue t) = 0;
};

class RecordInstancer : public WithParamBlock<GeomObject>, public RecordInstancerInterface {
public:
    enum Param : ParamID { SOURCE = 0, MATERIAL = 1, COUNT = 2, SPACING = 3, COLOUR = 4, FIRST_ID = 5, PER_ROW = 6 };

    /// The most copies the parameters make (a larger count is taken as this).
    static constexpr int MAX_COPIES = 10'000'000;

    RecordInstancer();
    Class_ID ClassID() override { return RECORD_INSTANCER_CID; }
    void GetClassName(MSTR& name) override { name = u"RecordInstancer"; }
    const MCHAR* GetObjectName() override { return u"RecordInstancer"; }
    /// An empty mesh the caller deletes: the object itself shows nothing.
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    int Display(TimeValue, INode*, ViewExp*, int) override { return 0; }
    int HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*) override { return 0; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;
    ReferenceTarget* Clone(RemapDir& remap) override;

    void Prepare(TimeValue t) override;
    const InstanceRecord* GetInstances(int& count) override;
    void Release() override;
    void End(TimeValue t) override;

    /// Copies given in place of those the parameters make (not saved with the scene).
    void SetRecords(std::vector<InstanceRecord> records);
    /// The calls the object and its class interface were given since the last clear, in order:
    /// "begin", "prepare T", "mesh T", "instances", "release", "end T".
    static std::vector<std::string>& CallLog();

    static ClassDesc2& classDesc();

private:
    std::vector<InstanceRecord> m_given;
    bool m_useGiven = false;
    std::vector<InstanceRecord> m_prepared;
};

class MatrixInstancer : public WithParamBlock<GeomObject>, public MatrixInstancerInterface {
public:
    enum Param : ParamID { REFERENCE = 0, SOURCE = 1, COUNT = 2, SPACING = 3, TURN = 4 };

    MatrixInstancer();
    Class_ID ClassID() override { return MATRIX_INSTANCER_CID; }
    void GetClassName(MSTR& name) override { name = u"MatrixInstancer"; }
    const MCHAR* GetObjectName() override { return u"MatrixInstancer"; }
    Mesh* GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) override {
        needDelete = 0;
        return nullptr;
    }
    int Display(TimeValue, INode*, ViewExp*, int) override { return 0; }
    int HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*) override { return 0; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;
    ReferenceTarget* Clone(RemapDir& remap) override;

    int GetInstanceCount(TimeValue t) override;
    Matrix3 GetFirstMatrix(int i, TimeValue t) override;
    Matrix3 GetSecondMatrix(int i, TimeValue t) override;

    static ClassDesc2& classDesc();
};

} // namespace Velmix::Host
