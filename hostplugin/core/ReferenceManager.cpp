/*
 * Counts the targets a render uses and, at a render's start, walks each one and its child nodes to
 * gather the names of files the host cannot find into missingAssets. The set keeps a name once,
 * however many nodes use it.
 */
#include "hostplugin/core/ReferenceManager.h"

#include "host/AssetEnum.h"
#include "host/HostText.h"
#include "host/Node.h"

namespace Velmix {

namespace {

class MissingFiles : public Host::AssetEnumCallback {
public:
    // Keeps a reference to the caller's set, which must outlive this object.
    explicit MissingFiles(std::set<String>& files) : m_files(files) {}
    void RecordAsset(const Host::AssetUser& asset) override {
        if (!asset.IsNull()) {
            m_files.insert(Host::fromHost(asset.GetFileName()));
        }
    }

private:
    std::set<String>& m_files;
};

void enumerateMissing(Host::ReferenceTarget& target, MissingFiles& missing) {
    Host::EnumerateAssets(target, missing, Host::FILE_ENUM_RENDER | Host::FILE_ENUM_MISSING_ONLY);
    // The class id is checked before the cast, since a target may be something other than a node,
    // such as a map or material; those have no children to walk.
    if (target.SuperClassID() == Host::BASENODE_CLASS_ID) {
        auto& node = static_cast<Host::INode&>(target);
        for (int i = 0; i < node.NumberOfChildren(); ++i) {
            if (Host::INode* child = node.GetChildNode(i)) {
                enumerateMissing(*child, missing);
            }
        }
    }
}

} // namespace

void ReferenceManager::track(Host::ReferenceTarget* target, bool began) {
    if (target) {
        ++trackedCount;
        if (began) {
            MissingFiles missing(missingAssets);
            enumerateMissing(*target, missing);
        }
    }
    translating = false;
}

} // namespace Velmix
