#pragma once
// The distributed-rendering node list of the renderer's settings as the text that the node list
// box and the node list files hold.

#include "base/common/String.h"

namespace Velmix {

class MaxSettings;

/// Stores the node list text (one node a line: "address (resolved name)", "#" lines kept whole)
/// into dr.slaveAddresses and dr.slaveResolvedNames. The name runs from the first "(" to the last
/// ")"; a line with a "(" after that, or whose address would start with "#", is all address, so
/// that the address box's text of the tables reads back as the same tables. Lines are split at
/// "\n" and trimmed; empty lines at the end are dropped, so that a list written with a line end
/// after every entry reads back as the same list. The tables are written only when they differ.
/// Throws Exception when the settings have no parameter block.
void parseDrSlaveList(const String& text, MaxSettings& settings);

} // namespace Velmix
