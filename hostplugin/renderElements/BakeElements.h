#pragma once
// The bake elements of texture baking: the host's render-to-texture driver attaches them to a
// node's bake properties and sets their output through the host's bake operations, which read
// and write the element's rows (at time 0); a bake asks each for its core element.
//
// Thread rules: the user-interface thread, but for the AO element's map, which the core's render
// threads evaluate concurrently (it only reads what was fixed when it was made).

#include "hostplugin/renderElements/RenderElements.h"

namespace Velmix {

/// The rows of every bake element after the common ones; the AO element adds its distance.
enum BakeElementParam : Host::ParamID {
    BAKE_AO_MAX_DISTANCE = 20,
    BAKE_FILE_NAME = 51,
    BAKE_FILE_NAME_UNIQUE = 52,
    BAKE_FILE_TYPE = 53,
    BAKE_LIGHT_APPLIED = 54,
    BAKE_OUTPUT_WIDTH = 55,
    BAKE_OUTPUT_HEIGHT = 56,
    BAKE_TARGET_MAP_SLOT = 57,
    BAKE_BACKGROUND_COLOR = 58,
    BAKE_AUTO_SIZE = 59,
};

/// The base of the nine classes. The file name and type are the element's own row texts, valid
/// until the row changes (another element's name never replaces them). The generic parameter
/// operations answer "none" (0, null, FALSE) but for the AO element's distance.
class BakeElementBase : public VelmixBakeElement {
public:
    using VelmixBakeElement::VelmixBakeElement;

    void SetOutputSz(int width, int height) override;
    void GetOutputSz(int& width, int& height) const override;
    /// Null stores an empty name.
    void SetFileName(const Host::MCHAR* name) override;
    const Host::MCHAR* GetFileName() const override;
    void SetFileType(const Host::MCHAR* type) override;
    const Host::MCHAR* GetFileType() const override;
    void SetFileNameUnique(Host::BOOL unique) override;
    Host::BOOL IsFileNameUnique() const override;
    void SetLightApplied(Host::BOOL applied) override;
    Host::BOOL IsLightApplied() const override;
    void SetShadowApplied(Host::BOOL applied) override;
    Host::BOOL IsShadowApplied() const override;
    void SetAtmosphereApplied(Host::BOOL applied) override;
    Host::BOOL IsAtmosphereApplied() const override;
    /// The row's colour with alpha 1.
    Host::AColor GetBackgroundColor() override;
    void SetBackgroundColor(const Host::AColor& colour) override;
};

} // namespace Velmix
