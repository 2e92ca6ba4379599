// Include-rule fixture: the renderer plug-in reading a map's own header
#include "hostutils/NormalTex/NormalTex.h"
