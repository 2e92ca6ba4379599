#include "standalone/Console.h"

#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Velmix {

namespace {
// Carriage return, then erase to the end of the line.
constexpr char CLEAR_LINE[] = "\r\033[K";

/// The width of the terminal on standard output; 0 when it is not known.
int terminalColumns() {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
}
} // namespace

Console& Console::standardOutput() {
    static Console console(std::cout, std::cerr, isatty(STDOUT_FILENO) == 1, terminalColumns);
    return console;
}

void Console::clearStatusLocked() {
    if (m_statusShown) {
        m_out << CLEAR_LINE;
        m_statusShown = false;
    }
}

void Console::writeLine(const String& text) {
    std::lock_guard lock(m_lock);
    clearStatusLocked();
    m_out << text.toUtf8() << '\n';
    m_out.flush();
}

void Console::writeErrorLine(const String& text) {
    std::lock_guard lock(m_lock);
    clearStatusLocked();
    m_out.flush();
    m_errors << text.toUtf8() << '\n';
    m_errors.flush();
}

void Console::showStatus(const String& text) {
    if (!m_statusLines) {
        return;
    }
    // The last column stays free: a line that fills it wraps on some terminals.
    const int columns = m_columns ? m_columns() : 0;
    const String shown = columns > 1 && text.length() > columns - 1 ? text.substr(0, columns - 1) : text;
    std::lock_guard lock(m_lock);
    m_out << CLEAR_LINE << shown.toUtf8();
    m_out.flush();
    m_statusShown = true;
}

void Console::clearStatus() {
    std::lock_guard lock(m_lock);
    clearStatusLocked();
    m_out.flush();
}

} // namespace Velmix
