#include "nodeserver/DrConfig.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "base/io/FileOutputStream.h"
#include "base/io/FileSystem.h"
#include "base/io/TextInputStream.h"
#include "base/platform/net/Socket.h"
#include "base/system/Environment.h"
#include "base/system/Registry.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace Velmix::Gantrel {

namespace {

String trimmed(String text) {
    // trim() takes the blanks, tabs and line ends of the file format.
    return text.trim();
}

/// The decimal number at the start of the text (after blanks); 0 when there is none.
int leadingNumber(const String& text) {
    const std::string narrow = text.toUtf8();
    return std::atoi(narrow.c_str());
}

/// The text after the first "=" of a key line, trimmed.
String valueOf(const String& line) {
    const int at = line.find(u'=');
    return at == String::nPos ? String() : trimmed(line.substr(at + 1));
}

} // namespace

Optional<AddressRange> AddressRange::parse(const String& text) {
    String address = text;
    int prefix = 32;
    const int slash = text.find(u'/');
    if (slash != String::nPos) {
        address = text.substr(0, slash);
        const String bits = text.substr(slash + 1);
        if (bits.isEmpty() || bits.length() > 2) {
            return {};
        }
        for (const char16_t c : bits) {
            if (c < u'0' || c > u'9') {
                return {};
            }
        }
        prefix = leadingNumber(bits);
        if (prefix > 32) {
            return {};
        }
    }
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.toUtf8().c_str(), &parsed) != 1) {
        return {};
    }
    return AddressRange{ntohl(parsed.s_addr), prefix};
}

Stack<AddressRange> localSubnets() {
    Stack<AddressRange> ranges;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return ranges;
    }
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) {
            continue;
        }
        const std::uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const std::uint32_t mask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        ranges.push(AddressRange{address, __builtin_popcount(mask)});
    }
    ::freeifaddrs(list);
    return ranges;
}

const Optional<FilePath>* DrConfig::host(int year) const {
    if (year < FIRST_YEAR || year > LAST_YEAR || !hosts[year - FIRST_YEAR]) {
        return nullptr;
    }
    return &hosts[year - FIRST_YEAR];
}

RendererSearch RendererSearch::ofThisProgram() {
    RendererSearch search;
    const String program = Utils::getExecutableFilepath();
    if (!program.isEmpty()) {
        search.programFolder = FilePath(FilePath(program).parentDirectory());
    }
#ifdef VELMIX_BUILD_BIN_DIR
    search.buildFolder = FilePath(String::fromUtf8(VELMIX_BUILD_BIN_DIR));
#endif
#ifdef VELMIX_INSTALL_BIN_DIR
    search.installFolder = FilePath(String::fromUtf8(VELMIX_INSTALL_BIN_DIR));
#endif
    search.path = WinApi::getEnvironmentVariable(u"PATH").getOr(String());
    return search;
}

Optional<FoundRenderer> DrConfig::findRenderer(const RendererSearch& search) {
    const auto executable = [](const FilePath& folder) -> Optional<FilePath> {
        if (folder.isEmpty()) {
            return {};
        }
        const FilePath program = folder / RENDERER;
        if (Io::fileExists(program) && ::access(program.nativeUtf8().c_str(), X_OK) == 0) {
            return program;
        }
        return {};
    };
    const std::pair<const FilePath*, const char16_t*> folders[] = {
        {&search.programFolder, u"beside Gantrel"},
        {&search.buildFolder, u"in the build tree"},
        {&search.installFolder, u"in the install prefix"},
    };
    for (const auto& [folder, where] : folders) {
        if (const Optional<FilePath> program = executable(*folder)) {
            return FoundRenderer{*program, where};
        }
    }
    for (const String& folder : search.path.split(u":")) {
        // An empty entry of PATH is the working folder, where no renderer is looked for.
        if (!folder.isEmpty() && folder[0] == u'/') {
            if (const Optional<FilePath> program = executable(FilePath(folder))) {
                return FoundRenderer{*program, u"on the PATH"};
            }
        }
    }
    return {};
}

bool DrConfig::hasRenderer() const {
    for (int year = FIRST_YEAR; year <= LAST_YEAR; ++year) {
        const Optional<FilePath>* h = host(year);
        if (h && !(*h)->isEmpty()) {
            return true;
        }
    }
    return false;
}

FilePath DrConfig::programOf(const FilePath& hostPath) {
    return Io::dirExists(hostPath) && !Io::fileExists(hostPath) ? hostPath / RENDERER : hostPath;
}

