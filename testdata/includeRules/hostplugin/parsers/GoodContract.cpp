// Include-rule fixture: the renderer plug-in through the contract and the plug-in framework
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/contract/MapParams.h"
#include "hostutils/contract/PluginContract.h"
