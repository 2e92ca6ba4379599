#include "base/platform/registry/RegistryStore.h"

#include "base/io/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Velmix {

namespace {

using Text = std::u16string;

// The file as lines, each kept as it was read so that a rewrite changes only the lines of the
// values it changes: comments, blank lines and lines that do not parse stay where they were.
struct Line {
    enum class Kind { OTHER, HEADER, VALUE };
    Kind kind = Kind::OTHER;
    /// The bytes of the line without its "\n"; empty for a line this process made.
    std::string raw;
    /// HEADER: the key it opens; VALUE: the key it belongs to (normalised).
    String key;
    RegistryStore::Value value;
    /// Written anew from key or value when the file is saved.
    bool changed = false;
};

using Document = std::vector<Line>;

// Serialises changes made by this process; the lock file serialises processes.
std::mutex g_writeMutex;

String normaliseKeyPath(const String& keyPath) {
    String result;
    result.reserve(keyPath.length());
    for (char16_t c : keyPath) {
        const bool separator = c == u'/' || c == u'\\';
        if (separator && (result.isEmpty() || result[result.length() - 1] == u'\\')) {
            continue;
        }
        result += separator ? u'\\' : c;
    }
    if (!result.isEmpty() && result[result.length() - 1] == u'\\') {
        result = result.substr(0, result.length() - 1);
    }
    return result;
}

Text toText(const String& text) {
    return Text(text.cStr(), std::size_t(text.length()));
}

String fromText(const Text& text) {
    return String(text.data(), int(text.size()));
}

// ---- reading -------------------------------------------------------------------------------

void skipBlanks(const Text& line, std::size_t& pos) {
    while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t')) {
        ++pos;
    }
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

bool parseQuoted(const Text& line, std::size_t& pos, Text& out) {
    skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != u'"') {
        return false;
    }
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const char16_t c = line[pos++];
        if (c == u'"') {
            return true;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) {
            return false;
        }
        const char16_t escaped = line[pos++];
        switch (escaped) {
        case u'\\': out += u'\\'; break;
        case u'"': out += u'"'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
            if (pos + 4 > line.size()) {
                return false;
            }
            unsigned unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexDigit(line[pos++]);
                if (digit < 0) {
                    return false;
                }
                unit = unit * 16 + unsigned(digit);
            }
            out += char16_t(unit);
            break;
        }
        default: return false;
        }
    }
    return false;
}

bool parseWord(const Text& line, std::size_t& pos, Text& word) {
    skipBlanks(line, pos);
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != u' ' && line[pos] != u'\t') {
        ++pos;
    }
    word = line.substr(start, pos - start);
    return !word.empty();
}

