#pragma once
// Parameter blocks: a descriptor (ParamBlockDesc2) declares the parameters of one block of a
// class (id, internal name, type, flags, default, range, accessor); each object of the class
// gets its own block (IParamBlock2) built from it, which stores typed values and tables, holds
// the reference targets among them (materials, maps, nodes) as its references, calls the
// parameter's accessor on reads and writes, records undo, notifies its dependents of changes,
// and saves and loads itself together with its version.
//
// Values may be animated: while the host's animate mode is on, or when a value already has keys,
// a write at a time sets a key there; reads between keys interpolate (numbers, points and colours
// linearly; integers, texts and references step).
//
// Thread rules: writes on the user-interface thread; reads may come from render threads while no
// write happens.

#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"

#include <utility>
#include <vector>

namespace Velmix::Host {

class ClassDesc2;
class INode;
class Mtl;
class Texmap;

enum ParamType2 : int {
    TYPE_FLOAT = 0,
    TYPE_INT = 1,
    TYPE_RGBA = 2,
    TYPE_POINT3 = 3,
    TYPE_BOOL = 4,
    TYPE_ANGLE = 5,
    TYPE_PCNT_FRAC = 6,
    TYPE_WORLD = 7,
    TYPE_STRING = 8,
    TYPE_FILENAME = 9,
    TYPE_TIMEVALUE = 12,
    TYPE_RADIOBTN_INDEX = 13,
    TYPE_MTL = 14,
    TYPE_TEXMAP = 15,
    TYPE_INODE = 17,
    TYPE_REFTARG = 18,
    TYPE_INDEX = 19,
    TYPE_MATRIX3 = 20,
    TYPE_POINT4 = 22,
    TYPE_FRGBA = 23,
    /// Marks a table (a variable list) of the base type.
    TYPE_TAB = 0x800,
    TYPE_FLOAT_TAB = TYPE_TAB | TYPE_FLOAT,
    TYPE_INT_TAB = TYPE_TAB | TYPE_INT,
    TYPE_RGBA_TAB = TYPE_TAB | TYPE_RGBA,
    TYPE_POINT3_TAB = TYPE_TAB | TYPE_POINT3,
    TYPE_BOOL_TAB = TYPE_TAB | TYPE_BOOL,
    TYPE_WORLD_TAB = TYPE_TAB | TYPE_WORLD,
    TYPE_STRING_TAB = TYPE_TAB | TYPE_STRING,
    TYPE_FILENAME_TAB = TYPE_TAB | TYPE_FILENAME,
    TYPE_MTL_TAB = TYPE_TAB | TYPE_MTL,
    TYPE_TEXMAP_TAB = TYPE_TAB | TYPE_TEXMAP,
    TYPE_INODE_TAB = TYPE_TAB | TYPE_INODE,
    TYPE_REFTARG_TAB = TYPE_TAB | TYPE_REFTARG,
    TYPE_INDEX_TAB = TYPE_TAB | TYPE_INDEX,
    TYPE_FRGBA_TAB = TYPE_TAB | TYPE_FRGBA,
};

constexpr bool IsTabType(int type) { return (type & TYPE_TAB) != 0; }
constexpr int BaseType(int type) { return type & ~TYPE_TAB; }
/// Materials, maps, nodes and other reference targets: held as references of the block.
constexpr bool IsReferenceType(int type) {
    const int base = BaseType(type);
    return base == TYPE_MTL || base == TYPE_TEXMAP || base == TYPE_INODE || base == TYPE_REFTARG;
}
/// A known parameter type.
bool IsValidParamType(int type);

// Parameter flags.
constexpr int P_ANIMATABLE = 0x1;
constexpr int P_TRANSIENT = 0x2;
constexpr int P_INVISIBLE = 0x10;
constexpr int P_RESET_DEFAULT = 0x20;
constexpr int P_SUBANIM = 0x40;
constexpr int P_VARIABLE_SIZE = 0x1000;
/// A reference parameter that names one of the owner's own references (ParamDef::refno): reads
/// give the owner's reference, writes replace it. The block holds, saves and clones nothing of
/// it; the owner does. Not for tables.
constexpr int P_OWNERS_REF = 0x10000;
constexpr int P_OBSOLETE = 0x40000000;

// Block descriptor flags.
constexpr int P_AUTO_CONSTRUCT = 0x2;
constexpr int P_AUTO_UI = 0x4;
/// Setters (accessors' Set) run for every value a load restores.
constexpr int P_CALLSETS_ON_LOAD = 0x40;
/// Several rollouts (ParamBlockDesc2::AddRollout). It stands at 0x40 until the renderer's block,
/// which means P_CALLSETS_ON_LOAD by it, names that flag; its own value is 0x20. The layer makes
/// one map per declared rollout whichever flag a descriptor carries.
constexpr int P_MULTIMAP = 0x40;
constexpr int P_VERSION = 0x200;

/// One value of any parameter type; only the member of the type is meaningful.
struct PB2Value {
    int i = 0;
    float f = 0.f;
    /// Points, colours (r, g, b in x, y, z) and the first three of four-component values.
    Point3 p;
    /// The fourth component of TYPE_POINT4 and TYPE_FRGBA.
    float w = 0.f;
    MSTR s;
    ReferenceTarget* r = nullptr;
    Matrix3 m;
};

/// What changed in a table (the accessor's TabChanged).
enum tab_changes : int {
    tab_insert = 0,
    tab_append = 1,
    tab_delete = 2,
    tab_ref_deleted = 3,
    tab_setcount = 4,
};

/// Hooks a parameter may carry. Get runs after a value is read, Set before it is stored (it may
/// change the value); TabChanged after a table changed.
class PBAccessor {
public:
    virtual ~PBAccessor();
    virtual void Get(PB2Value& value, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t, Interval& valid) {}
    virtual void Set(PB2Value& value, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) {}
    virtual void TabChanged(tab_changes change, int tableCount, ReferenceMaker* owner, ParamID id, int tabIndex,
                            int count) {}
};

using MapID = int;
class ParamDimension;
class ParamMap2UserDlgProc;
class PBValidator;

/// The control a parameter map binds to a parameter (ParamMap2.h).
enum ControlType2 : int {
    TYPE_NO_CONTROL = 0,
    /// A CustEdit and a SpinnerControl (ids: edit, spinner; for a point three such pairs).
    TYPE_SPINNER,
    /// Radio buttons, one id each, with the values of ParamDef::radioValues (else 0, 1, ...).
    TYPE_RADIO,
    /// A check box.
    TYPE_SINGLECHECKBOX,
    /// A check-type CustButton.
    TYPE_CHECKBUTTON,
    TYPE_COLORSWATCH,
    /// A CustEdit holding the text.
    TYPE_EDITBOX,
    /// A combo box whose items carry ParamDef::items' values.
    TYPE_INT_COMBOBOX,
    /// A combo box whose item index is the value.
    TYPE_INTLISTBOX,
    /// CustButtons showing the map, material or node; a click opens the browser or picks a node,
    /// and maps and materials may be dragged between them.
    TYPE_TEXMAPBUTTON,
    TYPE_MTLBUTTON,
    TYPE_PICKNODEBUTTON,
    /// A CustButton showing the file name; a click asks for a file.
    TYPE_FILEOPENBUTTON,
    /// A list box of a node table with add and remove buttons (ids: list, add, remove).
    TYPE_NODELISTBOX,
};
constexpr int TYPE_SINGLECHEKBOX = TYPE_SINGLECHECKBOX;

/// Spinner scale that follows the value's size.
constexpr float SPIN_AUTOSCALE = -1.f;

/// One parameter's declaration.
struct ParamDef {
    ParamID ID = 0;
    MSTR int_name;
    int type = TYPE_INT;
    int flags = 0;
    MSTR local_name;
    PB2Value def;
    bool hasRange = false;
    PB2Value range_low;
    PB2Value range_high;
    /// Entries a new table starts with.
    int tabSize = 0;
    PBAccessor* accessor = nullptr;

