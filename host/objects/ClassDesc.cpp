/*
 * Keeps three kinds of list: the interfaces of a descriptor, its parameter-block descriptors, and
 * the directory of classes. The lists hold plain pointers, searched from the front, and nothing
 * here deletes what they point to. An object is made by looking its descriptor up by superclass
 * and class id and calling Create; its constructor may then call MakeAutoParamBlocks to get its
 * blocks.
 */
#include "host/objects/ClassDesc.h"

#include "host/app/FunctionPublishing.h"
#include "host/objects/ParamBlock2.h"

#include <algorithm>

namespace Velmix::Host {

const MCHAR* const TEXMAP_CAT_2D = u"2D maps";
const MCHAR* const TEXMAP_CAT_3D = u"3D maps";
const MCHAR* const TEXMAP_CAT_COMP = u"Compositors";
const MCHAR* const TEXMAP_CAT_COLMOD = u"Color Mods";
const MCHAR* const TEXMAP_CAT_ENV = u"Environment";

ClassDesc::~ClassDesc() = default;

BaseInterface* ClassDesc::GetInterface(Interface_ID id) {
    for (FPInterface* fpInterface : m_interfaces) {
        if (fpInterface->GetID() == id) {
            return fpInterface;
        }
    }
    return nullptr;
}

// Null and an interface already listed are ignored, so the list holds no duplicates.
void ClassDesc::AddInterface(FPInterface* fpInterface) {
    if (fpInterface && std::find(m_interfaces.begin(), m_interfaces.end(), fpInterface) == m_interfaces.end()) {
        m_interfaces.push_back(fpInterface);
    }
}

void ClassDesc::RemoveInterface(FPInterface* fpInterface) { std::erase(m_interfaces, fpInterface); }

FPInterface* ClassDesc::GetInterfaceAt(int i) const {
    return i >= 0 && i < int(m_interfaces.size()) ? m_interfaces[std::size_t(i)] : nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* desc) {
    if (desc && std::find(m_blockDescs.begin(), m_blockDescs.end(), desc) == m_blockDescs.end()) {
        m_blockDescs.push_back(desc);
    }
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) const {
    return i >= 0 && i < int(m_blockDescs.size()) ? m_blockDescs[std::size_t(i)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) const {
    for (ParamBlockDesc2* desc : m_blockDescs) {
        if (desc->ID == id) {
            return desc;
        }
    }
    return nullptr;
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
    for (ParamBlockDesc2* desc : m_blockDescs) {
        // Descriptors without the flag are passed over, and their reference slots stay as they
        // are.
        if (desc->flags & P_AUTO_CONSTRUCT) {
            owner->ReplaceReference(desc->ref_no, CreateParameterBlock2(desc, owner));
        }
    }
}

void ClassDesc2::Reset(ReferenceMaker* owner, BOOL updateUI, BOOL callSetHandlers) {
    for (ParamBlockDesc2* desc : m_blockDescs) {
        ReferenceTarget* target = owner->GetReference(desc->ref_no);
        // The slot may be empty or hold something else, so the superclass is checked before the
        // cast.
        if (target && target->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) {
            static_cast<IParamBlock2*>(target)->ResetAll(updateUI, callSetHandlers);
        }
    }
}




// ClassDirectory ----------------------------------------------------------------------------

bool ClassDirectory::AddClass(ClassDesc* desc, const MSTR& module) {
    // Superclass and class id together are the key, so one class id may appear under two
    // superclasses.
    if (!desc || FindClass(desc->SuperClassID(), desc->ClassID())) {
        return false;
    }
    m_entries.push_back({desc, module});
    return true;
}

void ClassDirectory::RemoveModule(const MSTR& module) {
    // An empty name removes nothing, because it marks the layer's own classes, which must stay
    // listed.
    std::erase_if(m_entries, [&](const Entry& entry) { return !module.empty() && entry.module == module; });
}

bool ClassDirectory::RemoveClass(ClassDesc* desc) {
    return std::erase_if(m_entries, [&](const Entry& entry) { return entry.desc == desc; }) > 0;
}

ClassDesc* ClassDirectory::FindClass(SClass_ID superClass, Class_ID id) const {
    for (const Entry& entry : m_entries) {
        if (entry.desc->SuperClassID() == superClass && entry.desc->ClassID() == id) {
            return entry.desc;
        }
    }
    return nullptr;
}

MSTR ClassDirectory::ModuleOf(SClass_ID superClass, Class_ID id) const {
    for (const Entry& entry : m_entries) {
        if (entry.desc->SuperClassID() == superClass && entry.desc->ClassID() == id) {
            return entry.module;
        }
    }
    return MSTR();
}

ClassDirectory& GetClassDirectory() {
    // Allocated once and not deleted, so the directory can still be used while other static
    // objects are destroyed at exit.
    static ClassDirectory* directory = new ClassDirectory();
    return *directory;
}

void* CreateInstance(SClass_ID superClass, Class_ID id) {
    ClassDesc* desc = GetClassDirectory().FindClass(superClass, id);
    // The pointer is untyped: SimpleClassDesc hands out an Animatable*, so a caller must cast back
    // to that type before any other.
    return desc ? desc->Create(0) : nullptr;
}

} // namespace Velmix::Host