bool parseUnsigned(const Text& word, std::uint64_t limit, std::uint64_t& value) {
    if (word.empty() || word.size() > 20) {
        return false;
    }
    value = 0;
    for (char16_t c : word) {
        if (c < u'0' || c > u'9') {
            return false;
        }
        const std::uint64_t digit = c - u'0';
        if (value > (limit - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

bool atEnd(const Text& line, std::size_t pos) {
    skipBlanks(line, pos);
    return pos == line.size();
}

// "name" = type payload
bool parseValue(const Text& line, RegistryStore::Value& value) {
    std::size_t pos = 0;
    Text name;
    if (!parseQuoted(line, pos, name)) {
        return false;
    }
    skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != u'=') {
        return false;
    }
    ++pos;
    Text type;
    if (!parseWord(line, pos, type)) {
        return false;
    }
    value.name = fromText(name);
    if (type == u"sz" || type == u"expand_sz") {
        Text text;
        if (!parseQuoted(line, pos, text) || !atEnd(line, pos)) {
            return false;
        }
        value.type = type == u"sz" ? RegistryStore::TYPE_SZ : RegistryStore::TYPE_EXPAND_SZ;
        value.data = RegistryStore::stringData(fromText(text));
        return true;
    }
    if (type == u"dword" || type == u"qword") {
        Text word;
        std::uint64_t number = 0;
        const bool isDword = type == u"dword";
        if (!parseWord(line, pos, word) || !parseUnsigned(word, isDword ? 0xFFFFFFFFull : ~0ull, number) ||
            !atEnd(line, pos)) {
            return false;
        }
        value.type = isDword ? RegistryStore::TYPE_DWORD : RegistryStore::TYPE_QWORD;
        value.data = RegistryStore::numberData(number, isDword ? 4 : 8);
        return true;
    }
    // hex(<type>) bytes...
    if (type.size() < 6 || type.compare(0, 4, u"hex(") != 0 || type.back() != u')') {
        return false;
    }
    std::uint64_t typeCode = 0;
    if (!parseUnsigned(type.substr(4, type.size() - 5), 0xFFFFFFFFull, typeCode)) {
        return false;
    }
    value.type = std::uint32_t(typeCode);
    std::vector<std::uint8_t> bytes;
    Text byte;
    while (parseWord(line, pos, byte)) {
        if (byte.size() != 2 || hexDigit(byte[0]) < 0 || hexDigit(byte[1]) < 0) {
            return false;
        }
        bytes.push_back(std::uint8_t(hexDigit(byte[0]) * 16 + hexDigit(byte[1])));
    }
    value.data = Array<std::uint8_t>(int(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), value.data.data());
    return true;
}

bool isBlankOrComment(const std::string& raw) {
    const std::size_t first = raw.find_first_not_of(" \t\r");
    return first == std::string::npos || raw[first] == '#';
}

bool isValueOf(const Line& line, const String& key) {
    return line.kind == Line::Kind::VALUE && line.key.equalsIgnoreCase(key);
}

bool isHeaderOf(const Line& line, const String& key) {
    return line.kind == Line::Kind::HEADER && line.key.equalsIgnoreCase(key);
}

bool isBelow(const String& path, const String& key) {
    const String below = key + u"\\";
    return path.length() > below.length() && path.substr(0, below.length()).equalsIgnoreCase(below);
}

bool documentHasKey(const Document& document, const String& key) {
    return std::any_of(document.begin(), document.end(), [&](const Line& line) { return isHeaderOf(line, key); });
}

// The line that holds the value: the last of its name in the key, as later lines win.
const Line* findValue(const Document& document, const String& key, const String& name) {
    for (auto line = document.rbegin(); line != document.rend(); ++line) {
        if (isValueOf(*line, key) && line->value.name.equalsIgnoreCase(name)) {
            return &*line;
        }
    }
    return nullptr;
}

Document parse(const std::string& content) {
    Document document;
    String current; // empty before the first header and after a damaged one
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        Line entry;
        entry.raw = content.substr(start, end - start);
        start = end + 1;
        std::string trimmed = entry.raw;
        if (!trimmed.empty() && trimmed.back() == '\r') {
            trimmed.pop_back();
        }
        const Text line = toText(String::fromUtf8(trimmed));
        std::size_t pos = 0;
        skipBlanks(line, pos);
        if (pos == line.size() || line[pos] == u'#') {
        } else if (line[pos] == u'[') {
            const std::size_t close = line.rfind(u']');
            current = String();
            // A damaged header opens no key: the values below it belong to none until the next one.
            if (close != Text::npos && close > pos && atEnd(line, close + 1)) {
                current = normaliseKeyPath(fromText(line.substr(pos + 1, close - pos - 1)));
                if (!current.isEmpty()) {
                    entry.kind = Line::Kind::HEADER;
                    entry.key = current;
                }
            }
        } else if (!current.isEmpty() && parseValue(line, entry.value)) {
            entry.kind = Line::Kind::VALUE;
            entry.key = current;
        }
        document.push_back(std::move(entry));
    }
    return document;
}

struct Loaded {
    Document document;
    /// Why the file cannot be used (it is left alone); empty when it was read or is missing.
    String problem;
};

Loaded load(const FilePath& file) {
    Loaded loaded;
    const Io::RegularFileContent content = Io::readRegularFile(file, RegistryStore::MAX_FILE_BYTES);
    if (content.status == Io::RegularFileStatus::READ) {
        loaded.document = parse(content.bytes);
    } else if (content.status != Io::RegularFileStatus::MISSING) {
        loaded.problem = u"The registry store \"" + file.str() + u"\" " + String::fromUtf8(content.reason) +
                         u"; it is left as it is.";
    }
    return loaded;
}

// ---- writing -------------------------------------------------------------------------------

void appendQuoted(Text& out, const Text& text) {
    static const char16_t HEX[] = u"0123456789abcdef";
    out += u'"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool highSurrogate = c >= 0xD800 && c < 0xDC00;
        const bool lowSurrogate = c >= 0xDC00 && c < 0xE000;
        const bool pairedHigh = highSurrogate && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        const bool pairedLow = lowSurrogate && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00;
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            out += u"\\r";
        } else if (c == u'\t') {
            out += u"\\t";
        } else if (c < 0x20 || c == 0x7F || (highSurrogate && !pairedHigh) || (lowSurrogate && !pairedLow)) {
            out += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += HEX[(c >> shift) & 0xF];
            }
        } else {
            out += c;
        }
    }
    out += u'"';
}

