#pragma once
// The undo system: while a hold is open (Begin), changes record restore objects (Put); Accept
// closes the record under a name and keeps it for Undo; Cancel undoes the open record at once.
// Holds nest: only the outermost Accept or Cancel closes the record.
//
// Thread rules: the host's user-interface thread only.

#include "host/objects/HostTypes.h"

#include <memory>
#include <vector>

namespace Velmix::Host {

class RestoreObj {
public:
    virtual ~RestoreObj();
    /// Puts back the state from before the change.
    virtual void Restore(int isUndo) = 0;
    /// Makes the change again.
    virtual void Redo() = 0;
};

class Hold {
public:
    void Begin();
    /// True while a hold is open and not suspended: changes should record restore objects.
    int Holding() const;
    /// Takes ownership of the restore object; deletes it at once when not holding.
    void Put(RestoreObj* restore);
    void Accept(const MCHAR* name);
    void Cancel();
    void Suspend() { ++m_suspended; }
    /// True while a Suspend has not been resumed.
    int IsSuspended() const { return m_suspended > 0 ? 1 : 0; }
    void Resume() {
        if (m_suspended > 0) {
            --m_suspended;
        }
    }

    /// Undoes the last accepted record (its restore objects in reverse order); false when none.
    bool Undo();
    int UndoCount() const { return int(m_records.size()); }
    /// The name of the last accepted record; empty when none.
    MSTR LastRecordName() const;
    /// Forgets every record (a new scene).
    void Clear();

private:
    struct Record {
        MSTR name;
        std::vector<std::unique_ptr<RestoreObj>> restores;
    };
    int m_depth = 0;
    int m_suspended = 0;
    Record m_open;
    std::vector<Record> m_records;
};

/// The host's one undo system.
extern Hold theHold;

} // namespace Velmix::Host
