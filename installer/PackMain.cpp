// VelmixPack: packs the installer's payload (Payload.h) from a list of files the build wrote.
//   VelmixPack <payload file> <list file>
// Each line of the list is "<archive path>=<file>"; a line starting with "?" names a file that may
// be missing (the legacy build's, when that build was not made); "<archive folder>/=<folder>/"
// adds every file below the folder.

#include "installer/Payload.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: VelmixPack <payload file> <list file>\n";
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        std::ifstream list(argv[2]);
        if (!list) {
            throw std::runtime_error(std::string("cannot read \"") + argv[2] + "\"");
        }
        Velmix::Installer::PayloadWriter writer;
        std::set<std::string> seen;
        std::string line;
        int count = 0;
        while (std::getline(list, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            const bool optional = line[0] == '?';
            if (optional) {
                line.erase(0, 1);
            }
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) {
                throw std::runtime_error("list line without \"=\": " + line);
            }
            const std::string name = line.substr(0, equals);
            const std::string source = line.substr(equals + 1);
            if (!name.empty() && name.back() == '/') {
                std::set<std::string> files;
                for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
                    if (entry.is_regular_file()) {
                        files.insert(fs::relative(entry.path(), source).generic_string());
                    }
                }
                for (const std::string& file : files) {
                    writer.add(name + file, (fs::path(source) / file).string());
                    ++count;
                }
            } else if (fs::is_regular_file(source)) {
                writer.add(name, source);
                ++count;
            } else if (!optional) {
                throw std::runtime_error("missing \"" + source + "\"");
            }
        }
        writer.write(argv[1]);
        std::cout << "VelmixPack: " << count << " files in " << argv[1] << "\n";
    } catch (const std::exception& error) {
        std::cerr << "VelmixPack: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
