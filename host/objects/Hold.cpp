/*
 * Collects restore objects in one open record, which the outermost Accept moves onto the undo
 * stack. Cancel and Undo run a record from its last object to its first.
 */
#include "host/objects/Hold.h"

namespace Velmix::Host {

Hold theHold;

RestoreObj::~RestoreObj() = default;

void Hold::Begin() { ++m_depth; }

int Hold::Holding() const { return m_depth > 0 && m_suspended == 0 ? 1 : 0; }

void Hold::Put(RestoreObj* restore) {
    if (!restore) {
        return;
    }
    if (!Holding()) {
        delete restore;
        return;
    }
    m_open.restores.emplace_back(restore);
}

void Hold::Accept(const MCHAR* name) {
    if (m_depth == 0) {
        return;
    }
    if (--m_depth > 0) {
        return;
    }
    // Only the outermost name is kept: Begin, Begin, Accept(a), Accept(b) leaves one record named
    // b.
    m_open.name = name ? MSTR(name) : MSTR();
    m_records.push_back(std::move(m_open));
    m_open = Record();
}

void Hold::Cancel() {
    if (m_depth == 0) {
        return;
    }
    if (--m_depth > 0) {
        return;
    }
    // Reverse order matters: after changes 1 to 2 to 3, restoring 2 and then 1 ends at the
    // original value.
    for (auto it = m_open.restores.rbegin(); it != m_open.restores.rend(); ++it) {
        (*it)->Restore(1);
    }
    m_open = Record();
}

bool Hold::Undo() {
    if (m_records.empty() || m_depth > 0) {
        return false;
    }
    Record record = std::move(m_records.back());
    m_records.pop_back();
    for (auto it = record.restores.rbegin(); it != record.restores.rend(); ++it) {
        (*it)->Restore(1);
    }
    return true;
}

MSTR Hold::LastRecordName() const { return m_records.empty() ? MSTR() : m_records.back().name; }

void Hold::Clear() {
    m_records.clear();
    m_open = Record();
    m_depth = 0;
    m_suspended = 0;
}

} // namespace Velmix::Host
