#pragma once
// Helpers both plug-ins share: text parameters, include/exclude node lists, node tables and the
// colour of a node's viewport lines.
// They run on the host's user-interface thread and keep no state.

#include "base/common/Array.h"
#include "base/common/String.h"
#include "core/api/ExcludedNodes.h"
#include "host/app/Interface.h"
#include "host/objects/AssetEnum.h"
#include "host/objects/Controller.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "host/objects/Tab.h"
#include "host/ui/GraphicsWindow.h"

namespace Velmix {

/// The text parameter id (entry tabIndex) at t as a String; empty when it holds no text. valid,
/// when given, is narrowed by the read.
String getParamBlockString(Host::IParamBlock2* block, Host::ParamID id, Host::TimeValue t,
                           Host::Interval* valid = nullptr, int tabIndex = 0);

/// The file of the text parameter id (time 0) for an asset enumeration that asks for the files
/// a render needs: an accessor that reads and writes the parameter (FILE_ENUM_ACCESSOR_INTERFACE),
/// else the asset recorded (with FILE_ENUM_MISSING_ONLY only when the host cannot find it).
/// Nothing for no file.
void enumFileParameter(Host::IParamBlock2* block, Host::ParamID id, int assetType, Host::AssetEnumCallback& callback,
                       Host::DWORD flags);

/// The host's include/exclude dialog over the node-table parameter listParam and the include
/// switch includeParam (0: none). When the user confirms, the table keeps the entries whose
/// nodes are still listed (in their order, repeats too), loses the others and null entries, and
/// gains the newly listed nodes at its end; the switch takes the dialog's include state.
/// Cancelled: nothing changes.
void editExclusionList(Host::IParamBlock2* block, Host::ParamID listParam, Host::ParamID includeParam);

/// The caption of a node-list button: the number of nodes in the table listParam (entries of
/// deleted nodes not counted), " object " for exactly one and " objects " otherwise, then
/// "included..." when the bool includeParam (time 0) is on and "excluded..." when it is off.
String getExclusionListLabel(Host::IParamBlock2* block, Host::ParamID listParam, Host::ParamID includeParam);

/// Appends the node and, for a group head (closed or open), every child that is a group member
/// (closed or open), recursively; a null node adds nothing.
void addNodeWithGroupMembers(Host::INode* node, ExcludedNodes& out);
/// The include flag from the bool parameter includeParam (time 0) and every node of the node
/// table listParam (time 0) with its group members.
void loadNodeListFromParamBlock(Host::IParamBlock2* block, Host::ParamID listParam, Host::ParamID includeParam,
                                ExcludedNodes& out);

/// The index of the first entry equal to node; -1 when absent.
int findNodeIndex(const Host::Tab<Host::INode*>& nodes, Host::INode* node);

/// Every node of the scene whose object reference is object, depth first from the root (the
/// root's externally referenced scenes before its children).
Array<Host::INode*> getNodesOfObject(Host::Object* object);

/// The node's object at t as a triangle object: the converted object (mustDelete when it is a
/// new one), a copy of the product light's shape mesh (mustDelete), or null.
Host::TriObject* getTriObjectFromNode(Host::INode* node, Host::TimeValue t, bool& mustDelete);

// Look-at controllers. A transform controller may wrap others (the wrapper interface 0x12D0);
// the look-at controller then goes into the innermost wrapper that may replace its
// sub-controller.
/// That innermost replaceable wrapper of ctrl (inner: what it wraps), or null.
Host::ITransformWrapper* findInnermostTransformWrapper(Host::Control* ctrl, Host::Control*& inner);
/// A look-at controller at target in ctrl's innermost wrapper, taking over the wrapped values;
/// false when ctrl has no such wrapper.
bool assignLookAtInWrapper(Host::Control* ctrl, Host::INode* target);
/// Makes node look at target (a light or the sun becoming targeted).
void setLookAtController(Host::INode* node, Host::INode* target);
/// Gives node a default transform controller again (no longer targeted).
void replaceLookAtController(Host::INode* node);

/// The colour of a node's viewport lines: in the render-item path the colour manager's dependency
/// colour for a node shown as a dependent; else the selection colour when it is selected, the
/// freeze colour when frozen, else its wire colour; white without a node.
Host::Point3 nodeLineColour(Host::INode* node, bool renderItems);
/// The same colour as a render item's colour.
inline Host::Color nodeLineItemColour(Host::INode* node) {
    const Host::Point3 p = nodeLineColour(node, true);
    return Host::Color{p.x, p.y, p.z};
}

} // namespace Velmix