bool DrConfig::isMasterAllowed(std::uint32_t address) const {
    if (allowAnyMaster) {
        return true;
    }
    // Without a list of its own the node serves its own subnets, as they are now.
    const Stack<AddressRange> ranges = m_masterLineRead ? allowedMasters : localSubnets();
    for (const AddressRange& r : ranges) {
        if (r.contains(address)) {
            return true;
        }
    }
    return false;
}

void DrConfig::load(const FilePath& path, NodeLog& log, const RendererSearch& search) {
    for (int y = FIRST_YEAR; y <= LAST_YEAR; ++y) {
        hosts[y - FIRST_YEAR] = WinApi::maxInstallPath(y);
    }
    found = findRenderer(search);
    if (found && !hosts[LAST_YEAR - FIRST_YEAR]) {
        hosts[LAST_YEAR - FIRST_YEAR] = found->program;
    }
    try {
        Io::TextInputStream in(path, 1);
        while (const Optional<String> read = in.readLine()) {
            const String line = trimmed(*read);
            if (line.isEmpty() || line[0] == u'#') {
                continue;
            }
            const int year = leadingNumber(line);
            if (year >= FIRST_YEAR && year <= LAST_YEAR) {
                hosts[year - FIRST_YEAR] = FilePath(trimmed(line.length() > 4 ? line.substr(4) : String()));
                continue;
            }
            const String lower = line.toLower();
            if (lower.startsWith(u"retainexr")) {
                retainExr.store(line.endsWith(u"true"));
            } else if (lower.startsWith(u"allowedmasters")) {
                m_masterLineRead = true;
                String list = valueOf(line);
                list.replace(u",", u" ");
                for (const String& item : list.split(u" ")) {
                    if (item.isEmpty()) {
                        continue;
                    }
                    if (item.toLower() == String(u"any")) {
                        allowAnyMaster = true;
                    } else if (const Optional<AddressRange> range = AddressRange::parse(item)) {
                        allowedMasters.push(*range);
                    } else {
                        log.log("Error in the config file: '" + Str::escapeForLog(item) +
                                "' is no address or range");
                    }
                }
            } else if (lower.startsWith(u"slavestarttimeout")) {
                const int seconds = leadingNumber(valueOf(line));
                if (seconds > 0) {
                    slaveStartTimeoutSeconds = seconds;
                }
            } else {
                log.log(u"Error in the config file");
                return;
            }
        }
    } catch (const Exception&) {
        log.log(u"Cannot read the config file, default one will be created");
        writeDefault(path, log);
    }
}

void DrConfig::writeDefault(const FilePath& path, NodeLog& log) {
    try {
        std::string text = std::string("RetainEXR = ") + (retainExr.load() ? "true" : "false") + "\n";
        text += "# The renderer a job starts, per host year 2011 to 2017 (masters of VelmixDrRender ask for 2017):\n"
                "#   2017 /opt/velmix/bin/VelmixDrRender\n"
                "# Without such a line the year 2017 gets the VelmixDrRender found beside Gantrel, in the build tree, in\n"
                "# the install prefix or on the PATH; a year alone on a line takes its renderer away.\n";
        if (found) {
            text += "# Found now (" + found->where.toUtf8() + "):\n#2017 " + found->program.genericStr().toUtf8() + "\n";
        }
        for (int y = FIRST_YEAR; y <= LAST_YEAR; ++y) {
            const Optional<FilePath>& h = hosts[y - FIRST_YEAR];
            if (h && !h->isEmpty() && !(found && y == LAST_YEAR && *h == found->program)) {
                text += "#" + std::to_string(y) + " " + h->genericStr().toUtf8() + "\n";
            }
        }
        text += "# Masters that may send jobs (addresses or ranges such as 192.168.1.0/24, or any); without this "
                "line the\n# subnets of this machine's own interfaces.\n#AllowedMasters = 192.168.1.0/24\n";
        text += "# Seconds a started renderer may take to connect.\n#SlaveStartTimeout = 600\n";
        Io::FileOutputStream out(path, 0);
        out.write(text.data(), std::int64_t(text.size()));
        out.close();
    } catch (const Exception& e) {
        log.showError("Fatal error: Cannot create the default configuration file " + path.nativeStr() +
                      ".\n\nThe folder must be writable by this user and the disk must have room.\n\nReason: " +
                      e.getMessage());
        log.requestClose();
        return;
    }
    log.log("Creating default DrConfig-1.00.txt: " +
            (found ? "jobs go to " + found->program.nativeStr() + " (found " + found->where + ")"
                   : String(u"no renderer found for jobs")));
}

} // namespace Velmix::Gantrel
