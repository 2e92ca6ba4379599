// Include-rule fixture: a folder whose name only begins like the contract's
#include "hostutils/contractual/Ids.h"
