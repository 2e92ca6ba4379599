#include "core/ui/VfbWindow/VfbFrame.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/platform/gui/NativeHandles.h"
#include "base/widgets/CustomButton.h"
#include "base/widgets/CustomComboBox.h"
#include "base/widgets/CustomDropdownButton.h"
#include "base/widgets/TilkBorder.h"
#include "core/api/ICore.h"
#include "core/api/VfbCallbacks.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/core/Core.h"
#include "core/core/CoreLib.h"
#include "core/ui/UiImages.h"
#include "core/ui/VfbWindow/CompareView.h"
#include "core/ui/VfbWindow/DrawPane.h"
#include "core/ui/VfbWindow/Regions.h"
#include "core/ui/VfbWindow/tabs/DrTab.h"
#include "core/ui/VfbWindow/tabs/HistoryTab.h"
#include "core/ui/VfbWindow/tabs/PostProcessTab.h"
#include "core/ui/VfbWindow/tabs/StatsTab.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <wx/clipbrd.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>

namespace Velmix {

namespace {

constexpr int ICON_TIMER_ID = 15;
constexpr int ICON_FRAMES = 24;
// The clipboard copy: colour mapping, render stamp, rows top-down and the denoiser blend.
constexpr int COPY_FLAGS = 54;

wxBitmap toolBitmap(UiImages::Tool tool, bool disabled = false) {
    return wxBitmap(UiImages::toolIcon(tool, disabled));
}

SharedPtr<Function<void()>> call(std::function<void()> action) {
    return makeFunction<void()>(std::move(action));
}

// Whether hooked windows get the playful face (the local date, read once).
bool aprilFirst() {
    static const bool first = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_mon == 3 && local.tm_mday == 1;
    }();
    return first;
}

// The toolbar's rows: as narrow as its widest control (the toolkit's wrapping sizer asks for the
// width of the rows it has, so a window could never be narrowed once its toolbar fitted one row),
// as high as its rows at the width it has.
class ToolbarSizer : public wxWrapSizer {
public:
    ToolbarSizer() : wxWrapSizer(wxHORIZONTAL, wxREMOVE_LEADING_SPACES) {}

    wxSize CalcMin() override {
        const wxSize rows = wxWrapSizer::CalcMin();
        int widest = 0;
        for (const wxSizerItem* item : GetChildren()) {
            if (item->IsShown()) {
                widest = std::max(widest, item->GetMinSizeWithBorder().x);
            }
        }
        return wxSize(widest, rows.y);
    }
};

} // namespace

