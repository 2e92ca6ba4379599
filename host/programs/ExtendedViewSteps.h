#pragma once
// fakehost's extended views: --extended-view switches the active viewport to a view window that
// a plug-in registered (by its name, at the viewport's size) or back, and --view-ui acts on that
// view as a user does: presses and releases of the mouse buttons at client points, keys, resizes
// of the viewport, and looks at what it painted. A click that starts an interactive session (the
// renderer's docked panel) leaves the steps after it to run while the session renders; `wait`
// waits for a run of it, and a session still running when the steps end is stopped.
//
// Steps, separated by ";" and all checked before the first runs: click X Y, rightclick X Y, key K (a letter or a key code), resize W H,
// wait, texts (prints what the view shows), draw FILE.png, close (the viewport shows its scene
// again: the view is destroyed).
//
// Thread rules: the user-interface thread.

#include <cstdio>
#include <string>

namespace Velmix::Host {

class HostApplication;

/// --extended-view NAME (or "off"); false, with the reason on err, when it cannot be shown.
bool runExtendedViewOption(HostApplication& host, const std::string& value, std::FILE* out, std::FILE* err);
/// --view-ui STEPS; false, with the reason on err, at the first step that fails.
bool runExtendedViewSteps(HostApplication& host, const std::string& value, std::FILE* out, std::FILE* err);

} // namespace Velmix::Host
