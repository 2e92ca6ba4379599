#include "standalone/Console.h"

#include <iostream>
#include <unistd.h>

namespace Velmix {

namespace {
// Carriage return, then erase to the end of the line.
constexpr char CLEAR_LINE[] = "\r\033[K";
} // namespace

Console& Console::standardOutput() {
    static Console console(std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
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
    std::lock_guard lock(m_lock);
    m_out << CLEAR_LINE << text.toUtf8();
    m_out.flush();
    m_statusShown = true;
}

void Console::clearStatus() {
    std::lock_guard lock(m_lock);
    clearStatusLocked();
    m_out.flush();
}

} // namespace Velmix
