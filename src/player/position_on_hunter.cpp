/*
 * Registers the item placement component with its position as a field.
 */
#include "player/position_on_hunter.h"

namespace mimicry {

MIMICRY_REGISTER(PositionOnHunter, Field("_position", &PositionOnHunter::_position));

}  // namespace mimicry