    // The parameter's control (parameter maps). Tables bind one control (or group) per entry,
    // in the order of ctrlIds. A point's spinners come as (edit, spinner) pairs for x, y and z;
    // the pair (0, 0) leaves that component without a control.
    MapID mapId = 0;
    int ctrlType = TYPE_NO_CONTROL;
    /// EditSpinnerType of a spinner.
    int editType = 1;
    std::vector<int> ctrlIds;
    /// Value step of a spinner; SPIN_AUTOSCALE by default.
    float scale = SPIN_AUTOSCALE;
    std::vector<int> radioValues;
    /// Combo-box items: text and value.
    std::vector<std::pair<MSTR, int>> items;
    /// How the stored value is shown (stdPercentDim: x 100; stdAngleDim: degrees of radians); the
    /// range is given in shown units when the parameter has one.
    ParamDimension* dim = nullptr;
    /// The sub-map index of a map parameter (-1: none).
    int subTexNo = -1;
    /// The owner's reference of a P_OWNERS_REF parameter.
    int refno = -1;
    MSTR tooltip;
    /// Decides which nodes a node button or list takes.
    PBValidator* validator = nullptr;
    /// File dialog filter of a file button ("Text|pattern|..."), and its title.
    MSTR fileTypes;
    MSTR caption;
};

/// One rollout of a block's automatic user interface.
struct ParamRollout {
    MapID id = 0;
    int dialogTemplate = 0;
    MSTR title;
    /// Page flags (APPENDROLL_CLOSED).
    DWORD flags = 0;
    /// Place among the rollouts (ascending).
    int order = 0;
    /// The procedure every new map of the rollout gets; maps call its DeleteThis when they end,
    /// so a procedure shared this way does nothing there. Null for none.
    ParamMap2UserDlgProc* procedure = nullptr;
};

class ParamBlockDesc2 {
public:
    /// Registers itself with classDesc (when given). version counts only with P_VERSION.
    ParamBlockDesc2(BlockID id, const MCHAR* internalName, const MCHAR* localName, ClassDesc2* classDesc,
                    int flags, int version, int refNo);
    ParamBlockDesc2(const ParamBlockDesc2&) = delete;
    ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;

