#include "hostutils/PluginTemplate/PluginHelpers.h"

#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostutils/contract/PluginContract.h"

#include <vector>

#include <set>

namespace Velmix {

String getParamBlockString(Host::IParamBlock2* block, Host::ParamID id, Host::TimeValue t, Host::Interval* valid,
                           int tabIndex) {
    const Host::MCHAR* text = nullptr;
    Host::Interval scratch = Host::NEVER;
    block->GetValue(id, t, text, valid ? *valid : scratch, tabIndex);
    return text ? String(text) : String();
}

void editExclusionList(Host::IParamBlock2* block, Host::ParamID listParam, Host::ParamID includeParam) {
    Host::ExclList list;
    if (includeParam != 0 && block->GetInt(includeParam, 0, 0) != 0) {
        list.SetFlag(Host::NT_INCLUDE);
    }
    std::set<Host::INode*> copied{nullptr};
    for (int i = 0; i < block->Count(listParam); ++i) {
        Host::INode* node = block->GetINode(listParam, 0, i);
        if (copied.insert(node).second) {
            list.Append(node);
        }
    }
    Host::Interface* host = Host::GetCOREInterface11();
    if (!host || !host->DoExclusionListDialog(&list, 0)) {
        return;
    }
    std::set<Host::INode*> listed;
    for (int i = 0; i < list.Count(); ++i) {
        listed.insert(list[i]);
    }
    std::set<Host::INode*> kept;
    for (int i = 0; i < block->Count(listParam);) {
        Host::INode* node = block->GetINode(listParam, 0, i);
        if (!node || !listed.count(node)) {
            block->Delete(listParam, i, 1);
        } else {
            kept.insert(node);
            ++i;
        }
    }
    // New nodes are appended in the dialog's order.
    for (int i = 0; i < list.Count(); ++i) {
        Host::INode* node = list[i];
        if (node && !kept.count(node)) {
            block->Append(listParam, 1, &node);
            kept.insert(node);
        }
    }
    if (includeParam != 0) {
        block->SetValue(includeParam, 0, list.TestFlag(Host::NT_INCLUDE) ? 1 : 0);
    }
}

int findNodeIndex(const Host::Tab<Host::INode*>& nodes, Host::INode* node) {
    for (int i = 0; i < nodes.Count(); ++i) {
        if (nodes[i] == node) {
            return i;
        }
    }
    return -1;
}

Array<Host::INode*> getNodesOfObject(Host::Object* object) {
    std::vector<Host::INode*> found;
    Host::Interface* host = Host::GetCOREInterface();
    Host::INode* root = host ? host->GetRootNode() : nullptr;
    std::vector<Host::INode*> pending{root};
    while (!pending.empty()) {
        Host::INode* node = pending.back();
        pending.pop_back();
        if (!node) {
            continue;
        }
        if (node->GetObjectRef() == object) {
            found.push_back(node);
        }
        // Visited in order: the root's XRef trees, then the children.
        std::vector<Host::INode*> next;
        if (node == root) {
            for (int i = 0; i < node->GetXRefFileCount(); ++i) {
                next.push_back(node->GetXRefTree(i));
            }
        }
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            next.push_back(node->GetChildNode(i));
        }
        pending.insert(pending.end(), next.rbegin(), next.rend());
    }
    Array<Host::INode*> nodes(int(found.size()), nullptr);
    for (std::size_t i = 0; i < found.size(); ++i) {
        nodes[int(i)] = found[i];
    }
    return nodes;
}

Host::TriObject* getTriObjectFromNode(Host::INode* node, Host::TimeValue t, bool& mustDelete) {
    mustDelete = false;
    Host::Object* object = node->EvalWorldState(t, 1).obj;
    if (!object) {
        return nullptr;
    }
    if (object->CanConvertToType(Host::TRIOBJ_CID)) {
        auto* tri = static_cast<Host::TriObject*>(object->ConvertToType(t, Host::TRIOBJ_CID));
        mustDelete = tri && tri != object;
        return tri;
    }
    if (object->ClassID() == Contract::LIGHT_CLASS_ID && object->SuperClassID() == Host::LIGHT_CLASS_ID) {
        Host::BaseInterface* found = object->GetInterface(Contract::LightShapeInterface::ID);
        if (found && found->GetID() == Contract::LightShapeInterface::ID) {
            if (const Host::Mesh* shape = static_cast<Contract::LightShapeInterface*>(found)->GetShapeMesh(t)) {
                Host::TriObject* tri = Host::CreateNewTriObject();
                tri->mesh = *shape;
                mustDelete = true;
                return tri;
            }
        }
    }
    return nullptr;
}

Host::ITransformWrapper* findInnermostTransformWrapper(Host::Control* ctrl, Host::Control*& inner) {
    inner = nullptr;
    Host::ITransformWrapper* result = nullptr;
    // Bounded: wrappers that wrap each other in a circle must not hold the walk.
    int depth = 0;
    for (Host::Control* current = ctrl; current && depth < 64; ++depth) {
        auto* wrapper = static_cast<Host::ITransformWrapper*>(current->GetInterface(Host::ITransformWrapper::ID));
        Host::Control* sub = wrapper ? wrapper->GetSubController() : nullptr;
        if (!sub) {
            break;
        }
        if (wrapper->CanReplaceSubController()) {
            result = wrapper;
            inner = sub;
        }
        current = sub;
    }
    return result;
}

