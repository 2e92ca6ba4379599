#pragma once
// The host's asset-tracking window: the files the scene's objects name (at render time, active
// or not), each with whether the host finds it. Plug-ins open it through the core interface
// (GetCOREInterface(IAssetTracking::ID)), scripts through ATSOps.show(true) and
// ATSOps.missingCount(). Without a display the window keeps what it lists, for tests and
// fakehost to read.
//
// Thread rules: the user-interface thread.

#include "host/app/FunctionPublishing.h"

#include <vector>

namespace Velmix::Host {

class IAssetTracking : public FPFunctionInterface {
public:
    static constexpr Interface_ID ID{0x20235822, 0x02632197};
    /// One listed file: its name as the scene stores it, and whether the host finds it.
    struct Entry {
        MSTR file;
        bool found = false;
    };

    IAssetTracking();
    /// Opens the window, listing the files of the scene under the host's root node anew, or
    /// closes it.
    void SetDialogVisibility(bool visible);
    bool IsDialogVisible() const { return m_visible; }
    /// What the open window lists (in name order; empty while it is closed).
    const std::vector<Entry>& ListedFiles() const { return m_listed; }
    /// How many times the window was opened.
    int TimesOpened() const { return m_opened; }

private:
    bool m_visible = false;
    int m_opened = 0;
    std::vector<Entry> m_listed;
};

/// The host's window (one per process).
IAssetTracking& TheAssetTracking();

} // namespace Velmix::Host
