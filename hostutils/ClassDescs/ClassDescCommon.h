#pragma once
// The one class-descriptor base of the utilities plug-in's 30 classes: category, internal name,
// superclass and class id, copied at construction; materials and maps also answer the host's
// material browser (entry name and category) through GetInterface.

#include "base/common/String.h"
#include "host/materials/MtlBrowserFilter.h"
#include "host/objects/ClassDesc.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix {

/// The plug-in library's module handle (its load address), set when the library is loaded.
Host::HINSTANCE utilitiesModule();

class ClassDescCommon : public Host::ClassDesc2, public Host::IMaterialBrowserEntryInfo {
public:
    ClassDescCommon(const char16_t* category, const char16_t* internalName, Host::SClass_ID superClass,
                    Host::Class_ID classId);

    int IsPublic() override { return 1; }
    const Host::MCHAR* ClassName() override { return m_internalName.cStr(); }
    Host::SClass_ID SuperClassID() override { return m_superClass; }
    Host::Class_ID ClassID() override { return m_classId; }
    const Host::MCHAR* Category() override { return m_category.cStr(); }
    Host::DWORD InitialRollupPageState() override { return 0x7FFFFFFF; }
    const Host::MCHAR* InternalName() override { return ClassName(); }
    Host::HINSTANCE HInstance() override { return utilitiesModule(); }
    /// The browser part for materials and maps; otherwise the host's answer.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override;

    // The material browser's entry.
    const Host::MCHAR* GetEntryName() const override { return m_internalName.cStr(); }
    const Host::MCHAR* GetEntryCategory() const override;
    bool HasCustomThumbnail() override { return false; }
    /// Never asked: there is no custom thumbnail.
    void* GetCustomThumbnail() override;
    bool IsStandardEntry() override { return false; }

private:
    String m_category;
    String m_internalName;
    Host::SClass_ID m_superClass;
    Host::Class_ID m_classId;
};

/// The descriptor of the class in row index of the class table, whose objects T's default
/// constructor makes.
template <typename T>
class TableClassDesc : public ClassDescCommon {
public:
    TableClassDesc(const char16_t* category, int index)
        : ClassDescCommon(category, Contract::UTILITY_CLASSES[index].internalName,
                          Contract::UTILITY_CLASSES[index].superClass, Contract::UTILITY_CLASSES[index].id) {}
    void* Create(Host::BOOL) override { return static_cast<Host::Animatable*>(new T()); }
};

} // namespace Velmix
