#pragma once
// Host operations that the host does not allow from several threads at once: evaluating a node
// or an object and making or copying render meshes. Each such operation of the layer runs inside
// a SerialSection. A thread that enters one while another thread is inside one breaks the host's
// rule: the layer counts it and tells the violation handler, so that a caller's missing lock
// shows in a test rather than as a damaged object in a user's render.
//
// Thread rules: any thread. Sections nest on one thread.

#include <functional>

namespace Velmix::Host {

class SerialSection {
public:
    /// what names the operation for the violation handler.
    explicit SerialSection(const char* what);
    ~SerialSection();
    SerialSection(const SerialSection&) = delete;
    SerialSection& operator=(const SerialSection&) = delete;

private:
    bool m_owner = false;
};

/// Violations since the start (or the last reset).
int SerialViolationCount();
void ResetSerialViolations();
/// Called on the violating thread with the operation's name; the default handler writes one
/// line to the standard error output the first time. An empty function restores the default.
void SetSerialViolationHandler(std::function<void(const char*)> handler);

} // namespace Velmix::Host
