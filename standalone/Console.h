#pragma once
// The standalone renderer's console: whole lines on standard output, warnings and errors on
// standard error, and on a terminal one status line that the next line or status replaces
// (render progress). The status line is cut to the terminal's width, so that it never wraps
// onto a second line that the next status could not replace.
//
// Thread rules: every call is atomic; lines from several threads never mix.

#include "base/common/Memory.h"
#include "base/common/String.h"

#include <iosfwd>
#include <mutex>

namespace Velmix {

class Console : public Noncopyable {
public:
    /// Lines to out, error lines to errors; status lines (on out) only when statusLines is set, cut
    /// to the width columns() answers (0: not cut).
    Console(std::ostream& out, std::ostream& errors, bool statusLines, int (*columns)() = nullptr)
        : m_out(out), m_errors(errors), m_statusLines(statusLines), m_columns(columns) {}

    /// Standard output and standard error (UTF-8); status lines when standard output is a
    /// terminal.
    static Console& standardOutput();

    /// Whether a status line is shown (a terminal).
    bool hasStatusLine() const { return m_statusLines; }
    /// The text and a line end, after clearing a shown status line.
    void writeLine(const String& text);
    /// The same on the error stream.
    void writeErrorLine(const String& text);
    /// Replaces the status line with text, cut to one column less than the width; nothing without
    /// status lines.
    void showStatus(const String& text);
    /// Clears a shown status line.
    void clearStatus();

private:
    void clearStatusLocked();

    std::mutex m_lock;
    std::ostream& m_out;
    std::ostream& m_errors;
    bool m_statusLines;
    int (*m_columns)();
    bool m_statusShown = false;
};

} // namespace Velmix
