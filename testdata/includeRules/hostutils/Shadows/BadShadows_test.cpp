// Include-rule fixture: a test of the utilities plug-in using the renderer plug-in's helper
#include "hostplugin/testing/CorePoint.h"
