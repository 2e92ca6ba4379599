#include "core/api/ConfParser.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/io/FileInputStream.h"
#include "base/io/FileSystem.h"
#include "base/io/TextFileWriter.h"
#include "base/io/TextInputStream.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingText.h"
#include "core/api/Settings.h"

#include <vector>

namespace Velmix {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

int skipBlanks(const String& text, int i) {
    while (i < text.length() && isBlank(text[i])) {
        ++i;
    }
    return i;
}

// The run of non-blank characters from i (after blanks); i moves past it.
String readWord(const String& text, int& i) {
    i = skipBlanks(text, i);
    const int start = i;
    while (i < text.length() && !isBlank(text[i])) {
        ++i;
    }
    return text.substr(start, i - start);
}

// A bare word up to a tab, line feed, carriage return or space, or a quoted text in which \"
// stands for a quote. A quoted text whose closing quote is missing throws, except when the line
// ends in \": only a text ending in a backslash is written that way, so that backslash is kept
// and the quote closes the text.
String readStringValue(const String& text, int i) {
    while (i < text.length() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    String value;
    if (i >= text.length() || text[i] != u'"') {
        while (i < text.length() && text[i] != u'\t' && text[i] != u'\n' && text[i] != u'\r' && text[i] != u' ') {
            value += text[i++];
        }
        return value;
    }
    for (++i; i < text.length(); ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            return value;
        }
        if (c == u'\\' && i + 1 < text.length() && text[i + 1] == u'"') {
            if (i + 2 == text.length()) {
                value += u'\\';
                return value;
            }
            value += u'"';
            ++i;
            continue;
        }
        value += c;
    }
    Str::throwReadExportedStringException(u"Incorrectly escaped string");
}

/// The settings-file word of a type, right-aligned in six columns.
String typeColumn(int type) {
    const String word = propertyFileTypeName(type);
    if (word.isEmpty()) {
        VELMIX_STOP();
    }
    String column = word;
    while (column.length() < 6) {
        column = u" " + column;
    }
    return column;
}

// Equality as the writer decides "unchanged": floats equal when neither is less (NaN on either
// side counts as equal), vectors per component, strings by code units.
bool equalsDefault(const PropertyDescriptor& descriptor, const PropertyValue& value) {
    const PropertyValue& def = descriptor.defaultValue;
    switch (descriptor.type) {
    case PropertyValue::INT:
        return value.getInt() == def.getInt();
    case PropertyValue::BOOL:
        return value.getBool() == def.getBool();
    case PropertyValue::FLOAT: {
        const float a = value.getFloat(), b = def.getFloat();
        return !(a < b) && !(a > b);
    }
    case PropertyValue::VEC3: {
        const Float4 a = value.getVector(), b = def.getVector();
        for (int i = 0; i < 3; ++i) {
            if (a[i] < b[i] || a[i] > b[i]) {
                return false;
            }
        }
        return true;
    }
    case PropertyValue::STRING:
        return value.getString() == def.getString();
    default:
        VELMIX_STOP();
    }
}

void writeLines(const std::vector<String>& header, const std::vector<String>& lines, const FilePath& path) {
    bool ascii = true;
    for (const String& line : lines) {
        for (char16_t c : line) {
            ascii = ascii && c < 0x80;
        }
    }
    TextFileWriter writer;
    writer.open(path, TextFileWriter::REPLACE_WHEN_CLOSED);
    if (!ascii) {
        writer.writeByteOrderMark();
    }
    for (const String& line : header) {
        writer << line << EOL;
    }
    for (const String& line : lines) {
        writer << line << EOL;
    }
    writer.close();
}

} // namespace

String ConfParser::formatLine(const PropertyDescriptor& descriptor, const PropertyValue& value) {
    String text;
    if (descriptor.serializer) {
        text = descriptor.serializer->toString(value);
        // A number without a name is written as the number, which reads back.
        if (text.isEmpty()) {
            text = toString(value.getInt());
        }
    } else {
        value.checkType(descriptor.type);
        text = descriptor.type == PropertyValue::STRING ? Str::getExportString(value.getString())
                                                        : Detail::formatSettingValue(value);
    }
    return typeColumn(descriptor.type) + u" " + descriptor.key + u"      = " + text;
}

