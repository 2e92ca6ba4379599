// Include-rule fixture: the host layer through itself and the base library
#include "base/common/String.h"
#include "host/objects/Node.h"
#include "host/ui/Dialogs.h"
