#include "standalone/StandaloneEntry.h"

int main(int argc, char** argv) {
    return Velmix::StandaloneEntry::runProcess(argc, argv);
}