void ConfParser::fail(const String& text) const {
    throw Exception("Error in .conf file '" + m_path.genericStr() + u"' (line " + toString(m_lineNumber) + u") : " +
                    text + u".\n Whole line : " + m_currentLine);
}

void ConfParser::applyLine(const String& line) {
    m_currentLine = line;
    String trimmed = line;
    trimmed.trim();
    if (trimmed.isEmpty() || trimmed[0] == u'#') {
        return;
    }
    int i = 0;
    const String firstWord = readWord(trimmed, i);
    const String typeWord = firstWord.toLower();
    const int type = propertyTypeOfFileName(typeWord);
    const String key = readWord(trimmed, i);
    i = skipBlanks(trimmed, i);
    // Every message names the setting: the key, or what stands where it should.
    if (key == String(u"=")) {
        fail(type == PropertyValue::NONE ? u"Missing type before '" + firstWord + u"' (int, float, bool, vec3 or string)"
                                         : u"Missing setting name after '" + typeWord + u"'");
    }
    if (i >= trimmed.length() || trimmed[i] != u'=') {
        fail(key.isEmpty() ? String(u"Missing '='") : u"Missing '=' after '" + key + u"'");
    }
    ++i;
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(key);
    if (!descriptor) {
        fail(u"Unknown property '" + key + u"'");
    }
    const String name = u"'" + descriptor->key + u"'";

    PropertyValue value;
    if (descriptor->serializer) {
        // The value decides, whatever the type word says.
        value = descriptor->serializer->fromString(trimmed.substr(i));
        if (!value.hasValue()) {
            String text = trimmed.substr(i);
            text.trim();
            fail(u"Unknown value '" + text + u"' of " + name + u": a number or one of its names");
        }
    } else if (type == PropertyValue::NONE) {
        fail(u"Unknown type: " + typeWord + u" (" + name + u" is " + propertyFileTypeName(descriptor->type).toLower() +
             u")");
    } else if (type != descriptor->type) {
        // Stored, it would fail only when the render reads it.
        fail(name + u" is " + propertyFileTypeName(descriptor->type).toLower() + u", not " + typeWord);
    } else if (type == PropertyValue::INT) {
        int number = 0;
        if (Detail::readStreamInt(trimmed, i, number) < 0) {
            fail(u"invalid value declaration of " + name + u": an int is needed");
        }
        value = PropertyValue(number);
    } else if (type == PropertyValue::FLOAT) {
        float number = 0.f;
        if (Detail::readStreamFloat(trimmed, i, number) < 0) {
            fail(u"invalid value declaration of " + name + u": a float is needed");
        }
        value = PropertyValue(number);
    } else if (type == PropertyValue::BOOL) {
        String word = readWord(trimmed, i);
        if (word.isEmpty()) {
            fail(u"incomplete line: no value of " + name);
        }
        word.trim();
        if (word == String(u"true")) {
            value = PropertyValue(true);
        } else if (word == String(u"false")) {
            value = PropertyValue(false);
        } else {
            fail(u"boolean needs to be 'true' or 'false' for " + name);
        }
    } else if (type == PropertyValue::VEC3) {
        float v[3];
        for (float& component : v) {
            i = Detail::readStreamFloat(trimmed, i, component);
            if (i < 0) {
                fail(u"invalid value declaration of " + name + u": three floats are needed");
            }
        }
        value = PropertyValue(v[0], v[1], v[2]);
    } else {
        try {
            value = PropertyValue(readStringValue(trimmed, i));
        } catch (const Exception& e) {
            fail(e.getMessage() + u" in the value of " + name);
        }
    }

    // A value outside the setting's range is refused with the line, whatever settings store takes
    // it: the value held before stays.
    if (const Optional<String> error = descriptor->rangeError(value)) {
        fail(error.get());
    }
    try {
        m_settings->set(descriptor->id, value);
    } catch (const Exception& e) {
        fail(e.getMessage());
    }
}

