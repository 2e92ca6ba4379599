#include "base/system/Registry.h"

#include "base/common/Stack.h"
#include "base/platform/registry/RegistryStore.h"

namespace Velmix::WinApi {

namespace {

String keyOf(RegistryRoot root, const String& path) {
    const char16_t* prefix = root == RegistryRoot::LOCAL_MACHINE ? u"HKEY_LOCAL_MACHINE\\" : u"HKEY_CURRENT_USER\\";
    return prefix + path;
}

RegistryStore store() {
    return RegistryStore(RegistryStore::defaultFile());
}

Optional<RegistryStore::Value> readValue(RegistryRoot root, String& path, const String& name) {
    path.replace(u"/", u"\\");
    return store().read(keyOf(root, path), name);
}

std::uint64_t littleEndian(const Array<std::uint8_t>& data) {
    std::uint64_t number = 0;
    for (int i = data.size(); i-- > 0;) {
        number = (number << 8) | data[i];
    }
    return number;
}

bool writeValue(RegistryRoot root, String& path, const String& name, std::uint32_t type, Array<std::uint8_t> data) {
    path.replace(u"/", u"\\");
    RegistryStore::Value value;
    value.name = name;
    value.type = type;
    value.data = std::move(data);
    return store().write(keyOf(root, path), value);
}

class StoredValue final : public IRegistryValue {
public:
    explicit StoredValue(const RegistryStore::Value& value) : m_value(value) {}
    String name() const override { return m_value.name; }
    std::uint32_t type() const override { return m_value.type; }
    Array<std::uint8_t> data() const override { return m_value.data; }

private:
    const RegistryStore::Value& m_value;
};

} // namespace

Optional<int> readRegistryInt(RegistryRoot root, String path, const String& name) {
    const Optional<RegistryStore::Value> value = readValue(root, path, name);
    if (!value || value->type != RegistryStore::TYPE_DWORD || value->data.size() != 4) {
        return {};
    }
    return int(std::uint32_t(littleEndian(value->data)));
}

Optional<std::uint64_t> readRegistryUint64(RegistryRoot root, String path, const String& name) {
    const Optional<RegistryStore::Value> value = readValue(root, path, name);
    if (!value || !((value->type == RegistryStore::TYPE_DWORD && value->data.size() == 4) ||
                    (value->type == RegistryStore::TYPE_QWORD && value->data.size() == 8))) {
        return {};
    }
    return littleEndian(value->data);
}

Optional<String> readRegistryString(RegistryRoot root, String path, const String& name) {
    const Optional<RegistryStore::Value> value = readValue(root, path, name);
    if (!value || (value->type != RegistryStore::TYPE_SZ && value->type != RegistryStore::TYPE_EXPAND_SZ)) {
        return {};
    }
    String text;
    for (int i = 0; i + 1 < value->data.size(); i += 2) {
        const char16_t unit = char16_t(value->data[i] | (value->data[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return text;
}

void enumerateRegistryValues(RegistryRoot root, String path, const Function<void(const IRegistryValue&)>& callback) {
    path.replace(u"/", u"\\");
    const Stack<RegistryStore::Value> values = store().values(keyOf(root, path));
    for (const RegistryStore::Value& value : values) {
        callback(StoredValue(value));
    }
}

bool writeRegistryInt(RegistryRoot root, String path, const String& name, std::uint32_t value) {
    return writeValue(root, path, name, RegistryStore::TYPE_DWORD, RegistryStore::numberData(value, 4));
}

bool writeRegistryUint64(RegistryRoot root, String path, const String& name, std::uint64_t value) {
    return writeValue(root, path, name, RegistryStore::TYPE_QWORD, RegistryStore::numberData(value, 8));
}

bool writeRegistryString(RegistryRoot root, String path, const String& name, const String& value, bool expandable) {
    return writeValue(root, path, name, expandable ? RegistryStore::TYPE_EXPAND_SZ : RegistryStore::TYPE_SZ,
                      RegistryStore::stringData(value));
}

bool deleteRegistryValue(RegistryRoot root, String path, const String& name) {
    path.replace(u"/", u"\\");
    return store().remove(keyOf(root, path), name);
}

bool deleteRegistryKey(RegistryRoot root, String path) {
    path.replace(u"/", u"\\");
    return store().removeKey(keyOf(root, path));
}

bool deleteEmptyRegistryKey(RegistryRoot root, String path) {
    path.replace(u"/", u"\\");
    return store().removeEmptyKey(keyOf(root, path));
}

String registryStoreProblem() {
    return store().problem();
}

Optional<FilePath> maxInstallPath(int year) {
    static const char16_t* const SUFFIXES[] = {u"",           u"/MAX-1:409", u"/MAX-1:40C", u"/MAX-1:407",
                                               u"/MAX-1:411", u"/MAX-1:412", u"/MAX-1:804"};
    const String version = toString(year - 1998) + u".0";
    for (const char16_t* suffix : SUFFIXES) {
        for (const char16_t* product : {u"SOFTWARE/Autodesk/3zuRev/", u"SOFTWARE/Autodesk/3zuRevDesign/"}) {
            if (Optional<String> folder = readRegistryString(RegistryRoot::LOCAL_MACHINE, product + version + suffix,
                                                             u"Installdir")) {
                return FilePath(std::move(*folder));
            }
        }
    }
    return {};
}

Optional<FilePath> backburnerInstallPath(int version) {
    const String key = toString(version) + u".0";
    for (const char16_t* base : {u"SOFTWARE/Wow6432Node/Autodesk/backburner/", u"SOFTWARE/Autodesk/backburner/"}) {
        if (Optional<String> folder = readRegistryString(RegistryRoot::LOCAL_MACHINE, base + key, u"InstallDir")) {
            return FilePath(std::move(*folder));
        }
    }
    return {};
}

} // namespace Velmix::WinApi
