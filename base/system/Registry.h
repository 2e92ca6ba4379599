#pragma once
// The registry: a file-backed key store of our own (see base/platform/registry/RegistryStore.h)
// reached through the registry functions the rest of the system calls. Key paths are written with
// "/" between the parts and turned into "\"; keys and value names are found without regard to
// ASCII case. Readers report a missing key, a missing value or a value of another type as an empty
// result and never throw.

#include "base/common/Function.h"
#include "base/common/Optional.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/system/IRegistryValue.h"

#include <cstdint>

namespace Velmix::WinApi {

/// The roots under which key paths start.
enum class RegistryRoot { LOCAL_MACHINE, CURRENT_USER };

/// A 32-bit number value (type 4).
Optional<int> readRegistryInt(RegistryRoot root, String path, const String& name);
/// A 32-bit (zero-extended) or 64-bit number value (types 4, 11).
Optional<std::uint64_t> readRegistryUint64(RegistryRoot root, String path, const String& name);
/// A string value (types 1, 2; %-variables are not expanded), up to its first zero character.
Optional<String> readRegistryString(RegistryRoot root, String path, const String& name);
/// Calls callback once for every value of the key, in the order they were written; nothing when
/// the key is missing.
void enumerateRegistryValues(RegistryRoot root, String path, const Function<void(const IRegistryValue&)>& callback);

/// Writers of the store, for installers and tests; false when the store cannot be written.
bool writeRegistryInt(RegistryRoot root, String path, const String& name, std::uint32_t value);
bool writeRegistryUint64(RegistryRoot root, String path, const String& name, std::uint64_t value);
bool writeRegistryString(RegistryRoot root, String path, const String& name, const String& value,
                         bool expandable = false);
/// Removes one value; true when it existed.
bool deleteRegistryValue(RegistryRoot root, String path, const String& name);
/// Removes a key with everything below it; true when it existed.
bool deleteRegistryKey(RegistryRoot root, String path);
/// Removes a key only when nothing at all is left under it (no value, no key below it); true when
/// it was removed.
bool deleteEmptyRegistryKey(RegistryRoot root, String path);

/// Why the store cannot be used (its file is not a regular file or too large), naming the file;
/// empty when it can. While it cannot, readers find nothing and writers fail.
String registryStoreProblem();

/// The installation folder of the host application of the given release year (2011 ...), from
/// "Installdir" under "SOFTWARE/Autodesk/3zuRev/<year - 1998>.0" or ".../3zuRevDesign/...", each
/// tried without a language and then with the English, French, German, Japanese, Korean and
/// Chinese language keys; empty when none is found.
Optional<FilePath> maxInstallPath(int year);
/// The render queue manager's folder, from "InstallDir" under
/// "SOFTWARE/Wow6432Node/Autodesk/backburner/<version>.0", else "SOFTWARE/Autodesk/backburner/...".
Optional<FilePath> backburnerInstallPath(int version);

} // namespace Velmix::WinApi
