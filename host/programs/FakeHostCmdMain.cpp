#include "base/io/FileSystem.h"
#include "base/system/Interruption.h"
#include "host/programs/FakeHostPrograms.h"
#include "host/programs/TaskThreadsEnd.h"

int main(int argc, char** argv) {
    // A write beyond the file-size limit fails and is reported like a full disk.
    Velmix::Io::ignoreFileSizeSignal();
    // Before any other thread exists, so that every thread leaves the signals to their own thread.
    Velmix::Interruption::install();
    Velmix::Host::TaskThreadsEnd taskThreads;
    const int code = Velmix::Host::runFakeHostCmd(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    taskThreads.waitForThem();
    // A signal ends the run with its own code, also after the outputs were written.
    const int signalled = Velmix::Interruption::exitCode();
    Velmix::Interruption::uninstall();
    return signalled != 0 ? signalled : code;
}
