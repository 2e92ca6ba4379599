/*
 * Loads plug-in libraries and lists their classes with the host, and takes both back on unload.
 * Load refuses a damaged file before mapping it, resolves the entry points, checks the release,
 * starts the library and gathers its descriptors; only then does it touch the class directory,
 * DllDir and the list of loaded libraries. A failure at any step undoes the earlier ones, fills
 * the error text and returns false. UnloadAll, which the destructor also runs, walks that list
 * backwards.
 */
#include "host/app/PluginLoader.h"

#include "base/common/Exception.h"
#include "host/app/DllDir.h"
#include "host/app/Interface.h"
#include "host/app/PluginApi.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Velmix::Host {

namespace {

struct EntryPoints {
    LibDescriptionFunction description = nullptr;
    LibNumberClassesFunction numberClasses = nullptr;
    LibClassDescFunction classDesc = nullptr;
    LibVersionFunction version = nullptr;
    LibInitializeFunction initialize = nullptr;
    LibShutdownFunction shutdown = nullptr;
    CanAutoDeferFunction canAutoDefer = nullptr;
};

// Resolves one entry point by name. Only the first absent name is kept in missing, so the caller
// can look up all of them and test once at the end.
template <typename F>
bool find(void* handle, const char* name, F& function, MSTR& missing) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function && missing.empty()) {
        missing = toHost(String(name));
    }
    return function != nullptr;
}

/// Why a 64-bit ELF file cannot be mapped whole, or empty. The loader maps every segment's file
/// range without comparing it with the file's size, and touching a page past the end of the file
/// kills the process (SIGBUS): a file cut short must be refused before it is loaded. Files that
/// cannot be opened or are not 64-bit little-endian ELF are left to the loader, which refuses
/// them with its own reason.
String damagedElfReason(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return String();
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return String();
    }
    const std::uint64_t size = std::uint64_t(info.st_size);
    const auto readAt = [&](std::uint64_t offset, void* buffer, std::size_t n) {
        // A short read counts as a failure, so callers never work on a partly filled buffer.
        return ::pread(fd, buffer, n, off_t(offset)) == ssize_t(n);
    };
    Elf64_Ehdr header{};
    // The four magic bytes are read on their own first. A 40-byte file that starts with them is
    // thus reported as cut short, while a 40-byte text file is left to the loader.
    if (size < SELFMAG || !readAt(0, header.e_ident, SELFMAG) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return String();
    }
    if (size < sizeof header || !readAt(0, &header, sizeof header)) {
        return "the file is cut short (" + toString(std::int64_t(size)) + " bytes, less than an ELF header)";
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return String();
    }
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0) {
        return String("the file is damaged (its ELF header describes no program headers)");
    }
    const std::uint64_t tableBytes = std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr);
    // Testing the offset first keeps the subtraction from wrapping below zero. With 10 headers of
    // 56 bytes at offset 64 in a 500-byte file, 560 exceeds the remaining 436 and the file is
    // refused.
    if (header.e_phoff > size || tableBytes > size - header.e_phoff) {
        return "the file is cut short or damaged (its program headers end past its " +
               toString(std::int64_t(size)) + " bytes)";
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!readAt(header.e_phoff, segments.data(), tableBytes)) {
        return String("the file cannot be read");
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Elf64_Phdr& segment = segments[i];
        // Comparing with size - p_offset avoids a sum that could overflow on damaged values. In a
        // 1000-byte file, a segment at 900 with 200 file bytes fails because only 100 remain.
        // Segments without file bytes, such as pure zero-filled data, need nothing from the file
        // and pass.
        if (segment.p_filesz != 0 && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
            // The end is only for the message: it saturates instead of wrapping, and is then
            // capped at INT64_MAX because it is printed as a signed number.
            const std::uint64_t end = segment.p_filesz > UINT64_MAX - segment.p_offset
                                          ? UINT64_MAX
                                          : segment.p_offset + segment.p_filesz;
            return "the file is cut short or damaged (its segment " + toString(std::int64_t(i)) + " ends at byte " +
                   toString(std::int64_t(std::min<std::uint64_t>(end, INT64_MAX))) + ", past its " +
                   toString(std::int64_t(size)) + " bytes)";
        }
    }
    return String();
}

// Turns the exception being handled into text by rethrowing it. Call it only inside a catch block:
// with no active exception, the bare throw ends the process.
String describeException() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.getMessage();
    } catch (const std::exception& e) {
        return String::fromUtf8(e.what());
    } catch (...) {
        return "an unknown exception";
    }
}

} // namespace

