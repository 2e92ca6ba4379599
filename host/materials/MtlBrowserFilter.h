#pragma once
// The material browser's filters: a filter decides which material and map classes the browser
// offers; a material or map names the filter for its own sub-slots through
// ISubMtlMap_BrowserFilter; the manager holds the filters that apply at the browser's top level.

#include "host/app/FunctionPublishing.h"

#include <vector>

namespace Velmix::Host {

class ClassDesc;
class MtlBase;

/// Browser flags: the browser lists materials only, or maps only.
constexpr DWORD BROWSE_MATSONLY = 0x1;
constexpr DWORD BROWSE_MAPSONLY = 0x2;

class IMtlBrowserFilter : public BaseInterface {
public:
    virtual const MCHAR* FilterName() = 0;
    virtual bool Enabled() = 0;
    virtual void Enable(bool enable) = 0;
    virtual void Registered() {}
    virtual void Unregistered() {}
    /// Whether the browser offers the class.
    virtual bool Include(ClassDesc& classDesc, DWORD flags) = 0;
    /// Whether the browser offers an existing material or map.
    virtual bool Include(MtlBase& mtlBase, DWORD flags) = 0;
};

class ISubMtlMap_BrowserFilter : public BaseInterface {
public:
    static constexpr Interface_ID ID{0x17304FC3, 0x1AD25941};
    Interface_ID GetID() override { return ID; }
    virtual IMtlBrowserFilter* GetSubMapFilter(int i) = 0;
    virtual IMtlBrowserFilter* GetSubMtlFilter(int i) = 0;
};

/// What the browser shows of a class: its entry name and category (asked of class descriptors
/// through GetInterface).
class IMaterialBrowserEntryInfo : public FPInterface {
public:
    static constexpr Interface_ID ID{0x5E19378B, 0x55535E13};
    Interface_ID GetID() override { return ID; }
    FPInterfaceDesc* GetDesc() override { return nullptr; }
    FPStatus Invoke(FunctionID, FPValue&, FPParams*) override { return FPS_NO_SUCH_FUNCTION; }
    virtual const MCHAR* GetEntryName() const = 0;
    virtual const MCHAR* GetEntryCategory() const = 0;
    virtual bool HasCustomThumbnail() = 0;
    /// Asked only when HasCustomThumbnail answers true.
    virtual void* GetCustomThumbnail() = 0;
    /// Whether the entry belongs to the browser's own groups.
    virtual bool IsStandardEntry() = 0;
};

/// The manager of top-level filters, a core interface of the host.
class IMtlBrowserFilter_Manager : public FPInterface {
public:
    static constexpr Interface_ID ID{0x371B4B10, 0x6C715BBC};
    /// Adds a filter (once); the manager tells it Registered. False when already added.
    virtual bool AddFilter(IMtlBrowserFilter& filter) = 0;
    /// Removes it and tells it Unregistered; false when it was not added.
    virtual bool RemoveFilter(IMtlBrowserFilter& filter) = 0;
    virtual int GetNumberFilters() = 0;
    virtual IMtlBrowserFilter* GetFilter(int i) = 0;
    /// Whether every enabled filter offers the class.
    virtual bool IsClassOffered(ClassDesc& classDesc, DWORD flags) = 0;
};

} // namespace Velmix::Host
