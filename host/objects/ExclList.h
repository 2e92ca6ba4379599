#pragma once
// The node list of a light's include/exclude setting, which the host's include/exclude dialog
// edits: nodes and flags.

#include "host/objects/HostTypes.h"
#include "host/objects/Tab.h"

namespace Velmix::Host {

class INode;

// ExclList flags.
constexpr ULONG NT_INCLUDE = 0x1;
constexpr ULONG NT_AFFECT_ILLUM = 0x2;
constexpr ULONG NT_AFFECT_SHADOWCAST = 0x4;

/// The list the host's include/exclude dialog edits: nodes and flags.
class ExclList {
public:
    ExclList() = default;
    ULONG Flags() const { return m_flags; }
    void SetFlag(ULONG flag, bool on = true) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    BOOL TestFlag(ULONG flag) const { return (m_flags & flag) != 0; }
    int Count() const { return m_nodes.Count(); }
    INode* operator[](int i) const { return m_nodes[i]; }
    void Append(INode* node) { m_nodes.AppendOne(node); }
    void Delete(int i) { m_nodes.Delete(i, 1); }

private:
    ULONG m_flags = NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST;
    Tab<INode*> m_nodes;
};

} // namespace Velmix::Host
