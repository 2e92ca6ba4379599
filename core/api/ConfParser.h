#pragma once
// The settings text file (".conf"): one line per setting, "type key = value". Reads such text
// into a host's settings, writes the scene settings of a settings object, and writes the default
// settings file.
//
// Lines are trimmed; empty lines and lines starting with "#" are skipped. Type words ("int",
// "float", "bool", "vec3", "string", any case) choose how the value is read; keys are the
// registered descriptor keys, any case; the type word must be the setting's type (enumeration
// settings take a number or a name whatever the type word). Numbers are read and written with "C"
// rules; floats are written with as many digits as reading them back exactly needs. A number
// outside its setting's range makes its line bad ("Illegal value of property <key>: '<value>';
// required: Between <min> and <max>"): the line is not applied.
//
// A bad line is reported as "Error in .conf file '<file>' (line <n>) : <reason naming the
// setting>.\n Whole line : <line>": an unknown key, a type word that is missing, unknown or not
// the setting's, a value that does not read or lies outside the range.
//
// Thread rules: one thread per parser; the descriptor registry must be complete.

#include "base/common/Flags.h"
#include "base/common/Optional.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

namespace Velmix {

namespace Abstract {
class Logger;
class Settings;
} // namespace Abstract

namespace Io {
class TextInputStream;
}

class PropertyDescriptor;
class PropertyValue;

enum class ConfParserFlag : unsigned {
    /// parseFile writes the default file first when the file does not exist.
    CREATE_DEFAULT_IF_MISSING = 0x400,
    /// A bad line is reported to the logger (type 40, code -2) and parsing goes on; without it
    /// the first bad line ends the parse with an Exception.
    LOG_ERRORS_AND_CONTINUE = 0x100000,
};
VELMIX_DECLARE_FLAG_OPERATORS(ConfParserFlag)

class ConfParser {
public:
    /// Reads a file into settings. A file that cannot be opened throws Exception::fileAccess
    /// whatever the flags. Lines read before a bad line stay applied.
    void parseFile(const FilePath& path, Abstract::Settings* settings, Flags<ConfParserFlag> flags,
                   Abstract::Logger* logger);
    /// The same for an open stream (left open at its end); messages name the file as name.
    void parseInputStream(Io::TextInputStream& stream, Abstract::Settings* settings,
                          Flags<ConfParserFlag> flags, Abstract::Logger* logger,
                          const FilePath& name = FilePath(u"Io::TextInputStream"));
    /// Parses one line (line number 0, no flags): true when it was applied or skipped, false when
    /// it was bad (out of range included).
    bool parseLine(const String& line, Abstract::Settings* settings);

    /// Writes one line per scene setting in registration order; with onlyChanged, settings equal
    /// to their default are left out unless they are always saved. A value whose type is not the
    /// setting's throws the type-mismatch Exception; a target that cannot be opened throws
    /// Exception::fileAccess.
    static void save(const Abstract::Settings* settings, const FilePath& path, bool onlyChanged);
    /// "Config-" + the descriptors' hash + ".conf".
    static FilePath getDefaultConfFileName();
    /// Writes the default settings file: a header, then every scene setting at its default.
    static void writeDefaultFile(const FilePath& path);

    /// The written line of one setting: the type column, the key, "      = " and the value text.
    static String formatLine(const PropertyDescriptor& descriptor, const PropertyValue& value);

private:
    void parseStream(Io::TextInputStream& stream);
    /// The next line; a stream that cannot be read further ends the parse with the file's error
    /// whatever the flags.
    Optional<String> readLine(Io::TextInputStream& stream);
    /// Applies one line; throws Exception for a bad one.
    void applyLine(const String& line);
    [[noreturn]] void fail(const String& text) const;

    int m_lineNumber = 0;
    Abstract::Settings* m_settings = nullptr;
    FilePath m_path;
    String m_currentLine;
    Abstract::Logger* m_logger = nullptr;
    Flags<ConfParserFlag> m_flags;
};

} // namespace Velmix