VfbFrame::VfbFrame(wxWindow* parent, const EnviroConfig& skin, ICore* core)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN | (parent ? wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR : 0)),
      m_core(core), m_iconTimer(this, ICON_TIMER_ID), m_skin(skin) {
    SetDoubleBuffered(true);
    const auto button = [this](int id, const char* label, UiImages::Tool tool) {
        auto* b = new CustomButton(this, m_skin, id, label, toolBitmap(tool), wxNullBitmap,
                                   SharedPtr<Function<void()>>(), CustomButton::PUSH, TilkBorderState::ENABLED);
        return b;
    };
    m_copy = button(ID_COPY, "Ctrl+C", UiImages::Tool::COPY);
    m_save = new CustomDropdownButton(
        this, m_skin, Array<int>{ID_SAVE, ID_SAVE_ALL, ID_DUMP_EXR}, Array<wxString>{"Save", "Save All", "Dump EXR"},
        toolBitmap(UiImages::Tool::SAVE), wxNullBitmap,
        Array<SharedPtr<Function<void()>>>{call([this] {
                                               if (m_callbacks) {
                                                   m_callbacks->saveChannel(m_hostFrameBuffer, m_displayedChannel);
                                               }
                                           }),
                                           call([this] {
                                               if (m_callbacks) {
                                                   m_callbacks->saveAllChannels();
                                               }
                                           }),
                                           call([this] {
                                               if (m_callbacks) {
                                                   m_callbacks->dumpExr();
                                               }
                                           })},
        CustomDropdownButton::ADOPT_CHOICE);
    m_toHost = button(ID_TO_HOST, ">Max", UiImages::Tool::TO_HOST);
    m_refresh = button(ID_REFRESH, "Refresh", UiImages::Tool::REFRESH);
    m_erase = button(ID_ERASE, "Erase", UiImages::Tool::ERASE);
    m_tools = button(ID_TOOLS, "Tools", UiImages::Tool::TOOLS);
    m_region = new CustomDropdownButton(
        this, m_skin, Array<int>{ID_REGION, ID_REMOVE_REGIONS}, Array<wxString>{"Region", "Remove All"},
        toolBitmap(UiImages::Tool::REGION), toolBitmap(UiImages::Tool::REGION, true),
        Array<SharedPtr<Function<void()>>>{call([this] {
                                               if (m_regions) {
                                                   m_regions->setArmed(m_region->isToggled());
                                               }
                                           }),
                                           call([this] {
                                               if (m_regions) {
                                                   m_regions->removeAll();
                                               }
                                           })},
        CustomDropdownButton::TOGGLE);
    m_render = new CustomDropdownButton(
        this, m_skin, Array<int>{ID_RENDER, ID_START_IR}, Array<wxString>{"Render", "Start IR"},
        toolBitmap(UiImages::Tool::RENDER), toolBitmap(UiImages::Tool::RENDER, true),
        Array<SharedPtr<Function<void()>>>{call([this] {
                                               if (m_callbacks) {
                                                   m_callbacks->startRender(false);
                                               }
                                           }),
                                           call([this] {
                                               if (m_callbacks) {
                                                   m_callbacks->startRender(true);
                                               }
                                           })},
        CustomDropdownButton::ADOPT_CHOICE);
    m_stop = new CustomDropdownButton(
        this, m_skin, Array<int>{ID_STOP, ID_CANCEL}, Array<wxString>{"Stop", "Cancel"},
        toolBitmap(UiImages::Tool::STOP), toolBitmap(UiImages::Tool::STOP, true),
        Array<SharedPtr<Function<void()>>>{call([this] {
                                               if (m_callbacks) {
                                                   m_callbacks->stopRender(false);
                                               }
                                           }),
                                           call([this] {
                                               if (m_callbacks) {
                                                   m_callbacks->stopRender(true);
                                               }
                                           })},
        CustomDropdownButton::ADOPT_CHOICE);
    for (CustomButton* b : std::initializer_list<CustomButton*>{m_copy, m_save, m_toHost, m_refresh, m_erase, m_tools,
                                                                m_region, m_render, m_stop}) {
        b->SetMinSize(wxSize(73, 24));
        b->SetSize(wxSize(73, 24));
    }
    m_channelChooser = new CustomComboBox(this, ID_CHANNELS, 200);

    m_compareView = makeShared<CompareView>();
    m_compareObserver = makeFunction<void(bool)>([this](bool liveOnly) {
        setButtonEnabled(m_region, liveOnly);
        setRegionToggle(false);
        Refresh();
    });
    addObserver(m_compareView->liveOnlyChanged, WeakPtr<Function<void(bool)>>(m_compareObserver));
    m_regionModeObserver = makeFunction<void(bool)>([this](bool armed) {
        setRegionToggle(armed);
        Refresh();
    });

    m_postTab = new PostProcessTab(this);
    m_statsTab = new StatsTab(this, core);
    m_drTab = new DrTab(this, core);
    m_historyTab = new HistoryTab(this, m_skin, &m_callbacks, core ? core->getStats() : nullptr);
    m_historyHook = makeFunction<void(wxWindow*)>([this](wxWindow* window) { hookWindow(window); });
    addObserver(m_historyTab->itemAddedObservers, WeakPtr<Function<void(wxWindow*)>>(m_historyHook));

    m_sidebar = new MyNotebook(this, m_skin);
    for (wxWindow* page : std::initializer_list<wxWindow*>{m_postTab, m_statsTab, m_historyTab, m_drTab}) {
        page->Reparent(m_sidebar);
        m_sidebar->AddPage(page, toWxString(static_cast<MyTabControl*>(page)->getTitle()), false);
    }
    m_sidebar->SetSelection(TAB_STATS);
    m_sidebar->Show();

    m_paneBorder = new TilkBorder(TilkBorderState::NONE, this, wxID_ANY);
    m_drawPane = new DrawPane(m_paneBorder, this);
    auto* paneSizer = new wxBoxSizer(wxHORIZONTAL);
    paneSizer->Add(m_drawPane, 1, wxEXPAND | wxALL, 2);
    m_paneBorder->SetSizer(paneSizer);

    layoutWindow(false);

    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        Refresh(true);
    });
    Bind(wxEVT_CLOSE_WINDOW, &VfbFrame::onClose, this);
    Bind(wxEVT_COMBOBOX, &VfbFrame::onChannelChosen, this);
    Bind(wxEVT_TIMER, &VfbFrame::onIconTimer, this, ICON_TIMER_ID);
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        if (m_callbacks) {
            m_callbacks->onMenuCommand(event.GetId(), event.IsChecked());
        }
    });
    m_sidebar->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& event) {
        if (m_callbacks) {
            m_callbacks->onSidebarTabChanged(event.GetSelection());
        }
        event.Skip();
    });
    Bind(wxEVT_SHOW, &VfbFrame::onShow, this);
    m_drawPane->Bind(wxEVT_LEFT_DCLICK, &VfbFrame::onPaneDoubleClick, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        switch (event.GetId()) {
        case ID_TO_HOST:
            if (m_callbacks) {
                m_callbacks->copyToHost(m_displayedChannel);
            }
            break;
        case ID_COPY:
            copyToClipboard();
            break;
        case ID_REFRESH:
            refreshView(true);
            break;
        case ID_ERASE:
            askErase();
            break;
        case ID_TOOLS:
            toggleSidebar();
            break;
        default:
            event.Skip();
            break;
        }
    });

    m_iconIndex = 0;
    for (int k = 0; k < ICON_FRAMES; ++k) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(UiImages::animationFrame(k)));
        m_icons.push_back(icon);
    }
    SetIcon(m_icons[0]);

    hookWindow(this);
    notifyWindowEvent(WindowHandle(nativeWindow(this)), WindowEvent::CREATED);
}

