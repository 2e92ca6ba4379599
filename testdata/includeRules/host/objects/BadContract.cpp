// Include-rule fixture: the host layer including the contract of the plug-ins above it
#include "hostutils/contract/ExportableTexmap.h"