// The text of a string value when its bytes are exactly UTF-16 plus one zero unit at the end.
bool stringOfData(const Array<std::uint8_t>& data, Text& text) {
    if (data.size() < 2 || data.size() % 2 != 0) {
        return false;
    }
    text.clear();
    for (int i = 0; i + 2 < data.size(); i += 2) {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            return false;
        }
        text += unit;
    }
    return data[data.size() - 2] == 0 && data[data.size() - 1] == 0;
}

std::uint64_t numberOfData(const Array<std::uint8_t>& data) {
    std::uint64_t number = 0;
    for (int i = data.size(); i-- > 0;) {
        number = (number << 8) | data[i];
    }
    return number;
}

std::string valueLine(const RegistryStore::Value& value) {
    static const char16_t HEX[] = u"0123456789abcdef";
    Text out;
    appendQuoted(out, toText(value.name));
    out += u" = ";
    Text text;
    if ((value.type == RegistryStore::TYPE_SZ || value.type == RegistryStore::TYPE_EXPAND_SZ) &&
        stringOfData(value.data, text)) {
        out += value.type == RegistryStore::TYPE_SZ ? u"sz " : u"expand_sz ";
        appendQuoted(out, text);
    } else if (value.type == RegistryStore::TYPE_DWORD && value.data.size() == 4) {
        out += u"dword " + toText(toString(numberOfData(value.data)));
    } else if (value.type == RegistryStore::TYPE_QWORD && value.data.size() == 8) {
        out += u"qword " + toText(toString(numberOfData(value.data)));
    } else {
        out += u"hex(" + toText(toString(value.type)) + u")";
        for (std::uint8_t byte : value.data) {
            out += u' ';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return fromText(out).toUtf8();
}

std::string serialise(const Document& document) {
    std::string out;
    for (const Line& line : document) {
        if (!line.changed) {
            out += line.raw;
        } else if (line.kind == Line::Kind::HEADER) {
            out += "[" + line.key.toUtf8() + "]";
        } else {
            out += valueLine(line.value);
        }
        out += '\n';
    }
    return out;
}

Line headerLine(const String& key) {
    Line line;
    line.kind = Line::Kind::HEADER;
    line.key = key;
    line.changed = true;
    return line;
}

Line commentLine(const std::string& text) {
    Line line;
    line.raw = text;
    return line;
}

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += std::size_t(count);
    }
    return true;
}

// A temporary file beside the store, created exclusively and never through a link.
int createTemporary(const std::string& path, std::string& temporary) {
    return Io::createExclusiveFile(path + ".tmp.", temporary);
}

// Loads the store under the locks, lets change edit it, and writes it back when change returns
// true. Returns false when change declined, the file cannot be used (RegistryStore::problem) or it
// could not be written.
template <typename Change>
bool modify(const FilePath& file, Change change) {
    std::lock_guard<std::mutex> processLock(g_writeMutex);
    if (!Io::createDirs(FilePath(file.parentDirectory()))) {
        return false;
    }
    const std::string path = file.nativeUtf8();
    const int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat lockInfo {};
    if (lockFd < 0 || ::fstat(lockFd, &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode)) {
        if (lockFd >= 0) {
            ::close(lockFd);
        }
        return false;
    }
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool written = false;
    Loaded loaded = load(file);
    const bool fresh = loaded.document.empty();
    if (loaded.problem.isEmpty() && change(loaded.document)) {
        if (fresh) {
            loaded.document.insert(loaded.document.begin(),
                                   {commentLine("# Velmix settings store: keys in [brackets], one value per line."),
                                    commentLine("")});
        }
        const std::string content = serialise(loaded.document);
        std::string temporary;
        const int fd = content.size() <= RegistryStore::MAX_FILE_BYTES ? createTemporary(path, temporary) : -1;
        if (fd >= 0) {
            const bool complete = writeAll(fd, content) && ::fsync(fd) == 0;
            written = ::close(fd) == 0 && complete && ::rename(temporary.c_str(), path.c_str()) == 0;
            if (!written) {
                ::unlink(temporary.c_str());
            }
        }
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return written;
}

} // namespace

FilePath RegistryStore::defaultFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const struct passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "/";
        }
        folder = std::string(home) + "/.config";
    }
    return FilePath(String::fromUtf8(folder + "/velmix/registry"));
}

String RegistryStore::problem() const {
    return load(m_file).problem;
}

Optional<RegistryStore::Value> RegistryStore::read(const String& keyPath, const String& name) const {
    const Document document = load(m_file).document;
    if (const Line* line = findValue(document, normaliseKeyPath(keyPath), name)) {
        return line->value;
    }
    return {};
}

bool RegistryStore::hasKey(const String& keyPath) const {
    return documentHasKey(load(m_file).document, normaliseKeyPath(keyPath));
}

