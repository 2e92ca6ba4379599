// VelmixDrRender: distributed rendering of exported scenes (see standalone/DrRender.h).

#include "base/io/FileSystem.h"
#include "standalone/DrRender.h"

int main(int argc, char** argv) {
    // A write beyond the file-size limit fails and is reported like a full disk.
    Velmix::Io::ignoreFileSizeSignal();
    Velmix::Array<Velmix::String> arguments(argc > 1 ? argc - 1 : 0);
    for (int i = 1; i < argc; ++i) {
        arguments[i - 1] = Velmix::String::fromUtf8(argv[i]);
    }
    return Velmix::DrRender::run(arguments);
}
