#include "base/io/FileSystem.h"
#include "host/programs/FakeHostPrograms.h"
#include "host/programs/TaskThreadsEnd.h"

int main(int argc, char** argv) {
    // A write beyond the file-size limit fails and is reported like a full disk.
    Velmix::Io::ignoreFileSizeSignal();
    Velmix::Host::TaskThreadsEnd taskThreads;
    const int code = Velmix::Host::runFakeHost(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    taskThreads.waitForThem();
    return code;
}
