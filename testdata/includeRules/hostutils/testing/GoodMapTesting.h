// Include-rule fixture: a test helper of the utilities plug-in using the contract's helper
#include "hostutils/contract/testing/CorePoint.h"
