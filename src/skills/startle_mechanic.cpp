#include "skills/startle_mechanic.h"

namespace mimicry {

MIMICRY_REGISTER(StartleMechanic, Field("_radiusStartle", &StartleMechanic::_radiusStartle));
MIMICRY_REGISTER(StaminaSlider, Field("_staminaDuration", &StaminaSlider::_staminaDuration),
                 Field("_cooldownStartle", &StaminaSlider::_cooldownStartle));

}  // namespace mimicry
