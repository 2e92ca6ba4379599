#pragma once
// The standalone renderer's console: whole lines, and on a terminal one status line that the
// next line or status replaces (render progress).
//
// Thread rules: every call is atomic; lines from several threads never mix.

#include "base/common/Memory.h"
#include "base/common/String.h"

#include <iosfwd>
#include <mutex>

namespace Velmix {

class Console : public Noncopyable {
public:
    /// Status lines are shown only when statusLines is set.
    Console(std::ostream& out, bool statusLines) : m_out(out), m_statusLines(statusLines) {}

    /// Standard output (UTF-8); status lines when it is a terminal.
    static Console& standardOutput();

    /// The text and a line end, after clearing a shown status line.
    void writeLine(const String& text);
    /// Replaces the status line with text; nothing without status lines.
    void showStatus(const String& text);
    /// Clears a shown status line.
    void clearStatus();

private:
    void clearStatusLocked();

    std::mutex m_lock;
    std::ostream& m_out;
    bool m_statusLines;
    bool m_statusShown = false;
};

} // namespace Velmix
