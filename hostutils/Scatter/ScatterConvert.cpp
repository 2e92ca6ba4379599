// The conversion of a scatter to ordinary scene nodes: one instance of the scattered node per
// scatter instance, placed so that its object transform is the instance transform, all in one
// undo step. The scatter and its nodes stay as they are.

#include "hostutils/Scatter/ScatterObject.h"

#include "host/app/Interface.h"
#include "host/objects/Hold.h"
#include "host/objects/Node.h"

#include <cstdio>

namespace Velmix {

namespace {

using namespace Host;

/// Undo takes a made node out of the scene (kept for redo); the node goes with the record.
class MadeNodeRestore : public RestoreObj {
public:
    explicit MadeNodeRestore(INode* node) : m_node(node) {}
    ~MadeNodeRestore() override {
        if (m_detached) {
            delete m_node;
        }
    }
    void Restore(int) override {
        if (!m_detached) {
            m_node->Detach();
            m_detached = true;
        }
    }
    void Redo() override {
        Interface* ip = GetCOREInterface();
        if (m_detached && ip && ip->GetRootNode()) {
            ip->GetRootNode()->AttachChild(m_node);
            m_detached = false;
        }
    }

private:
    INode* m_node;
    bool m_detached = false;
};

/// Closes the undo step on every way out.
struct ConversionHold {
    ConversionHold() { theHold.Begin(); }
    ~ConversionHold() { theHold.Accept(Scatter::CONVERT_UNDO_NAME); }
};

/// What an instance clone of source carries besides its object: material, wire colour, object
/// offset and the render and display flags.
void copyInstanceProperties(INode* source, INode* clone) {
    clone->SetMtl(source->GetMtl());
    clone->SetWireColor(source->GetWireColor());
    clone->SetObjectOffset(source->GetObjectOffset());
    clone->SetRenderable(source->Renderable());
    clone->SetPrimaryVisibility(source->GetPrimaryVisibility());
    clone->SetSecondaryVisibility(source->GetSecondaryVisibility());
    clone->SetCastShadows(source->CastShadows());
    clone->SetVisibility(0, source->GetVisibility(0));
    clone->SetGBufID(source->GetGBufID());
}

} // namespace

int Scatter::convertToGeometry(TimeValue t) {
    Interface* ip = GetCOREInterface();
    if (!ip || !pblock) {
        return 0;
    }
    ConversionHold hold;
    updateForRender(t, pblock->GetPoint3(LAST_RENDER_CAMERA, t));
    int made = 0;
    for (int i = 0; i < int(m_data.instances.size()); ++i) {
        INode* source = instanceNode(i);
        Host::Object* object = source ? source->GetObjectRef() : nullptr;
        if (!object) {
            break;
        }
        const Matrix3 objectTm = source->GetObjectTM(t);
        const Matrix3 nodeTm = source->GetNodeTM(t);
        // The clone's name as the host numbers copies: the source's name and a running number.
        char number[16];
        std::snprintf(number, sizeof(number), "%03d", i + 1);
        const MSTR cloneName = MSTR(source->GetName()) + MSTR(String(number).cStr());
        INode* clone = ip->CreateObjectNode(object, (MSTR(CONVERT_PREFIX) + cloneName).c_str());
        if (!clone) {
            break;
        }
        copyInstanceProperties(source, clone);
        // Object transform = offset x node transform (row vectors), with offset = objectTm x
        // nodeTm^-1 of the source; the clone's object transform becomes the instance transform.
        clone->SetNodeTM(t, nodeTm * Inverse(objectTm) * instanceTm(i));
        if (theHold.Holding()) {
            theHold.Put(new MadeNodeRestore(clone));
        }
        ++made;
    }
    return made;
}

} // namespace Velmix
