/*
 * Builds the window's list by walking the node tree from the root and collecting the files that
 * each node and its material report. The list is a snapshot taken on opening: later scene changes
 * show only after the window is opened again, and missingCount counts from the same snapshot.
 */
#include "host/scene/AssetTracking.h"

#include "host/app/Interface.h"
#include "host/materials/MtlBase.h"
#include "host/objects/AssetEnum.h"
#include "host/objects/Node.h"

#include <map>

namespace Velmix::Host {

namespace {

class Listing : public AssetEnumCallback {
public:
    void RecordAsset(const AssetUser& asset) override {
        if (!asset.IsNull()) {
            // The map is keyed by stored name, so a file used by several objects gives one entry,
            // and the entries come out sorted.
            files[asset.GetFileName()] = !asset.GetFullFilePath().empty();
        }
    }
    std::map<MSTR, bool> files;
};

/// The files of the node's object, its material and the nodes below it.
void listNode(INode* node, Listing& listing) {
    EnumerateAssets(*node, listing, FILE_ENUM_ALL);
    if (Mtl* material = node->GetMtl()) {
        EnumerateAssets(*material, listing, FILE_ENUM_ALL);
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        listNode(node->GetChildNode(i), listing);
    }
}

} // namespace

IAssetTracking::IAssetTracking() : FPFunctionInterface(ID, u"ATSOps") {
    AddFunction(u"show", TYPE_VOID, {{u"visible", TYPE_BOOL}}, [this](const FPParams& p) {
        SetDialogVisibility(p[0].i != 0);
        return FPValue();
    });
    AddFunction(u"missingCount", TYPE_INT, {}, [this](const FPParams&) {
        int missing = 0;
        for (const Entry& entry : m_listed) {
            missing += !entry.found;
        }
        return FPValue::Int(missing);
    });
}

void IAssetTracking::SetDialogVisibility(bool visible) {
    // Cleared before anything else, so closing, or opening without a root node, leaves an empty
    // list.
    m_listed.clear();
    m_visible = visible;
    if (!visible) {
        return;
    }
    ++m_opened;
    Interface* core = GetCOREInterface();
    INode* root = core ? core->GetRootNode() : nullptr;
    if (!root) {
        return;
    }
    Listing listing;
    listNode(root, listing);
    for (const auto& [file, found] : listing.files) {
        m_listed.push_back(Entry{file, found});
    }
}

IAssetTracking& TheAssetTracking() {
    // Never deleted, so the reference and the captured "this" of the published functions stay
    // valid until the process ends.
    static auto* window = new IAssetTracking();
    return *window;
}

} // namespace Velmix::Host
