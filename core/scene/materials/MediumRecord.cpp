#include "core/scene/materials/MediumRecord.h"

namespace Velmix {

const MediumRecord MediumRecord::DEFAULT = MediumRecord();

} // namespace Velmix
