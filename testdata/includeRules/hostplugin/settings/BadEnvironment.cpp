// Include-rule fixture: the settings reading the environment, a layer above them
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
