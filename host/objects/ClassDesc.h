#pragma once
// Class descriptors: one static object per plug-in class that names the class, creates its
// objects and carries its parameter-block descriptors and published interfaces; and the host's
// class directory, which lists every class of the layer and of the loaded plug-ins.
//
// Thread rules: descriptors are built at module load and only read afterwards; the directory
// changes on the user-interface thread when a module is loaded or unloaded.

#include "host/objects/Animatable.h"

#include <vector>

namespace Velmix::Host {

class FPInterface;
class IMtlParams;
class IRendParams;
class IObjParam;
class IParamBlock2;
class IParamMap2;
class ParamMap2UserDlgProc;
using MapID = int;
class ParamBlockDesc2;
class ParamDlg;

class ClassDesc2;

class ClassDesc {
public:
    ClassDesc() = default;
    ClassDesc(const ClassDesc&) = delete;
    ClassDesc& operator=(const ClassDesc&) = delete;
    virtual ~ClassDesc();

    virtual int IsPublic() = 0;
    /// A new object of the class (loading: it is about to be read from a scene file).
    virtual void* Create(BOOL loading = 0) = 0;
    virtual const MCHAR* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const MCHAR* Category() = 0;
    virtual int BeginCreate(void* objParam) { return 0; }
    virtual int EndCreate(void* objParam) { return 0; }
    virtual DWORD InitialRollupPageState() { return 0x7fffffff; }
    /// The name scripts and scene files use; the class name by default.
    virtual const MCHAR* InternalName() { return ClassName(); }
    /// The module that defines the class.
    virtual HINSTANCE HInstance() { return nullptr; }
    /// A published interface of the class (AddInterface) or of a descriptor subclass.
    virtual BaseInterface* GetInterface(Interface_ID id);

    /// This descriptor as a ClassDesc2 (which carries parameter blocks), or null.
    virtual ClassDesc2* AsClassDesc2() { return nullptr; }

    /// Publishes an interface with the class (function publishing); the descriptor keeps the
    /// pointer, which must live as long as the descriptor.
    void AddInterface(FPInterface* fpInterface);
    void RemoveInterface(FPInterface* fpInterface);
    int NumInterfaces() const { return int(m_interfaces.size()); }
    FPInterface* GetInterfaceAt(int i) const;

private:
    std::vector<FPInterface*> m_interfaces;
};

/// A descriptor that carries parameter-block descriptors and builds its objects' blocks.
class ClassDesc2 : public ClassDesc {
public:
    ClassDesc2* AsClassDesc2() override { return this; }
    /// Registered by a ParamBlockDesc2 built with this descriptor.
    void AddParamBlockDesc(ParamBlockDesc2* desc);
    int NumParamBlockDescs() const { return int(m_blockDescs.size()); }
    ParamBlockDesc2* GetParamBlockDesc(int i) const;
    ParamBlockDesc2* GetParamBlockDescByID(BlockID id) const;

    /// For every block descriptor marked for automatic construction: a new block for owner,
    /// made owner's reference at the descriptor's reference number.
    void MakeAutoParamBlocks(ReferenceMaker* owner);
    /// Every parameter of owner's blocks back to its default.
    void Reset(ReferenceMaker* owner, BOOL updateUI = 1, BOOL callSetHandlers = 1);

    // The automatic user interface (ParamMap2.h): one parameter map per rollout of every block
    // descriptor marked P_AUTO_UI, in the command panel (BeginEditParams, until EndEditParams)
    // or in the material editor (CreateParamDlgs, an IAutoMParamDlg that ends with DeleteThis).
    void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev);
    void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next);
    ParamDlg* CreateParamDlgs(HWND editor, IMtlParams* params, ReferenceTarget* obj);
    /// The same in the render dialog's element rollup (render elements); null without one.
    ParamDlg* CreateParamDialogs(IRendParams* ip, ReferenceTarget* obj);
    /// The open map of a rollout of desc (the last made); null when none is open.
    IParamMap2* GetParamMap(ParamBlockDesc2* desc, MapID id = 0);
    /// Gives the open map of the rollout the procedure (see IParamMap2::SetUserDlgProc); without
    /// an open map the rollout's descriptor procedure becomes procedure.
    void SetUserDlgProc(ParamBlockDesc2* desc, MapID id, ParamMap2UserDlgProc* procedure = nullptr);
    /// Restores the rollouts' open state (the layer keeps them as they are); counted.
    void RestoreRolloutState() { ++m_restoreRolloutCalls; }
    int EditParamsCalls() const { return m_editParamsCalls; }
    int RestoreRolloutCalls() const { return m_restoreRolloutCalls; }

private:
    std::vector<ParamBlockDesc2*> m_blockDescs;
    std::vector<std::pair<ReferenceMaker*, IParamMap2*>> m_panelMaps;
    int m_editParamsCalls = 0;
    int m_restoreRolloutCalls = 0;
};

/// The descriptor of a class whose objects are made with its default constructor.
template <typename T>
class SimpleClassDesc : public ClassDesc2 {
public:
    SimpleClassDesc(const MCHAR* name, SClass_ID superClass, Class_ID id, const MCHAR* category = u"")
        : m_name(name), m_superClass(superClass), m_id(id), m_category(category) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL loading = 0) override { return static_cast<Animatable*>(new T()); }
    const MCHAR* ClassName() override { return m_name; }
    SClass_ID SuperClassID() override { return m_superClass; }
    Class_ID ClassID() override { return m_id; }
    const MCHAR* Category() override { return m_category; }

private:
    const MCHAR* m_name;
    SClass_ID m_superClass;
    Class_ID m_id;
    const MCHAR* m_category;
};

/// The class list the host knows: its own classes and those of the loaded plug-ins.
class ClassDirectory {
public:
    struct Entry {
        ClassDesc* desc = nullptr;
        /// The plug-in's file name; empty for the layer's own classes.
        MSTR module;
    };

    /// False (and nothing added) when a class with the same superclass and class id is listed.
    bool AddClass(ClassDesc* desc, const MSTR& module);
    /// Removes every class of the module.
    void RemoveModule(const MSTR& module);
    /// Removes the one class; false when it was not listed.
    bool RemoveClass(ClassDesc* desc);
    ClassDesc* FindClass(SClass_ID superClass, Class_ID id) const;
    /// The module of a listed class; empty when not listed or the layer's own.
    MSTR ModuleOf(SClass_ID superClass, Class_ID id) const;
    int Count() const { return int(m_entries.size()); }
    const Entry& Get(int i) const { return m_entries[std::size_t(i)]; }

private:
    std::vector<Entry> m_entries;
};

// The host's names of map categories, as descriptors' Category() answers them.
extern const MCHAR* const TEXMAP_CAT_2D;
extern const MCHAR* const TEXMAP_CAT_3D;
extern const MCHAR* const TEXMAP_CAT_COMP;
extern const MCHAR* const TEXMAP_CAT_COLMOD;
extern const MCHAR* const TEXMAP_CAT_ENV;

/// The host's one class directory.
ClassDirectory& GetClassDirectory();

/// A new object of a listed class, or null when the class is not listed.
void* CreateInstance(SClass_ID superClass, Class_ID id);

} // namespace Velmix::Host