// dladdr returns 0 when no loaded library contains the address; otherwise dli_fbase is the base at
// which that library is mapped.
HINSTANCE ModuleOfAddress(const void* address) {
    Dl_info info;
    if (dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

PluginManager::~PluginManager() { UnloadAll(); }

bool PluginManager::Load(const FilePath& path, MSTR& error) {
    const String shown = path.genericStr();
    const FilePath canonical = path.normalized();
    for (const PluginLibrary& library : m_libraries) {
        // Both sides are normalized, so another spelling of the same path is also recognised as a
        // duplicate.
        if (library.path.normalized() == canonical) {
            error = toHost("Plug-in " + shown + " is already loaded");
            return false;
        }
    }
    const String damage = damagedElfReason(path.nativeUtf8());
    if (!damage.isEmpty()) {
        error = toHost("Cannot load plug-in " + shown + ": " + damage);
        return false;
    }
    // A plug-in stays mapped after its unload, as in the host application, which never unmaps its
    // plug-ins while it runs: a worker thread of the library services may release a finished task
    // whose code is in the plug-in just after the task's waiter has returned and the plug-in shut
    // down.
    void* handle = dlopen(path.nativeUtf8().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        error = toHost("Cannot load plug-in " + shown + ": " + String::fromUtf8(reason ? reason : "unknown error"));
        return false;
    }
    EntryPoints entry;
    MSTR missing;
    find(handle, "LibDescription", entry.description, missing);
    find(handle, "LibNumberClasses", entry.numberClasses, missing);
    find(handle, "LibClassDesc", entry.classDesc, missing);
    find(handle, "LibVersion", entry.version, missing);
    find(handle, "LibInitialize", entry.initialize, missing);
    find(handle, "LibShutdown", entry.shutdown, missing);
    find(handle, "CanAutoDefer", entry.canAutoDefer, missing);
    // No entry point is called until all seven are known to exist, so the calls below need no null
    // checks.
    if (!missing.empty()) {
        dlclose(handle);
        error = toHost("Cannot load plug-in " + shown + ": it is not a plug-in of this host (entry point " +
                       fromHost(missing) + " is missing)");
        return false;
    }

    PluginLibrary library;
    library.path = path;
    library.module = toHost(path.fileName());
    library.handle = handle;
    bool initialized = false;
    ClassDirectory& directory = GetClassDirectory();
    try {
        library.version = entry.version();
        // Only the upper 16 bits must agree; differing API or SDK revisions are accepted. The test
        // comes before LibInitialize, so a library for another release is never started.
        if (ReleaseOfVersion(library.version) != ReleaseOfVersion(Get3ZUREVVersion())) {
            throw Exception("it was built for host release " + toString(ReleaseOfVersion(library.version)) +
                            ", this host is release " + toString(ReleaseOfVersion(Get3ZUREVVersion())));
        }
        const MCHAR* description = entry.description();
        library.description = description ? description : u"";
        if (!entry.initialize()) {
            throw Exception("its start-up (LibInitialize) failed");
        }
        // From here on a failure must be paired with LibShutdown. A library whose start-up failed
        // or threw is not shut down.
        initialized = true;
        const int count = entry.numberClasses();
        // The bound stops a nonsensical count from driving the loop; zero classes is allowed.
        if (count < 0 || count > 100000) {
            throw Exception("it lists " + toString(count) + " classes");
        }
        for (int i = 0; i < count; ++i) {
            ClassDesc* desc = entry.classDesc(i);
            if (!desc) {
                throw Exception("class " + toString(i) + " has no descriptor");
            }
            if (directory.FindClass(desc->SuperClassID(), desc->ClassID())) {
                throw Exception("its class " + fromHost(desc->ClassName()) + " " + Detail::classIdText(desc->ClassID()) +
                                " is already listed by " +
                                fromHost(directory.ModuleOf(desc->SuperClassID(), desc->ClassID())));
            }
            library.classes.push_back(desc);
        }
        // Classes are added in a second pass, after every descriptor was accepted, so a conflict
        // in the last class is found before the first is listed.
        for (ClassDesc* desc : library.classes) {
            directory.AddClass(desc, library.module);
        }
    } catch (...) {
        const String reason = describeException();
        // Needed when AddClass throws part-way, since some classes are then already listed.
        directory.RemoveModule(library.module);
        if (initialized) {
            try {
                entry.shutdown();
            } catch (...) {
            }
        }
        dlclose(handle);
        error = toHost("Cannot load plug-in " + shown + ": " + reason);
        return false;
    }
    DllDir::GetInstance().Add(library.module, library.handle);
    m_libraries.push_back(std::move(library));
    return true;
}

void PluginManager::UnloadAll() {
    // The last library loaded goes first. Each entry leaves the list before its shut-down code
    // runs, so the loop advances even if that code throws.
    while (!m_libraries.empty()) {
        PluginLibrary library = std::move(m_libraries.back());
        m_libraries.pop_back();
        // The classes and the DllDir entry go before LibShutdown, so the host no longer lists
        // descriptors of a library that has shut down.
        GetClassDirectory().RemoveModule(library.module);
        DllDir::GetInstance().Remove(library.handle);
        if (auto shutdown = reinterpret_cast<LibShutdownFunction>(dlsym(library.handle, "LibShutdown"))) {
            try {
                shutdown();
            } catch (...) {
            }
        }
        dlclose(library.handle);
    }
}

} // namespace Velmix::Host
