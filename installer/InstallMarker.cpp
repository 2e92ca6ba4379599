/*
 * Writes and reads the line-based install record. text() and parse() must stay in step, because
 * what one writes the other has to accept. parse() is strict: a single bad line rejects the whole
 * record, so a caller never gets part of one. readFrom adds the file access and hands the bytes to
 * parse().
 */
#include "installer/InstallMarker.h"

#include "installer/Payload.h"

#include "base/common/String.h"
#include "base/io/FileSystem.h"

#include <sstream>

namespace Velmix::Installer {

namespace {
// Compared as a whole line, so another number, or a carriage return at the end, rejects the
// record.
constexpr char HEADER[] = "velmix-install 1";
}

// Checks no path or hash; that happens in parse().
std::string InstallMarker::text() const {
    std::string out = std::string(HEADER) + "\n";
    if (createdRoot) {
        out += "created-root\n";
    }
    for (const std::string& dir : dirs) {
        out += "dir " + dir + "\n";
    }
    for (const File& file : files) {
        out += "file " + file.sha256 + " " + file.path + "\n";
    }
    return out;
}

std::optional<InstallMarker> InstallMarker::parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != HEADER) {
        return std::nullopt;
    }
    InstallMarker marker;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        if (line == "created-root") {
            marker.createdRoot = true;
        } else if (line.rfind("dir ", 0) == 0 && isPlainRelativePath(line.substr(4))) {
            // "file " takes 5 characters and the hash 64, so the separating space is at index 69
            // and the path starts at 70. The length test comes first to keep that index in range
            // and the path non-empty. The path is the rest of the line, so a space does not end
            // it.
            marker.dirs.push_back(line.substr(4));
        } else if (line.rfind("file ", 0) == 0 && line.size() > 5 + 64 + 1 && line[5 + 64] == ' ' &&
                   isPlainRelativePath(line.substr(5 + 64 + 1))) {
            const std::string hash = line.substr(5, 64);
            // Capital hex digits are refused too.
            if (hash.find_first_not_of("0123456789abcdef") != std::string::npos) {
                return std::nullopt;
            }
            marker.files.push_back({line.substr(5 + 64 + 1), hash});
        } else {
            return std::nullopt;
        }
    }
    return marker;
}

std::optional<InstallMarker> InstallMarker::readFrom(const std::string& folder, std::string& problem) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += INSTALL_MARKER_NAME;
    const Io::RegularFileContent content = Io::readRegularFile(FilePath(String::fromUtf8(path)), MAX_BYTES);
    problem.clear();
    // No record is an ordinary case, so problem stays empty.
    if (content.status == Io::RegularFileStatus::MISSING) {
        return std::nullopt;
    }
    if (content.status != Io::RegularFileStatus::READ) {
        problem = "the install record \"" + path + "\" " + content.reason;
        return std::nullopt;
    }
    // A record that was read but doesn't parse also leaves problem empty, so the caller can't tell
    // it from a missing one.
    return parse(content.bytes);
}

std::optional<InstallMarker> InstallMarker::readFrom(const std::string& folder) {
    std::string problem;
    return readFrom(folder, problem);
}

} // namespace Velmix::Installer
