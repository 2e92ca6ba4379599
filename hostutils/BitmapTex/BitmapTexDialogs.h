#pragma once
// The bitmap map's rollout procedure (one for every open bitmap rollout; it follows the map the
// editor shows) with the crop/place face of its "View Image" window, and the grid labels.

#include "host/materials/Bitmap.h"
#include "host/ui/ParamMap2.h"

namespace Velmix {

class BitmapTex;

namespace Host {
class ICustButton;
class ICustEdit;
class ISpinnerControl;
} // namespace Host

/// Labels of the mapping grid: "U:", "V:", "Tiling:", or with real-world scale "Width:",
/// "Height:", "Size:".
struct BitmapTexLabels {
    const Host::MCHAR* u;
    const Host::MCHAR* v;
    const Host::MCHAR* tiling;
};
BitmapTexLabels bitmapTexLabels(bool realWorldScale);

class BitmapTexDlgProc : public Host::ParamMap2UserDlgProc, public Host::BitmapNotify, public Host::CropCallback {
public:
    ~BitmapTexDlgProc() override;

    Host::INT_PTR DlgProc(Host::TimeValue t, Host::IParamMap2* map, Host::HWND window, Host::UINT message,
                    Host::WPARAM wParam, Host::LPARAM lParam) override;
    /// Lives with the library.
    void DeleteThis() override {}
    void SetThing(Host::ReferenceTarget* thing) override;
    void Update(Host::TimeValue t) override;

    // The "View Image" window's rectangle: the crop parameters at the rollout's time.
    float GetInitU() override;
    float GetInitV() override;
    float GetInitW() override;
    float GetInitH() override;
    Host::BOOL GetInitMode() override;
    /// Writes U, V, width, height (each through the block's partner rules) and the mode.
    void SetValues(float u, float v, float w, float h, Host::BOOL mode) override;
    void OnClose() override {}
    int Changed(Host::ULONG) override { return 1; }

    BitmapTex* shownMap() const { return m_tex; }
    Host::Bitmap* viewBitmap() const { return m_viewBitmap; }
    void showViewImage();

    Host::IMtlParams* mtlParams = nullptr;
    Host::TimeValue time = 0;

private:
    struct Link {
        Host::ISpinnerControl* spinner = nullptr;
        Host::ICustEdit* edit = nullptr;
        int editId = 0;
    };

    void releaseControls();
    void showFileMenu();
    float read(Host::ParamID id);

    Host::HWND m_hwnd = nullptr;
    Host::ICustButton* m_loadButton = nullptr;
    Link m_links[4];
    BitmapTex* m_tex = nullptr;
    Host::Bitmap* m_viewBitmap = nullptr;
};

/// The one procedure of every bitmap rollout.
BitmapTexDlgProc& bitmapTexDialog();
/// The rollout's template (registered before the first rollout opens).
void registerBitmapTexTemplate();

} // namespace Velmix
