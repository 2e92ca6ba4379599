#pragma once
// The product's renderer as the plug-in's windows and render flow see it: the host renderer that
// holds the settings and keeps the render settings dialog. The renderer class (maxApi/VelmixMax.h)
// is its one implementation; code below it finds the renderer among the host's by a downcast to
// this class.
//
// Thread rules: the user-interface thread.

#include "host/app/Renderer.h"

namespace Velmix {

class MaxSettings;

class ProductRenderer : public Host::Renderer {
public:
    virtual MaxSettings& settings() = 0;
    /// Asks every rollout of the kept settings dialog to apply its visibility rules again.
    virtual void refreshDialogRollouts() = 0;
    /// The settings dialog the renderer keeps; null when none.
    virtual const Host::RendParamDlg* keptParamDialog() const = 0;
    /// The kept dialog closed: the renderer no longer refers to it.
    virtual void forgetParamDialog() = 0;
};

} // namespace Velmix