VfbFrame::~VfbFrame() {
    m_iconTimer.Stop();
    if (m_core && m_regions) {
        if (auto* core = dynamic_cast<Core*>(m_core)) {
            core->setRegionModifier(SharedPtr<Abstract::ImportanceModifier>());
        }
    }
}

wxWindow* VfbFrame::tabWindow(int tab) const {
    switch (tab) {
    case TAB_POST:
        return m_postTab;
    case TAB_STATS:
        return m_statsTab;
    case TAB_HISTORY:
        return m_historyTab;
    case TAB_DR:
        return m_drTab;
    default:
        VELMIX_STOP();
    }
}

void VfbFrame::setButtonEnabled(CustomButton* button, bool enabled) {
    button->state.set(TilkBorderState::ENABLED, enabled);
    button->Refresh();
}

void VfbFrame::setRegionToggle(bool on) {
    m_region->setToggled(on);
    m_region->Refresh();
}

void VfbFrame::layoutWindow(bool reduced) {
    m_reduced = reduced;
    // The old layout goes first: a window belongs to one sizer at a time.
    SetSizer(nullptr, true);
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_save, m_toHost, m_copy, m_refresh, m_erase, m_tools, m_region,
                                                        m_render, m_stop, m_channelChooser}) {
        w->Hide();
    }
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    auto* content = new wxBoxSizer(wxHORIZONTAL);
    content->Add(m_paneBorder, 1, wxEXPAND | wxLEFT | wxBOTTOM, 1);
    if (!reduced) {
        // The toolbar wraps into further rows where the window is too narrow for one, so every
        // control stays reachable at any size the window allows; in one row Stop and Render keep
        // its right end. (The frame's sizer tells it the width: a sizer between them would not.)
        auto* toolbar = new ToolbarSizer;
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_save, m_toHost, m_copy, m_refresh, m_erase, m_tools,
                                                            m_region}) {
            w->Show();
            toolbar->Add(w, 0, wxLEFT | wxTOP | wxBOTTOM, 1);
        }
        m_channelChooser->Show();
        toolbar->Add(m_channelChooser, 0, wxALL, 1);
        toolbar->AddStretchSpacer();
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_stop, m_render}) {
            w->Show();
            toolbar->Add(w, 0, wxLEFT | wxTOP | wxBOTTOM, 1);
        }
        m_toolbarRowWidth = 0;
        for (const wxSizerItem* item : toolbar->GetChildren()) {
            m_toolbarRowWidth += item->GetMinSizeWithBorder().x;
        }
        m_sidebar->SetTabCtrlHeight(-1);
        content->Add(m_sidebar, 0, wxEXPAND);
        frameSizer->Add(toolbar, 0, wxEXPAND);
        frameSizer->Add(content, 1, wxEXPAND);
    } else {
        m_toolbarRowWidth = 0;
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        m_save->Show();
        buttons->Add(m_save, 0, wxLEFT | wxTOP | wxBOTTOM, 1);
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_stop, m_render}) {
            w->Show();
            buttons->Add(w, 0, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 1);
        }
        m_sidebar->SetSelection(TAB_STATS);
        m_sidebar->SetTabCtrlHeight(0);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(buttons, 0, wxEXPAND);
        column->Add(m_sidebar, 1, wxEXPAND);
        content->Add(column, 0, wxEXPAND);
        frameSizer->Add(content, 1, wxEXPAND);
    }
    SetSizer(frameSizer, true);
    frameSizer->SetSizeHints(this);
    Fit();
    if (GetClientSize().x < m_toolbarRowWidth) {
        SetClientSize(m_toolbarRowWidth, GetClientSize().y);
    }
    m_layoutDone = true;
}

