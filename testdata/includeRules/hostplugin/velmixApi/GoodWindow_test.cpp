// Include-rule fixture: a test of a lower layer with the renderer class and a test helper
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/testing/TestScenes.h"
