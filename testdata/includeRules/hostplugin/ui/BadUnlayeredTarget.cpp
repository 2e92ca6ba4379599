// Include-rule fixture: a plug-in folder including one that is given no layer
#include "hostplugin/widgets/Slider.h"
