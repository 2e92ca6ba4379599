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

struct Key {
    String path; // normalised: "\" separators, no leading or trailing separator
    std::vector<RegistryStore::Value> values;
};

using Document = std::vector<Key>;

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

Key* findKey(Document& document, const String& path) {
    for (Key& key : document) {
        if (key.path.equalsIgnoreCase(path)) {
            return &key;
        }
    }
    return nullptr;
}

RegistryStore::Value* findValue(Key& key, const String& name) {
    for (RegistryStore::Value& value : key.values) {
        if (value.name.equalsIgnoreCase(name)) {
            return &value;
        }
    }
    return nullptr;
}

Document parse(const std::string& content) {
    Document document;
    Key* current = nullptr;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string raw = content.substr(start, end - start);
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        const Text line = toText(String::fromUtf8(raw));
        std::size_t pos = 0;
        skipBlanks(line, pos);
        if (pos == line.size() || line[pos] == u'#') {
            continue;
        }
        if (line[pos] == u'[') {
            const std::size_t close = line.rfind(u']');
            current = nullptr;
            if (close == Text::npos || close < pos || !atEnd(line, close + 1)) {
                continue; // a damaged header: its values are dropped with it
            }
            const String path = normaliseKeyPath(fromText(line.substr(pos + 1, close - pos - 1)));
            if (path.isEmpty()) {
                continue;
            }
            current = findKey(document, path);
            if (!current) {
                document.push_back({path, {}});
                current = &document.back();
            }
            continue;
        }
        RegistryStore::Value value;
        if (!current || !parseValue(line, value)) {
            continue;
        }
        if (RegistryStore::Value* existing = findValue(*current, value.name)) {
            *existing = std::move(value);
        } else {
            current->values.push_back(std::move(value));
        }
    }
    return document;
}

std::string readWholeFile(const FilePath& file) {
    std::string content;
    const int fd = ::open(file.nativeUtf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return content;
    }
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char block[8192];
        for (;;) {
            const ssize_t count = ::read(fd, block, sizeof(block));
            if (count > 0) {
                content.append(block, std::size_t(count));
            } else if (count == 0 || errno != EINTR) {
                break;
            }
        }
    }
    ::close(fd);
    return content;
}

Document load(const FilePath& file) {
    return parse(readWholeFile(file));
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

std::string serialise(const Document& document) {
    static const char16_t HEX[] = u"0123456789abcdef";
    Text out = u"# Velmix settings store: keys in [brackets], one value per line.\n";
    for (const Key& key : document) {
        out += u"\n[";
        out += toText(key.path);
        out += u"]\n";
        for (const RegistryStore::Value& value : key.values) {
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
            out += u'\n';
        }
    }
    return fromText(out).toUtf8();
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

// Loads the store under the locks, lets change edit it, and writes it back when change returns
// true. Returns false when change declined or the file could not be written.
template <typename Change>
bool modify(const FilePath& file, Change change) {
    std::lock_guard<std::mutex> processLock(g_writeMutex);
    if (!Io::createDirs(FilePath(file.parentDirectory()))) {
        return false;
    }
    const std::string path = file.nativeUtf8();
    const int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        return false;
    }
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool written = false;
    Document document = load(file);
    if (change(document)) {
        static std::atomic<unsigned> counter{0};
        const std::string temporary = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool complete = writeAll(fd, serialise(document)) && ::fsync(fd) == 0;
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

Optional<RegistryStore::Value> RegistryStore::read(const String& keyPath, const String& name) const {
    Document document = load(m_file);
    Key* key = findKey(document, normaliseKeyPath(keyPath));
    if (!key) {
        return {};
    }
    Value* value = findValue(*key, name);
    if (!value) {
        return {};
    }
    return std::move(*value);
}

bool RegistryStore::hasKey(const String& keyPath) const {
    Document document = load(m_file);
    return findKey(document, normaliseKeyPath(keyPath)) != nullptr;
}

Stack<RegistryStore::Value> RegistryStore::values(const String& keyPath) const {
    Document document = load(m_file);
    Stack<Value> result;
    if (Key* key = findKey(document, normaliseKeyPath(keyPath))) {
        for (Value& value : key->values) {
            result.push(std::move(value));
        }
    }
    return result;
}

bool RegistryStore::write(const String& keyPath, const Value& value) {
    const String path = normaliseKeyPath(keyPath);
    if (path.isEmpty()) {
        return false;
    }
    return modify(m_file, [&](Document& document) {
        Key* key = findKey(document, path);
        if (!key) {
            document.push_back({path, {}});
            key = &document.back();
        }
        if (Value* existing = findValue(*key, value.name)) {
            existing->type = value.type;
            existing->data = value.data;
        } else {
            key->values.push_back(value);
        }
        return true;
    });
}

bool RegistryStore::remove(const String& keyPath, const String& name) {
    const String path = normaliseKeyPath(keyPath);
    return modify(m_file, [&](Document& document) {
        Key* key = findKey(document, path);
        if (!key) {
            return false;
        }
        for (std::size_t i = 0; i < key->values.size(); ++i) {
            if (key->values[i].name.equalsIgnoreCase(name)) {
                key->values.erase(key->values.begin() + long(i));
                return true;
            }
        }
        return false;
    });
}

bool RegistryStore::removeKey(const String& keyPath) {
    const String path = normaliseKeyPath(keyPath);
    if (path.isEmpty()) {
        return false;
    }
    const String below = path + u"\\";
    return modify(m_file, [&](Document& document) {
        const std::size_t before = document.size();
        std::erase_if(document, [&](const Key& key) {
            return key.path.equalsIgnoreCase(path) ||
                   (key.path.length() > below.length() && key.path.substr(0, below.length()).equalsIgnoreCase(below));
        });
        return document.size() != before;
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
