#pragma once
// The installer's frame: a borderless 600 x 400 window with the progress strip, the content area
// and three drawn buttons; the page flow with its gates (the licence before the requirements, the
// requirements question before the selection) and the installation run on entering the last page.

#include "installer/InstallerConfig.h"

#include <array>
#include <functional>

#include <wx/frame.h>

namespace Velmix::Installer {

class ContentWindow;
class MyButton;
class ProgressBar;

constexpr int ID_BACK = 1;
constexpr int ID_NEXT = 2;
constexpr int ID_CANCEL = 3;

class MainWindow : public wxFrame {
public:
    /// exit ends the program with the code (0 after a run without errors, 1 after errors or a
    /// cancel); the default closes the frame and leaves the main loop.
    MainWindow(InstallerConfig& config, const wxString& licence, std::function<void(int)> exit = {});

    void setPage(int page);

    ContentWindow* content() const { return m_content; }
    MyButton* button(int id) const { return m_buttons[std::size_t(id - 1)]; }

private:
    void onCommand(wxCommandEvent& event);
    void onPaint(wxPaintEvent&);
    void onMouse(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent&);
    void onSize(wxSizeEvent& event);
    void setShape(const wxSize& size);
    void setIcon();
    bool transitionToSelection();
    bool hostsKnown();

    InstallerConfig& m_config;
    std::function<void(int)> m_exit;
    ContentWindow* m_content = nullptr;
    ProgressBar* m_progress = nullptr;
    std::array<MyButton*, 3> m_buttons{};
    bool m_dragging = false;
    wxPoint m_grab{0, 0};
    wxSize m_shapeSize;
};

} // namespace Velmix::Installer