bool assignLookAtInWrapper(Host::Control* ctrl, Host::INode* target) {
    Host::Control* inner = nullptr;
    Host::ITransformWrapper* wrapper = findInnermostTransformWrapper(ctrl, inner);
    if (!wrapper) {
        return false;
    }
    Host::Control* lookAt = Host::CreateLookatControl();
    lookAt->SetTarget(target);
    lookAt->Copy(inner);
    wrapper->ReplaceSubController(lookAt);
    return true;
}

void setLookAtController(Host::INode* node, Host::INode* target) {
    if (assignLookAtInWrapper(node->GetTMController(), target)) {
        return;
    }
    Host::Control* lookAt = Host::CreateLookatControl();
    lookAt->SetTarget(target);
    lookAt->Copy(node->GetTMController());
    node->SetTMController(lookAt);
}

void replaceLookAtController(Host::INode* node) {
    Host::Control* controller = Host::NewDefaultMatrix3Controller();
    Host::Control* inner = nullptr;
    if (Host::ITransformWrapper* wrapper = findInnermostTransformWrapper(node->GetTMController(), inner)) {
        controller->Copy(inner);
        wrapper->ReplaceSubController(controller);
        return;
    }
    controller->Copy(node->GetTMController());
    node->SetTMController(controller);
}

void addNodeWithGroupMembers(Host::INode* node, ExcludedNodes& out) {
    if (!node) {
        return;
    }
    const int at = out.nodes.size();
    out.nodes.reallocate(at + 1, true);
    out.nodes[at] = node;
    if (node->IsGroupHead() || node->IsOpenGroupHead()) {
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            Host::INode* child = node->GetChildNode(i);
            if (child && (child->IsGroupMember() || child->IsOpenGroupMember())) {
                addNodeWithGroupMembers(child, out);
            }
        }
    }
}

String getExclusionListLabel(Host::IParamBlock2* block, Host::ParamID listParam, Host::ParamID includeParam) {
    int count = 0;
    bool included = false;
    if (block) {
        for (int i = 0; i < block->Count(listParam); ++i) {
            count += block->GetINode(listParam, 0, i) != nullptr ? 1 : 0;
        }
        included = block->GetInt(includeParam, 0) != 0;
    }
    return toString(count) + (count == 1 ? " object " : " objects ") + (included ? "included..." : "excluded...");
}

void loadNodeListFromParamBlock(Host::IParamBlock2* block, Host::ParamID listParam, Host::ParamID includeParam,
                                ExcludedNodes& out) {
    if (!block) {
        return;
    }
    out.included = block->GetInt(includeParam, 0) != 0;
    for (int i = 0; i < block->Count(listParam); ++i) {
        addNodeWithGroupMembers(block->GetINode(listParam, 0, i), out);
    }
}

void enumFileParameter(Host::IParamBlock2* block, Host::ParamID id, int assetType, Host::AssetEnumCallback& callback,
                       Host::DWORD flags) {
    if (!block || !(flags & Host::FILE_ENUM_RENDER)) {
        return;
    }
    const auto asset = [block, id, assetType] {
        const Host::MCHAR* name = block->GetStr(id, 0);
        return Host::AssetUser(name ? Host::MSTR(name) : Host::MSTR(), assetType);
    };
    if (asset().IsNull()) {
        return;
    }
    if (flags & Host::FILE_ENUM_ACCESSOR_INTERFACE) {
        class Accessor : public Host::IAssetAccessor {
        public:
            Accessor(Host::IParamBlock2* block, Host::ParamID id, int type) : m_block(block), m_id(id), m_type(type) {}
            Host::AssetUser GetAsset() const override {
                const Host::MCHAR* name = m_block->GetStr(m_id, 0);
                return Host::AssetUser(name ? Host::MSTR(name) : Host::MSTR(), m_type);
            }
            bool SetAsset(const Host::AssetUser& asset) override {
                m_block->SetValue(m_id, 0, asset.GetFileName().c_str());
                return true;
            }
            int GetAssetType() const override { return m_type; }

        private:
            Host::IParamBlock2* m_block;
            Host::ParamID m_id;
            int m_type;
        } accessor(block, id, assetType);
        callback.DeclareAsset(accessor);
        return;
    }
    const Host::AssetUser user = asset();
    if (!(flags & Host::FILE_ENUM_MISSING_ONLY) || user.GetFullFilePath().empty()) {
        callback.RecordAsset(user);
    }
}

Host::Point3 nodeLineColour(Host::INode* node, bool renderItems) {
    if (!node) {
        return Host::Point3(1.f, 1.f, 1.f);
    }
    if (renderItems && node->Dependent()) {
        return Host::GetColorManColor(Host::COLORMAN_SHOW_DEPENDENCIES);
    }
    if (node->Selected()) {
        return Host::GetUIColor(Host::COLOR_SELECTION);
    }
    if (node->IsFrozen()) {
        return Host::GetUIColor(Host::COLOR_FREEZE);
    }
    return Host::WireColorToPoint3(node->GetWireColor());
}

} // namespace Velmix
