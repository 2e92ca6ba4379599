#pragma once
// The benchmark's dialogs: the result dialog a benchmark run opens when its render has ended by
// itself (the result text, "Copy to clipboard", "Submit results" and the discussion thread's
// link) and the submission dialog that asks for a nickname and, optionally, an e-mail address.
//
// Thread rules: the user-interface (main) thread.

#include "base/common/Function.h"
#include "base/common/Optional.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/widgets/EnviroConfig.h"
#include "standalone/BenchmarkReport.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include <utility>

class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

namespace Velmix {

class CustomButton;

/// Empty, or matching "*@*.*" (each "*" any run of characters, the empty run included).
bool isEmailValid(const String& email);

class SubmissionDialog : public wxDialog {
public:
    SubmissionDialog(wxWindow* parent, const EnviroConfig& skin);

    String nickname() const;
    String email() const;
    wxTextCtrl* nameField() const { return m_nameField; }
    wxTextCtrl* emailField() const { return m_emailField; }
    CustomButton* submitButton() const { return m_submitButton; }
    /// Whether the mark beside the e-mail field shows the invalid sign.
    bool isEmailMarked() const { return m_emailMarked; }

private:
    void onEmailChanged();

    EnviroConfig m_skin;
    wxTextCtrl* m_emailField = nullptr;
    wxTextCtrl* m_nameField = nullptr;
    wxStaticBitmap* m_emailMark = nullptr;
    wxStaticBitmap* m_nameMark = nullptr;
    CustomButton* m_submitButton = nullptr;
    CustomButton* m_cancelButton = nullptr;
    wxBitmap m_invalidMark;
    wxBitmap m_noMark;
    bool m_emailMarked = false;
};

class BenchmarkResultDialog : public wxDialog {
public:
    /// Tells the user how a submission went (a message box by default).
    using Reporter = Function<void(const Benchmark::Outcome&)>;
    /// Asks for the nickname and the e-mail address (the submission dialog by default); empty
    /// when the user cancels.
    using Asker = Function<Optional<std::pair<String, String>>()>;

    /// Reads the report file; one that cannot be read gives a dialog that says so.
    BenchmarkResultDialog(wxWindow* parent, const EnviroConfig& skin, const FilePath& reportFile, double cpuSpeedGHz);

    /// The report as shown, copied and submitted: without its scene element.
    const String& reportText() const { return m_reportText; }
    /// The text the dialog shows.
    const String& resultText() const { return m_resultText; }
    /// "Submit results": when nothing can be sent (no server is set) reports that at once;
    /// otherwise asks for the nickname and e-mail address and submits them.
    void requestSubmission();
    /// Submits with the nickname and e-mail address and reports the outcome.
    void submit(const String& nickname, const String& email);
    /// Puts the result text on the clipboard; false when it cannot be opened.
    bool copyToClipboard();
    void setReporter(const SharedPtr<Reporter>& reporter) { m_reporter = reporter; }
    void setAsker(const SharedPtr<Asker>& asker) { m_asker = asker; }
    void setSettings(const Benchmark::Settings& settings) { m_settings = settings; }

private:
    EnviroConfig m_skin;
    String m_reportText;
    String m_resultText;
    double m_cpuSpeedGHz;
    Benchmark::Settings m_settings;
    SharedPtr<Reporter> m_reporter;
    SharedPtr<Asker> m_asker;
};

} // namespace Velmix
