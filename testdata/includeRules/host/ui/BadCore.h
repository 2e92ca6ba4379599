// Include-rule fixture: the host layer including core/api, which the plug-ins may
#include "core/api/IShadeContext.h"
