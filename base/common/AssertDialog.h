#pragma once
// The assertion window: the report in a read-only text, a label that opens the help address, and
// one button per choice. "Crash app" aborts the process (a core dump for the debugger), "Kill app"
// ends it at once with exit code 1.

#include "base/common/Assert.h"
#include "base/common/String.h"

#include <wx/dialog.h>

class wxGenericStaticText;
class wxTextCtrl;

namespace Velmix {

class AssertDialog : public wxDialog {
public:
    enum ControlId : int {
        ID_DISMISS = 1234,
        ID_IGNORE_ALL = 1235,
        ID_IGNORE_THIS = 1236,
        ID_CRASH = 1237,
        ID_KILL = 1238,
        ID_LABEL = 1239,
    };
    /// Where assertion reports are sent; the label opens it.
    static const char HELP_ADDRESS[];

    explicit AssertDialog(const String& text);

    /// The answer so far (DISMISS until a button is chosen).
    Detail::AssertChoice choice() const noexcept { return m_choice; }
    /// Handles a click on a button id as the window does (tests drive it without a modal loop).
    void choose(int id);

    /// Whether the window can be shown here: a graphical wxWidgets application runs and this is
    /// its main thread.
    static bool canShow();
    /// Shows the window modally, after the error bell, and returns the answer.
    static Detail::AssertChoice ask(const String& text);

private:
    void finish(Detail::AssertChoice choice);

    wxGenericStaticText* m_label = nullptr;
    wxTextCtrl* m_text = nullptr;
    Detail::AssertChoice m_choice = Detail::AssertChoice::DISMISS;
};

} // namespace Velmix