    /// Appends a parameter. Throws Exception for an id already declared, an unknown type or an
    /// owner's reference that is not a plain reference parameter with a reference number.
    void AddParam(const ParamDef& def);
    int Count() const { return int(m_params.size()); }
    const ParamDef& GetParamDefByIndex(int index) const { return m_params[std::size_t(index)]; }
    /// Throws Exception when the id is not declared.
    const ParamDef& GetParamDef(ParamID id) const;
    const ParamDef* FindParamDef(ParamID id) const;
    /// -1 when the id is not declared.
    int IDtoIndex(ParamID id) const;
    ParamID IndextoID(int index) const { return m_params[std::size_t(index)].ID; }
    /// Asks open parameter maps of the descriptor to show the block's values again (id: one
    /// parameter; -1 every one). Counted.
    void InvalidateUI(int id = -1);
    int InvalidateUICount() const { return m_invalidations; }
    /// Declares a rollout of the automatic user interface (one per map id).
    void AddRollout(const ParamRollout& rollout);
    int NumRollouts() const { return int(m_rollouts.size()); }
    /// Rollouts in their order.
    const ParamRollout& GetRollout(int i) const { return m_rollouts[std::size_t(i)]; }
    ParamRollout* FindRollout(MapID id);

    BlockID ID;
    MSTR int_name;
    MSTR local_name;
    ClassDesc2* cd;
    int flags;
    int version;
    int ref_no;

private:
    std::vector<ParamDef> m_params;
    std::vector<ParamRollout> m_rollouts;
    int m_invalidations = 0;
};

/// The post-load interface of a block read from a scene file: the version it was saved with.
/// Available from the block's load until the scene's post-load callbacks have run.
class IParamBlock2PostLoadInfo : public BaseInterface {
public:
    static constexpr Interface_ID ID{0x6C7B290A, 0x7C56423C};
    Interface_ID GetID() override { return ID; }
    virtual int GetVersion() = 0;
};

class IParamBlock2 : public ReferenceTarget {
public:
    /// A block of desc with every value at its default; null desc only for a block about to load.
    explicit IParamBlock2(ParamBlockDesc2* desc);
    ~IParamBlock2() override;

    SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
    Class_ID ClassID() override { return PBLOCK2_CID; }
    void GetClassName(MSTR& name) override { name = u"ParamBlock2"; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;

    virtual ParamBlockDesc2* GetDesc() { return m_desc; }
    virtual BlockID ID() { return m_desc ? m_desc->ID : BlockID(0); }
    virtual int NumParams() { return m_desc ? m_desc->Count() : 0; }
    virtual ParamID IndextoID(int index) { return m_desc->IndextoID(index); }
    virtual int IDtoIndex(ParamID id) { return m_desc ? m_desc->IDtoIndex(id) : -1; }
    virtual const ParamDef& GetParamDef(ParamID id) { return m_desc->GetParamDef(id); }
    /// The descriptor's version.
    virtual int GetVersion() { return m_desc ? m_desc->version : 0; }
    /// The maker that owns the block: the first that referenced it.
    virtual ReferenceMaker* GetOwner();

    // Writes: false when the id is not declared, the entry does not exist or the value does not
    // fit the parameter's type. Numbers are converted between the number types, colours and
    // points into each other.
    virtual BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, const MCHAR* v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, const Matrix3& v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, Mtl* v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, INode* v, int tabIndex = 0);
    virtual BOOL SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex = 0);