void VfbFrame::attach(IFrameBuffer* frameBuffer, Abstract::Settings* settings, Abstract::VfbCallbacks* callbacks,
                      bool animateIcon) {
    m_callbacks = callbacks;
    const bool reduced = callbacks && callbacks->useReducedToolbar();
    if (reduced != m_reduced) {
        layoutWindow(reduced);
    }
    m_statsTab->resetRates();
    m_drTab->updateText(true);
    m_hostFrameBuffer = frameBuffer;
    m_frameBuffer = dynamic_cast<FrameBuffer*>(frameBuffer);
    const Pixel size = frameBuffer ? frameBuffer->getSize() : Pixel(0, 0);
    if (!m_regions || m_regions->getBounds() != size) {
        m_regions = makeShared<MultiRegion>(size);
        addObserver(m_regions->armedChanged, WeakPtr<Function<void(bool)>>(m_regionModeObserver));
    }
    if (auto* core = dynamic_cast<Core*>(m_core)) {
        core->setRegionModifier(m_regions);
    }
    setButtonEnabled(m_stop, true);
    setButtonEnabled(m_render, false);
    setRegionToggle(false);
    m_regions->setMode(MultiRegion::IDLE);

    const int count = frameBuffer ? frameBuffer->getElementCount() : 0;
    Array<String> names(count + 2);
    Array<int> ids(count + 2);
    for (int i = 0; i < count + 2; ++i) {
        ids[i] = i < 2 ? -1 - i : i - 2;
        names[i] = frameBuffer ? frameBuffer->getElementName(ids[i]) : String();
    }
    m_channelChooser->setData(names, ids, count + 2);
    m_displayedChannel = std::min(m_displayedChannel, count - 1);
    m_channelChooser->selectId(m_displayedChannel, false);
    m_compareView->setChannel(m_displayedChannel);

    const bool interactive = callbacks && callbacks->isInteractive();
    notifyAll(newFrameListeners, size, interactive);
    Pixel fitted;
    const Pixel screen(wxSystemSettings::GetMetric(wxSYS_SCREEN_X), wxSystemSettings::GetMetric(wxSYS_SCREEN_Y));
    if (m_drawPane->bind(screen, interactive, &fitted)) {
        const wxSize client = GetClientSize();
        const wxSize pane = m_drawPane->GetSize();
        SetClientSize(std::max(client.x + fitted.x - pane.x, m_toolbarRowWidth), client.y + fitted.y - pane.y);
    }
    m_postTab->setCallbacks(callbacks);
    m_historyTab->readSettings(settings);
    m_rendering = true;
    if (animateIcon) {
        m_iconForward = !interactive;
        m_iconTimer.Start(70, wxTIMER_CONTINUOUS);
    }
    updateTitle();
}

