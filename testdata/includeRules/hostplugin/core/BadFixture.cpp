// Include-rule fixture: a render flow reading a test helper
#include "hostplugin/testing/TestScenes.h"
