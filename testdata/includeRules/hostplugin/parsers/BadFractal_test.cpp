// Include-rule fixture: a test of the renderer plug-in building a utilities object from its header
#include "hostutils/FractalObject/FractalObject.h"