void VfbFrame::onRenderFinished() {
    m_statsTab->update();
    m_rendering = false;
    if (auto* core = dynamic_cast<Core*>(m_core)) {
        core->setRegionModifier(SharedPtr<Abstract::ImportanceModifier>());
    }
    setButtonEnabled(m_stop, false);
    setButtonEnabled(m_render, true);
    setRegionToggle(false);
    if (m_regions) {
        m_regions->setMode(MultiRegion::IDLE);
    }
    if (!m_callbacks || !m_callbacks->isInteractive()) {
        m_historyTab->storeOnRenderEnd(m_hostFrameBuffer);
    }
}

void VfbFrame::onIconTimer(wxTimerEvent&) {
    m_iconIndex = (m_iconIndex + (m_iconForward ? 1 : ICON_FRAMES - 1)) % ICON_FRAMES;
    SetIcon(m_icons[std::size_t(m_iconIndex)]);
    if (!m_rendering && m_iconIndex == ICON_FRAMES - 1) {
        m_iconTimer.Stop();
    }
}

void VfbFrame::updateTitle() {
    const Pixel size = m_hostFrameBuffer ? m_hostFrameBuffer->getSize() : Pixel(0, 0);
    const int zoom = m_drawPane ? m_drawPane->getZoom() : 0;
    SetTitle(wxString::Format(wxString::FromUTF8("%s (%d\xc3\x97%dpx, %d:%d)"), toWxString(m_infoText), size.x, size.y,
                              1 << std::max(zoom, 0), 1 << std::max(-zoom, 0)));
}

void VfbFrame::setInfoText(const String& text) {
    m_infoText = text;
    updateTitle();
}

void VfbFrame::setColorMappingControls(const ColorMappingParams& values, const String& notice, int enableMask) {
    m_postTab->setControls(values, notice, enableMask);
}

void VfbFrame::refreshView(bool immediate) {
    // Only the image changes between refreshes: the toolbar and the tabs repaint themselves.
    m_drawPane->Refresh(false);
    if (immediate) {
        m_drawPane->Update();
    }
}

void VfbFrame::setRefreshTime(int milliseconds) {
    m_statsTab->setRefreshTime(milliseconds);
}

Pixel VfbFrame::getPaneClientSize() const {
    const wxSize size = m_drawPane->GetClientSize();
    return Pixel(size.x, size.y);
}

void VfbFrame::setDisplayedChannel(int channel) {
    const int count = m_hostFrameBuffer ? m_hostFrameBuffer->getElementCount() : 0;
    m_displayedChannel = std::clamp(channel, -2, std::max(count - 1, -1));
    m_channelChooser->selectId(m_displayedChannel, false);
    m_compareView->setChannel(m_displayedChannel);
    refreshView(true);
}

void VfbFrame::onChannelChosen(wxCommandEvent& event) {
    if (event.GetId() != ID_CHANNELS) {
        event.Skip();
        return;
    }
    const int id = m_channelChooser->getSelectedId();
    if (id != m_displayedChannel) {
        m_displayedChannel = id;
        m_compareView->setChannel(id);
        refreshView(true);
    }
}

