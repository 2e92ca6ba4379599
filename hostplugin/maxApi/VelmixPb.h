#pragma once
// The renderer's parameter block "VelmixPb": the 80 settings only the plug-in knows (registered
// with the core's settings), the block's 245 rows in their saved order plus one placeholder, the
// accessor that tells an open renderer which parameter changed, the renderer's class
// descriptor, and the conversion of blocks saved by older versions.
//
// The table of rows is a saved format: ids, types and order never change; a removed parameter
// keeps its row (and type) as "obsoleteParam" so that old scenes still load.

#include "core/api/PropertyDescriptor.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"

#include <map>
#include <mutex>

namespace Velmix {

class VelmixMax;

/// The version the block carries in scenes.
constexpr int VELMIX_PB_VERSION = 938486;
/// The renderer's block id and reference number.
constexpr Host::BlockID VELMIX_PB_ID = 0;

/// Registers the 80 host-side descriptors and declares every parameter of the block. Once, after
/// the core registered its own descriptors. A table inconsistent with the descriptors is a failed
/// check.
void buildRendererParamBlock();
Host::ParamBlockDesc2& velmixPbDesc();
/// The renderer's class descriptor ("VelmixRenderer").
Host::ClassDesc2& velmixClassDesc();
/// The host-side descriptors (80) in registration order, registered or not.
const PropertyDescriptor& hostDescriptor(int index);
int hostDescriptorCount();

/// Changes of the block reach the renderer once per parameter and burst, in ascending id order,
/// on the user-interface thread.
class VelmixAccessor : public Host::PBAccessor {
public:
    void Set(Host::PB2Value& value, Host::ReferenceMaker* owner, Host::ParamID id, int tabIndex,
             Host::TimeValue t) override;
    void TabChanged(Host::tab_changes change, int tableCount, Host::ReferenceMaker* owner, Host::ParamID id,
                    int tabIndex, int count) override;
    /// Records the change and, unless a delivery is pending, posts one.
    void noteChange(Host::ReferenceMaker* owner, Host::ParamID id);
    /// Delivers the pending changes (the user-interface thread).
    void flushChanges();
    /// Forgets the pending changes (a renderer is being destroyed).
    void clearCache();
    /// Forgets the pending changes of one renderer.
    void forget(VelmixMax* renderer);
    /// The posted delivery will not run (the environment went): forgets the pending changes and
    /// lets the next change post a delivery again.
    void dropDelivery();

    static VelmixAccessor& instance();

private:
    std::mutex m_lock;
    bool m_flushPending = false;
    std::map<Host::ParamID, VelmixMax*> m_changes;
};

/// Brings the values of a block saved with an older version up to date (the steps from the saved
/// version on, each falling through to the later ones).
void convertRendererBlock(Host::IParamBlock2* block, int savedVersion);

/// Runs the conversion once after a scene has loaded, then deletes itself.
class VelmixMaxPostLoad : public Host::PostLoadCallback {
public:
    explicit VelmixMaxPostLoad(VelmixMax* renderer) : m_renderer(renderer) {}
    void proc(Host::ILoad* iload) override;
    int Priority() override { return 5; }

private:
    VelmixMax* m_renderer;
};

/// Whether a host render element is one of the product's own (by its superclass and class id).
bool isProductRenderElement(Host::ReferenceTarget* element);

} // namespace Velmix
