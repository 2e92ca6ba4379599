#pragma once
// The window of a silent run: there is none, so every operation does nothing.

#include "standalone/frameBuffers/FbWindow.h"

namespace Velmix {

class NoFbWindow : public Abstract::FbWindow {
public:
    void refresh() override {}
    void onRenderEnd() override {}
    void show() override {}
};

} // namespace Velmix
