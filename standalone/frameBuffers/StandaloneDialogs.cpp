/*
 * Puts the standalone's modal dialogs behind one check for a usable toolkit, so a run without a
 * display can call the same functions. The file chooser then returns an empty result and the error
 * box is skipped. The benchmark function differs: it writes its text to the stream first and only
 * then asks whether a dialog can open.
 */
#include "standalone/frameBuffers/StandaloneDialogs.h"

#include "base/common/Exception.h"
#include "base/io/TextInputStream.h"
#include "standalone/BenchmarkReport.h"
#include "standalone/StandaloneJob.h"
#include "standalone/frameBuffers/BenchmarkDialogs.h"

#include <ostream>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

namespace Velmix::StandaloneDialogs {

namespace {

bool guiAvailable() {
    // GetInstance() is null while no application object exists, so it is tested before IsGUI(). A
    // console application fails the second test, a call from a worker thread the third.
    return wxAppConsole::GetInstance() && wxAppConsole::GetInstance()->IsGUI() && wxIsMainThread();
}

} // namespace

Optional<String> askSceneFile() {
    if (!guiAvailable()) {
        return {};
    }
    wxFileDialog dialog(nullptr, "Select Velmix scene to render...", "", "", "Velmix XML Scene (*.scn)|*.scn",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) {
        return {};
    }
    return String::fromUtf8(dialog.GetPath().utf8_string());
}

void showErrorBox(const String& text) {
    if (!guiAvailable()) {
        return;
    }
    wxMessageBox(wxString::FromUTF8(text.toUtf8()), "Velmix Error", wxOK | wxICON_ERROR);
}

void showBenchmarkResult(const EnviroConfig& skin, const FilePath& reportFile, double cpuSpeedGHz, std::ostream& out) {
    // An unreadable report costs only the text: the Exception ends here and the dialog still opens
    // on the same file.
    try {
        Io::TextInputStream in(reportFile, 1);
        out << "\n" << Benchmark::buildBenchmarkText(Benchmark::reportToShare(in.readAll()), cpuSpeedGHz).toUtf8()
            << "\n";
    } catch (const Exception&) {
        out << "\nBenchmark report could not be read: " << reportFile.nativeStr().toUtf8() << "\n";
    }
    // Flushed now because ShowModal() below blocks until the user closes the dialog.
    out.flush();
    if (!guiAvailable()) {
        out << "Without a display the result cannot be submitted from here.\n";
        return;
    }
    BenchmarkResultDialog dialog(nullptr, skin, reportFile, cpuSpeedGHz);
    dialog.ShowModal();
}

} // namespace Velmix::StandaloneDialogs
