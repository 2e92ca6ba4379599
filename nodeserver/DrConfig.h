#pragma once
// The node server's configuration, DrConfig-1.00.txt in its data folder: the renderer to start
// for each host year, whether sent images are kept, and which masters may send jobs.
//
// Without any line for it, the host year 2017 (the year VelmixDrRender's master asks for) gets the
// renderer this machine has: VelmixDrRender beside the running program, else in the build tree's
// or the install prefix's "bin" folder, else on the PATH (findRenderer). So a node server works
// with no editing where the project is built or installed.
//
// Lines are trimmed; empty lines and lines starting with "#" are comments. A host line is a year
// from 2011 to 2017 and then the renderer to start for that year: a program, or a folder holding
// "VelmixDrRender" ("2017 /opt/velmix/bin/VelmixDrRender"); a year alone takes the year's
// renderer away; a later line for a year replaces an earlier one, the registry's folder and the
// renderer found. Key lines, keys without regard to case:
//   RetainEXR = true|false           keep a copy of every image sent (value with case: "true")
//   AllowedMasters = <list>          addresses or address/prefix ranges (10.0.0.0/8), separated by
//                                    blanks or commas, that may send jobs and get discovery
//                                    answers; "any" allows everyone. Without the line: the
//                                    subnets of this machine's own interfaces.
//   SlaveStartTimeout = <seconds>    how long a started renderer may take to connect (default 600)
// Any other line is an error: what came before it holds, the rest is ignored. A file that cannot
// be read is replaced by a default one that explains the lines and names the renderer found as a
// comment.
//
// Thread rules: loaded once on the main thread before the network parts start; afterwards only
// retainExr changes (atomic).

#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/io/FilePath.h"
#include "nodeserver/NodeServer.h"

#include <atomic>
#include <cstdint>

namespace Velmix::Gantrel {

/// An IPv4 range: address and prefix length (32: one address).
struct AddressRange {
    std::uint32_t address = 0;
    int prefix = 32;

    bool contains(std::uint32_t a) const {
        const std::uint32_t mask = prefix <= 0 ? 0u : (prefix >= 32 ? ~0u : ~0u << (32 - prefix));
        return (a & mask) == (address & mask);
    }
    /// "10.0.0.0/8" or "10.1.2.3"; empty when malformed.
    static Optional<AddressRange> parse(const String& text);
};

/// The subnets of this machine's IPv4 interfaces (loopback included).
Stack<AddressRange> localSubnets();

/// Where findRenderer looks, in this order; empty entries are skipped.
struct RendererSearch {
    /// The running program's folder.
    FilePath programFolder;
    /// The build tree's and the install prefix's "bin" folders.
    FilePath buildFolder;
    FilePath installFolder;
    /// The folders of PATH, ":" between them.
    String path;

    /// The folders of this program and build.
    static RendererSearch ofThisProgram();
};

/// A renderer found, and where: "beside Gantrel", "in the build tree", "in the install prefix",
/// "on the PATH".
struct FoundRenderer {
    FilePath program;
    String where;
};

class DrConfig {
public:
    static constexpr int FIRST_YEAR = 2011;
    static constexpr int LAST_YEAR = 2017;
    static constexpr int YEARS = LAST_YEAR - FIRST_YEAR + 1;
    /// The renderer's program name.
    static constexpr char16_t RENDERER[] = u"VelmixDrRender";

    std::atomic<bool> retainExr{false};
    Optional<FilePath> hosts[YEARS];
    /// The renderer found for LAST_YEAR (when no line named one, it is that year's).
    Optional<FoundRenderer> found;
    /// Allowed masters; allowAnyMaster overrides.
    Stack<AddressRange> allowedMasters;
    bool allowAnyMaster = false;
    int slaveStartTimeoutSeconds = 600;

    /// Fills the record from the registry, the renderer found (search) and then the file (see the
    /// file comment); writes the default file when the file cannot be read. Reports through log;
    /// a default file that cannot be written is a fatal error (showError, then requestClose).
    void load(const FilePath& path, NodeLog& log, const RendererSearch& search = RendererSearch::ofThisProgram());
    /// The first executable VelmixDrRender of the search's folders; empty when there is none.
    static Optional<FoundRenderer> findRenderer(const RendererSearch& search);
    /// Whether some host year has a renderer to start.
    bool hasRenderer() const;

    /// The host entry for a year; null outside 2011 to 2017 or when it has no value.
    const Optional<FilePath>* host(int year) const;
    /// The program to start for a year's host path: the path itself, or VelmixDrRender in it when
    /// it is a folder.
    static FilePath programOf(const FilePath& hostPath);
    /// Whether a master at this address may send jobs.
    bool isMasterAllowed(std::uint32_t address) const;

private:
    void writeDefault(const FilePath& path, NodeLog& log);
    bool m_masterLineRead = false;
};

} // namespace Velmix::Gantrel
