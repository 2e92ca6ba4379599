// Include-rule fixture: the utilities plug-in through the host layer, the contract and core/api
#include "core/api/IShadeContext.h"
#include "host/objects/Node.h"
#include "hostutils/contract/RenderShadePoint.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