void VfbFrame::detachCallbacks() {
    m_callbacks = nullptr;
    m_postTab->setCallbacks(nullptr);
}

void VfbFrame::onClose(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    notifyWindowEvent(WindowHandle(nativeWindow(this)), WindowEvent::CLOSING);
    if (m_callbacks) {
        m_callbacks->onWindowClosed();
    }
    Hide();
    event.Veto();
}

void VfbFrame::onShow(wxShowEvent& event) {
    if (event.IsShown()) {
        DEBUG_PRINT(u"VfbFrame - on show");
        const wxSize size = GetSize();
        const bool maximized = IsMaximized();
        Freeze();
        if (maximized) {
            Maximize(false);
        }
        SetSize(size.x, size.y + 52);
        SetSize(size.x, size.y - 52);
        SetSize(size);
        if (maximized) {
            Maximize(true);
        }
        Thaw();
    }
    event.Skip();
}

void VfbFrame::onPaneDoubleClick(wxMouseEvent& event) {
    const wxSize client = GetClientSize();
    const Pixel image = m_drawPane->getZoomedImageSize();
    const wxSize pane = m_drawPane->GetSize();
    SetClientSize(client.x + image.x - pane.x, client.y + image.y - pane.y);
    event.Skip();
}

void VfbFrame::askErase() {
    wxMessageDialog ask(this, "Really clear the VFB?", "Confirmation",
                        wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_QUESTION | wxSTAY_ON_TOP | wxCENTRE);
    if (ask.ShowModal() == wxID_OK) {
        eraseBuffer();
    }
}

void VfbFrame::eraseBuffer() {
    if (m_hostFrameBuffer) {
        const Pixel size = m_hostFrameBuffer->getSize();
        m_hostFrameBuffer->clearRegion(PixelRect(0, 0, size.x, size.y), false);
    }
    refreshView(true);
}

void VfbFrame::toggleSidebar() {
    setSidebarVisible(!isSidebarVisible());
    if (m_callbacks) {
        m_callbacks->onSidebarToggled(isSidebarVisible());
    }
}

bool VfbFrame::isSidebarVisible() const {
    return m_sidebar->IsShown();
}

void VfbFrame::setSidebarVisible(bool visible) {
    if (isSidebarVisible() == visible) {
        return;
    }
    const int width = m_sidebar->GetSize().x;
    Freeze();
    if (wxSizer* sizer = m_sidebar->GetContainingSizer()) {
        sizer->Show(m_sidebar, visible);
    } else {
        m_sidebar->Show(visible);
    }
    const wxSize size = GetSize();
    SetSize(size.x + (visible ? width : -width), size.y);
    Layout();
    Thaw();
}

void VfbFrame::selectSidebarTab(int page) {
    if (m_sidebar->GetSelection() != page) {
        m_sidebar->SetSelection(std::size_t(page));
    }
}

void VfbFrame::showTab(int tab, bool show) {
    wxWindow* window = tabWindow(tab);
    const int index = m_sidebar->GetPageIndex(window);
    if (show) {
        if (index == wxNOT_FOUND) {
            const std::size_t at = std::min<std::size_t>(std::size_t(tab), m_sidebar->GetPageCount());
            m_sidebar->InsertPage(at, window, toWxString(static_cast<MyTabControl*>(window)->getTitle()), false);
        }
        return;
    }
    if (index == wxNOT_FOUND) {
        return;
    }
    const int count = int(m_sidebar->GetPageCount());
    if (m_sidebar->GetSelection() == index && count > 1) {
        m_sidebar->SetSelection(std::size_t((index + 1) % count));
    }
    m_sidebar->RemovePage(std::size_t(index));
    window->Hide();
}

