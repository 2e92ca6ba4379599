#pragma once
// The core's frame-buffer window: a top-level frame that shows the image being rendered, lets the
// user start, stop and cancel renders, save or copy the result, erase the buffer, draw render
// regions, pick the displayed channel, and hosts a sidebar with the post-processing, statistics,
// history and distributed-rendering tabs. Everything the window cannot decide itself it asks of
// the host through Abstract::VfbCallbacks; of the core it only hands the region set to the
// session and reads the statistics.
//
// The frame is made by WxVfb on the first show, bound to each render by attach and hidden (never
// destroyed) by its close box; WxVfb destroys it with the core.
//
// Thread rules: the user-interface thread. Render threads never call it; the frame reads the
// frame buffer while render workers write it.

#include "base/common/Array.h"
#include "base/common/Function.h"
#include "base/common/SharedPtr.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/geometry/Pixel.h"
#include "base/widgets/EnviroConfig.h"

#include <vector>

#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/timer.h>

class wxBoxSizer;

namespace Velmix {

class CompareView;
class CustomButton;
class CustomComboBox;
class CustomDropdownButton;
class DrawPane;
class DrTab;
class FrameBuffer;
class HistoryTab;
class ICore;
class IFrameBuffer;
class MultiRegion;
class MyNotebook;
class PostProcessTab;
class StatsTab;
class TilkBorder;
struct ColorMappingParams;

namespace Abstract {
class Settings;
class VfbCallbacks;
} // namespace Abstract

class VfbFrame : public wxFrame {
public:
    enum Tab : int { TAB_POST = 0, TAB_STATS = 1, TAB_HISTORY = 2, TAB_DR = 3 };
    /// Ids of the toolbar's buttons and items.
    enum ButtonId : int {
        ID_SAVE = 0,
        ID_TO_HOST = 1,
        ID_COPY = 2,
        ID_REFRESH = 3,
        ID_ERASE = 4,
        ID_TOOLS = 5,
        ID_STOP = 6,
        ID_RENDER = 7,
        ID_REGION = 8,
        ID_CANCEL = 9,
        ID_START_IR = 10,
        ID_SAVE_ALL = 11,
        ID_DUMP_EXR = 12,
        ID_REMOVE_REGIONS = 13,
        ID_CHANNELS = 14,
    };

    VfbFrame(wxWindow* parent, const EnviroConfig& skin, ICore* core);
    ~VfbFrame() override;

    /// Binds the window to a render (every show).
    void attach(IFrameBuffer* frameBuffer, Abstract::Settings* settings, Abstract::VfbCallbacks* callbacks,
                bool animateIcon);
    /// Forgets the host's callbacks (the host object is going away).
    void detachCallbacks();
    /// The render ended: idle toolbar, regions handed back, the history's automatic store.
    void onRenderFinished();
    void layoutWindow(bool reduced);
    void setSidebarVisible(bool visible);
    bool isSidebarVisible() const;
    void selectSidebarTab(int page);
    /// Inserts (show) or removes a tab of the sidebar; another number throws the STOP exception.
    void showTab(int tab, bool show);
    void setInfoText(const String& text);
    void setColorMappingControls(const ColorMappingParams& values, const String& notice, int enableMask);
    /// "<info text> (<w>×<h>px, <up>:<down>)".
    void updateTitle();
    /// Repaints the image (at once when immediate).
    void refreshView(bool immediate);
    /// The displayed image (joined at the divider) to the clipboard as an 8-bit bitmap.
    void copyToClipboard();
    /// Clears the whole frame buffer (the Erase button after its confirmation).
    void eraseBuffer();
    /// Keyboard, wheel and skin for a window and all its descendants.
    void hookWindow(wxWindow* window);
    void setRefreshTime(int milliseconds);
    Pixel getPaneClientSize() const;
    SharedPtr<MultiRegion> getRegions() const { return m_regions; }
    /// Shows a channel (-1 beauty, -2 alpha, 0 and up the elements; clamped to those that exist)
    /// on both sides of the comparison, and in the chooser without a change event.
    void setDisplayedChannel(int channel);

