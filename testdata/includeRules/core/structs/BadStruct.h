// Include-rule fixture: a record including the render code
#include "core/scene/ShadeContext.h"