    // Reads: false (value untouched) when the id is not declared, the entry does not exist or
    // the value cannot be given in the asked form. valid is narrowed to the value's validity.
    virtual BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0);
    /// The text stays valid until the entry changes; an empty text reads as null.
    virtual BOOL GetValue(ParamID id, TimeValue t, const MCHAR*& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, Matrix3& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, Mtl*& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, INode*& v, Interval& valid, int tabIndex = 0);
    virtual BOOL GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tabIndex = 0);

    // Reads that give the type's empty value when GetValue fails.
    float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
    int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    AColor GetAColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
    const MCHAR* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Matrix3 GetMatrix3(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Mtl* GetMtl(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
    INode* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0);
    ReferenceTarget* GetReferenceTarget(ParamID id, TimeValue t = 0, int tabIndex = 0);

    /// Entries of a table parameter; 1 for a plain one; 0 for an unknown id.
    virtual int Count(ParamID id);
    /// Grows (default entries) or shrinks a table; false for a plain parameter.
    virtual BOOL SetCount(ParamID id, int n);
    /// Removes num entries from start; false when the range is not inside the table.
    virtual BOOL Delete(ParamID id, int start, int num);
    /// Parameter id takes the value and the keys of parameter sourceId of source (a reference
    /// parameter the same target); records no undo. False, and nothing changed, when either
    /// entry is missing or the two types do not store the same kind of value.
    virtual BOOL Assign(ParamID id, IParamBlock2* source, ParamID sourceId, int tabIndex = 0);
    /// Inserts num empty entries at index (the end when index is Count).
    virtual BOOL Insert(ParamID id, int index, int num);
    /// Appends num entries: the reference targets of a reference table, or null ones.
    virtual int Append(ParamID id, int num, ReferenceTarget** targets);
    virtual int Append(ParamID id, int num, INode** nodes);
    virtual int Append(ParamID id, int num, const float* values);
    virtual int Append(ParamID id, int num, const int* values);
    virtual int Append(ParamID id, int num, const MCHAR** texts);

    /// Every parameter back to its default (tables to their initial size).
    virtual void ResetAll(BOOL updateUI = 1, BOOL callSetHandlers = 1);
    /// One parameter (every entry when tabIndex is -1).
    virtual void Reset(ParamID id, int tabIndex = -1, BOOL updateUI = 1, BOOL callSetHandlers = 1);
    /// FOREVER narrowed by the validity of every animated value at t.
    virtual Interval GetValidity(TimeValue t);
    /// Whether the entry has keys.
    virtual BOOL IsAnimated(ParamID id, int tabIndex = 0);
    /// The parameter of the last change the block told its dependents of: a value written, or a
    /// map or other target held by the parameter that changed itself. 0xFFFF before any.
    ParamID LastNotifyParamID() const { return m_lastNotifyParamID; }
    /// Keys of the entry (times in order).
    std::vector<TimeValue> KeyTimes(ParamID id, int tabIndex = 0);

    int NumRefs() override;
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(const Interval& changeInterval, RefTargetHandle target, PartID& partId,
                               RefMessage message, BOOL propagate) override;

    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // The layer's own: the end of the loading phase (after every reference was set) and of
    // the post-load phase.
    void FinishLoadingReferences();
    void FinishPostLoad();

private:
    struct Entry {
        PB2Value value;
        std::vector<std::pair<TimeValue, PB2Value>> keys;
    };
    struct Slot {
        std::vector<Entry> entries;
    };
    class PostLoadInfo;

    Entry* findEntry(ParamID id, int tabIndex, const ParamDef** def);
    BOOL setEntry(ParamID id, TimeValue t, const PB2Value& value, int valueType, int tabIndex);
    /// A reference into a parameter of baseType (or any reference parameter).
    BOOL setTarget(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex, int baseType);
    BOOL getEntry(ParamID id, TimeValue t, PB2Value& value, Interval& valid, int tabIndex, const ParamDef** def);
    /// A float or int parameter read as T (the other family converted).
    template <typename T>
    BOOL getNumber(ParamID id, TimeValue t, T& v, Interval& valid, int tabIndex);
    void initDefaults();
    int referenceIndex(ParamID id, int tabIndex);
    bool referenceAt(int i, ParamID& id, int& tabIndex);
    void notifyChanged();
    friend class ParamRestore;

    ParamBlockDesc2* m_desc;
    std::vector<Slot> m_slots;
    // While references are being set after a load: saved reference i -> (parameter, entry);
    // a parameter that is no longer declared keeps id 0xffff.
    std::vector<std::pair<ParamID, int>> m_loadLayout;
    std::vector<ReferenceTarget*> m_droppedTargets;
    bool m_loadingReferences = false;
    int m_loadedVersion = -1;
    PostLoadInfo* m_postLoadInfo = nullptr;
    ParamID m_lastNotifyParamID = 0xFFFF;
};

namespace Detail {
/// The block's values changed or the block goes: its parameter maps follow (ParamMap2.cpp).
void ParamBlockChanged(IParamBlock2* block);
void ParamBlockDeleted(IParamBlock2* block);
} // namespace Detail

/// A new block of desc for owner (who then makes it a reference).
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

/// Animate mode: while on, writes at a time set keys.
void SetAnimateMode(bool on);
bool IsAnimateModeOn();
/// Keeps the animate mode and turns it off until the matching ResumeAnimate, which restores it
/// (pairs nest).
void SuspendAnimate();
void ResumeAnimate();

} // namespace Velmix::Host
