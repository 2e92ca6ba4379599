// Include-rule fixture: a helper of the lowest layer reading the settings
#include "hostplugin/settings/MaxSettings.h"
