#pragma once
// Broadcast notifications: the host tells every registered callback about scene-wide events
// (reset, new scene, opening a file, shut-down). A callback is registered per code with a
// parameter of its own; the same callback may be registered for several codes.
//
// Thread rules: the host's user-interface thread only.

#include "host/objects/HostTypes.h"

namespace Velmix::Host {

struct NotifyInfo {
    int intcode = 0;
    void* callParam = nullptr;
};

using NOTIFYPROC = void (*)(void* param, NotifyInfo* info);

// Codes the layer broadcasts (our own numbering, fixed because plug-ins register by number).
/// After the scene's system unit changed.
constexpr int NOTIFY_UNITS_CHANGE = 1;
/// The active viewport's view changed.
constexpr int NOTIFY_VIEWPORT_CHANGE = 3;
/// Before the scene is reset to an empty one.
constexpr int NOTIFY_SYSTEM_PRE_RESET = 5;
/// Before a new scene replaces the current one.
constexpr int NOTIFY_SYSTEM_PRE_NEW = 7;
/// Before a scene file is opened.
constexpr int NOTIFY_FILE_PRE_OPEN = 9;
/// The selection of nodes changed.
constexpr int NOTIFY_SELECTIONSET_CHANGED = 18;
/// Before a render job (call parameter: its RendParams).
constexpr int NOTIFY_PRE_RENDER = 20;
/// After a render job.
constexpr int NOTIFY_POST_RENDER = 21;
/// Before a frame of a render job (call parameter: the renderer's RenderGlobalContext).
constexpr int NOTIFY_PRE_RENDERFRAME = 22;
/// After a frame was rendered (call parameter: as before the frame).
constexpr int NOTIFY_POST_RENDERFRAME = 23;
/// Before a node is deleted (call parameter: the node).
constexpr int NOTIFY_SCENE_PRE_DELETED_NODE = 68;
/// Before the host shuts down.
constexpr int NOTIFY_SYSTEM_SHUTDOWN = 73;
/// After a scene file was opened.
constexpr int NOTIFY_FILE_POST_OPEN = 189;

/// Registers proc for code; registering the same (proc, param, code) twice keeps one entry.
/// Returns 1.
int RegisterNotification(NOTIFYPROC proc, void* param, int code);
/// Removes the (proc, param, code) entry; 1 when there was one.
int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
/// Calls every callback registered for code, in registration order. A callback may register or
/// unregister callbacks meanwhile; the ones removed are not called.
void BroadcastNotification(int code, void* callParam = nullptr);
/// The number of registrations (tests and the host's shut-down check).
int RegisteredNotificationCount();

} // namespace Velmix::Host