Stack<RegistryStore::Value> RegistryStore::values(const String& keyPath) const {
    const String key = normaliseKeyPath(keyPath);
    const Document document = load(m_file).document;
    Stack<Value> result;
    for (const Line& line : document) {
        if (!isValueOf(line, key)) {
            continue;
        }
        // In the order of first appearance, with the value of the last line of that name.
        bool seen = false;
        for (const Value& listed : result) {
            seen = seen || listed.name.equalsIgnoreCase(line.value.name);
        }
        if (!seen) {
            Value value = findValue(document, key, line.value.name)->value;
            value.name = line.value.name;
            result.push(std::move(value));
        }
    }
    return result;
}

bool RegistryStore::write(const String& keyPath, const Value& value) {
    const String key = normaliseKeyPath(keyPath);
    if (key.isEmpty()) {
        return false;
    }
    return modify(m_file, [&](Document& document) {
        // The value's line is rewritten in place (keeping the name as first written); lines of the
        // same name that it shadowed go.
        auto existing = std::find_if(document.begin(), document.end(), [&](const Line& line) {
            return isValueOf(line, key) && line.value.name.equalsIgnoreCase(value.name);
        });
        if (existing != document.end()) {
            const String name = existing->value.name;
            existing->value = value;
            existing->value.name = name;
            existing->changed = true;
            const std::size_t kept = std::size_t(existing - document.begin());
            std::size_t index = 0;
            std::erase_if(document, [&](const Line& line) {
                const bool shadowed = index != kept && isValueOf(line, key) &&
                                      line.value.name.equalsIgnoreCase(value.name);
                ++index;
                return shadowed;
            });
            return true;
        }
        Line line;
        line.kind = Line::Kind::VALUE;
        line.key = key;
        line.value = value;
        line.changed = true;
        // After the last value of the key's last section, else right below its header.
        std::size_t insertAt = document.size();
        for (std::size_t i = document.size(); i-- > 0;) {
            if (isValueOf(document[i], key) || isHeaderOf(document[i], key)) {
                insertAt = i + 1;
                break;
            }
        }
        if (insertAt == document.size() && !documentHasKey(document, key)) {
            if (!document.empty()) {
                document.push_back(commentLine(""));
            }
            document.push_back(headerLine(key));
            insertAt = document.size();
        }
        document.insert(document.begin() + long(insertAt), std::move(line));
        return true;
    });
}

bool RegistryStore::remove(const String& keyPath, const String& name) {
    const String key = normaliseKeyPath(keyPath);
    return modify(m_file, [&](Document& document) {
        return std::erase_if(document, [&](const Line& line) {
                   return isValueOf(line, key) && line.value.name.equalsIgnoreCase(name);
               }) > 0;
    });
}

bool RegistryStore::removeKey(const String& keyPath) {
    const String key = normaliseKeyPath(keyPath);
    if (key.isEmpty()) {
        return false;
    }
    return modify(m_file, [&](Document& document) {
        // The key's headers and values and those of every key below it; other lines stay.
        return std::erase_if(document, [&](const Line& line) {
                   return line.kind != Line::Kind::OTHER && (line.key.equalsIgnoreCase(key) || isBelow(line.key, key));
               }) > 0;
    });
}

bool RegistryStore::removeEmptyKey(const String& keyPath) {
    const String key = normaliseKeyPath(keyPath);
    if (key.isEmpty()) {
        return false;
    }
    return modify(m_file, [&](Document& document) {
        // Empty: no value, no key below it and no line in its sections that did not parse.
        bool inKey = false;
        bool found = false;
        for (const Line& line : document) {
            if (line.kind == Line::Kind::HEADER) {
                inKey = line.key.equalsIgnoreCase(key);
                found = found || inKey;
                if (isBelow(line.key, key)) {
                    return false;
                }
            } else if (line.kind == Line::Kind::VALUE ? inKey : inKey && !isBlankOrComment(line.raw)) {
                return false;
            }
        }
        return found && std::erase_if(document, [&](const Line& line) { return isHeaderOf(line, key); }) > 0;
    });
}

Array<std::uint8_t> RegistryStore::stringData(const String& text) {
    Array<std::uint8_t> data(text.length() * 2 + 2);
    for (int i = 0; i < text.length(); ++i) {
        data[2 * i] = std::uint8_t(text[i] & 0xFF);
        data[2 * i + 1] = std::uint8_t(text[i] >> 8);
    }
    data[text.length() * 2] = 0;
    data[text.length() * 2 + 1] = 0;
    return data;
}

Array<std::uint8_t> RegistryStore::numberData(std::uint64_t number, int width) {
    Array<std::uint8_t> data(width);
    for (int i = 0; i < width; ++i) {
        data[i] = std::uint8_t(number >> (8 * i));
    }
    return data;
}

} // namespace Velmix