    int getDisplayedChannel() const { return m_displayedChannel; }
    FrameBuffer* getFrameBuffer() const { return m_frameBuffer; }
    IFrameBuffer* getHostFrameBuffer() const { return m_hostFrameBuffer; }
    Abstract::VfbCallbacks* getCallbacks() const { return m_callbacks; }
    /// The member that holds the callbacks of the current binding.
    Abstract::VfbCallbacks* const* getCallbacksRef() const { return &m_callbacks; }
    bool isRendering() const { return m_rendering; }
    ICore* getCore() const { return m_core; }
    const SharedPtr<CompareView>& getCompareView() const { return m_compareView; }
    DrawPane* getDrawPane() const { return m_drawPane; }
    HistoryTab* getHistoryTab() const { return m_historyTab; }
    PostProcessTab* getPostProcessTab() const { return m_postTab; }
    StatsTab* getStatsTab() const { return m_statsTab; }
    DrTab* getDrTab() const { return m_drTab; }
    MyNotebook* getSidebar() const { return m_sidebar; }
    CustomComboBox* getChannelChooser() const { return m_channelChooser; }
    CustomDropdownButton* getRegionButton() const { return m_region; }
    CustomDropdownButton* getRenderButton() const { return m_render; }
    CustomDropdownButton* getStopButton() const { return m_stop; }
    CustomDropdownButton* getSaveButton() const { return m_save; }
    bool isReducedLayout() const { return m_reduced; }
    int getIconIndex() const { return m_iconIndex; }

    /// Told of every attached frame buffer (its size, interactive); weak references.
    Stack<WeakPtr<Function<void(Pixel, bool)>>> newFrameListeners;

    /// Handlers, also reached by simulated input in tests.
    void onKeyUp(wxKeyEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onWheel(wxMouseEvent& event);
    void onIconTimer(wxTimerEvent& event);

private:
    void onClose(wxCloseEvent& event);
    void onChannelChosen(wxCommandEvent& event);
    void onShow(wxShowEvent& event);
    void onPaneDoubleClick(wxMouseEvent& event);
    void setButtonEnabled(CustomButton* button, bool enabled);
    void setRegionToggle(bool on);
    void askErase();
    void toggleSidebar();
    wxWindow* tabWindow(int tab) const;

    ICore* m_core;
    DrawPane* m_drawPane = nullptr;
    TilkBorder* m_paneBorder = nullptr;
    CustomComboBox* m_channelChooser = nullptr;
    MyNotebook* m_sidebar = nullptr;
    StatsTab* m_statsTab = nullptr;
    DrTab* m_drTab = nullptr;
    HistoryTab* m_historyTab = nullptr;
    PostProcessTab* m_postTab = nullptr;
    bool m_rendering = false;
    std::vector<wxIcon> m_icons;
    wxTimer m_iconTimer;
    int m_iconIndex = 0;
    bool m_iconForward = true;
    Abstract::VfbCallbacks* m_callbacks = nullptr;
    SharedPtr<Function<void(bool)>> m_regionModeObserver;
    SharedPtr<Function<void(bool)>> m_compareObserver;
    SharedPtr<Function<void(wxWindow*)>> m_historyHook;
    int m_displayedChannel = -1;
    EnviroConfig m_skin;
    FrameBuffer* m_frameBuffer = nullptr;
    IFrameBuffer* m_hostFrameBuffer = nullptr;
    SharedPtr<MultiRegion> m_regions;
    SharedPtr<CompareView> m_compareView;
    CustomDropdownButton* m_save = nullptr;
    CustomButton* m_toHost = nullptr;
    CustomButton* m_copy = nullptr;
    CustomButton* m_refresh = nullptr;
    CustomButton* m_erase = nullptr;
    CustomButton* m_tools = nullptr;
    CustomDropdownButton* m_region = nullptr;
    CustomDropdownButton* m_render = nullptr;
    CustomDropdownButton* m_stop = nullptr;
    bool m_reduced = false;
    bool m_layoutDone = false;
    /// The client width at which the full toolbar fits in one row (0 with the reduced toolbar):
    /// the window opens at least that wide, and wraps the toolbar only when the user narrows it.
    int m_toolbarRowWidth = 0;
    String m_infoText{u"Velmix Virtual Frame Buffer"};
};

} // namespace Velmix