void VfbFrame::copyToClipboard() {
    if (!wxTheClipboard->Open()) {
        wxMessageBox("Cannot copy to clipboard!\nReport this please.", "Velmix warning",
                     wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return;
    }
    const Bitmap<Float4, 1> image = m_compareView->getBitmap(m_displayedChannel, COPY_FLAGS);
    const int width = image.getWidth();
    const int height = image.getHeight();
    wxImage copy(std::max(width, 1), std::max(height, 1), true);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Float4& v = image(x, y);
            unsigned char c[3];
            for (int k = 0; k < 3; ++k) {
                const float f = std::isnan(v[k]) ? 0.f : std::clamp(v[k], 0.f, 1.f);
                c[k] = (unsigned char)std::lround(f * 255.f);
            }
            copy.SetRGB(x, y, c[0], c[1], c[2]);
        }
    }
    wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(copy)));
    wxTheClipboard->Flush();
    wxTheClipboard->Close();
}

void VfbFrame::hookWindow(wxWindow* window) {
    window->Bind(wxEVT_KEY_UP, &VfbFrame::onKeyUp, this);
    window->Bind(wxEVT_KEY_DOWN, &VfbFrame::onKeyDown, this);
    window->Bind(wxEVT_MOUSEWHEEL, &VfbFrame::onWheel, this);
    if (dynamic_cast<BitmapButton*>(window)) {
        return;
    }
    window->SetBackgroundColour(toWxColour(m_skin.background));
    window->SetForegroundColour(toWxColour(m_skin.foreground));
    if (aprilFirst()) {
        wxFont font = window->GetFont();
        if (font.SetFaceName("Comic Sans MS")) {
            window->SetFont(font);
        }
    }
    for (wxWindow* child : window->GetChildren()) {
        hookWindow(child);
    }
}

void VfbFrame::onKeyUp(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const wxSize client = m_drawPane->GetClientSize();
    const Pixel centre(client.x / 2, client.y / 2);
    if (event.ControlDown()) {
        if (key == '+' || key == '1' || key == WXK_ADD || key == WXK_NUMPAD_ADD) {
            m_drawPane->zoomAt(centre, true);
        } else if (key == '-' || key == WXK_SUBTRACT || key == WXK_NUMPAD_SUBTRACT) {
            m_drawPane->zoomAt(centre, false);
        } else if (key == 'C') {
            copyToClipboard();
        }
    }
    if (key == WXK_ESCAPE && !event.ControlDown() && !event.ShiftDown() && !event.AltDown() && m_callbacks) {
        m_callbacks->stopRender(false);
    }
    if (key == WXK_SHIFT && m_region->state.has(TilkBorderState::ENABLED)) {
        setRegionToggle(false);
        if (m_regions && m_regions->getMode() == MultiRegion::ARMED) {
            m_regions->setMode(MultiRegion::IDLE);
        }
        Refresh();
    }
    event.Skip();
}

void VfbFrame::onKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SHIFT && m_region->state.has(TilkBorderState::ENABLED)) {
        setRegionToggle(true);
        if (m_regions && m_regions->getMode() == MultiRegion::IDLE) {
            m_regions->setMode(MultiRegion::ARMED);
        }
        Refresh();
    }
    event.Skip();
}

void VfbFrame::onWheel(wxMouseEvent& event) {
    const wxPoint screen = wxGetMousePosition();
    if (m_channelChooser->IsShown() && m_channelChooser->isInside(screen)) {
        m_channelChooser->OnScroll(event);
        return;
    }
    if (!m_historyTab->IsShownOnScreen() || !m_historyTab->GetScreenRect().Contains(screen)) {
        m_drawPane->onMouseWheel(event);
        return;
    }
    ScrolledPane* list = nullptr;
    for (wxWindow* child : m_historyTab->GetChildren()) {
        if ((list = dynamic_cast<ScrolledPane*>(child))) {
            break;
        }
    }
    if (list) {
        const wxPoint start = list->GetViewStart();
        list->Scroll(start.x, start.y - event.GetWheelRotation() / 2);
        list->Layout();
        Layout();
        Update();
    }
}

} // namespace Velmix