Optional<String> ConfParser::readLine(Io::TextInputStream& stream) {
    try {
        return stream.readLine();
    } catch (const Exception& e) {
        // The rest of the file cannot be read (half a UTF-16 unit at its end, a failing disk):
        // the parse ends, naming the file and the line.
        ++m_lineNumber;
        m_currentLine = String();
        fail(e.getMessage());
    }
}

void ConfParser::parseStream(Io::TextInputStream& stream) {
    m_lineNumber = 0;
    while (const Optional<String> line = readLine(stream)) {
        ++m_lineNumber;
        try {
            applyLine(line.get());
        } catch (const Exception& e) {
            if (!m_flags.has(ConfParserFlag::LOG_ERRORS_AND_CONTINUE)) {
                throw Exception(e.getMessage());
            }
            if (m_logger) {
                m_logger->log(LogMessage(LogMessage::ERROR, -2, e.getMessage(), String()));
            }
        }
    }
}

void ConfParser::parseFile(const FilePath& path, Abstract::Settings* settings, Flags<ConfParserFlag> flags,
                           Abstract::Logger* logger) {
    m_settings = settings;
    m_path = path;
    m_logger = logger;
    m_flags = flags;
    if (flags.has(ConfParserFlag::CREATE_DEFAULT_IF_MISSING) && !Io::fileExists(path)) {
        writeDefaultFile(path);
    }
    Io::TextInputStream stream(path, Io::FileInputStream::SHARE_READ);
    parseStream(stream);
}

void ConfParser::parseInputStream(Io::TextInputStream& stream, Abstract::Settings* settings,
                                  Flags<ConfParserFlag> flags, Abstract::Logger* logger, const FilePath& name) {
    m_settings = settings;
    m_path = name;
    m_logger = logger;
    m_flags = flags;
    parseStream(stream);
}

bool ConfParser::parseLine(const String& line, Abstract::Settings* settings) {
    m_settings = settings;
    m_lineNumber = 0;
    m_logger = nullptr;
    m_flags = Flags<ConfParserFlag>();
    try {
        applyLine(line);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void ConfParser::save(const Abstract::Settings* settings, const FilePath& path, bool onlyChanged) {
    std::vector<String> lines;
    for (int n = 0; n < PropertyDescriptor::descriptorsCount(); ++n) {
        const PropertyDescriptor& descriptor = *PropertyDescriptor::getNth(n);
        if (!(descriptor.flags & PropertyDescriptor::SCENE_SETTING)) {
            continue;
        }
        const PropertyValue value = settings->get(descriptor.id);
        if (onlyChanged && !(descriptor.flags & PropertyDescriptor::ALWAYS_SAVED) && equalsDefault(descriptor, value)) {
            continue;
        }
        lines.push_back(formatLine(descriptor, value));
    }
    writeLines({}, lines, path);
}

FilePath ConfParser::getDefaultConfFileName() {
    return FilePath("Config-" + toString(PropertyDescriptor::descriptorsHash()) + u".conf");
}

void ConfParser::writeDefaultFile(const FilePath& path) {
    const std::vector<String> header = {
        u"#####################################################",
        u"# Default Velmix auto-generated initial config file #",
        u"#                                                   #",
        u"# format:                                           #",
        u"# type name   =   value                             #",
        u"#####################################################",
    };
    std::vector<String> lines;
    for (int n = 0; n < PropertyDescriptor::descriptorsCount(); ++n) {
        const PropertyDescriptor& descriptor = *PropertyDescriptor::getNth(n);
        if (descriptor.flags & PropertyDescriptor::SCENE_SETTING) {
            lines.push_back(formatLine(descriptor, descriptor.defaultValue));
        }
    }
    writeLines(header, lines, path);
}

} // namespace Velmix
